// The glyph packs a project needs, counted once over its screens' expanded documents.

#include "compiler/pipeline/project_font_packs.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/pipeline/project_link_codes.h"
#include "compiler/scene/lower/text_placement.h"
#include "compiler/support/json_access.h"

namespace kav {

using json = nlohmann::json;

// Works out how many distinct glyph packs a set of expanded screens draws with, and turns a count
// above the limit into a finding. Expansion comes first, since the counting functions read
// documents already expanded. project_font_packs then passes each usable screen through
// screen_objects and screen_font_resolver into one shared pack set, whose pack_order size
// project_font_limit_finding compares with the limit. Findings met while expanding or collecting
// are dropped here.
std::vector<ObjectSource> expand_screen_copy(json& copy) {
  if (!copy.is_object()) return {};
  std::vector<Diagnostic> discarded;
  return expand_scene_document(copy, discarded, FrontEndServices{production_rig_target_scan(), nullptr}).source_map;
}

std::optional<ScreenObjects> screen_objects(const ExpandedSceneCopy& scene) {
  if (scene.value == nullptr || !scene.value->is_object()) return std::nullopt;
  const json* objects_value = json_member(*scene.value, "objects");
  if (objects_value == nullptr || !objects_value->is_array()) return std::nullopt;
  // The span views the document's own array, so the result holds only while that document lives
  // and its "objects" array is not resized.
  const std::span<const json> objects(objects_value->get_ref<const json::array_t&>());
  return ScreenObjects{objects, mark_runtime_objects(objects, collect_action_target_objects(objects))};
}

LabelFontResolver screen_font_resolver(const FileReads& reads, const json& root,
                                       const std::optional<std::filesystem::path>& file) {
  // `reads` and `root` are held by reference and must outlive the resolver; `file` is copied.
  return [&reads, &root, file](const json& object, std::uint64_t index,
                               std::vector<Diagnostic>& found) -> std::optional<FontKey> {
    std::optional<FontChoice> choice = resolve_label_font(root, object, index, file, reads, found);
    if (!choice) return std::nullopt;
    // Size is part of the key: one font file at 16 and 24 pixels makes two packs.
    return FontKey{std::move(choice->path), choice->pixel_size};
  };
}

FontPackSet project_font_packs(const FileReads& reads, std::span<const ExpandedSceneCopy> scenes) {
  FontPackSet packs;
  for (const ExpandedSceneCopy& scene : scenes) {
    const std::optional<ScreenObjects> walked = screen_objects(scene);
    // This skip also guards the dereferences of `scene.value` below, as a null value yields no
    // objects.
    if (!walked) continue;
    std::vector<Diagnostic> discarded;
    collect_font_charsets(reads, *scene.value, walked->objects, walked->flags.hidden, scene.path, packs, discarded,
                          screen_font_resolver(reads, *scene.value, scene.path));
  }
  return packs;
}

std::optional<Diagnostic> bundle_font_limit_finding(std::size_t packs, std::size_t scenes,
                                                    std::uint32_t max_font_packs) {
  // Reaching the limit still fits: with a limit of 8, 8 packs pass and 9 give the finding.
  if (packs <= max_font_packs) return std::nullopt;
  return make_diagnostic(kBundleFontLimitCode,
                         "bundle requires " + std::to_string(packs) + " distinct (font, size) packs across " +
                             std::to_string(scenes) + " scenes; --max-font-packs is " +
                             std::to_string(max_font_packs) +
                             ". Reuse font sizes or raise the limit to match the target runtime capacity");
}

std::optional<Diagnostic> project_font_limit_finding(const FileReads& reads, std::span<const ExpandedSceneCopy> scenes,
                                                     std::uint32_t max_font_packs) {
  // The scene count only words the message, and includes screens the collection skipped.
  return bundle_font_limit_finding(project_font_packs(reads, scenes).pack_order.size(), scenes.size(),
                                   max_font_packs);
}

bool font_file_opens(const FileReads& reads, const std::filesystem::path& path) {
  const auto data = read_tracked_file(reads, path, FileKind::Font);
  // The order matters: the read must have succeeded and its pointer be non-null before the bytes
  // are touched.
  return data && *data && font_face_opens((*data)->bytes);
}

}  // namespace kav
