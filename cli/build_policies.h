#pragma once
// The rules each compiling command builds by, one row per command: what it does with scenes
// named beside a compile context, how it is given a catalog, and whether it takes the image
// cache options. resolve_build_request applies them; no command infers them. Whether a build
// that takes the options applies them is its layout's answer (a project's layouts do, a screen
// built alone does not), decided in the build.

#include "compiler/output_plan/build_request.h"

namespace kav::cli {

/// pack and compile: the scenes named; their own --i18n; the image cache options, which the
/// application header they may write configures.
inline constexpr BuildPolicy kPackBuild{
    .named_scenes = NamedScenes::AsNamed, .catalog_road = CatalogRoad::Options, .takes_image_cache_options = true};
/// build: its one scene; it takes no catalog.
inline constexpr BuildPolicy kBuildBuild{.named_scenes = NamedScenes::AsNamed, .catalog_road = CatalogRoad::None};
/// diagnose: the scenes named, else the context's; its own --i18n.
inline constexpr BuildPolicy kDiagnoseBuild{.named_scenes = NamedScenes::AsNamed,
                                            .catalog_road = CatalogRoad::Options};
/// verify: a context's scenes alone, or the scenes named; its own --i18n.
inline constexpr BuildPolicy kVerifyBuild{.named_scenes = NamedScenes::NoneBesideContext,
                                          .catalog_road = CatalogRoad::Options};
/// api: the context's scenes, each named one among them; a catalog only with a context.
inline constexpr BuildPolicy kApiBuild{.named_scenes = NamedScenes::ListedByContext,
                                       .catalog_road = CatalogRoad::Context};
/// authoring --runtime-property: its one screen built alone; a catalog only with a context.
inline constexpr BuildPolicy kRuntimePropertyBuild{.named_scenes = NamedScenes::AsNamed,
                                                   .catalog_road = CatalogRoad::Context};
/// authoring's source questions: the context's components folder, else the one named; a
/// catalog only with a context.
inline constexpr BuildPolicy kAuthoringBuild{.named_scenes = NamedScenes::AsNamed,
                                             .catalog_road = CatalogRoad::Context};
/// image-audit: a context's scenes alone, or the scenes named; it localises nothing.
inline constexpr BuildPolicy kImageAuditBuild{.named_scenes = NamedScenes::NoneBesideContext,
                                              .catalog_road = CatalogRoad::None};

}  // namespace kav::cli
