#pragma once
// What a command or an editor's request asks of its build, resolved once: a compile context
// (read through the build's reads) or a target, the scenes named, and the rules the command
// or method builds by, into the profile, the build's options and its scenes. Every road asks
// here; none decides on its own what "a context, a target and these scenes" become.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/i18n/localization.h"
#include "compiler/output_plan/build_inputs.h"
#include "compiler/project/profile.h"
#include "compiler/project/target_profile.h"

namespace kav {

/// What a command does with scenes named beside a compile context.
enum class NamedScenes : std::uint8_t {
  AsNamed,          ///< they are the build's scenes; none named builds the context's (diagnose)
  ListedByContext,  ///< the context's scenes build; each named one must be among them (api)
  NoneBesideContext,  ///< a context builds its own scenes alone; naming any is refused (verify, image-audit)
};

/// The rules a command or a daemon method builds by, named in its own table row.
struct BuildPolicy {
  NamedScenes named_scenes = NamedScenes::AsNamed;
  /// How the command is given a catalog without a context; a context is always the road of a
  /// build it opens.
  CatalogRoad catalog_road = CatalogRoad::None;
  /// Whether the run's image cache options (--default-disable-image-cache and
  /// --image-cache-bytes) reach the build: those of the commands that may write the
  /// application header, whose C code the options configure.
  bool takes_image_cache_options = false;
};

/// The localisation a command asks for with its own options, as given: a catalog (one file or
/// a folder of locale files), the locale, its fallback and whether a missing key is an error.
struct LocalizationAsk {
  std::optional<std::filesystem::path> catalog;
  std::optional<std::string> locale;
  std::optional<std::string> fallback_locale;
  bool strict = false;
  friend bool operator==(const LocalizationAsk&, const LocalizationAsk&) = default;
};

/// What was asked: a compile context, else a target with its overrides and the command's own
/// options; and the scenes named, as named.
struct BuildAsk {
  std::optional<std::filesystem::path> context{};
  TargetChoice target{};
  ResourceOverrides overrides{};
  /// The options read from the command or request: with a context, only those it does not
  /// settle (the layout advice) are kept; without one, the image cache options only where the
  /// policy takes them.
  BuildOptions options{};
  std::span<const std::filesystem::path> scenes{};
  /// The command's own localisation, applied where its policy's catalog road is its options and
  /// no context settles one.
  LocalizationAsk localization{};
};

/// A request resolved: everything a build needs beside its runner and its layout.
struct ResolvedBuild {
  /// The context opened, when one was asked for: it owns what `options` borrow.
  std::shared_ptr<const OpenedContext> context{};
  /// The command's own localisation, when it asked for one: `options` borrow it.
  std::shared_ptr<const Localization> localization{};
  TargetProfile profile;
  BuildOptions options;
  /// The scenes the build compiles, in order: a scene's position is its scene id.
  std::vector<std::filesystem::path> scenes;
  /// The scenes named beside a context whose scenes build (NamedScenes::ListedByContext), in
  /// the absolute form in which the context's were matched.
  std::vector<std::filesystem::path> named{};
  /// Where each of `named` stands among `scenes`.
  std::set<std::size_t> named_places{};

  /// Whether the request asks about the scene at `place` of `scenes`: each one, unless scenes
  /// were named beside the context, when only those.
  [[nodiscard]] bool asks_about(std::size_t place) const { return named.empty() || named_places.contains(place); }
};

/// Why a request does not resolve: its context could not be opened, its target profile could
/// not be made, or its scenes or its localisation break the command's rule (a message).
struct BuildRequestError {
  std::variant<CompileContextError, TargetProfileFailure, std::string> detail;

  [[nodiscard]] std::string message() const;
  [[nodiscard]] std::vector<std::string> causes() const;
};

/// `ask` resolved under `policy`, the context and the profile file read through `reads`.
[[nodiscard]] std::expected<ResolvedBuild, BuildRequestError> resolve_build_request(const BuildAsk& ask,
                                                                                   const BuildPolicy& policy,
                                                                                   const FileReads& reads);

}  // namespace kav
