/*
 * Gathers text files from a directory listing, names and labels scene objects, and limits how many
 * clipped-text findings a scene reports. The JSON overloads view the array as a span and pass it
 * to the span overloads, so both forms give the same result.
 */
#include "compiler/project/support_routines.h"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "compiler/project/project_codes.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/json.h"
#include "compiler/support/number.h"
#include "compiler/support/path.h"

namespace kav {

std::vector<std::filesystem::path> context_index_entry_filter(std::filesystem::directory_iterator& listing) {
  std::vector<std::filesystem::path> found;
  const std::filesystem::directory_iterator end;
  std::error_code ec;
  for (; listing != end; listing.increment(ec)) {
    if (ec) break;
    const std::filesystem::path& path = listing->path();
    // The extension is compared without its dot, and a path that has none yields an empty
    // optional, which never matches.
    if (path_extension(path) == std::optional<std::string>("txt")) found.push_back(path);
  }
  return found;
}

namespace {

// Borrows the elements without copying them, so the JSON value must outlive the span. Anything but
// an array gives an empty span.
std::span<const nlohmann::json> array_elements(const nlohmann::json& value) {
  if (!value.is_array()) return {};
  const auto& array = value.get_ref<const nlohmann::json::array_t&>();
  return {array.data(), array.size()};
}

// The object's "name" when it is an object with a string name.
const std::string* object_name(const nlohmann::json& object) {
  if (!object.is_object()) return nullptr;
  auto name = object.find("name");
  return name != object.end() && name->is_string() ? &name->get_ref<const std::string&>() : nullptr;
}

}  // namespace

std::vector<NameEntry> object_name_entries(const nlohmann::json& objects) {
  return object_name_entries(array_elements(objects));
}

std::vector<NameEntry> object_name_entries(std::span<const nlohmann::json> objects) {
  std::vector<NameEntry> entries;
  // The index is the position in the array, not in the result: a named a, the number 5 and a named
  // b give (a, 0) and (b, 2). Repeated names are all kept.
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (const std::string* name = object_name(objects[i]))
      entries.emplace_back(*name, static_cast<std::uint32_t>(i));
  return entries;
}

std::vector<std::string> parent_cycle_labels(const nlohmann::json& objects, std::span<const std::uint32_t> cycle) {
  return parent_cycle_labels(array_elements(objects), cycle);
}

std::vector<std::string> parent_cycle_labels(std::span<const nlohmann::json> objects,
                                             std::span<const std::uint32_t> cycle) {
  std::vector<std::string> labels;
  for (std::uint32_t index : cycle) {
    const std::string plain = "object " + std::to_string(index);
    // The bounds check comes before the element access, so an index past the end gets the plain
    // label, as an unnamed object does. Index 2 named door becomes "door (object 2)".
    const std::string* name = index < objects.size() ? object_name(objects[index]) : nullptr;
    labels.push_back(name != nullptr ? *name + " (" + plain + ")" : plain);
  }
  return labels;
}

void retain_text_clip_advice(std::vector<Diagnostic>& diagnostics) {
  std::size_t clipped = 0;
  // The counter rises only for clipped-text findings, because && skips it for other codes; the
  // 33rd is the first one erased. It is captured by reference so that copies of the predicate
  // share one count.
  std::erase_if(diagnostics, [&](const Diagnostic& d) {
    return d.code == kTextClippedCode.code && ++clipped > kTextClipAdviceLimit;
  });
}

void cap_text_clip_advice(std::vector<Diagnostic>& diagnostics) {
  // Counts before trimming, since afterwards at most 32 are left and the excess could no longer be
  // seen.
  const auto clipped = static_cast<std::size_t>(std::count_if(
      diagnostics.begin(), diagnostics.end(), [](const Diagnostic& d) { return d.code == kTextClippedCode.code; }));
  if (clipped == 0) return;
  retain_text_clip_advice(diagnostics);
  // Exactly 32 findings add no notice, while 33 leave 32 plus the notice. A second call then
  // counts 32 and adds nothing more. The message spells out the number, so it must change together
  // with the constant.
  if (clipped > kTextClipAdviceLimit)
    diagnostics.push_back(make_diagnostic(
        kTextAdviceLimitCode,
        "Static text advice reached its 32-object report budget; review remaining text in preview."));
}

}  // namespace kav
