// The texts of scene files as the localisation tools see them: each
// "$i18n:" reference (and on request each hard-coded "text") with the
// top-level object that shows it, its font, pixel size and box width. Scene
// files are read as plain JSON; composites, components and styles are not
// expanded, so only what the author wrote is listed.

#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/i18n/i18n.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using nlohmann::json;

// Used when neither the object nor the scene gives a size that can be read as an unsigned integer.
constexpr std::uint16_t kDefaultFontSize = 16;

// What every reference inside one top-level object shares.
struct ObjectContext {
  // The file name without its directory, or "scene.json" when there is none in valid UTF-8.
  std::string scene;
  std::string literal_key;  ///< "<scene stem>.<object label>"
  // The object's "name" if that is a string, else its place, such as "objects[2]".
  std::string object;
  // The object's own font, else the scene's; unset when neither gives one as a string.
  std::optional<std::filesystem::path> font;
  // Unset unless "w" is an integer: 120.5 and "120" both leave it empty.
  std::optional<std::int32_t> box_width;
  std::uint16_t font_size = kDefaultFontSize;
};

// The fields are filled by position, so this order must follow the declaration of I18nReference;
// scene and object are both strings, and swapping them would still compile.
I18nReference reference(const ObjectContext& context, std::string key, std::string text) {
  return I18nReference{std::move(key), std::move(text), context.scene,     context.object,
                       context.font,   context.box_width, context.font_size};
}

// Appends depth first, array elements by index and object members by name, because nlohmann::json
// keeps members sorted. The context is passed down unchanged: a nested object's own name, width,
// font or size has no effect on what is listed.
void collect_i18n_references(const json& value, const ObjectContext& context, bool include_literals,
                             std::vector<I18nReference>& out) {
  // A reference counts in any string value, not only in a member called "text", so the entries of
  // an "options" array are found too.
  if (value.is_string()) {
    if (std::optional<I18nKeyRef> ref = parse_i18n_reference(value.get_ref<const std::string&>()))
      out.push_back(reference(context, std::move(ref->key), ref->default_text.value_or("")));
  } else if (value.is_array()) {
    for (const json& element : value) collect_i18n_references(element, context, include_literals, out);
  } else if (value.is_object()) {
    for (const auto& [name, member] : value.items()) {
      // Literals come only from "text" members, at any depth. An empty text or one with the prefix
      // goes on to the recursion below, which lists a valid reference and drops a bare "$i18n:".
      if (include_literals && name == "text" && member.is_string()) {
        const std::string& text = member.get_ref<const std::string&>();
        if (!text.empty() && !text.starts_with(kReferencePrefix)) {
          out.push_back(reference(context, context.literal_key, text));
          continue;
        }
      }
      collect_i18n_references(member, context, include_literals, out);
    }
  }
}

// With base "screens", "fonts/Sans.ttf" becomes "screens/fonts/Sans.ttf". An absolute path, or one
// without a base, is returned as written.
std::optional<std::filesystem::path> font_path(const json* member, const std::optional<std::filesystem::path>& base) {
  if (member == nullptr || !member->is_string()) return std::nullopt;
  const std::filesystem::path given = member->get<std::string>();
  if (given.is_absolute() || !base) return given;
  return join_path(*base, given);
}

// Empty for a missing member and for values such as -3 or 20.0, so callers can chain their own
// default with value_or.
std::optional<std::uint16_t> font_size_member(const json* member) {
  if (member == nullptr) return std::nullopt;
  if (std::optional<std::uint64_t> size = json_uint64(*member)) return static_cast<std::uint16_t>(*size);
  return std::nullopt;
}

// Reading and parsing can fail, and both do so before anything is appended to `out`; each message
// names the path.
Result<void> collect_scene(const FileReads& reads, const std::filesystem::path& path, bool include_literals,
                           std::vector<I18nReference>& out) {
  auto text = fs_read_to_string(reads, path, FileKind::Document);
  if (!text)
    return std::unexpected(Error{text.error().kind, "cannot read " + display_path(path) + ": " + text.error().message,
                                 text.error().os_error});
  auto root = parse_json(*text);
  if (!root)
    return std::unexpected(
        Error{ErrorKind::InvalidData, "invalid JSON in " + display_path(path) + ": " + root.error().message(), 0});

  // A path without a directory part keeps relative fonts relative to the current directory.
  std::optional<std::filesystem::path> base = path_parent(path);
  if (base && base->empty()) base.reset();
  const std::optional<std::filesystem::path> scene_font = font_path(json_member(*root, "font"), base);
  const std::uint16_t default_size = font_size_member(json_member(*root, "default_font_size")).value_or(kDefaultFontSize);
  const std::optional<std::string> name = path_file_name(path);
  // The stem below is taken from this name, so a replaced name also turns the prefix of literal
  // keys into "scene".
  const std::string scene = name && is_valid_utf8(*name) ? *name : "scene.json";
  const std::optional<std::string> stem = path_file_stem(std::filesystem::path(scene));
  const std::string scene_stem = stem && is_valid_utf8(*stem) ? *stem : "scene";

  const json* objects = json_member(*root, "objects");
  // A scene without an "objects" array succeeds with nothing listed, even if references stand
  // elsewhere in it.
  if (objects == nullptr || !objects->is_array()) return {};
  for (std::size_t i = 0; i < objects->size(); ++i) {
    const json& object = (*objects)[i];
    // Skipped entries still use up an index, so the labels match positions in the file.
    if (!object.is_object()) continue;
    ObjectContext context;
    context.scene = scene;
    const json* label = json_member(object, "name");
    context.object = label != nullptr && label->is_string() ? label->get<std::string>()
                                                            : "objects[" + std::to_string(i) + "]";
    // All literals of one object share this key, for example "home.objects[3]" for an unnamed
    // fourth entry of home.json.
    context.literal_key = scene_stem + "." + context.object;
    if (const json* w = json_member(object, "w"); w != nullptr) {
      if (std::optional<std::int64_t> width = json_int64(*w))
        context.box_width = static_cast<std::int32_t>(static_cast<std::uint32_t>(*width));
    }
    const json* font = json_member(object, "font");
    context.font = font != nullptr && font->is_string() ? font_path(font, base) : scene_font;
    // The object's size comes first, then the scene's default, then 16.
    context.font_size = font_size_member(json_member(object, "font_size")).value_or(default_size);
    collect_i18n_references(object, context, include_literals, out);
  }
  return {};
}

}  // namespace

// Scenes are listed in the order given. The first one that fails ends the run, and the references
// gathered before it are dropped.
Result<std::vector<I18nReference>> extract_i18n_scene_references(std::span<const std::filesystem::path> scenes,
                                                                 bool include_literals) {
  // The scenes as they are on the disk: no localisation stands in for them.
  const FileReads reads;
  std::vector<I18nReference> references;
  for (const std::filesystem::path& scene : scenes)
    if (auto collected = collect_scene(reads, scene, include_literals, references); !collected)
      return std::unexpected(std::move(collected.error()));
  return references;
}

}  // namespace kav
