#include "compiler/project/support_routines.h"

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
    if (path_extension(path) == std::optional<std::string>("txt")) found.push_back(path);
  }
  return found;
}

namespace {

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
    const std::string* name = index < objects.size() ? object_name(objects[index]) : nullptr;
    labels.push_back(name != nullptr ? *name + " (" + plain + ")" : plain);
  }
  return labels;
}

namespace {

// The index of the one authored object named `name`, or none.
std::optional<std::size_t> unique_authored_index(std::span<const nlohmann::json> authored,
                                                 const std::string& name) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < authored.size(); ++i) {
    const std::string* n = object_name(authored[i]);
    if (n == nullptr || *n != name) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

}  // namespace

void retain_text_clip_advice(std::vector<Diagnostic>& diagnostics, const nlohmann::json& authored,
                             const nlohmann::json& produced, bool objects_correspond, std::string_view source) {
  const std::span<const nlohmann::json> produced_objects = array_elements(produced);
  std::vector<Diagnostic> kept;
  kept.reserve(diagnostics.size());
  std::size_t clipped = 0;
  for (Diagnostic& d : diagnostics) {
    if (d.code != kTextClippedCode.code) {
      kept.push_back(std::move(d));
      continue;
    }
    if (++clipped > kTextClipAdviceLimit) continue;
    const std::optional<std::uint32_t> index = d.object_index;
    d.object_index.reset();
    d.property.reset();
    if (index) {
      std::optional<std::size_t> target;
      const std::string* name = *index < produced_objects.size() ? object_name(produced_objects[*index]) : nullptr;
      if (name != nullptr) target = unique_authored_index(array_elements(authored), *name);
      if (!target && objects_correspond) target = *index;
      if (target) {
        d.path = "$.objects[" + std::to_string(*target) + "]";
        const std::string segments[] = {"objects", std::to_string(*target)};
        d.range = json_path_text_range(source, segments, true);
      }
    }
    kept.push_back(std::move(d));
  }
  diagnostics = std::move(kept);
}

namespace {

const nlohmann::json kClipAbsent = nullptr;

const nlohmann::json& clip_member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return kClipAbsent;
  const auto found = object.find(key);
  return found == object.end() ? kClipAbsent : *found;
}

/// The authored objects stand one for one for the expanded ones: as many, no component
/// instance among them, and the same "type" and "name" at every position.
bool clip_objects_correspond(std::span<const nlohmann::json> authored, std::span<const nlohmann::json> expanded) {
  if (authored.size() != expanded.size()) return false;
  for (std::size_t i = 0; i < authored.size(); ++i) {
    if (authored[i].is_object() && authored[i].contains("use")) return false;
    if (!json_equal(clip_member(authored[i], "type"), clip_member(expanded[i], "type")) ||
        !json_equal(clip_member(authored[i], "name"), clip_member(expanded[i], "name")))
      return false;
  }
  return true;
}

}  // namespace

void cap_text_clip_advice(std::string_view source, const nlohmann::json& expanded_objects,
                          std::vector<Diagnostic>& diagnostics) {
  std::size_t clipped = 0;
  for (const Diagnostic& d : diagnostics) clipped += d.code == kTextClippedCode.code ? 1 : 0;
  if (clipped == 0) return;
  // A source that does not parse has no objects to point at.
  auto parsed = parse_json(source);
  const nlohmann::json document = parsed ? std::move(*parsed) : nlohmann::json(nullptr);
  const nlohmann::json& authored = clip_member(document, "objects");
  const bool correspond = clip_objects_correspond(array_elements(authored), array_elements(expanded_objects));
  retain_text_clip_advice(diagnostics, authored, expanded_objects, correspond, source);
  if (clipped > kTextClipAdviceLimit)
    diagnostics.push_back(make_diagnostic(
        kTextAdviceLimitCode,
        "Static text advice reached its 32-object report budget; review remaining text in preview."));
}

void link_text_clip_advice_objects(std::string_view source, std::vector<Diagnostic>& diagnostics) {
  constexpr std::string_view kOpen = "$.objects[";
  const SceneText text(source);
  for (Diagnostic& d : diagnostics) {
    if (d.code != kTextClippedCode.code) continue;
    std::optional<std::uint64_t> index;
    if (d.path && d.path->size() > kOpen.size() && d.path->starts_with(kOpen) && d.path->ends_with("]")) {
      const std::string_view digits = std::string_view(*d.path).substr(kOpen.size(), d.path->size() - kOpen.size() - 1);
      if (auto number = parse_int<std::uint64_t>(digits)) index = *number;
    }
    std::optional<SourceRange> range;
    if (index) {
      const std::string segments[] = {"objects", std::to_string(*index)};
      range = json_path_text_range(text, segments, true);
    }
    d.range = range;
  }
}

}  // namespace kav
