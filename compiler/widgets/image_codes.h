/*
 * Defines constant diagnostic records, each holding an identifier, a severity, a summary and a
 * remedy, which readers such as parse_image_storage_options pass to object_diagnostic together
 * with a message about the object at hand. Four records from the template stage are only
 * re-exported, so image code can name them through this namespace while a single definition
 * remains. The closing array gathers pointers to the records defined here, so they can be walked
 * as one table.
 */
#pragma once
// The findings of image lowering: storage options, rotation, warp grids, placement and the
// image object itself. Codes shared with other areas (the image source, canvas, SVG and
// registry findings) stay in their own tables, and so do the picture restrictions the template
// stage shares with image lowering (warp, rotation, fit, video).

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/scene/lower/template_codes.h"

namespace kav::image_codes {

inline constexpr DiagnosticCode kImageRadius{"KAVC-RS-IMAGE-RADIUS", Severity::Warning,
                                             "an image radius that styles only its box, never its pixels",
                                             "Drop the radius, or round the picture itself."};
inline constexpr DiagnosticCode kUnsupportedImageDynamic{"KAVC-RS-UNSUPPORTED-IMAGE-DYNAMIC", Severity::Error,
                                                         "an image bind that targets no resource or visibility",
                                                         "Bind the image's picture or visibility, or remove the "
                                                         "bind."};
inline constexpr DiagnosticCode kImageScale{"KAVC-RS-IMAGE-SCALE", Severity::Error,
                                            "an image scale or position outside its range",
                                            "Bring the scale or position into the range the message gives."};
inline constexpr DiagnosticCode kImageFitAlpha{"KAVC-RS-IMAGE-FIT-ALPHA", Severity::Error,
                                               "a translucent image placed at run time",
                                               "Use an opaque picture, or place it at build time."};
// Covers three refusals in parse_image_storage_options: a store_scale outside 0.05..1.0, one below
// 1.0 with codec raw or store, and one below 1.0 with a directly mapped cache policy.
inline constexpr DiagnosticCode kStoreScale{"KAVC-RS-STORE-SCALE", Severity::Error,
                                            "a store scale out of range or without a decoded image",
                                            "Give a store scale in range, on a picture that is decoded."};
// Names are matched exactly, so "png" is taken and "PNG" ends here.
inline constexpr DiagnosticCode kUnsupportedImageCodec{"KAVC-RS-UNSUPPORTED-IMAGE-CODEC", Severity::Error,
                                                       "an image codec outside the known names",
                                                       "Use a codec the image card lists."};
// Only a warning: parse_image_rotation reports it, answers false and the image is still lowered.
inline constexpr DiagnosticCode kIdentityRotation{"KAVC-RS-IMAGE-IDENTITY-ROTATION", Severity::Warning,
                                                  "a literal rotation 0 dropped on a translucent image",
                                                  "Remove the rotation 0; it does nothing."};

using lower_codes::kImageFit;
using lower_codes::kImageRotation;
using lower_codes::kImageWarp;
using lower_codes::kVideo;

// Inline constexpr records have one address across translation units, so these pointers identify
// them. A new record has to be added here by hand.
inline constexpr std::array kImageCodes{&kImageRadius,   &kUnsupportedImageDynamic, &kImageScale,
                                        &kImageFitAlpha, &kStoreScale,              &kUnsupportedImageCodec,
                                        &kIdentityRotation};

}  // namespace kav::image_codes
