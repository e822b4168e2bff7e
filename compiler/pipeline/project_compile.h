#pragma once
// The project compile: a list of scene files becomes one linked bundle.
//
//   load every scene compiled now ─ refuse the project when one cannot be loaded
//   check goto targets against the scene ids of this compile (warnings)
//   collect the project's shared resources (two or more scenes, those kept from an earlier
//     compile counted with them) ─ font-pack limit
//   compile each scene with the shared registry placed in front of its objects, or, for an
//     editor's project preview, each on its own into its own bundle
//     (scenes are independent: several compile at once on the jobs given, each worker reading
//     through a copy of the compile's reads, what several make alike made once for all of
//     them; the bytes do not change)
//   bring every finding back to the author's object numbering
//   the layout advice asked for, once every scene compiled without an error
//   link: scene members, component members (deployable), fonts, the image member
//
// The build (compiler/output_plan) compiles without the link (compile_project_screens), checks
// the compiled project, and links it before it plans any file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/binary/binary.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/pipeline/kmd_member.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/tools/tools.h"

namespace kav {

/// Where one screen of a project compile comes from: a text compiled now (a file the build read
/// once, or an editor's text), or a compile kept from an earlier run.
struct ProjectScreenSource {
  /// The screen's text as the build holds it (localised when the build localises), or the
  /// findings of why it has none: the screen's load takes it, and reads nothing. Unread for a
  /// screen that is not compiled now.
  std::expected<std::string, std::vector<Diagnostic>> text{};
  /// Compiled now from `text`. A screen that is not takes part as `kept` left it, or not at all
  /// without one.
  bool now = true;
  /// The last good compile of a screen not compiled now: it is counted with the glyph packs of
  /// the project and joins the project's checks, and is not compiled again.
  const CompiledScene* kept = nullptr;
  /// What a screen compiled on its own reads through, apart from the others, so that what it
  /// read is what it depends on; none reads through the compile's reads.
  std::optional<FileReads> reads{};
  /// What the screen's build told before its compile (its localisation's warnings): a screen
  /// compiled on its own tells it first.
  std::vector<Diagnostic> told_first{};
};

/// A project whose screens are each compiled on its own, as an editor previews them: without
/// the shared registry and each into its own bundle, every one as scene `scene_id`, its
/// gotos still reaching every screen of the project.
struct EachScreenAlone {
  std::uint16_t scene_id = 0;
  bool authoring_geometry = false;
};

/// What one project compile is asked to do. The references must outlive the call.
struct ProjectCompileInputs {
  std::span<const std::filesystem::path> scenes;  ///< a scene's position is its scene id
  /// One source for each scene.
  std::span<ProjectScreenSource> sources;
  /// The build's components folder, loaded once; null without one.
  const ComponentFolder* components;
  const TargetProfile& profile;
  const PassOptions& passes;
  const SlotLimits& slot_limits;
  /// The image compilers and caches of whoever runs the compile.
  const ProductionImages& images;
  /// What the compile reads every file through (the texts that stand in for scenes, a
  /// workspace, the record of the files read); each worker reads through a copy.
  FileReads reads;
  bool debug = false;
  bool deployable = false;  ///< adds one component member per scene
  /// Scenes compiled at once; 0 or 1 compiles them one after another. The bytes are the same.
  unsigned jobs = 1;
  /// Makes a record for each scene and keeps its inspection document in the compiled scene;
  /// none inspects nothing.
  const InspectionRecordMaker* inspect = nullptr;
  /// The layout advice asked for: once every scene compiled without an error, each scene's
  /// advice follows its findings.
  LayoutSwitches layout_advice{};
  /// Each screen compiled on its own (compile_screens_alone); none compiles them together.
  std::optional<EachScreenAlone> each_alone{};
};

/// A linked project: the compiled scenes in scene-id order, the bundle's members in link
/// order (the bundle writer adds the requirements member), the bundle's bytes, and every
/// finding below error severity.
struct LinkedBundle {
  std::vector<CompiledScene> scenes;
  std::vector<BundleMember> members;
  ByteBuffer bundle;
  std::vector<Diagnostic> diagnostics;
  ProjectRequirements requirements;
};

/// The linked project, or every finding gathered up to the failure (at least one error).
using ProjectCompileResult = std::expected<LinkedBundle, std::vector<Diagnostic>>;

/// A project's scenes compiled and not yet linked, in scene-id order, with every finding below
/// error: what the build checks before it links (a link of scenes whose names meet fails on the
/// component members first, with a less helpful finding).
struct CompiledProject {
  std::vector<CompiledScene> scenes;
  std::vector<Diagnostic> diagnostics;
};

/// The project's scenes compiled, not linked: the one build (compiler/output_plan) checks them
/// as a project and then links them with link_bundle_members.
[[nodiscard]] std::expected<CompiledProject, std::vector<Diagnostic>> compile_project_screens(
    const ProjectCompileInputs& inputs);

/// One screen of a project compiled on its own: its compile, none when it stopped, and every
/// finding its compile made, each naming the screen's file.
struct ScreenAlone {
  std::size_t scene = 0;  ///< its place in the project
  std::optional<CompiledScene> compiled;
  std::vector<Diagnostic> diagnostics;
};

/// A project's screens compiled now, each on its own, through the steps of the project's
/// compile in their one order.
struct ScreensAlone {
  /// The finding of the project as a whole that refused it before any screen compiled (its
  /// glyph packs over the limit); `screens` is then empty.
  std::optional<Diagnostic> refused{};
  /// The project's glyph packs over the limit beside a screen that does not load: each screen
  /// is compiled for what it holds all the same.
  std::optional<Diagnostic> over{};
  std::vector<ScreenAlone> screens{};  ///< in scene order
};

/// The screens of `inputs` compiled now (its `each_alone` set), each on its own: the same steps
/// in the same order as compile_project_screens.
[[nodiscard]] ScreensAlone compile_screens_alone(const ProjectCompileInputs& inputs);

/// The "KAVC-RS-PROJECT-CAPACITY" finding when a need exceeds its limit (0 = unlimited),
/// carrying requirement_config_rows's text; none when everything fits.
[[nodiscard]] std::optional<Diagnostic> project_capacity_finding(const ProjectRequirements& needs,
                                                                 const ProjectRequirementLimits& limits);

// ---- Steps of the compile, public for the drivers and the tests ---------------------------

/// The project's needs: lists and texts add up over the scenes, every pool capacity is the
/// largest one scene needs, and the scene count is the number of scenes.
[[nodiscard]] ProjectRequirements merged_requirements(const std::vector<CompiledScene>& scenes);

/// The name of a scene's component member in the bundle: "<screen identifier>.kmd".
[[nodiscard]] std::string scene_kmd_member_name(const CompiledScene& scene);

/// The component member of one compiled scene for `profile`, as the bundle links it; the
/// reason when it cannot be built.
[[nodiscard]] KmdResult<ByteBuffer> build_scene_kmd(const CompiledScene& scene, const TargetProfile& profile,
                                                    bool debug);

/// Links compiled scenes into one bundle: one scene member per scene, one component member
/// per scene when `deployable`, the fonts by ordinal (every scene must bring the same fonts
/// in the same order), then the image members of all scenes merged into one, and the
/// requirements member of `needs`: the project's requirements as its build computed them
/// once (merged_requirements), which every check and header reads too.
[[nodiscard]] std::expected<LinkedBundle, std::vector<Diagnostic>> link_bundle_members(
    std::vector<CompiledScene> scenes, std::vector<Diagnostic> diagnostics, const ProjectRequirements& needs,
    const TargetProfile& profile, bool debug, bool deployable);

/// Warnings for the goto actions of one scene (as loaded, its components merged) whose "scene"
/// is not an id of this compile (0 .. scene_count - 1): its own, and those its component uses
/// bring, each placed where its author wrote it.
void check_goto_targets(const nlohmann::json& scene, std::size_t scene_count,
                        const std::optional<std::filesystem::path>& path, std::vector<Diagnostic>& warnings);

/// One error for every scene whose screen identifier an earlier scene already produced.
[[nodiscard]] std::vector<Diagnostic> check_screen_name_conflicts(std::span<const CompiledScene> scenes,
                                                                  std::span<const std::filesystem::path> paths);
/// The same check over the screen values of compiled scenes.
[[nodiscard]] std::vector<Diagnostic> check_screen_name_conflicts(std::span<const ScreenValues> screens,
                                                                  std::span<const std::filesystem::path> paths);

/// The scene object whose use put a registry object into the registry first: the scene's
/// place in the project and the object's index among its expanded objects.
struct RegistryOrigin {
  std::size_t scene = 0;
  std::uint64_t object = 0;
  /// The object's text takes the scene's "font" (it names none of its own): a finding about
  /// that font belongs at the scene's.
  bool scene_font = false;
};

/// The shared resources of a project, collected from expanded copies of all its scenes.
struct SharedRegistry {
  std::vector<nlohmann::json> objects;  ///< label (font pack), image, spinner, procedural objects
  /// One per object: where an image, spinner or procedural object came from; none for the
  /// font packs' labels, which many objects share.
  std::vector<std::optional<RegistryOrigin>> origins;
  /// Per scene: where the author wrote each object of its expanded copy, the objects the
  /// origins count.
  std::vector<std::vector<ObjectSource>> scene_sources;
  bool has_resource_paths = false;
  std::uint32_t registry_seed = 0;  ///< meaningful only with resource paths
};

/// One expanded scene copy the collection reads.
struct ExpandedSceneCopy {
  std::optional<std::filesystem::path> path;
  const nlohmann::json* value = nullptr;
};

[[nodiscard]] std::expected<SharedRegistry, std::vector<Diagnostic>> collect_scene_resources(const FileReads& reads,
    std::span<const ExpandedSceneCopy> scenes, std::uint32_t max_font_packs);

/// Shifts the object references of one actions or events array by `shift` places.
void shift_action_targets(std::uint64_t shift, nlohmann::json* actions);

/// Puts copies of the registry objects in front of the scene's objects, marked as registry
/// objects, and shifts the scene's own object references past them.
void place_registry_objects(nlohmann::json& scene, std::span<const nlohmann::json> registry);

/// How many registry objects place_registry_objects put in front of a scene's own objects.
[[nodiscard]] std::uint64_t registry_object_count(const nlohmann::json& scene);

/// Brings findings about a scene with `shift` registry objects in front back to the author's
/// numbering; findings about a registry object lose their object location.
void rebase_diagnostic_object_indexes(std::span<Diagnostic> diagnostics, std::uint64_t shift);

/// Brings the objects a compiled scene's pictures name back to the author's numbering: the
/// objects that draw each picture (the registry's own draws dropped), and the label of a
/// picture the compile rendered for an object, which names the scene's first object that
/// draws it when the registry's copy of that object was rendered first.
void rebase_image_objects(SceneIr& scene, std::uint64_t shift);

/// A finding one scene's compile made on a registry object, moved to the scene object that
/// brought that object in: `scene` is that scene's place in the project.
struct MovedRegistryFinding {
  std::size_t scene = 0;
  Diagnostic diagnostic;
};

/// Takes out of a scene's findings (made with the registry's objects in front) those about a
/// registry object that came from a scene object, placed on that object as its author wrote
/// it: a member a use made at the definition's place, as the scene's own findings are. The
/// file is left to the caller. Every scene meets the registry, so one picture that cannot be
/// read would otherwise be blamed on every screen.
[[nodiscard]] std::vector<MovedRegistryFinding> take_registry_findings(std::vector<Diagnostic>& diagnostics,
                                                                       const SharedRegistry& registry);

}  // namespace kav
