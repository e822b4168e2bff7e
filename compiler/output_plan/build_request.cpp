// A build request resolved once: a compile context opened through the build's reads, or a
// target profile resolved from the choice (the host profile when none is made), the scenes
// by the command's rule, and the options with the command's catalog road, its own
// localisation and its image cache rule.

#include "compiler/output_plan/build_request.h"

#include <utility>

#include "compiler/context/scene_membership.h"
#include "compiler/project/scene_load.h"

namespace kav {
namespace {

std::unexpected<BuildRequestError> refused(std::string message) {
  return std::unexpected(BuildRequestError{std::move(message)});
}

/// The build of a compile context: its own options, profile and scenes; named scenes by the
/// command's rule.
std::expected<ResolvedBuild, BuildRequestError> context_build(const BuildAsk& ask, const BuildPolicy& policy,
                                                              const FileReads& reads) {
  auto opened = open_compile_context(*ask.context, reads);
  if (!opened) return std::unexpected(BuildRequestError{std::move(opened.error())});
  auto context = std::make_shared<const OpenedContext>(std::move(*opened));
  ResolvedBuild build{.context = context, .profile = context->profile, .options = context_build_options(*context),
                      .scenes = context->context.scenes};
  // A context records no layout advice: the advice asked of its build is the command's own.
  build.options.layout_advice = ask.options.layout_advice;
  switch (policy.named_scenes) {
    case NamedScenes::AsNamed:
      if (!ask.scenes.empty()) build.scenes.assign(ask.scenes.begin(), ask.scenes.end());
      break;
    case NamedScenes::ListedByContext:
      // A named scene is matched in its absolute form against the context's own.
      for (const std::filesystem::path& scene : ask.scenes) {
        Result<std::filesystem::path> absolute = absolute_path_from_cwd(scene);
        if (!absolute) return refused(absolute.error().message);
        const std::optional<std::size_t> place = context_scene_place(context->context.scenes, *absolute, reads);
        if (!place) return refused("scene is not part of the selected compile context: " + absolute->string());
        build.named_places.insert(*place);
        build.named.push_back(std::move(*absolute));
      }
      break;
    case NamedScenes::NoneBesideContext:
      if (!ask.scenes.empty())
        return refused("scenes cannot be named beside a compile context, which names its own");
      break;
  }
  return build;
}

}  // namespace

std::string BuildRequestError::message() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, std::string>)
          return e;
        else
          return e.message();
      },
      detail);
}

std::vector<std::string> BuildRequestError::causes() const {
  if (const auto* context = std::get_if<CompileContextError>(&detail)) return context->causes();
  return {};
}

std::expected<ResolvedBuild, BuildRequestError> resolve_build_request(const BuildAsk& ask, const BuildPolicy& policy,
                                                                      const FileReads& reads) {
  if (ask.context) return context_build(ask, policy, reads);
  auto profile = resolve_target_profile(ask.target, ask.overrides, reads);
  if (!profile) return std::unexpected(BuildRequestError{std::move(profile.error())});
  ResolvedBuild build{.profile = std::move(*profile), .options = ask.options,
                      .scenes = std::vector<std::filesystem::path>(ask.scenes.begin(), ask.scenes.end())};
  build.options.catalog_road = policy.catalog_road;
  build.options.profile_file = ask.target.profile;
  if (policy.takes_image_cache_options) {
    build.options.image_cache_bytes = ask.target.image_cache_bytes;
  } else {
    build.options.default_disable_image_cache = false;
    build.options.image_cache_bytes.reset();
  }
  // Told after the profile, before any scene compiles.
  if (policy.catalog_road == CatalogRoad::Options) {
    const LocalizationAsk& asked = ask.localization;
    auto localization = resolve_localization(asked.catalog, asked.locale, asked.fallback_locale, asked.strict);
    if (!localization) return refused(std::move(localization.error().message));
    if (*localization) {
      build.localization = std::make_shared<const Localization>(std::move(**localization));
      build.options.localization = build.localization.get();
    }
  }
  return build;
}

}  // namespace kav
