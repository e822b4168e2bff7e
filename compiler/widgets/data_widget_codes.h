/*
 * Holds the compile-time diagnostic records for data and effect widgets, each a code string, a
 * severity, a phrase naming the condition and a remedy. One array at the end collects their
 * addresses, so code can walk the whole set without naming its entries. The records are inline
 * constexpr variables, so a pointer from that array and the address of the named constant are the
 * same everywhere in the program.
 */
#pragma once
// The findings of the data and effect widgets: charts, lists and wheels, grids, message
// lists, glass panels and the procedural effects.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::data_widget_codes {

inline constexpr DiagnosticCode kChartColor{"KAVC-RS-CHART-COLOR", Severity::Error,
                                            "a chart series without a colour",
                                            "Give every series a colour."};
// Size, point count and line thickness count together here, so the remedy offers three ways out: a
// larger chart, fewer points or a thinner line.
inline constexpr DiagnosticCode kChartSize{"KAVC-RS-CHART-SIZE", Severity::Error,
                                           "a chart too small for its points and line thickness",
                                           "Make the chart larger, or use fewer points or a thinner line."};
// Concerns dynamic charts alone, which is why making the chart static is a remedy as well as using
// fewer points.
inline constexpr DiagnosticCode kChartCapacity{"KAVC-RS-CHART-CAPACITY", Severity::Error,
                                               "a dynamic chart with more points than the runtime holds",
                                               "Use fewer points, or make the chart static."};

// Kept apart from kListItemHeight, which covers a list or wheel in general: both ask for
// item_height, but under different code strings, so a change to one wording usually concerns the
// other too.
inline constexpr DiagnosticCode kRowTemplateHeight{"KAVC-RS-ROW-TEMPLATE-HEIGHT", Severity::Error,
                                                   "a row-template list without a row height",
                                                   "Give the list its item_height."};
inline constexpr DiagnosticCode kListItems{"KAVC-RS-LIST-ITEMS", Severity::Error,
                                           "a list or wheel without any text item",
                                           "Give the list or wheel at least one text item."};
inline constexpr DiagnosticCode kListItemHeight{"KAVC-RS-LIST-ITEM-HEIGHT", Severity::Error,
                                                "a list or wheel without a row height",
                                                "Give the list or wheel its item_height."};
// The one warning in this set: the widget is still lowered, and only the application's access to
// its rows is at stake. A named list does not raise it.
inline constexpr DiagnosticCode kRowTemplate{"KAVC-RS-ROW-TEMPLATE", Severity::Warning,
                                             "a list or wheel without a name lowered to a recycled row template, "
                                             "which the application cannot reach",
                                             "Give the list a \"name\": a named list is bound through its "
                                             "generated objects-header API and is not reported."};

// From here to the end the code strings start with KAVC- and no longer with KAVC-RS-, so anything
// that selects findings by the longer prefix leaves these out.
inline constexpr DiagnosticCode kEffectKind{"KAVC-EFFECT-KIND", Severity::Error, "an effect without a known kind",
    "Use an effect kind the card lists."};
// One code serves every effect parameter, so the remedy points to the message for the range;
// whoever raises it has to put the range there.
inline constexpr DiagnosticCode kEffectValue{"KAVC-EFFECT-VALUE", Severity::Error,
                                             "an effect parameter outside its range",
                                             "Bring the parameter into the range the message gives."};
inline constexpr DiagnosticCode kEffectBounds{"KAVC-EFFECT-BOUNDS", Severity::Error,
                                              "an effect whose size or geometry is not static and bounded",
                                              "Give the effect a fixed size and position."};
// About the type of the value, not which state it is: false is as valid as true, while a string or
// a number is not a boolean in JSON.
inline constexpr DiagnosticCode kEffectPlaying{"KAVC-EFFECT-PLAYING", Severity::Error,
                                               "an effect whose playing state is not a boolean",
                                               "Write the playing state as true or false."};
inline constexpr DiagnosticCode kEffectControls{"KAVC-EFFECT-CONTROLS", Severity::Error,
                                                "an effect whose runtime_style is not a boolean",
                                                "Write runtime_style as true or false."};
inline constexpr DiagnosticCode kEffectImages{"KAVC-EFFECT-IMAGES", Severity::Error,
                                              "an effect selecting an image group it does not have",
                                              "Give the effect the image group it selects."};
inline constexpr DiagnosticCode kShimmerStyle{"KAVC-SHIMMER-STYLE", Severity::Error, "an unknown shimmer style",
    "Use a shimmer style the card lists."};
inline constexpr DiagnosticCode kRingStyle{"KAVC-RING-STYLE", Severity::Error, "an unknown ring style",
    "Use a ring style the card lists."};
inline constexpr DiagnosticCode kCarouselProjection{"KAVC-CAROUSEL-PROJECTION", Severity::Error,
                                                    "an unknown carousel projection",
                                                    "Use a projection the card lists."};
// A picture that does not exist and one that does not decode share this code, as they do in
// kFlipImages.
inline constexpr DiagnosticCode kCarouselIcons{"KAVC-CAROUSEL-ICONS", Severity::Error,
                                               "carousel icons that cannot be compiled",
                                               "Check the carousel's icon pictures: they must exist and decode."};
inline constexpr DiagnosticCode kFlipState{"KAVC-FLIP-STATE", Severity::Error, "a flip card state that is not a boolean",
    "Write the flip state as true or false."};
inline constexpr DiagnosticCode kFlipImages{"KAVC-FLIP-IMAGES", Severity::Error,
                                            "flip card faces that cannot be compiled",
                                            "Check the flip card's face pictures: they must exist and decode."};
inline constexpr DiagnosticCode kOrbStyle{"KAVC-ORB-STYLE", Severity::Error, "an unknown charging orb style",
    "Use an orb style the card lists."};
inline constexpr DiagnosticCode kChargingState{"KAVC-CHARGING-STATE", Severity::Error,
                                               "a charging state that is not a boolean",
                                               "Write the charging state as true or false."};
// A single code covers both size and backdrop problems, so the message has to say which of them
// applies.
inline constexpr DiagnosticCode kGlass{"KAVC-GLASS", Severity::Error, "a glass panel that cannot be rendered",
    "Fix the glass panel as the message says: its size and backdrop."};

// The array's size follows from its initialiser, so nothing fails to compile when a record
// declared above is left out. Add each new record here as well, or code that walks the array will
// not see it.
inline constexpr std::array kDataWidgetCodes{
    &kChartColor,    &kChartSize,      &kChartCapacity, &kRowTemplateHeight,  &kListItems,      &kListItemHeight,
    &kRowTemplate,   &kEffectKind,     &kEffectValue,   &kEffectBounds,       &kEffectPlaying,  &kEffectControls,
    &kEffectImages,  &kShimmerStyle,   &kRingStyle,     &kCarouselProjection, &kCarouselIcons,  &kFlipState,
    &kFlipImages,    &kOrbStyle,       &kChargingState, &kGlass,
};

}  // namespace kav::data_widget_codes
