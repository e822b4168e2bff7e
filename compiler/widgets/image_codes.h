#pragma once
// The findings of image lowering: storage options, rotation, warp grids, placement and the
// image object itself. Codes shared with other areas (the image source, canvas, SVG and
// registry findings) stay in their own tables.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"

namespace kav::image_codes {

inline constexpr DiagnosticCode kImageRadius{"KAVC-RS-IMAGE-RADIUS", Severity::Warning,
                                             "an image radius that styles only its box, never its pixels"};
inline constexpr DiagnosticCode kUnsupportedImageDynamic{"KAVC-RS-UNSUPPORTED-IMAGE-DYNAMIC", Severity::Error,
                                                         "an image bind that targets no resource or visibility"};
inline constexpr DiagnosticCode kVideo{"KAVC-RS-VIDEO", Severity::Error, "video options that cannot be read"};
inline constexpr DiagnosticCode kImageFit{"KAVC-RS-IMAGE-FIT", Severity::Error, "an image fit outside the known names"};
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
inline constexpr DiagnosticCode kImageRotation{"KAVC-RS-IMAGE-ROTATION", Severity::Error,
                                               "an image rotation this scene cannot draw"};
inline constexpr DiagnosticCode kImageWarp{"KAVC-RS-IMAGE-WARP", Severity::Error,
                                           "a warp grid or alpha mask that is malformed or not allowed here"};

inline constexpr std::array kImageCodes{&kImageRadius,  &kUnsupportedImageDynamic, &kVideo,
                                        &kImageFit,     &kImageScale,              &kImageFitAlpha,
                                        &kStoreScale,   &kUnsupportedImageCodec,   &kIdentityRotation,
                                        &kImageRotation, &kImageWarp};

}  // namespace kav::image_codes
