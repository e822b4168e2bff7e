/*
 * Defines the six diagnostics as compile-time constants, each an Error with a fixed code string, a
 * message and a line of advice. Being inline, each is one object with one address however many
 * sources include it, so kVectorCodes can list them by pointer. That list lets a caller go through
 * the whole set without naming its entries, and it has to follow the definitions it points to.
 */
#pragma once
// The diagnostic codes of the vector and SVG options of image objects. The
// codes are public: never renamed, never reused.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

inline constexpr DiagnosticCode kSvgRasterOption{"KAVC-RS-SVG-RASTER", Severity::Error,
                                                 "an SVG option of an image object is invalid",
                                                 "Fix the SVG option the message names."};
inline constexpr DiagnosticCode kVectorMorph{"KAVC-RS-VECTOR-MORPH", Severity::Error,
                                             "morph needs an SVG end shape or a raster warp grid",
                                             "Give morph an SVG end shape, or a raster warp grid."};
inline constexpr DiagnosticCode kVectorElement{"KAVC-RS-VECTOR-ELEMENT", Severity::Error,
                                               "svg_element needs an SVG image and an element id",
                                               "Use svg_element with an SVG image and the id of one of its "
                                               "elements."};
inline constexpr DiagnosticCode kVectorTint{"KAVC-RS-VECTOR-TINT", Severity::Error, "tint needs an SVG image",
    "Use tint on an SVG image only."};
// The range is the one compile_svg_tree_vector enforces through kMaxCanvas, so the two have to
// change together.
inline constexpr DiagnosticCode kVectorSize{"KAVC-RS-VECTOR-SIZE", Severity::Error,
                                            "an SVG image's size is outside 1..16384",
                                            "Give the SVG a size from 1 to 16384."};
inline constexpr DiagnosticCode kVectorLayout{"KAVC-RS-VECTOR-LAYOUT", Severity::Error,
                                              "an SVG canvas layout cannot be placed",
                                              "Fix the canvas layout as the message says."};

// The array takes its length from its initialisers, so a new code joins the list by adding its
// pointer here.
inline constexpr std::array kVectorCodes{&kSvgRasterOption, &kVectorMorph, &kVectorElement,
                                         &kVectorTint,      &kVectorSize,  &kVectorLayout};

}  // namespace kav
