// The table composite: a container, a header background, one grid line per data row and
// one label per non-empty cell, in fixed-height rows and proportional columns. Every cell
// label takes the table's own font and font size when it writes them, and every part the
// table's colours as written, a dynamic theme's name with them.

#include "compiler/frontend/composites/composites.h"

#include "compiler/checks/checks_codes.h"
#include "compiler/frontend/composites/composite_read.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/frontend/origin_records.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"

namespace kav {

using namespace composite_detail;

// Columns, rows, width and weights are checked in that order, and the first fault ends the
// expansion with one report. Objects are built only after all of these checks.
std::optional<CompositeExpansion> expand_table(const json& table, std::uint32_t index, std::vector<Diagnostic>& diagnostics) {
  const std::string at = object_path(index);
  ExactGeometry geometry;

  const json* columns = json_member(table, "columns");
  if (columns == nullptr || !columns->is_array() || columns->empty()) {
    report(diagnostics, kTableCode, at + ".columns: expected a string array");
    return std::nullopt;
  }
  std::vector<std::string> headers;
  // Entries that are not strings are skipped, so a header's place in `headers` can differ from its
  // place in the source. For columns "A", 5, "B" this holds 0 and 2, and messages about "B" can
  // point to .columns[2].
  std::vector<std::size_t> header_columns;  ///< where each header was written among the columns
  for (std::size_t k = 0; k < columns->size(); ++k)
    if ((*columns)[k].is_string()) {
      headers.push_back((*columns)[k].get<std::string>());
      header_columns.push_back(k);
    }
  const std::size_t n = headers.size();

  // The member must be present, but an empty array is accepted and gives a table with only its
  // header.
  const json* rows = json_member(table, "rows");
  if (rows == nullptr || !rows->is_array()) {
    report(diagnostics, kTableRowsCode, at + ".rows: expected an array");
    return std::nullopt;
  }
  std::vector<std::vector<std::string>> cells;
  for (std::size_t r = 0; r < rows->size(); ++r) {
    const json& row = (*rows)[r];
    const std::string row_path = at + ".rows[" + std::to_string(r) + "]";
    if (!row.is_array()) {
      report(diagnostics, kTableRowsCode, row_path + ": expected a string row");
      return std::nullopt;
    }
    // A row must match the number of headers kept, not the raw length of "columns". row_cells
    // depends on this, as it reads n texts from each row without checking.
    bool strings = row.size() == n;
    for (const auto& cell : row) strings = strings && cell.is_string();
    if (!strings) {
      report(diagnostics, kTableRowsCode, row_path + ": expected len(columns) strings");
      return std::nullopt;
    }
    auto& texts = cells.emplace_back();
    for (const auto& cell : row) texts.push_back(cell.get<std::string>());
  }

  // Width has no default: a missing one is refused just like one below 1.
  const auto w = json_field_i64(table, "w");
  if (!w || *w < 1) {
    report_size(diagnostics, kTableCode, at + ": table requires w > 0", "w");
    return std::nullopt;
  }
  const std::int64_t row_height = json_field_i64_or(table, "row_height", 44);

  // Equal weights apply unless "col_widths" is an array; once it is one, it must give a weight for
  // every column.
  std::vector<double> weights(n, 1.0);
  if (const json* given = json_member(table, "col_widths"); given != nullptr && given->is_array()) {
    if (given->size() != n) {
      report(diagnostics, kTableColWidthsCode, at + ".col_widths: one positive weight per column");
      return std::nullopt;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const json& weight = (*given)[k];
      const std::string path = at + ".col_widths[" + std::to_string(k) + "]";
      if (!weight.is_number()) {
        report(diagnostics, kTableColWidthsCode, path + ": expected a number");
        return std::nullopt;
      }
      const double value = weight.get<double>();
      // Written as a negation so that a value that does not compare, such as NaN, is refused along
      // with zero and negative weights.
      if (!(value > 0)) {
        report(diagnostics, kTableColWidthsCode, path + ": must be positive");
        return std::nullopt;
      }
      weights[k] = value;
    }
  }

  // Column geometry: proportional widths, the last column taking what rounding left.
  double total_weight = 0;
  for (const double weight : weights) total_weight += weight;
  std::vector<std::int64_t> widths(n);
  std::vector<std::int64_t> lefts(n);
  for (std::size_t k = 0; k < n; ++k)
    widths[k] = saturating_cast<std::int64_t>((static_cast<double>(*w) * weights[k]) / total_weight);
  // Makes the widths add up to exactly w. Three equal columns in 100 pixels get 33 and 33, and the
  // last takes 100 - 66 = 34. A single column has no others to balance against.
  if (n >= 2) {
    std::int64_t others = 0;
    for (std::size_t k = 0; k + 1 < n; ++k) others = geometry.add(others, widths[k]);
    widths[n - 1] = geometry.sub(*w, others);
  }
  std::int64_t left = 0;
  // Running sum of the widths: the same example gives left edges 0, 33 and 66.
  for (std::size_t k = 0; k < n; ++k) {
    lefts[k] = left;
    left = geometry.add(left, widths[k]);
  }

  const PartColour fg = read_colour(table, "fg_color", "#D0D8F0");
  const std::int64_t radius = json_field_i64_or(table, "radius", 8);
  // Every generated part uses the table's own index as parent, so all positions below are relative
  // to the table's corner.
  const json owner = static_cast<std::uint64_t>(index);

  CompositeExpansion out;
  json& container = out.replacement;
  container = json::object();
  container["type"] = "container";
  container["x"] = json_field_i64_or(table, "x", 0);
  container["y"] = json_field_i64_or(table, "y", 0);
  container["w"] = *w;
  // One band more than there are data rows, for the header: three rows of 44 give a height of 176.
  container["h"] = geometry.mul(geometry.add(static_cast<std::int64_t>(cells.size()), 1), row_height);
  put_colour(container, "bg_color", read_colour(table, "bg_color", "#16202E"));
  container["radius"] = radius;
  set_parent_reference(table, container);
  if (auto name = json_field_str(table, "name"); name && !name->empty()) container["name"] = *name;

  // `written(k)` is where the row's text k was written.
  auto row_cells = [&](std::int64_t b, const std::vector<std::string>& texts, const auto& written) {
    // `b` is the band the texts go into, with 0 for the header and r + 1 for data row r.
    for (std::size_t k = 0; k < n; ++k) {
      if (texts[k].empty()) continue;
      // The text is inset by 12 pixels on each side, hence 24 less in width: a column 100 wide
      // that starts at 200 gets a label at 212 that is 76 wide.
      json& cell = out.generated.emplace_back(json{{"type", "label"},
                                                   {"parent", owner},
                                                   {"x", geometry.add(lefts[k], 12)},
                                                   {"y", geometry.mul(b, row_height)},
                                                   {"w", geometry.sub(widths[k], 24)},
                                                   {"h", row_height},
                                                   {"text", texts[k]}});
      put_colour(cell, "fg_color", fg);
      copy_text_font(table, cell);
      frontend::set_member_written_at(cell, "text", written(k));
    }
  };

  // `header` must not be used after the row_cells call below, which appends to the same list and
  // may move its elements. The same holds for `line` in the loop.
  json& header = out.generated.emplace_back(
      json{{"type", "container"}, {"parent", owner}, {"x", 0}, {"y", 0}, {"w", *w}, {"h", row_height}, {"radius", radius}});
  put_colour(header, "bg_color", read_colour(table, "header_color", "#243450"));
  // The part's "bg_color" comes from a table member with another name, so that origin is recorded
  // for messages about the colour.
  frontend::set_member_written_at(header, "bg_color", ".header_color");
  row_cells(0, headers, [&](std::size_t k) { return ".columns[" + std::to_string(header_columns[k]) + "]"; });
  const PartColour grid = read_colour(table, "grid_color", "#30405C");
  for (std::size_t r = 0; r < cells.size(); ++r) {
    // Data rows start in band 1, below the header. The line lies on the top edge of its row, so
    // with rows of 44 the first is at y = 44 and the second at 88.
    const auto j = static_cast<std::int64_t>(r + 1);
    json& line = out.generated.emplace_back(json{{"type", "container"}, {"parent", owner}, {"x", 0},
                                                 {"y", geometry.mul(j, row_height)}, {"w", *w}, {"h", 1}});
    put_colour(line, "bg_color", grid);
    frontend::set_member_written_at(line, "bg_color", ".grid_color");
    // Here r and k are the source positions themselves, because no row or cell is ever skipped on
    // reading; only the headers need a lookup.
    row_cells(j, cells[r], [&](std::size_t k) { return ".rows[" + std::to_string(r) + "][" + std::to_string(k) + "]"; });
  }

  // The sums made through `geometry` are judged once at the end, so a fault in them discards
  // everything built above.
  if (!check_expanded_geometry(geometry, index, kTableCode, diagnostics))
    return std::nullopt;
  return out;
}

}  // namespace kav
