#include "compiler/project/support_routines.h"

#include <system_error>

#include <nlohmann/json.hpp>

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

std::vector<NameEntry> object_name_entries(const nlohmann::json& objects) {
  std::vector<NameEntry> entries;
  if (!objects.is_array()) return entries;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const nlohmann::json& object = objects[i];
    if (!object.is_object()) continue;
    auto name = object.find("name");
    if (name != object.end() && name->is_string())
      entries.emplace_back(name->get<std::string>(), static_cast<std::uint32_t>(i));
  }
  return entries;
}

std::vector<std::string> parent_cycle_labels(const nlohmann::json& objects, std::span<const std::uint32_t> cycle) {
  std::vector<std::string> labels;
  for (std::uint32_t index : cycle) {
    const std::string plain = "object " + std::to_string(index);
    const nlohmann::json* object = objects.is_array() && index < objects.size() ? &objects[index] : nullptr;
    if (object != nullptr && object->is_object()) {
      auto name = object->find("name");
      if (name != object->end() && name->is_string()) {
        labels.push_back(name->get<std::string>() + " (" + plain + ")");
        continue;
      }
    }
    labels.push_back(plain);
  }
  return labels;
}

namespace {

// The index of the one authored object named `name`, or none.
std::optional<std::size_t> unique_authored_index(const nlohmann::json& authored, const std::string& name) {
  std::optional<std::size_t> found;
  if (!authored.is_array()) return found;
  for (std::size_t i = 0; i < authored.size(); ++i) {
    const nlohmann::json& object = authored[i];
    if (!object.is_object()) continue;
    auto n = object.find("name");
    if (n == object.end() || !n->is_string() || n->get_ref<const std::string&>() != name) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

}  // namespace

void retain_text_clip_advice(std::vector<Diagnostic>& diagnostics, const nlohmann::json& authored,
                             const nlohmann::json& produced, bool objects_correspond, std::string_view source,
                             const TextRangeLookup& range_of) {
  std::vector<Diagnostic> kept;
  kept.reserve(diagnostics.size());
  std::size_t clipped = 0;
  for (Diagnostic& d : diagnostics) {
    if (d.code != "KAVC-TEXT-CLIPPED") {
      kept.push_back(std::move(d));
      continue;
    }
    if (++clipped > kTextClipAdviceLimit) continue;
    const std::optional<std::uint32_t> index = d.object_index;
    d.object_index.reset();
    d.property.reset();
    if (index) {
      std::optional<std::size_t> target;
      if (produced.is_array() && *index < produced.size() && produced[*index].is_object()) {
        auto name = produced[*index].find("name");
        if (name != produced[*index].end() && name->is_string())
          target = unique_authored_index(authored, name->get<std::string>());
      }
      if (!target && objects_correspond) target = *index;
      if (target) {
        d.path = "$.objects[" + std::to_string(*target) + "]";
        d.range = range_of ? range_of(source, "objects", *target) : std::nullopt;
      }
    }
    kept.push_back(std::move(d));
  }
  diagnostics = std::move(kept);
}

}  // namespace kav
