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
                                             "an image radius that styles only its box, never its pixels"};
inline constexpr DiagnosticCode kUnsupportedImageDynamic{"KAVC-RS-UNSUPPORTED-IMAGE-DYNAMIC", Severity::Error,
                                                         "an image bind that targets no resource or visibility"};
inline constexpr DiagnosticCode kImageScale{"KAVC-RS-IMAGE-SCALE", Severity::Error,
                                            "an image scale or position outside its range"};
inline constexpr DiagnosticCode kImageFitAlpha{"KAVC-RS-IMAGE-FIT-ALPHA", Severity::Error,
                                               "a translucent image placed at run time"};
inline constexpr DiagnosticCode kStoreScale{"KAVC-RS-STORE-SCALE", Severity::Error,
                                            "a store scale out of range or without a decoded image"};
inline constexpr DiagnosticCode kUnsupportedImageCodec{"KAVC-RS-UNSUPPORTED-IMAGE-CODEC", Severity::Error,
                                                       "an image codec outside the known names"};
inline constexpr DiagnosticCode kIdentityRotation{"KAVC-RS-IMAGE-IDENTITY-ROTATION", Severity::Warning,
                                                  "a literal rotation 0 dropped on a translucent image"};

using lower_codes::kImageFit;
using lower_codes::kImageRotation;
using lower_codes::kImageWarp;
using lower_codes::kVideo;

inline constexpr std::array kImageCodes{&kImageRadius,   &kUnsupportedImageDynamic, &kImageScale,
                                        &kImageFitAlpha, &kStoreScale,              &kUnsupportedImageCodec,
                                        &kIdentityRotation};

}  // namespace kav::image_codes
