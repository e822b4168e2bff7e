#pragma once
// What a build made: its one outcome, which holds its findings, the editor's previews, the
// files it read, and its plan (its files, the dependency file, the figures of its summary) or
// why it stopped. Part of output_plan.h, which every user includes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/bundle/bundle.h"
#include "compiler/codegen/codegen.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/i18n/localization.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/support/atomic_write.h"
#include "compiler/tools/tools.h"
#include "compiler/output_plan/build_inputs.h"

namespace kav {

/// One file of a plan: where it goes and its whole content.
struct PlannedFile {
  std::filesystem::path path;
  ByteBuffer bytes;
  /// A generated header or sidecar: when the file there holds these very bytes already, the
  /// commit leaves it as it is, so the C files that include it are not compiled again. The
  /// bundle and the dependency file are always written: they tell a build system its target
  /// was made.
  bool keep_if_unchanged = false;
  /// The file as judged before the run wrote anything (a report judged before a --fix run's
  /// repairs): borrowed, and spent by the commit.
  JudgedOutput* judged = nullptr;
  /// What the file must still hold when it is replaced (a repaired scene: the text the repairs
  /// were planned against); the commit fails with InvalidData when another program changed it.
  std::optional<ByteBuffer> replaces{};
  /// Whether the commit makes the file's folder when it is missing.
  bool makes_folder = true;
};

/// The make-style dependency file: the last of the plan's files, after the bundle it names as
/// its target, and committed with them in one batch.
struct DependencyFile {
  std::filesystem::path path;
  std::filesystem::path target;
  std::vector<std::string> dependencies;
};

/// Where a project build's outputs go, as its layout places them.
struct ProjectPlaces {
  std::filesystem::path bundle;
  std::filesystem::path reports;  ///< the generated-files folder
};

/// The figures of a linked project that its summary tells.
struct ProjectFigures {
  std::uint64_t bundle_bytes = 0;
  std::uint64_t scenes = 0;
  std::uint32_t animation_frame_peak = 0;   ///< the largest over the scenes
  std::uint64_t runtime_image_targets = 0;  ///< the largest over the scenes, grid cells included
};

/// What a project build produced, for its summary: where its outputs went and its figures.
struct ProjectUsage {
  ProjectPlaces places;
  ProjectFigures figures;
};

/// What a single-scene build produced, for its one-line summary.
struct SceneUsage {
  std::string stem;  ///< the screen's file stem
  std::uint64_t ksb_bytes = 0;
  std::uint64_t image_bytes = 0;
  std::uint64_t font_bytes = 0;
  std::uint64_t kmd_bytes = 0;
  std::uint64_t other_bytes = 0;
  std::uint32_t animation_frame_peak = 0;
  std::optional<std::uint64_t> bundle_bytes;  ///< only when a bundle file is written
  std::filesystem::path output;
};

/// One screen of an editor's project preview: its one-screen bundle with its findings below
/// error, or the findings that refuse it, placed on the screen whose file they name (those of
/// no screen of the project refuse every screen previewed). A warning is listed once over the
/// screens, on the first that reports it; an error on every screen it refuses, so a screen
/// refused always lists why.
struct PreviewedScreen {
  std::size_t scene = 0;  ///< its place in the plan's scenes
  std::expected<LinkedBundle, std::vector<Diagnostic>> outcome;
  /// The files its compile read, as its own record holds them (none for a screen not compiled now).
  std::vector<std::filesystem::path> read_files{};
};

/// The plan of a build that passed every check.
struct ProjectPlan {
  TargetProfile profile;  ///< the effective profile every step saw
  /// The compiled scenes, the linked members and bundle (none for a single scene built without
  /// a bundle) and the project's requirements; its findings are the outcome's.
  LinkedBundle project;
  std::vector<PlannedFile> files{};  ///< in the order they are committed
  std::optional<DependencyFile> depfile{};
  std::vector<Diagnostic> notes{};  ///< warnings about the outputs as a whole (the image cache)
  std::variant<ProjectUsage, SceneUsage> usage{};
  /// A report road's report (ReportLayout): among `files` when it has a file, else for
  /// standard output. The report holds what the build found; `project` then holds nothing.
  std::optional<PlannedReport> report{};
};

/// The setting of a layout a refusal is about.
enum class LayoutSetting : std::uint8_t {
  Symbol,  ///< the bundle's symbol, which names the application header's C functions
  Output,  ///< where the bundle goes
};

/// What a layout refuses of its own settings, whatever the scenes hold.
struct LayoutRefusal {
  LayoutSetting setting = LayoutSetting::Symbol;
  std::string message;
};

/// Why a build stopped.
enum class PlanStop {
  Findings,         ///< the compile or the project checks found errors: the outcome's findings list them
  Refused,          ///< one check refused the project: `message`, whose finding ends the findings
  Invalid,          ///< the inputs themselves cannot build: `message`
  OutputOverInput,  ///< a planned file is a file the build read: `message`
  Failed,           ///< a file or a record could not be made: `message` and its causes
  Unpacked,         ///< the member files of a MemberPackLayout form no bundle: `message`, `unpacked`
};

/// Why a build stopped; what it found is its outcome's.
struct PlanFailure {
  PlanStop stop = PlanStop::Failed;
  /// Whether the build stopped on what the scenes hold (its findings, or one check's refusal
  /// of them) rather than on its inputs or its files.
  [[nodiscard]] bool stopped_on_findings() const { return stop == PlanStop::Findings || stop == PlanStop::Refused; }
  std::string message;
  std::vector<std::string> causes;  ///< nearest first
  /// Why the member files of a MemberPackLayout form no bundle.
  std::optional<MemberPackError> unpacked{};
  /// The setting the layout refused, when that is why the inputs cannot build (`Invalid`): a
  /// road that tells each setting at its own place reads it here.
  std::optional<LayoutSetting> refused_setting{};
};

/// The one outcome of a build, passed or stopped: its findings in the order it tells them (the
/// localisation's warnings first; those of a build stopped otherwise than by its findings are
/// the localisation's warnings alone), a project preview's screens in scene order, every file
/// it read as its record holds them (what it depends on), and its plan or why it stopped.
struct BuildOutcome {
  std::vector<Diagnostic> findings{};
  std::vector<PreviewedScreen> previews{};
  std::vector<std::filesystem::path> read_files{};
  std::expected<ProjectPlan, PlanFailure> plan;
};

}  // namespace kav
