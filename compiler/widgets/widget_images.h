#pragma once
// How any widget family stores a picture: through the scene's resource registry, which hands
// out one image id and one reference per distinct picture and options, so two widgets that
// ask for the same picture share it. Spinners, effects and the other families that draw
// pictures of their own call register_widget_image; image objects go through
// lower_image_object (widget_families.h), which uses it too.

#include <optional>
#include <string_view>

#include "compiler/scene/context/image_rules.h"
#include "compiler/scene/lower/widget_lowering.h"

namespace kav {

/// Resolves `authored` from the scene file's folder (refusing a path that leaves the project),
/// then compiles and registers `request` (its source replaced by the resolved path) with
/// `options`. On failure appends one error with the object's path at `property`
/// (KAVC-RS-IMAGE-SOURCE for the path, KAVC-RS-IMAGE for the picture, or the unavailable
/// finding when the caller has no image services) and answers none.
[[nodiscard]] std::optional<ImageSourceResult> register_widget_image(const WidgetLoweringInput& input,
                                                                     std::string_view authored,
                                                                     std::string_view property, ImageRequest request,
                                                                     const ImageRuleOptions& options);

/// A template member's picture, its source already resolved inside the project: the member's
/// storage options read, the picture compiled and registered as `request` asks, and a
/// translucent picture the runtime places refused (KAVC-RS-IMAGE-FIT-ALPHA). On failure
/// appends one finding and answers none.
[[nodiscard]] std::optional<ImageSourceResult> register_template_picture(const WidgetLoweringInput& input,
                                                                         const ImageRequest& request,
                                                                         TemplateImageNeeds needs);

}  // namespace kav
