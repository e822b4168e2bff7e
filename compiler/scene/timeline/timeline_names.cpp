/*
 * Turns the keys of a scene's timelines object into a checked, hash-ordered table, and decides how
 * a property may be animated. The table is built in one pass that stops at the first fault and
 * returns it as a diagnostic with a path. The property check is separate: a fixed series of
 * refusals comes first, then a match on declared type, storage and codec picks the value type, and
 * its errors are plain text without a path. Nothing is kept between calls.
 */
#include "compiler/scene/timeline/timeline_names.h"

#include <array>
#include <map>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/scene/named_map.h"
#include "compiler/scene/timeline/timeline_codes.h"
#include "compiler/support/hash.h"
#include "compiler/support/text.h"
#include "format/ksb.h"

namespace kav {
namespace {

// Spelled out as ASCII ranges, so the answer does not depend on the locale, and the bytes of a
// UTF-8 letter such as "é" fail whether char is signed or not.
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

/// The name as a generated header spells it. An empty identifier becomes "_", so two names
/// that differ only in characters C cannot hold still meet here.
std::string header_form(std::string_view name) {
  std::string identifier = c_identifier(name);
  if (identifier.empty()) identifier = "_";
  // Upper case folds names that differ only in case, so "Intro" and "intro" meet in one form.
  return upper_c_name(identifier);
}

// Matched by property name alone, whatever the object's type. The match comes before the type
// table, so "checked" is refused even though its bool type and bool_0_1 codec would otherwise give
// "boolean".
constexpr std::array<std::string_view, 8> kDriverOwned{"enabled",  "checked",  "playing",   "flipped",
                                                       "selected", "charging", "image_set", "period_ms"};

}  // namespace

Diagnostic timeline_diagnostic(const std::string& path, std::string message) {
  return diagnostic_with_path_owned(make_diagnostic(kTimelineInvalid, std::move(message)), path);
}

bool is_timeline_name(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  for (char c : name) {
    if (!name_char(c)) return false;
  }
  return true;
}

std::expected<TimelineNameTable, Diagnostic> collect_timeline_names(const nlohmann::json* timelines) {
  // A null pointer means no timelines and succeeds with an empty table. A JSON null is different:
  // it reaches the map reader below and is an error.
  if (timelines == nullptr) return TimelineNameTable{};
  auto entries = deserialize_named_map(*timelines);
  if (!entries) return std::unexpected(timeline_diagnostic("$.timelines", std::move(entries.error())));
  const std::uint32_t limit = ksb::timeline_limit::clips;
  if (entries->size() > limit) {
    return std::unexpected(
        timeline_diagnostic("$.timelines", "a scene may contain at most " + std::to_string(limit) + " timelines"));
  }
  std::map<std::string, std::string> header_forms;  // header form -> the first name with it
  std::map<std::uint32_t, std::string> by_hash;
  // Only the keys are judged here; the values are not looked at.
  for (const auto& [name, value] : *entries) {
    const std::string path = "$.timelines." + name;
    if (!is_timeline_name(name)) {
      return std::unexpected(timeline_diagnostic(
          path, "timeline names must contain 1\u201363 ASCII letters, digits, underscores or hyphens"));
    }
    // The emplace leaves an earlier entry in place, so on a clash form->second is the name seen
    // first and the path points at the later one. With "a-b" then "a_b", the error sits at a_b and
    // names a-b second.
    const auto [form, inserted] = header_forms.emplace(header_form(name), name);
    if (!inserted) {
      return std::unexpected(timeline_diagnostic(
          path, "timeline names " + name + " and " + form->second + " collide in generated C headers"));
    }
    // Header forms are already distinct here, so a hash that is taken belongs to a different name.
    if (!by_hash.emplace(fnv1a32(name), name).second) {
      return std::unexpected(timeline_diagnostic(path, "timeline name hash collides with another timeline"));
    }
  }
  TimelineNameTable table;
  table.reserve(by_hash.size());
  // The map iterates in ascending hash order, and size() is read before the entry is added, so
  // each index equals the entry's own position. The count limit checked above keeps the cast from
  // wrapping.
  for (const auto& [hash, name] : by_hash) table.emplace_back(name, static_cast<std::uint16_t>(table.size()));
  return table;
}

std::expected<std::string, std::string> check_timeline_target_property(const AddressableObject& object,
                                                                        const AddressableProperty& property) {
  // Comes first, so a private property gets this answer even when a rig joint drives it as well.
  if (object.is_private || (object.name.size() >= 2 && object.name.starts_with("__")) ||
      (property.name.size() >= 6 && property.name.starts_with("__kav_"))) {
    return std::unexpected("this property is private");
  }
  if (property.rig_joint) {
    return std::unexpected(object.name + "." + property.name + " is driven by rig joint " + *property.rig_joint +
                           ". Animate the joint instead");
  }
  for (std::string_view owned : kDriverOwned) {
    if (property.name == owned) return std::unexpected("this property is owned by a component driver");
  }
  // "value" is refused only when x or y of the same object shares its slot, because both would
  // then write one place. A slider whose "value" has a slot to itself passes.
  if (property.name == "value") {
    for (const AddressableProperty& other : object.properties) {
      if (&other != &property && (other.name == "x" || other.name == "y") && other.slot == property.slot) {
        return std::unexpected("use x or y instead of the synthetic value alias on positioned objects");
      }
    }
  }
  const std::string& type = property.declared_type;
  const std::string& storage = property.storage;
  const std::string& codec = property.codec;
  const bool integer_storage = storage == "i32" || storage == "u32";
  if (type == "color" && storage == "color" && codec == "direct") return std::string("color");
  if (type == "bool" && storage == "visible" && codec == "direct") return std::string("visible");
  if (type == "bool" && integer_storage && (codec == "bool_0_1" || codec == "bool_0_100")) return std::string("boolean");
  // This codec makes even an i32 "unsigned"; with the direct codec below, the sign follows the
  // declared type and not the storage, so a u32 kept in i32 storage is still "unsigned".
  if ((type == "i32" || type == "u32") && integer_storage && codec == "range_0_100") return std::string("unsigned");
  if (type == "i32" && integer_storage && codec == "direct") return std::string("signed");
  if (type == "u32" && integer_storage && codec == "direct") return std::string("unsigned");
  return std::unexpected("this property does not support timeline updates");
}

std::set<std::uint32_t> collect_name_hashes(std::span<const AddressableObject> objects) {
  std::set<std::uint32_t> hashes;
  // The set drops repeats, and two different names with equal hashes would also merge into one
  // entry without an error.
  for (const AddressableObject& object : objects) hashes.insert(fnv1a32(object.name));
  return hashes;
}

}  // namespace kav
