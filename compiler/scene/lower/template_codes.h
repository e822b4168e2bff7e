#pragma once
// The findings of the template stage, its guards, the disabled overlays, page flows and the
// bind-id check of scene lowering.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::lower_codes {

// Templates and the lists that recycle them.
inline constexpr DiagnosticCode kTextDefaultCapacity{"KAVC-RS-TEXT-DEFAULT-CAPACITY", Severity::Error,
                                                     "a template text does not fit the text-default pool"};
inline constexpr DiagnosticCode kTemplateRef{"KAVC-RS-TEMPLATE-REF", Severity::Error,
                                             "a list names a template that does not exist"};
inline constexpr DiagnosticCode kRowTemplateSize{"KAVC-RS-ROW-TEMPLATE-SIZE", Severity::Error,
                                                 "a row template does not match its list's row"};
inline constexpr DiagnosticCode kGridTemplateSize{"KAVC-RS-GRID-TEMPLATE-SIZE", Severity::Error,
                                                  "a grid's cells do not fit its viewport"};
inline constexpr DiagnosticCode kMessageTemplateSlots{"KAVC-RS-MESSAGE-TEMPLATE-SLOTS", Severity::Error,
                                                      "a message template lacks a semantic slot"};
inline constexpr DiagnosticCode kTemplateTextSlots{"KAVC-RS-TEMPLATE-TEXT-SLOTS", Severity::Error,
                                                   "a template has more text slots than the runtime"};
inline constexpr DiagnosticCode kTemplateCapacity{"KAVC-RS-TEMPLATE-CAPACITY", Severity::Error,
                                                  "a list needs more recycled rows than the runtime"};
inline constexpr DiagnosticCode kTemplateStateSlots{"KAVC-RS-TEMPLATE-STATE-SLOTS", Severity::Error,
                                                    "a template has more state slots than the runtime"};
inline constexpr DiagnosticCode kTemplateStateSlotOob{"KAVC-RS-TEMPLATE-STATE-SLOT-OOB", Severity::Error,
                                                      "a template command names a slot its template lacks"};
inline constexpr DiagnosticCode kTemplateEnabledOwner{"KAVC-RS-TEMPLATE-ENABLED-OWNER", Severity::Error,
                                                      "controls sharing a template have different enabled owners"};

// Pictures: the restrictions of template images, shared with image lowering.
inline constexpr DiagnosticCode kImageWarp{"KAVC-RS-IMAGE-WARP", Severity::Error,
                                           "a warp grid or alpha mask that is malformed or not allowed here"};
inline constexpr DiagnosticCode kImageRotation{"KAVC-RS-IMAGE-ROTATION", Severity::Error,
                                               "an image rotation this scene cannot draw"};
inline constexpr DiagnosticCode kImageFit{"KAVC-RS-IMAGE-FIT", Severity::Error, "an image fit outside the known names"};
inline constexpr DiagnosticCode kVideo{"KAVC-RS-VIDEO", Severity::Error, "video options that cannot be read"};

// Page flows.
inline constexpr DiagnosticCode kPageFlowPlacement{"KAVC-RS-PAGE-FLOW-PLACEMENT", Severity::Error,
                                                   "a page cannot meet its page flow's viewport"};

// Bind ids.
inline constexpr DiagnosticCode kBindIdDuplicate{"KAVC-RS-BIND-ID-DUPLICATE", Severity::Error,
                                                 "two bind-index entries carry one bind id"};

// Text layouts a label or a template text cannot honour.
inline constexpr DiagnosticCode kTextWrapInput{"KAVC-RS-TEXT-WRAP-INPUT", Severity::Error,
                                               "an input field asks for wrapped text"};
inline constexpr DiagnosticCode kTextStaticLayout{
    "KAVC-RS-TEXT-STATIC-LAYOUT", Severity::Error,
    "custom line spacing or vertical alignment on a text that is not static and fixed in size"};

inline constexpr std::array kTemplateCodes{
    &kTextDefaultCapacity, &kTemplateRef,          &kRowTemplateSize,     &kGridTemplateSize,
    &kMessageTemplateSlots, &kTemplateTextSlots,   &kTemplateCapacity,    &kTemplateStateSlots,
    &kTemplateStateSlotOob, &kTemplateEnabledOwner, &kPageFlowPlacement,   &kBindIdDuplicate,
    &kTextWrapInput,        &kTextStaticLayout,
    &kImageWarp,            &kImageRotation,        &kImageFit,            &kVideo,
};

}  // namespace kav::lower_codes
