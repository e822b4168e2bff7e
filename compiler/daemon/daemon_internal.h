#pragma once
// Private to compiler/daemon/: the request parameters and compile options the
// methods share, the compile building blocks, and one entry per routed method.
// Every `params` handed around here is the request's object with its null
// members already removed, so a null member reads as an absent one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/output_plan/output_plan.h"
#include "compiler/authoring/authoring.h"
#include "compiler/context/context.h"
#include "compiler/daemon/api_error.h"
#include "compiler/daemon/daemon.h"
#include "compiler/daemon/daemon_response.h"
#include "compiler/i18n/localization.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"

namespace kav {

template <typename T>
using ApiResult = std::expected<T, ApiError>;
using DiagnosticList = std::vector<Diagnostic>;

// ---- Parameters -----------------------------------------------------------------

/// The text of a required member: MissingField when absent, "<name> must be a string" else.
[[nodiscard]] ApiResult<std::string> required_string_param(const nlohmann::json& params, std::string_view name);
/// The text of a member that is a JSON string; any other value counts as absent.
[[nodiscard]] std::optional<std::string> optional_string_param(const nlohmann::json& params, std::string_view name);
/// "root" or "path" joined to the current directory and made canonical through `reads` when it can be.
[[nodiscard]] ApiResult<std::optional<std::filesystem::path>> optional_path_param(const FileReads& reads,
                                                                                  const nlohmann::json& params,
                                                                                  std::string_view name);
/// A screen an open project holds, as the state keys it.
struct OpenScreen {
  std::filesystem::path root;  ///< its project's root, canonical
  std::filesystem::path path;  ///< its path, canonical
  std::string text;            ///< the text the project holds for it
};
/// The screen the open project holds for the request's "root" and "path", or none.
[[nodiscard]] std::optional<OpenScreen> daemon_open_screen(const DaemonState& state, const nlohmann::json& params);
/// The member as an unsigned integer when it is a non-negative JSON integer.
[[nodiscard]] std::optional<std::uint64_t> json_unsigned(const nlohmann::json& value);

/// `path` when it lies inside an open project's root (or, with no project open, the daemon's
/// starting directory) once made absolute, symbolic links followed and ".." resolved; else
/// InvalidParameter at `where` ("$.params.scenes[2]", "$.params.output"): "... is outside the
/// project root", or "... leads through a loop of symbolic links". The screens a request
/// names, and every file it writes, are judged so; the files those screens name (an asset to
/// probe among them), and a context, profile or member a request names, are not.
[[nodiscard]] ApiResult<std::filesystem::path> confine_request_path(const DaemonState& state,
                                                                    const std::filesystem::path& path,
                                                                    std::string_view where);
/// `path` when it lies inside the one project at `root`, judged as confine_request_path
/// judges; else the same error. A screen an editor sends for a project must be one of its files.
[[nodiscard]] ApiResult<std::filesystem::path> confine_to_project(const std::filesystem::path& root,
                                                                  const std::filesystem::path& path,
                                                                  std::string_view where);
/// The folder a probed asset belongs to: the open project whose root holds it, else the first
/// open project's root (the starting directory while none is open). The asset itself is read
/// wherever it lies, as the command line and a compile read it; only the programs the probe
/// hands a file to keep to this folder, as `kavc asset-info` keeps to its working folder.
[[nodiscard]] std::filesystem::path request_asset_root(const DaemonState& state, const std::filesystem::path& asset);

// ---- Compile options --------------------------------------------------------------

/// A compile request's options: what it asks of the build, as every road says it, beside what
/// is the daemon's own (the profile, a context's scenes, the inspect selector).
struct DaemonCompileOptions {
  /// The components, passes, limits, switches and localisation asked for (a compile context's
  /// through context_build_options), with the context or profile file they were read from.
  BuildOptions build;
  TargetProfile profile;
  std::optional<std::vector<std::filesystem::path>> scenes;  ///< only from a compile context
  std::optional<InspectSelector> inspect;  ///< none: no inspection
  /// The compile context the options were read from, which owns the localisation `build`
  /// borrows; shared, so that every copy of the options borrows from it alike.
  std::shared_ptr<const OpenedContext> context{};
};

/// The request's compile options: a compile context's ("context"), which refuses every option
/// it settles, or the request's own (the profile or pixel format, the slot limits, deployable);
/// the inspect selector either way. Every file they name is read through the daemon's `reads`.
[[nodiscard]] ApiResult<DaemonCompileOptions> daemon_compile_options(const FileReads& reads,
                                                                     const nlohmann::json& params);

/// What a preview's identity is computed from.
struct IdentityInputs {
  std::optional<std::filesystem::path> root;
  std::optional<std::filesystem::path> path;
  nlohmann::json options;  ///< the project context object
  std::uint32_t options_crc = 0;
};

/// The compile options as the project context object (every key, members in byte order).
[[nodiscard]] JsonResult<nlohmann::json> daemon_project_context_json(const DaemonCompileOptions& options);
[[nodiscard]] ApiResult<IdentityInputs> daemon_identity_inputs(const FileReads& reads, const nlohmann::json& params,
                                                               const DaemonCompileOptions& options);
/// The "inputIdentity" object; `source` null when there is no source text.
[[nodiscard]] nlohmann::json daemon_artifact_identity(const IdentityInputs& inputs, const std::string* source);
/// The options' context with the stamp of every file a screen's compile read (`read`, as the
/// build's record holds them) and of the options' catalogs and components: the folder by its
/// presence, each of its ".json" files (a new one changes what a screen may use).
[[nodiscard]] ApiResult<ProjectSummary> daemon_project_summary(const DaemonState& state,
                                                               const DaemonCompileOptions& options,
                                                               std::span<const std::filesystem::path> read);
/// `summary` made again over the files it names, with these options: equal to it while
/// nothing the screen's last compile read or depended on has changed.
[[nodiscard]] ApiResult<ProjectSummary> daemon_restamped_summary(const DaemonState& state,
                                                                 const DaemonCompileOptions& options,
                                                                 const ProjectSummary& summary);

// ---- Compiles ---------------------------------------------------------------------

/// The daemon as the runner of a build: its own image compilers and reads, the jobs it was
/// started with, and what the files say of the compiler, as the command line's.
[[nodiscard]] BuildRunner daemon_runner(const DaemonState& state);

/// A compiled and linked project; with inspection asked, each screen carries its inspection.
struct DaemonCompiled {
  LinkedBundle project;
  std::vector<std::filesystem::path> read_files{};  ///< every file its build read
};
using DaemonCompileOutcome = std::expected<DaemonCompiled, DiagnosticList>;

/// The scene paths of "scenes", else of the options' context, each confined to the project.
[[nodiscard]] ApiResult<std::vector<std::filesystem::path>> daemon_scene_params(const DaemonState& state,
                                                                                const DaemonCompileOptions& options,
                                                                                const nlohmann::json& params);
/// A layout's setting refused, at the request's member that gave it: the symbol at
/// "$.params.applicationHeader.symbol", the output at "$.params.output".
[[nodiscard]] ApiError layout_setting_error(LayoutSetting setting, std::string message);
/// A project built for a request (its outcome holds a plan), or the findings that stopped it.
using DaemonPlanOutcome = std::expected<BuildOutcome, DiagnosticList>;
/// The scenes through the one build of every road (compiler/output_plan), read through the
/// daemon's reads: localised with the options' localisation, compiled, checked as pack checks
/// them, and the files of `layout` planned. The localisation's warnings lead the findings,
/// as the build tells them. A planned file that is one of the files the
/// options were read from, of `read_files` or of the files the compile read is InvalidParameter
/// at "$.params.output". The images compile with the daemon's own compilers, and what the files
/// say of the compiler is what the command line's say.
[[nodiscard]] ApiResult<DaemonPlanOutcome> daemon_plan_project(
    const DaemonState& state, const DaemonCompileOptions& options, std::span<const std::filesystem::path> scenes,
    PlanLayout layout, std::span<const std::filesystem::path> read_files = {});
/// The compiled project of a build, with no inspection record of its own (each compiled
/// scene keeps its inspection).
[[nodiscard]] DaemonCompiled daemon_compiled_project(BuildOutcome built);
/// Writes a build's planned files through the one commit, each where it really leads inside
/// the open project (else InvalidParameter at "$.params.output"); a failure is an Io error.
[[nodiscard]] ApiResult<void> daemon_commit_plan(const DaemonState& state, const ProjectPlan& plan);
/// The layout of a one-screen preview of the screen at `path`: its gotos may reach every screen
/// of its project. The project is the screens the options' compile context names when it names
/// this one among them; else the screen alone. `geometry` keeps the lowered screen's authoring
/// geometry entries.
[[nodiscard]] InMemoryBundleLayout daemon_preview_layout(const DaemonState& state, const DaemonCompileOptions& options,
                                                         const std::optional<std::filesystem::path>& path,
                                                         bool geometry = false);
/// One screen previewed through the one build (compiler/output_plan): its text, else its file
/// at `path` read by the build, compiled on its own as `kavc build` compiles it, localised with
/// the options' localisation, checked as pack checks a project, and linked into a one-screen
/// bundle held in memory. `path`, when given, is the screen's file: its findings name it and
/// its components are found from it. `layout` says whether the authoring geometry is kept and
/// which screens its gotos may reach.
[[nodiscard]] ApiResult<DaemonCompileOutcome> daemon_preview_screen(const DaemonState& state,
                                                                    const DaemonCompileOptions& options,
                                                                    const std::optional<std::string>& text,
                                                                    const std::optional<std::filesystem::path>& path,
                                                                    InMemoryBundleLayout layout);

/// The screens of an open project (`scenes`, in path order) previewed through the one build
/// with a ProjectPreviewLayout: the outcome of each screen previewed now or refused by the
/// project's checks, in scene order; a refusal of the request itself is its error.
[[nodiscard]] ApiResult<std::vector<PreviewedScreen>> daemon_preview_project_screens(
    const DaemonState& state, const DaemonCompileOptions& options, std::span<const std::filesystem::path> scenes,
    ProjectPreviewLayout layout);

/// The root and schema checks of one screen (its components merged in first), its text or else
/// its file at `path` read by the build, through the one build with a SchemaChecksLayout: no
/// compile, no localisation; every finding placed by the build in the text as written and the
/// components' files. An unreadable file is its one finding.
[[nodiscard]] DiagnosticList daemon_schema_findings(const DaemonState& state, const DaemonCompileOptions& options,
                                                    const std::optional<std::string>& text,
                                                    const std::optional<std::filesystem::path>& path);

/// One scene text built on its own through the one build for a question about that screen:
/// localised with the options' localisation, compiled, checked as a project of that screen
/// (its limits and C names), nothing written; or the findings that stopped it.
[[nodiscard]] std::expected<CompiledScene, DiagnosticList> daemon_compile_screen(
    const DaemonState& state, const DaemonCompileOptions& options, std::string_view text,
    const std::filesystem::path& path);

/// The inspection of a compiled project, as the options' selector narrows it.
[[nodiscard]] nlohmann::json daemon_inspection(const DaemonCompileOptions& options, const DaemonCompiled& compiled);
/// Sets "inspection" (the value, or null after a failed compile) when inspection was asked for.
void daemon_set_inspection_member(const DaemonCompileOptions& options, nlohmann::json& reply,
                                  const nlohmann::json* inspection);
/// A compile reply's "apiJson": the api document of the linked project without inspection,
/// its artifact cost report.
[[nodiscard]] nlohmann::json daemon_api_json(const LinkedBundle& project);
/// RFC 4648 base64, standard alphabet, "=" padding.
[[nodiscard]] std::string daemon_base64(std::span<const std::uint8_t> bytes);

// ---- Routed methods ----------------------------------------------------------------

[[nodiscard]] ApiResult<nlohmann::json> daemon_compile_preview(DaemonState& state, const nlohmann::json& params);
[[nodiscard]] ApiResult<nlohmann::json> daemon_compile_preview_project(DaemonState& state,
                                                                       const nlohmann::json& params);
[[nodiscard]] ApiResult<nlohmann::json> daemon_compile_pack(DaemonState& state, const nlohmann::json& params);
[[nodiscard]] ApiResult<nlohmann::json> daemon_compile_build(DaemonState& state, const nlohmann::json& params);

/// Re-checks a watched screen after a new text was pushed and queues "diagnostics/notify"
/// when its findings changed.
void daemon_refresh_watched_screen(DaemonState& state, const std::filesystem::path& path);
/// The display texts of the project's changed screens, in path order.
[[nodiscard]] nlohmann::json daemon_dirty_screens(const DaemonProject& project);
[[nodiscard]] ApiResult<DiagnosticList> daemon_diagnostics_pull(DaemonState& state, const nlohmann::json& params);
[[nodiscard]] ApiResult<nlohmann::json> daemon_diagnostics_watch(DaemonState& state, const nlohmann::json& params);

/// What answers a request's method: the method table, or in tests a stand-in.
using DaemonDispatcher = std::function<ApiResult<nlohmann::json>(DaemonState&, std::string_view, nlohmann::json)>;
/// The line handler around `dispatch`: daemon_handle_line is this with daemon_dispatch.
[[nodiscard]] DaemonResponse daemon_handle_line_with(DaemonState& state, std::string_view line,
                                                     const DaemonDispatcher& dispatch);

}  // namespace kav
