/*
 * Builds the located findings of scene lowering and does small pieces of its index, name and image
 * arithmetic. The finding builders turn an object index into a JSON path, fill a Diagnostic from a
 * code entry, and pass it through diagnostic_with_file as the last step; the void ones append to
 * the caller's list and return nothing, so a caller that must stop has to inspect that list. The
 * remaining functions hold no state between calls: record_object_commands changes the two tables
 * it is given, and the others return new values.
 */
#include "compiler/scene/lower/helpers.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/support/text.h"

namespace kav {

std::string object_json_path(std::uint64_t index) { return "$.objects[" + std::to_string(index) + "]"; }

std::string object_json_path(std::uint64_t index, std::string_view key) {
  return object_json_path(index) + "." + std::string(key);
}

// The index is narrowed to 32 bits for the object_index field, while the path is taken as the
// caller made it; both must describe the same object, since nothing here compares them.
Diagnostic object_diagnostic(const DiagnosticCode& code, std::string message, std::uint64_t index,
                             std::string path, std::optional<std::string_view> property,
                             const OptionalPath& file) {
  Diagnostic diagnostic = make_diagnostic(code, std::move(message));
  diagnostic.path = std::move(path);
  diagnostic.object_index = static_cast<std::uint32_t>(index);
  if (property) diagnostic.property = std::string(*property);
  return diagnostic_with_file(std::move(diagnostic), file);
}

void object_property_range_diagnostic(std::uint64_t index, std::string_view property,
                                      std::vector<Diagnostic>& diagnostics, const OptionalPath& file) {
  // Only a-z change case: "font_size" gives "FONT_SIZE", other bytes stay as written.
  const std::string path = object_json_path(index, property);
  Diagnostic diagnostic =
      make_member_diagnostic(lower_codes::kObjectPropertyRange, property, path + " is out of range");
  diagnostic.path = path;
  // The path is set before this call and the file after it, so each step receives the finding as
  // the previous one left it.
  diagnostic = diagnostic_at_property(std::move(diagnostic), static_cast<std::uint32_t>(index), property);
  diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
}

void unsupported_dynamic_diagnostic(std::uint64_t index, std::vector<Diagnostic>& diagnostics,
                                    const OptionalPath& file) {
  // The path stops at the object, while the property is given as "type", because no single
  // property of the object is at fault.
  diagnostics.push_back(object_diagnostic(
      lower_codes::kUnsupportedDynamic,
      object_json_path(index) +
          " has no matching dynamic property; check this widget's supported bindings and properties",
      index, object_json_path(index), "type", file));
}

void feature_unavailable_diagnostic(std::string_view what, std::string path,
                                    std::optional<std::uint64_t> index,
                                    std::vector<Diagnostic>& diagnostics, const OptionalPath& file) {
  // The message reads path, so it has to be built before path is moved into the finding below.
  Diagnostic diagnostic =
      make_diagnostic(lower_codes::kFeatureUnavailable, path + ": " + std::string(what) + " is not available in this build");
  diagnostic.path = std::move(path);
  if (index) diagnostic.object_index = static_cast<std::uint32_t>(*index);
  diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
}

void scene_table_diagnostic(const Error& error, std::uint64_t index, std::vector<Diagnostic>& diagnostics,
                            const OptionalPath& file) {
  diagnostics.push_back(
      object_diagnostic(lower_codes::kSceneTable, error.message, index, object_json_path(index), std::nullopt, file));
}

std::string normalize_screen_identifier(std::string_view name) {
  std::string out;
  for (std::size_t pos = 0; pos < name.size();) {
    const DecodedScalar scalar = decode_utf8(name, pos);
    // Advancing by the decoded length makes a multi-byte character count once: "Ünïcode" first
    // becomes "_n_code", not one "_" per byte. The loop ends only if that length is at least 1.
    pos += scalar.length;
    const char32_t c = scalar.scalar;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out.push_back(to_ascii_lower(static_cast<char>(c)));
    } else if ((c >= '0' && c <= '9') || c == '_') {
      // A written "_" is pushed without looking at what precedes it, so "a__b" keeps both, while
      // in "a_ b" the space finds a "_" already there and adds nothing.
      out.push_back(static_cast<char>(c));
    } else if (out.empty() || out.back() != '_') {
      out.push_back('_');
    }
  }
  const std::size_t first = out.find_first_not_of('_');
  // Covers an empty name and one made only of "_"; past this point a kept character exists, so the
  // search from the end must succeed too.
  if (first == std::string::npos) return "scene";
  const std::size_t last = out.find_last_not_of('_');
  return out.substr(first, last - first + 1);
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> index_runs(std::span<const std::uint64_t> indices) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  for (std::uint64_t value : indices) {
    // Only the end of the last run is compared, so 1, 2, 3, 3, 5 gives (1, 3) and (5, 5). A value
    // below that end would open a new run, which is why the input must ascend.
    if (!runs.empty() && (value == runs.back().second || value == runs.back().second + 1)) {
      runs.back().second = value;
      continue;
    }
    runs.emplace_back(value, value);
  }
  return runs;
}

bool record_object_commands(std::vector<ObjectCommandRange>& ranges, std::vector<std::uint64_t>& owners,
                            std::uint64_t index, std::uint64_t first, std::uint64_t count) {
  if (count == 0) return true;
  // Owners are appended before the checks below, so a refused range still leaves one owner per
  // command.
  owners.insert(owners.end(), count, index);
  // The index and the 32-bit start are checked as well as the count. On refusal the object's
  // earlier range stays untouched; on success it is replaced, not extended.
  if (index >= ranges.size() || count > 0xFFFF || first > 0xFFFFFFFFu) return false;
  ranges[index] = ObjectCommandRange{1, static_cast<std::uint32_t>(first), static_cast<std::uint16_t>(count)};
  return true;
}

std::vector<SpinnerFrame> downscale_spinner_frames(std::span<const std::vector<std::uint8_t>> frames,
                                                   std::uint32_t side, std::uint32_t target,
                                                   std::uint32_t total_ms, std::uint32_t count) {
  std::vector<SpinnerFrame> out;
  if (target == 0) return out;
  // The test for zero count comes first because it guards the division. 100 ms over 3 frames gives
  // 33, and 1 ms over 3 gives 0, which is raised to 1.
  const std::uint32_t duration = count == 0 || total_ms / count == 0 ? 1 : total_ms / count;
  const double ratio = static_cast<double>(side) / static_cast<double>(target);
  // Block bounds are the same for rows and columns, so they are worked out once.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks(target);
  for (std::uint32_t j = 0; j < target; ++j) {
    const auto from = static_cast<std::uint32_t>(std::floor(j * ratio));
    const auto to = static_cast<std::uint32_t>(std::min<double>(std::ceil((j + 1) * ratio), side));
    blocks[j] = {std::min(from, side), to};
  }
  const std::size_t needed = static_cast<std::size_t>(side) * side * 4;
  for (const std::vector<std::uint8_t>& frame : frames) {
    SpinnerFrame result{std::vector<std::uint8_t>(static_cast<std::size_t>(target) * target * 4, 0), duration};
    // A longer frame is accepted and its extra bytes are ignored. A short one keeps the zero fill
    // and is still pushed, so output positions match input positions.
    if (frame.size() >= needed) {
      const std::size_t row_bytes = static_cast<std::size_t>(side) * 4;
      for (std::uint32_t j = 0; j < target; ++j) {
        const auto [row0, row1] = blocks[j];
        // With side 0 all blocks are empty; skipping them here keeps the pixel count below from
        // being a zero divisor.
        if (row1 <= row0) continue;
        std::uint8_t* out_pixel = &result.rgba[static_cast<std::size_t>(j) * target * 4];
        for (std::uint32_t i = 0; i < target; ++i, out_pixel += 4) {
          const auto [col0, col1] = blocks[i];
          if (col1 <= col0) continue;
          std::array<std::uint64_t, 4> sums{};
          for (std::uint32_t y = row0; y < row1; ++y) {
            const std::uint8_t* p = frame.data() + y * row_bytes + static_cast<std::size_t>(col0) * 4;
            for (std::uint32_t x = col0; x < col1; ++x, p += 4) {
              sums[0] += p[0];
              sums[1] += p[1];
              sums[2] += p[2];
              sums[3] += p[3];
            }
          }
          const std::uint64_t pixels = static_cast<std::uint64_t>(row1 - row0) * (col1 - col0);
          // Each channel is averaged on its own, without weighting colour by alpha, and the
          // division drops the fraction.
          for (std::size_t c = 0; c < 4; ++c) out_pixel[c] = static_cast<std::uint8_t>(sums[c] / pixels);
        }
      }
    }
    out.push_back(std::move(result));
  }
  return out;
}

}  // namespace kav
