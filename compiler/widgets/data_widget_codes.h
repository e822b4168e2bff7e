#pragma once
// The findings of the data and effect widgets: charts, lists and wheels, grids, message
// lists, glass panels and the procedural effects.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::data_widget_codes {

inline constexpr DiagnosticCode kChartColor{"KAVC-RS-CHART-COLOR", Severity::Error,
                                            "a chart series without a colour"};
inline constexpr DiagnosticCode kChartSize{"KAVC-RS-CHART-SIZE", Severity::Error,
                                           "a chart too small for its points and line thickness"};
inline constexpr DiagnosticCode kChartCapacity{"KAVC-RS-CHART-CAPACITY", Severity::Error,
                                               "a dynamic chart with more points than the runtime holds"};

inline constexpr DiagnosticCode kRowTemplateHeight{"KAVC-RS-ROW-TEMPLATE-HEIGHT", Severity::Error,
                                                   "a row-template list without a row height"};
inline constexpr DiagnosticCode kListItems{"KAVC-RS-LIST-ITEMS", Severity::Error,
                                           "a list or wheel without any text item"};
inline constexpr DiagnosticCode kListItemHeight{"KAVC-RS-LIST-ITEM-HEIGHT", Severity::Error,
                                                "a list or wheel without a row height"};
inline constexpr DiagnosticCode kRowTemplate{"KAVC-RS-ROW-TEMPLATE", Severity::Warning,
                                             "an item list lowered to a recycled row template"};

inline constexpr DiagnosticCode kEffectKind{"KAVC-EFFECT-KIND", Severity::Error, "an effect without a known kind"};
inline constexpr DiagnosticCode kEffectValue{"KAVC-EFFECT-VALUE", Severity::Error,
                                             "an effect parameter outside its range"};
inline constexpr DiagnosticCode kEffectBounds{"KAVC-EFFECT-BOUNDS", Severity::Error,
                                              "an effect whose size or geometry is not static and bounded"};
inline constexpr DiagnosticCode kEffectPlaying{"KAVC-EFFECT-PLAYING", Severity::Error,
                                               "an effect whose playing state is not a boolean"};
inline constexpr DiagnosticCode kEffectControls{"KAVC-EFFECT-CONTROLS", Severity::Error,
                                                "an effect whose runtime_style is not a boolean"};
inline constexpr DiagnosticCode kEffectImages{"KAVC-EFFECT-IMAGES", Severity::Error,
                                              "an effect selecting an image group it does not have"};
inline constexpr DiagnosticCode kShimmerStyle{"KAVC-SHIMMER-STYLE", Severity::Error, "an unknown shimmer style"};
inline constexpr DiagnosticCode kRingStyle{"KAVC-RING-STYLE", Severity::Error, "an unknown ring style"};
inline constexpr DiagnosticCode kCarouselProjection{"KAVC-CAROUSEL-PROJECTION", Severity::Error,
                                                    "an unknown carousel projection"};
inline constexpr DiagnosticCode kCarouselIcons{"KAVC-CAROUSEL-ICONS", Severity::Error,
                                               "carousel icons that cannot be compiled"};
inline constexpr DiagnosticCode kFlipState{"KAVC-FLIP-STATE", Severity::Error, "a flip card state that is not a boolean"};
inline constexpr DiagnosticCode kFlipImages{"KAVC-FLIP-IMAGES", Severity::Error,
                                            "flip card faces that cannot be compiled"};
inline constexpr DiagnosticCode kOrbStyle{"KAVC-ORB-STYLE", Severity::Error, "an unknown charging orb style"};
inline constexpr DiagnosticCode kChargingState{"KAVC-CHARGING-STATE", Severity::Error,
                                               "a charging state that is not a boolean"};
inline constexpr DiagnosticCode kGlass{"KAVC-GLASS", Severity::Error, "a glass panel that cannot be rendered"};

inline constexpr std::array kDataWidgetCodes{
    &kChartColor,    &kChartSize,      &kChartCapacity, &kRowTemplateHeight,  &kListItems,      &kListItemHeight,
    &kRowTemplate,   &kEffectKind,     &kEffectValue,   &kEffectBounds,       &kEffectPlaying,  &kEffectControls,
    &kEffectImages,  &kShimmerStyle,   &kRingStyle,     &kCarouselProjection, &kCarouselIcons,  &kFlipState,
    &kFlipImages,    &kOrbStyle,       &kChargingState, &kGlass,
};

}  // namespace kav::data_widget_codes
