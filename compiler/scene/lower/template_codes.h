/*
 * Fixed diagnostic definitions that lowering attaches to scenes it refuses: an identifier, a
 * severity, a one-line summary and a hint on how to repair the scene. A reporter pairs a
 * definition with a message for the concrete case, as the template guards do through
 * make_diagnostic, so names and numbers belong in that message and not here. All of them are
 * errors. The array at the end gathers their addresses so that the whole set can be walked, and it
 * has to be extended by hand together with the definitions.
 */
#pragma once
// The findings of the template stage, its guards, the disabled overlays, page flows and the
// bind-id check of scene lowering.

#include <array>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav::lower_codes {

// Templates and the lists that recycle them.
inline constexpr DiagnosticCode kTextDefaultCapacity{"KAVC-RS-TEXT-DEFAULT-CAPACITY", Severity::Error,
                                                     "a template text does not fit the text-default pool",
                                                     "Use fewer distinct text styles in the template."};
// The hint promises a suggestion, but this text is constant, so the nearest name has to be
// attached by whoever reports the finding.
inline constexpr DiagnosticCode kTemplateRef{"KAVC-RS-TEMPLATE-REF", Severity::Error,
                                             "a list names a template that does not exist",
                                             "Name a template the scene defines with \"template\"; the suggestion "
                                             "names the nearest one."};
// Both dimensions count: the width is compared with the list and the height with its item_height.
inline constexpr DiagnosticCode kRowTemplateSize{"KAVC-RS-ROW-TEMPLATE-SIZE", Severity::Error,
                                                 "a row template does not match its list's row",
                                                 "Make the row template as wide as the list and as high as its "
                                                 "item_height."};
inline constexpr DiagnosticCode kGridTemplateSize{"KAVC-RS-GRID-TEMPLATE-SIZE", Severity::Error,
                                                  "a grid's cells do not fit its viewport",
                                                  "Make the cells and gaps fit inside the grid's width."};
// The hint leaves the slot unnamed and points at the message, so a report that omits the slot's
// name leaves the author without an answer.
inline constexpr DiagnosticCode kMessageTemplateSlots{"KAVC-RS-MESSAGE-TEMPLATE-SLOTS", Severity::Error,
                                                      "a message template lacks a semantic slot",
                                                      "Give the message template the slot the message names."};
// This limit and the two capacity limits below can be raised, so their hints quote command-line
// options. Renaming an option means changing the hint as well.
inline constexpr DiagnosticCode kTemplateTextSlots{"KAVC-RS-TEMPLATE-TEXT-SLOTS", Severity::Error,
                                                   "a template has more text slots than the runtime",
                                                   "Use fewer texts in the template, or raise --list-text-slots."};
inline constexpr DiagnosticCode kTemplateCapacity{"KAVC-RS-TEMPLATE-CAPACITY", Severity::Error,
                                                  "a list needs more recycled rows than the runtime",
                                                  "Show fewer rows at once, or raise --list-max-slots."};
inline constexpr DiagnosticCode kTemplateStateSlots{"KAVC-RS-TEMPLATE-STATE-SLOTS", Severity::Error,
                                                    "a template has more state slots than the runtime",
                                                    "Use fewer stateful controls in the template, or raise "
                                                    "--instance-states-per-slot."};
// Unlike the code above, which is about too many slots for the runtime, this one is about a single
// command whose slot lies outside those of its own template.
inline constexpr DiagnosticCode kTemplateStateSlotOob{"KAVC-RS-TEMPLATE-STATE-SLOT-OOB", Severity::Error,
                                                      "a template command names a slot its template lacks",
                                                      "Name a slot the template has."};
// Reported once per template that has hit entries, when its controls resolve to two or more
// owners, or when some have an owner and others have none. An owner is an object together with its
// slot, so objects 0 and 1 conflict even if both use slot 7. Controls that all lack an owner are
// no error; the template then simply gets no guard.
inline constexpr DiagnosticCode kTemplateEnabledOwner{"KAVC-RS-TEMPLATE-ENABLED-OWNER", Severity::Error,
                                                      "controls sharing a template have different enabled owners",
                                                      "Give the controls that share the template one enabled owner."};

// Pictures: the restrictions of template images, shared with image lowering.
inline constexpr DiagnosticCode kImageWarp{"KAVC-RS-IMAGE-WARP", Severity::Error,
                                           "a warp grid or alpha mask that is malformed or not allowed here",
                                           "Fix the warp grid or mask as the message says, or move it where it is "
                                           "allowed."};
inline constexpr DiagnosticCode kImageRotation{"KAVC-RS-IMAGE-ROTATION", Severity::Error,
                                               "an image rotation this scene cannot draw",
                                               "Drop the rotation, or use a picture and placement that can rotate."};
inline constexpr DiagnosticCode kImageFit{"KAVC-RS-IMAGE-FIT", Severity::Error, "an image fit outside the known names",
    "Use a fit the image card lists."};
// The summary covers any unreadable option, so the message has to say which one is at fault.
inline constexpr DiagnosticCode kVideo{"KAVC-RS-VIDEO", Severity::Error, "video options that cannot be read",
    "Fix the video options as the message says."};

// Page flows.
inline constexpr DiagnosticCode kPageFlowPlacement{"KAVC-RS-PAGE-FLOW-PLACEMENT", Severity::Error,
                                                   "a page cannot meet its page flow's viewport",
                                                   "Size and place the page so that it meets the page flow's "
                                                   "viewport."};

// Bind ids.
inline constexpr DiagnosticCode kBindIdDuplicate{"KAVC-RS-BIND-ID-DUPLICATE", Severity::Error,
                                                 "two bind-index entries carry one bind id",
                                                 "Give the two binds different names."};

// Text layouts a label or a template text cannot honour.
inline constexpr DiagnosticCode kTextWrapInput{"KAVC-RS-TEXT-WRAP-INPUT", Severity::Error,
                                               "an input field asks for wrapped text",
                                               "Drop wrapping from the input field."};
// Both conditions must hold: a static text without a fixed size is refused, and so is a fixed-size
// text that is not static.
inline constexpr DiagnosticCode kTextStaticLayout{
    "KAVC-RS-TEXT-STATIC-LAYOUT", Severity::Error,
    "custom line spacing or vertical alignment on a text that is not static and fixed in size",
    "Drop the line spacing or vertical alignment, or make the text static with a fixed size."};

// The element count is deduced from the list, so a definition left out here still compiles and is
// merely absent from the set. Pointers work because an inline variable has one address across the
// whole program, which lets an entry be compared with the constant used elsewhere. The order
// follows the definitions, except that the picture codes come last.
inline constexpr std::array kTemplateCodes{
    &kTextDefaultCapacity, &kTemplateRef,          &kRowTemplateSize,     &kGridTemplateSize,
    &kMessageTemplateSlots, &kTemplateTextSlots,   &kTemplateCapacity,    &kTemplateStateSlots,
    &kTemplateStateSlotOob, &kTemplateEnabledOwner, &kPageFlowPlacement,
    &kBindIdDuplicate,
    &kTextWrapInput,        &kTextStaticLayout,
    &kImageWarp,            &kImageRotation,        &kImageFit,            &kVideo,
};

}  // namespace kav::lower_codes
