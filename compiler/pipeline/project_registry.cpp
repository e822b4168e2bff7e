// The project's shared resources, placed in front of every scene so that each scene's own
// resource registry meets them first and in the same order: the same image ids, the same
// encodings and, for fonts, the same glyph packs in every scene of one bundle. Placing R
// objects in front shifts the scene's objects by R; the findings of the compile are brought
// back to the author's numbering afterwards.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/font/font.h"
#include "compiler/frontend/findings_at_origins.h"
#include "compiler/frontend/frontend.h"
#include "compiler/pipeline/node_sources.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/pipeline/project_font_packs.h"
#include "compiler/pipeline/project_link_codes.h"
#include "compiler/scene/context/text_resources.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/runtime_objects.h"
#include "compiler/scene/lower/text_placement.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/text.h"
#include "compiler/video/video_tools.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using json = nlohmann::json;

constexpr std::uint64_t kRegistryIndexMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The encoding options an image use carries into its registry object, in the order copied.
constexpr std::string_view kRegistryImageEncodingKeys[] = {
    "codec",          "animation_codec",   "cache_policy",      "store_scale",
    "dither",         "quality",           "jpeg_quality",      "compress",
    "max_fps",        "video_start_ms",    "video_duration_ms", "video_fit",
    "video_loop_count", "video_max_decoded_bytes", "video_max_frames"};

/// An object index as the author wrote it: an integer from 0 up.
std::optional<std::uint64_t> registry_index_of(const json& value) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    return v <= kRegistryIndexMax ? std::optional(v) : std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    return v >= 0 ? std::optional(static_cast<std::uint64_t>(v)) : std::nullopt;
  }
  return std::nullopt;
}

/// An object reference moved `shift` places on, saturating; anything but an index stays.
void registry_shift_reference(json& reference, std::uint64_t shift) {
  const std::optional<std::uint64_t> index = registry_index_of(reference);
  if (!index) return;
  const std::uint64_t shifted = *index > kRegistryIndexMax - shift ? kRegistryIndexMax : *index + shift;
  reference = static_cast<std::int64_t>(shifted);
}

/// A size of the image candidate: an integer from 1 up.
std::optional<std::int64_t> registry_size_of(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    if (v >= 1 && v <= kRegistryIndexMax) return static_cast<std::int64_t>(v);
    return std::nullopt;
  }
  if (value->is_number_integer()) {
    const auto v = value->get<std::int64_t>();
    if (v >= 1) return v;
  }
  return std::nullopt;
}

bool registry_has_dynamic_rotation(const json& object) {
  const json* dynamic = json_member(object, "__kav_dynamic");
  return dynamic != nullptr && dynamic->is_object() && dynamic->contains("rotation");
}

/// A draw canvas whose rotation is exactly the integer 0 and not declared dynamic draws
/// unrotated; every other rotated image needs a transform.
bool registry_unrotated_draw_canvas(const json& object) {
  const std::string* canvas = json_field_str_ptr(object, "canvas");
  if (canvas == nullptr || *canvas != "draw") return false;
  const json* rotation = json_member(object, "rotation");
  if (rotation == nullptr || !rotation->is_number_integer() || *rotation != 0) return false;
  return !registry_has_dynamic_rotation(object);
}

/// Images drawn through a transform (scaled, fitted, rotated) are registered with "fit".
bool registry_needs_transform(const json& object) {
  if (const json* scalable = json_member(object, "scalable"); scalable && *scalable == true) return true;
  if (const json* scale = json_member(object, "scale"); scale && scale->is_number()) {
    if (std::fabs(scale->get<double>() - 1.0) > 2.220446049250313e-16) return true;
  }
  if (const std::string* fit = json_field_str_ptr(object, "fit"); fit && *fit != "stretch") return true;
  if (json_member(object, "rotation") && !registry_unrotated_draw_canvas(object)) return true;
  return registry_has_dynamic_rotation(object);
}

/// A registry object with the scene object whose use brought it in first.
struct RegistryEntry {
  json object;
  RegistryOrigin origin;
};

/// The working tables of one collection.
struct RegistryCollection {
  std::map<std::string, std::uint64_t> path_indexes;
  std::vector<std::string> paths;  ///< by index
  std::map<std::string, RegistryEntry> images, spinners, procedural;
  /// The first text of each font pack: a finding about the pack's font belongs there.
  std::map<FontPackKey, RegistryOrigin> font_origins;

  std::uint64_t path_index(const std::filesystem::path& path) {
    const std::string text = path.string();
    const auto [at, inserted] = path_indexes.emplace(text, paths.size());
    if (inserted) paths.push_back(text);
    return at->second;
  }
};

void registry_examine(const FileReads& reads, const json& object,
                      const std::optional<std::filesystem::path>& scene_path, RegistryOrigin origin,
                      RegistryCollection& out) {
  if (const std::string* image = json_field_str_ptr(object, "image")) {
    if (image->empty()) return;
    const std::optional<std::int64_t> w = registry_size_of(object, "w");
    const std::optional<std::int64_t> h = registry_size_of(object, "h");
    if (!w || !h) return;
    json entry = json::object();
    const std::filesystem::path source = resolve_path_from_base(reads, *image, scene_path);
    entry["type"] = "image";
    entry["image"] = out.path_index(source);
    entry["w"] = *w;
    entry["h"] = *h;
    for (std::string_view key : kRegistryImageEncodingKeys)
      if (const json* value = json_member(object, key)) entry[std::string(key)] = *value;
    // A video's frames follow the object's general "fit": the copy carries it as the clip's
    // own fit, or it would decode (and store) another clip than the one the scene shows.
    if (!entry.contains("video_fit") && is_video_file(reads, source))
      if (const VideoFit fit = video_fit_from_fit(object); fit != VideoFit::Contain)
        entry["video_fit"] = std::string(video_fit_name(fit));
    if (registry_needs_transform(object)) entry["fit"] = "contain";
    std::string key = write_json(entry, JsonStyle::Compact);
    out.images.emplace(std::move(key), RegistryEntry{std::move(entry), origin});
    return;
  }
  const std::string* type = json_field_str_ptr(object, "type");
  if (type == nullptr) return;
  if (*type == "carousel" || *type == "flip_card") {
    json entry = json::object();
    entry["type"] = *type;
    for (std::string_view key : {"w", "h", "icons", "image_sets", "front", "back"})
      if (const json* value = json_member(object, key)) entry[std::string(key)] = *value;
    std::string key = write_json(entry, JsonStyle::Compact);
    out.procedural.emplace(std::move(key), RegistryEntry{std::move(entry), origin});
  } else if (*type == "spinner") {
    // The copy stands for every spinner of its look, so it carries what the animation is
    // drawn from and nothing of one use: a bind, a visibility or an event of the use would
    // be checked again on the copy, where it no longer makes sense.
    json entry = json::object();
    for (std::string_view key : kSpinnerLookMembers)
      if (const json* value = json_member(object, key)) entry[std::string(key)] = *value;
    std::string key = write_json(entry, JsonStyle::Compact);
    out.spinners.emplace(std::move(key), RegistryEntry{std::move(entry), origin});
  }
}

/// A picture path of a procedural object resolved from `scene_path`; other values (and texts
/// that name nothing, which the object's lowering refuses) stay as they are.
void registry_resolve_picture(const FileReads& reads, json& value,
                              const std::optional<std::filesystem::path>& scene_path) {
  if (!value.is_string() || trim_white_space(value.get_ref<const std::string&>()).empty()) return;
  value = utf8_lossy(resolve_path_from_base(reads, value.get<std::string>(), scene_path).string());
}

/// Every picture path of a carousel or flip card: its icons, image sets, front and back.
void registry_resolve_pictures(const FileReads& reads, json& object,
                               const std::optional<std::filesystem::path>& scene_path) {
  if (!object.is_object()) return;
  if (const auto icons = object.find("icons"); icons != object.end() && icons->is_array())
    for (json& icon : *icons) registry_resolve_picture(reads, icon, scene_path);
  if (const auto sets = object.find("image_sets"); sets != object.end() && sets->is_array())
    for (json& set : *sets)
      if (set.is_array())
        for (json& image : set) registry_resolve_picture(reads, image, scene_path);
  for (std::string_view side : {"front", "back"})
    if (const auto file = object.find(side); file != object.end()) registry_resolve_picture(reads, *file, scene_path);
}

/// The text of a path index in an "image" or "font" member.
void registry_name_path(json& object, std::string_view key, const std::vector<std::string>& paths) {
  const auto at = object.find(key);
  if (at == object.end()) return;
  const std::optional<std::uint64_t> index = registry_index_of(*at);
  if (!index || *index >= paths.size()) return;
  *at = utf8_lossy(paths[*index]);
}

}  // namespace

std::expected<SharedRegistry, std::vector<Diagnostic>> collect_scene_resources(
    const FileReads& reads, std::span<const ExpandedSceneCopy> scenes, std::uint32_t max_font_packs) {
  FontPackSet packs = project_font_packs(reads, scenes);
  if (std::optional<Diagnostic> over =
          bundle_font_limit_finding(packs.pack_order.size(), scenes.size(), max_font_packs))
    return std::unexpected(std::vector<Diagnostic>{std::move(*over)});

  RegistryCollection collection;
  for (std::size_t s = 0; s < scenes.size(); ++s) {
    const ExpandedSceneCopy& scene = scenes[s];
    const std::optional<ScreenObjects> walked = screen_objects(scene);
    if (!walked) continue;
    const std::span<const json> objects = walked->objects;
    const ObjectFlags& flags = walked->flags;
    // Findings of these copies are the per-scene compile's to report, on the real scenes.
    std::vector<Diagnostic> discarded;
    const json& root = *scene.value;
    const LabelFontResolver resolve = screen_font_resolver(reads, root, scene.path);
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (i < flags.hidden.size() && flags.hidden[i]) continue;
      if (!objects[i].is_object() || objects[i].empty()) continue;
      registry_examine(reads, objects[i], scene.path, RegistryOrigin{s, i}, collection);
      if (json_field_str_ptr(objects[i], "text") != nullptr || json_member(objects[i], "items") != nullptr)
        if (std::optional<FontKey> key = resolve(objects[i], i, discarded))
          collection.font_origins.try_emplace(
              std::move(*key),
              RegistryOrigin{s, i, !json_has_member(objects[i], "font") && json_has_member(root, "font")});
    }
  }

  SharedRegistry registry;
  // A pack whose font cannot be read or opened is left out: a copy of it in front of every
  // screen would stop each one's compile at the copy, and tell the fault at the first screen
  // that names the font. Each screen that draws with it tells it where it names it instead.
  std::map<std::filesystem::path, bool> fonts_open;
  for (const FontPackKey& key : packs.pack_order) {
    const auto [font, unseen] = fonts_open.try_emplace(key.font_path, false);
    if (unseen) font->second = font_file_opens(reads, key.font_path);
    if (!font->second) continue;
    std::string charset;
    if (const auto at = packs.charsets.find(key); at != packs.charsets.end())
      for (char32_t c : at->second) append_utf8(charset, c);
    std::string link = "embedded";
    if (const auto at = packs.link_policies.find(key); at != packs.link_policies.end() &&
                                                       at->second != FontLinkPolicy::Embedded)
      link = std::string(font_link_policy_text(at->second));
    json label = json::object();
    label["type"] = "label";
    label["x"] = 0;
    label["y"] = 0;
    label["w"] = 1;
    label["h"] = 1;
    label["opacity"] = 0;
    label["font"] = collection.path_index(key.font_path);
    label["font_size"] = key.pixel_size;
    label["fg_color"] = "#000000";
    // Lines whose characters join into glyphs of their own travel whole, so that every scene
    // renders the same glyphs for the pack.
    std::string joined;
    if (const auto at = packs.shaping_texts.find(key); at != packs.shaping_texts.end())
      for (const std::string& line : at->second) joined += (joined.empty() ? "" : "\n") + line;
    label["text"] = std::move(joined);
    label["font_charset"] = std::move(charset);
    label["font_link"] = std::move(link);
    registry.objects.push_back(std::move(label));
    const auto origin = collection.font_origins.find(key);
    registry.origins.push_back(origin != collection.font_origins.end() ? std::optional(origin->second) : std::nullopt);
  }
  for (auto& [key, image] : collection.images) {
    image.object["x"] = -32768;
    image.object["y"] = -32768;
    image.object["opacity"] = 255;
    image.object["parent"] = -1;
    registry.objects.push_back(std::move(image.object));
    registry.origins.push_back(image.origin);
  }
  for (auto* group : {&collection.spinners, &collection.procedural}) {
    for (auto& [key, entry] : *group) {
      entry.object["parent"] = -1;
      entry.object["x"] = 0;
      entry.object["y"] = 0;
      entry.object["opacity"] = 0;
      registry.objects.push_back(std::move(entry.object));
      registry.origins.push_back(entry.origin);
    }
  }

  // The seed sees path indexes, not path texts: a project moved elsewhere keeps its seeds.
  if (!collection.paths.empty()) {
    registry.has_resource_paths = true;
    registry.registry_seed = crc32(write_json(json(registry.objects), JsonStyle::Compact));
    for (json& object : registry.objects) {
      registry_name_path(object, "image", collection.paths);
      registry_name_path(object, "font", collection.paths);
    }
  }
  // A carousel's or flip card's pictures are named by the scene it came from; every scene
  // that meets the registry object must find those files, wherever its own folder lies. The
  // seed and the merging of equal objects saw the paths as written.
  for (std::size_t i = 0; i < registry.objects.size(); ++i)
    if (const std::optional<RegistryOrigin>& origin = registry.origins[i]; origin && origin->scene < scenes.size())
      registry_resolve_pictures(reads, registry.objects[i], scenes[origin->scene].path);
  return registry;
}

void shift_action_targets(std::uint64_t shift, json* actions) {
  if (actions == nullptr) return;
  for_each_action_reference(*actions, [&](json& reference) { registry_shift_reference(reference, shift); });
}

std::uint64_t registry_object_count(const json& scene) {
  const json* objects = json_member(scene, "objects");
  std::uint64_t shared = 0;
  if (objects != nullptr && objects->is_array())
    for (const json& object : *objects)
      if (json_field_is_true(object, "__kav_registry")) ++shared;
  return shared;
}

void place_registry_objects(json& scene, std::span<const json> registry) {
  if (registry.empty() || !scene.is_object()) return;
  const std::uint64_t shift = registry.size();
  for_each_object_reference(scene, [&](json& reference) { registry_shift_reference(reference, shift); });
  const auto objects = scene.find("objects");
  if (objects == scene.end() || !objects->is_array()) return;
  json placed = json::array();
  for (const json& object : registry) {
    json copy = object;
    if (copy.is_object()) copy["__kav_registry"] = true;
    placed.push_back(std::move(copy));
  }
  for (json& object : *objects) placed.push_back(std::move(object));
  *objects = std::move(placed);
}

namespace {

/// The text with every "$.objects[N]" past the registry's objects naming the author's object
/// N - shift. A message may name its object without the finding's path naming it, and may
/// name several objects: each mention is read once, so none is moved twice.
std::string rebase_object_mentions(std::string_view text, std::uint64_t shift) {
  constexpr std::string_view prefix = "$.objects[";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, from)) {
    out.append(text.substr(from, at - from));
    std::size_t end = 0;
    const std::optional<std::uint64_t> index = object_path_index(text.substr(at), end);
    if (index && *index >= shift) {
      out += "$.objects[" + std::to_string(*index - shift) + "]";
      from = at + end + 1;
    } else {
      out += prefix;
      from = at + prefix.size();
    }
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

void rebase_diagnostic_object_indexes(std::span<Diagnostic> diagnostics, std::uint64_t shift) {
  // A path into the scene's objects in the author's numbering; false when it names a shared
  // object, which the author did not write in this scene.
  const auto rebase_path = [&](std::optional<std::string>& path) {
    if (!path) return true;
    std::size_t end = 0;
    const std::optional<std::uint64_t> index = object_path_index(*path, end);
    if (!index) return true;
    if (*index < shift) {
      path.reset();
      return false;
    }
    path = "$.objects[" + std::to_string(*index - shift) + "]" + path->substr(end + 1);
    return true;
  };
  for (Diagnostic& d : diagnostics) {
    if (shift > 0) d.message = rebase_object_mentions(d.message, shift);
    if (d.object_index) {
      if (*d.object_index >= shift)
        d.object_index = static_cast<std::uint32_t>(*d.object_index - shift);
      else
        d.object_index.reset();
    }
    for (RelatedPlace& place : d.related) (void)rebase_path(place.path);
    if (!rebase_path(d.path)) d.property.reset();
  }
}

void rebase_image_objects(SceneIr& scene, std::uint64_t shift) {
  if (shift == 0) return;
  for (auto& [image, uses] : scene.image_uses) {
    std::erase_if(uses, [&](const SceneImageUse& use) { return use.object_index < shift; });
    for (SceneImageUse& use : uses) use.object_index -= shift;
  }
  // A rendered picture is shared by content, so the registry's copy of an object renders it
  // before the scene's own object does: its label then names the copy.
  for (auto& [image, plan] : scene.image_plans) {
    std::size_t end = 0;
    const std::optional<std::uint64_t> index = object_path_index(plan.source, end);
    if (!index) continue;
    if (*index >= shift) {
      plan.source = rebase_object_mentions(plan.source, shift);
      continue;
    }
    const auto uses = scene.image_uses.find(image);
    if (uses == scene.image_uses.end() || uses->second.empty()) continue;
    const auto first = std::min_element(uses->second.begin(), uses->second.end(),
                                        [](const SceneImageUse& a, const SceneImageUse& b) {
                                          return a.object_index < b.object_index;
                                        });
    plan.source = "$.objects[" + std::to_string(first->object_index) + "]" + plan.source.substr(end + 1);
  }
}

std::vector<MovedRegistryFinding> take_registry_findings(std::vector<Diagnostic>& diagnostics,
                                                         const SharedRegistry& registry) {
  std::vector<MovedRegistryFinding> moved;
  const std::uint64_t shift = registry.objects.size();
  std::vector<Diagnostic> kept;
  kept.reserve(diagnostics.size());
  for (Diagnostic& d : diagnostics) {
    std::size_t end = 0;
    std::optional<std::uint64_t> index;
    if (d.object_index && *d.object_index < shift) {
      index = *d.object_index;
    } else if (d.path) {
      index = object_path_index(*d.path, end);
      if (index && *index >= shift) index.reset();
    }
    const std::optional<RegistryOrigin> origin =
        index && *index < registry.origins.size() ? registry.origins[*index] : std::nullopt;
    if (!origin || origin->object > std::numeric_limits<std::uint32_t>::max()) {
      kept.push_back(std::move(d));
      continue;
    }
    const std::string from = "$.objects[" + std::to_string(*index) + "]";
    if (origin->scene_font && d.property == "font") {
      d.path = "$.font";
      d.object_index.reset();
      d.property.reset();
      moved.push_back(MovedRegistryFinding{origin->scene, std::move(d)});
      continue;
    }
    const std::string to = "$.objects[" + std::to_string(origin->object) + "]";
    if (d.object_index) d.object_index = static_cast<std::uint32_t>(origin->object);
    if (d.path && object_path_index(*d.path, end) == index) d.path = to + d.path->substr(end + 1);
    d.message = replace_all(d.message, from, to);
    // The origin counts the objects of the scene's expanded copy: what a use made is told
    // where the author wrote it.
    if (origin->scene < registry.scene_sources.size())
      point_findings_at_origins(std::span<Diagnostic>(&d, 1), registry.scene_sources[origin->scene],
                                lower_codes::kPlacementCodes);
    moved.push_back(MovedRegistryFinding{origin->scene, std::move(d)});
  }
  diagnostics = std::move(kept);
  return moved;
}

}  // namespace kav
