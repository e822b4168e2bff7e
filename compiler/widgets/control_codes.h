/*
 * Holds compile-time diagnostic records, each a code string, a severity, a phrase naming the
 * condition and a remedy, and gathers their addresses in one array. The records are inline
 * constexpr variables, so each is a single object with one address across the whole program, and a
 * pointer from the array equals the address taken anywhere else.
 */
#pragma once
// The findings of the control and gauge widgets: clocks, toggles, spinners, arcs, checkboxes
// and radios.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::control_codes {

// Two conditions share this code: unequal sides, and a side below 16. By its wording 20 by 16 and
// 15 by 15 both fall under it, and 16 by 16 does not.
inline constexpr DiagnosticCode kClockSize{"KAVC-RS-CLOCK-SIZE", Severity::Error,
                                           "a clock that is not square or smaller than 16 pixels",
                                           "Make the clock square and at least 16 pixels."};
inline constexpr DiagnosticCode kClockColor{"KAVC-RS-CLOCK-COLOR", Severity::Error,
                                            "a clock with neither a face nor a border colour",
                                            "Give the clock a face colour or a border colour."};
// The one warning among these records; the others are errors.
inline constexpr DiagnosticCode kToggleSize{"KAVC-RS-TOGGLE-SIZE", Severity::Warning,
                                            "a toggle too small for its knob",
                                            "Make the toggle larger, or its knob smaller."};
inline constexpr DiagnosticCode kSpinnerColor{"KAVC-RS-SPINNER-COLOR", Severity::Error,
                                              "a spinner without its arc colour",
                                              "Give the spinner its arc colour."};
inline constexpr DiagnosticCode kSpinner{"KAVC-RS-SPINNER", Severity::Error,
                                         "a spinner whose animation could not be encoded",
                                         "Report the message; try another size or speed."};
inline constexpr DiagnosticCode kSpinnerSize{"KAVC-RS-SPINNER-SIZE", Severity::Error,
                                             "a spinner larger than the build-time renderer accepts",
                                             "Make the spinner smaller."};
// Equal bounds are allowed: min 10 with max 10 is outside this finding, min 10 with max 9 is
// inside it.
inline constexpr DiagnosticCode kArcRange{"KAVC-RS-ARC-RANGE", Severity::Error,
                                          "an arc whose max lies below its min",
                                          "Make the arc's max at least its min."};

inline constexpr DiagnosticCode kCheckCaption{"KAVC-RS-CHECK-CAPTION", Severity::Error,
                                              "a checkbox or radio too narrow for its caption beside its mark",
                                              "Make the widget wider than it is high, or write the caption as a "
                                              "label beside it."};

// The element type and size are deduced, so a record declared above but left out here still
// compiles; add a new one in both places.
inline constexpr std::array kControlCodes{&kClockSize,   &kClockColor, &kToggleSize, &kSpinnerColor,
                                          &kSpinner,     &kSpinnerSize, &kArcRange,  &kCheckCaption};

}  // namespace kav::control_codes
