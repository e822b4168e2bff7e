// Chart series helpers for the objects header, and the checks lowering runs
// before any header is written: two series whose helper names would meet,
// and chart point binds whose KAV_BIND_ macro would meet another public
// bind's, are refused with both owners named.

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/checks/chart_data.h"
#include "compiler/codegen/codegen.h"
#include "compiler/codegen/codegen_codes.h"
#include "compiler/codegen/objects_header_writer.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// Writes all eight digits, from the top four bits down, so leading zeros are kept: 0x1a2b gives
// "0x00001a2b".
std::string chart_hex8(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 15];
  return out;
}

// `path` and `from` belong to the claim being reported, `other` and `other_path` to the one it
// meets; swapping them would blame the wrong owner.
std::string chart_collision_message(const std::string& path, std::string_view what, const std::string& name,
                                    const std::string& from, const std::string& other,
                                    const std::string& other_path) {
  return path + ": generated Chart " + std::string(what) + " " + name + " from " + from + " conflicts with " + other +
         " at " + other_path + "; rename the chart, series or authored bind so their generated names differ";
}

// Location fields are copied from the same claim whose path opens the message, so the text and the
// structured position agree.
Diagnostic chart_diagnostic(const DiagnosticCode& code, std::string message, const ChartNameClaim& at) {
  Diagnostic d = make_diagnostic(code, std::move(message));
  d.path = at.path;
  d.object_index = at.object_index;
  d.property = at.property;
  return d;
}

// Series name as the checks compare it: the authored name, or the index.
std::string parsed_series_label(const ChartData& data, std::size_t index) {
  // An unnamed series at index 2 is labelled "2". The name check matches this label against the
  // record's name to find the authored series again.
  const auto& name = data.series[index].name;
  return name ? *name : std::to_string(index);
}

// One public bind within a group that shares a macro name. `generated` marks a chart point bind; a
// pair is reported only if at least one side has it set.
struct ChartBindEntry {
  std::string name;
  bool generated = false;
  ChartNameClaim claim;
};

}  // namespace

// Appends the C text to `lines` and returns the same functions, two per series with set_series
// before append, in the order printed. `ns` is used as given, so it must already be a valid C
// prefix.
std::vector<CFunction> write_chart_series_helpers(std::vector<std::string>& lines, std::string_view ns,
                                                  std::span<const ChartSeriesRecord> series) {
  std::vector<CFunction> functions;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const ChartSeriesRecord& s = series[i];
    // With `ns` "kav_home_cpu", a series named "core-0" gives "kav_home_cpu_core_0", a lone
    // unnamed series adds nothing, and the second of two unnamed ones gives "kav_home_cpu_1". The
    // index keeps unnamed siblings apart.
    const std::string suffix = !s.name.empty()      ? "_" + to_c_identifier(s.name)
                               : series.size() == 1 ? std::string()
                                                    : "_" + std::to_string(i);
    const std::string symbol = std::string(ns) + suffix;
    // A series without points has no array: C allows no empty initialiser.
    std::string binds = "NULL";
    if (!s.point_binds.empty()) {
      binds = symbol + "_point_binds";
      std::string joined;
      for (std::size_t p = 0; p < s.point_binds.size(); ++p) {
        if (p > 0) joined += ", ";
        joined += std::to_string(s.point_binds[p]);
      }
      // The array has to precede the series descriptor, whose initialiser refers to it by name.
      lines.insert(lines.end(), {"static const uint16_t " + binds + "[] = {", "    " + joined, "};"});
    }
    // Capacity is taken from the same vector as the array, so the two cannot disagree: three binds
    // give three elements and capacity 3, and NULL goes with capacity 0.
    lines.insert(lines.end(),
                 {"static const mub_kav_chart_series_t " + symbol + "_series = {",
                  "    .point_binds = " + binds + ",",
                  "    .scene_content_id = " + chart_hex8(s.scene_content_id) + ",",
                  "    .capacity = " + std::to_string(s.point_binds.size()) + ", .plot_top = " +
                      std::to_string(s.plot_top) + ", .plot_bottom = " + std::to_string(s.plot_bottom) + ",",
                  "    .value_min = " + std::to_string(s.value_min) + ", .value_max = " + std::to_string(s.value_max) +
                      ",",
                  "};"});
    // Both helpers only forward to the runtime with this series' descriptor; `count` is passed on
    // unchecked by the generated code.
    functions.push_back(CFunction{symbol + "_set_series",
                                  {"mub_kav_err_t " + symbol + "_set_series(",
                                   "        mub_kav_handle_t kav, const int32_t *values, size_t count)"},
                                  {"    return mub_kav_chart_set_series(kav, &" + symbol + "_series, values, count);"}});
    codegen_detail::print_c_function(functions.back(), lines);
    functions.push_back(CFunction{symbol + "_append",
                                  {"mub_kav_err_t " + symbol + "_append(mub_kav_handle_t kav, int32_t value)"},
                                  {"    return mub_kav_chart_append(kav, &" + symbol + "_series, value);"}});
    codegen_detail::print_c_function(functions.back(), lines);
  }
  return functions;
}

// Locates the authored text behind a chart's names. With a single series the chart's own name is
// cited and the series index and name are ignored. Otherwise, for object 4 and series 1, the path
// is "$.objects[4].series[1].name" if that series is named and "$.objects[4].series[1]" if not.
ChartNameClaim chart_name_claim(std::uint32_t object_index, std::string_view chart_name, std::size_t series_index,
                                const std::optional<std::string>& series_name, std::size_t series_count) {
  const std::string k = std::to_string(object_index);
  if (series_count == 1) {
    return {"$.objects[" + k + "].name", "chart name " + quote_name(chart_name), "name", object_index};
  }
  const std::string s = std::to_string(series_index);
  if (series_name) {
    return {"$.objects[" + k + "].series[" + s + "].name",
            "chart name " + quote_name(chart_name) + " with series name " + quote_name(*series_name), "series",
            object_index};
  }
  return {"$.objects[" + k + "].series[" + s + "]",
          "chart name " + quote_name(chart_name) + " with unnamed series index " + s, "series", object_index};
}

// Collects every collision instead of stopping at the first; an empty result means none was found.
// The first two phases record which chart owns each point bind id, and the third relies on that
// map to tell generated binds from the rest, so it must run last.
std::vector<Diagnostic> check_chart_c_names(const nlohmann::json& objects, const std::vector<bool>& runtime_marks,
                                            std::span<const LoweredChart> charts,
                                            const std::map<std::string, std::uint16_t>& public_binds) {
  std::vector<Diagnostic> out;
  std::map<std::string, ChartNameClaim> symbols;
  std::map<std::uint16_t, ChartNameClaim> point_binds;
  // Anything but an array counts as no objects, so no chart finds its source and the result is
  // empty.
  const auto object_count = objects.is_array() ? objects.size() : 0;

  // Phase 1: the helper namespaces of lowered charts.
  for (const LoweredChart& chart : charts) {
    if (chart.series.empty()) continue;
    std::optional<std::size_t> found;
    // The first object bearing the chart's name is taken as its source.
    for (std::size_t k = 0; k < object_count && !found; ++k) {
      const std::string* name = json_field_str_ptr(objects[k], "name");
      if (objects[k].is_object() && name != nullptr && *name == chart.name) found = k;
    }
    // Without an authored object there is no place to cite, so the chart is skipped and its point
    // binds stay unclaimed.
    if (!found) continue;
    const auto data = parse_chart_data(objects[*found]);
    if (!data || data->series.empty()) continue;
    const auto k = static_cast<std::uint32_t>(*found);
    for (const ChartSeriesRecord& record : chart.series) {
      // Index 0 stands for a lone series, and also when no label matches, so the access to
      // data->series below stays in range; the list is known not to be empty here.
      std::size_t s = 0;
      if (data->series.size() != 1) {
        for (std::size_t i = 0; i < data->series.size(); ++i) {
          if (parsed_series_label(*data, i) == record.name) {
            s = i;
            break;
          }
        }
      }
      // Joining with an underscore lets different pairs meet: chart "a" with series "b_c" and
      // chart "a_b" with series "c" both give "a_b_c".
      const std::string symbol = record.name.empty() ? chart.name : chart.name + "_" + record.name;
      const ChartNameClaim claim = chart_name_claim(k, chart.name, s, data->series[s].name, data->series.size());
      // The first claimant keeps the symbol, so every later one is reported against it.
      if (const auto taken = symbols.find(symbol); taken != symbols.end()) {
        out.push_back(chart_diagnostic(kChartCSymbolCollision,
                                       chart_collision_message(claim.path, "C helper namespace", quote_name(symbol),
                                                               claim.description, taken->second.description,
                                                               taken->second.path),
                                       claim));
      } else {
        symbols.emplace(symbol, claim);
      }
      // Recorded even after a collision, so the macro check still knows these binds are generated.
      // If two records share an id, the later claim replaces the earlier.
      for (std::uint16_t bind : record.point_binds) point_binds.insert_or_assign(bind, claim);
    }
  }

  // Phase 2: unnamed charts that are not kept at run time still publish
  // their point binds under generated names.
  for (std::size_t k = 0; k < object_count; ++k) {
    const nlohmann::json& object = objects[k];
    if (!object.is_object() || !json_field_str_is(object, "type", "chart")) continue;
    // An object beyond the end of `runtime_marks` counts as not marked.
    if (k < runtime_marks.size() && runtime_marks[k]) continue;
    if (json_field_str_ptr(object, "name") != nullptr) continue;
    if (!chart_is_dynamic(object)) continue;
    const auto data = parse_chart_data(object);
    if (!data) continue;
    const std::string* bind = json_field_str_ptr(object, "bind");
    // The generated names start with the chart's bind, so without one there is nothing to look up.
    if (bind == nullptr) continue;
    const std::size_t n = data->series.size();
    const auto index = static_cast<std::uint32_t>(k);
    for (std::size_t s = 0; s < n; ++s) {
      const ChartSeries& series = data->series[s];
      // The empty description is only a placeholder: the third phase writes a new one for each
      // generated bind it lists. With several series the chart's bind takes the place of its
      // missing name.
      const ChartNameClaim claim = n == 1 ? ChartNameClaim{"$.objects[" + std::to_string(k) + "].bind", "", "bind", index}
                                          : chart_name_claim(index, *bind, s, series.name, n);
      for (std::size_t p = 0; p < series.values.size(); ++p) {
        // For bind "load", point 0 is "load.0" in a lone series, "load.cpu.0" in a series named
        // "cpu", and "load.1.0" in the unnamed series at index 1.
        const std::string generated = n == 1        ? *bind + "." + std::to_string(p)
                                      : series.name ? *bind + "." + *series.name + "." + std::to_string(p)
                                                    : *bind + "." + std::to_string(s) + "." + std::to_string(p);
        if (const auto at = public_binds.find(generated); at != public_binds.end()) {
          // emplace leaves an existing entry alone, so a claim from a lowered chart wins over this
          // one.
          point_binds.emplace(at->second, claim);
        }
      }
    }
  }

  // Phase 3: the KAV_BIND_ macros of chart point binds against every other public bind.
  if (point_binds.empty()) return out;
  // Keyed by the upper-case name that follows KAV_BIND_; "load.0" and "load_0" both land under
  // "LOAD_0". Sorted maps here and in `public_binds` keep the order of the diagnostics stable.
  std::map<std::string, std::vector<ChartBindEntry>> groups;
  for (const auto& [name, id] : public_binds) {
    // This general claim remains when no object turns out to own the name.
    ChartBindEntry entry{name, false, {"$.objects", "public bind " + quote_name(name), "", 0}};
    // The match is by id, not by name, so any public name carrying a chart point's id counts as
    // generated.
    if (const auto at = point_binds.find(id); at != point_binds.end()) {
      entry.generated = true;
      entry.claim = at->second;
      entry.claim.description = "generated Chart point bind " + quote_name(name);
    } else {
      // The search stops at the first object that mentions the name; within one object its own
      // bind is tried before its dynamic properties.
      bool matched = false;
      for (std::size_t k = 0; k < object_count && !matched; ++k) {
        const nlohmann::json& object = objects[k];
        if (!object.is_object()) continue;
        const std::string place = "$.objects[" + std::to_string(k) + "]";
        if (json_field_str_is(object, "bind", name)) {
          entry.claim = {place + ".bind", "authored bind " + quote_name(name), "bind", static_cast<std::uint32_t>(k)};
          matched = true;
          break;
        }
        const nlohmann::json* dynamic = json_member(object, "__kav_dynamic");
        if (dynamic == nullptr || !dynamic->is_object()) continue;
        for (const auto& [field, value] : dynamic->items()) {
          if (json_field_str_is(value, "property", name)) {
            entry.claim = {place + "." + field + ".property", "authored dynamic property " + quote_name(name), "",
                           static_cast<std::uint32_t>(k)};
            matched = true;
            break;
          }
        }
      }
    }
    groups[to_upper_c_name(name)].push_back(std::move(entry));
  }
  for (const auto& [macro, entries] : groups) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      for (std::size_t j = i + 1; j < entries.size(); ++j) {
        // Two binds that are both not chart points are passed over here.
        if (!entries[i].generated && !entries[j].generated) continue;
        // The diagnostic is placed on a generated bind, with the other side named in its message.
        // If both are generated, the later in name order is `a`. For "load.0" from a chart and an
        // authored "load_0", `a` is "load.0".
        const ChartBindEntry& a = entries[j].generated ? entries[j] : entries[i];
        const ChartBindEntry& b = entries[j].generated ? entries[i] : entries[j];
        out.push_back(chart_diagnostic(
            kChartBindMacroCollision,
            chart_collision_message(a.claim.path, "bind macro", quote_name("KAV_BIND_" + macro),
                                    a.claim.description + " named " + quote_name(a.name),
                                    b.claim.description + " named " + quote_name(b.name), b.claim.path),
            a.claim));
      }
    }
  }
  return out;
}

}  // namespace kav
