#pragma once
// Composite widgets expanded into plain objects. The six composite kinds have fixed slots in
// kCompositeKinds (composite_kinds.cpp), in the order their passes run. A kind whose slot
// holds no expander is left as written. An expander receives the composite object and its
// indexes, returns the objects that replace it, and never edits the composite itself:
//
//   std::optional<CompositeExpansion> expand_msgbox_slot(const CompositeCall& call,
//                                                        std::vector<Diagnostic>& out);
//
// Tests and tools may run expand_composites_with() over their own table.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {

class InspectionSink;  // compiler/frontend/frontend_services.h: the editor's provenance record

/// What one expander returns. `replacement` takes the composite's slot; `generated` is
/// appended after the array's objects; `overlay` goes to the very end, above everything.
struct CompositeExpansion {
  nlohmann::json replacement;
  std::vector<nlohmann::json> generated;
  std::vector<nlohmann::json> overlay;
  /// The name of the part whose visibility every other part follows, when that is not the
  /// replacement: an action that shows, hides or toggles the composite by its index acts on
  /// that part, and the replacement is marked to follow it (`__kav_shown_with`).
  std::optional<std::string> shown_as = std::nullopt;
};

/// The arguments of one expander call. `next_index` is the index the first generated
/// object will get; `object` is borrowed for the call.
struct CompositeCall {
  const nlohmann::json& object;
  std::uint32_t index = 0;
  std::uint32_t next_index = 0;
  std::int64_t screen_w = 0;
  std::int64_t screen_h = 0;
};

/// No result: the composite is not expanded (refused with diagnostics, or not meant for it).
using CompositeExpander = std::optional<CompositeExpansion> (*)(const CompositeCall& call,
                                                                std::vector<Diagnostic>& diagnostics);

struct CompositeKind {
  std::string_view type;        ///< the "type" value, compared exactly
  CompositeExpander expand;     ///< nullptr: not expanded
  /// The sides of its box ("w", "h") the composite cannot expand without. One that leaves such
  /// a side to the layout of its parent (a stretching column's width, a grid cell's) is
  /// expanded at a stand-in size and follows the size layout gives it
  /// (fit_composites_to_layout); its replacement holds 0 there until layout sizes it.
  std::span<const std::string_view> sized_by = {};
};

/// The six composite kinds in the order their passes run.
[[nodiscard]] std::span<const CompositeKind> composite_kinds();

/// The member a message box writes on its text part: {"h": the box's height as written,
/// "beside_text": what its panel keeps beside the text}. It marks the part whose height
/// follows its text: a text the box leaves no height is not drawn.
inline constexpr std::string_view kMsgboxTextKey = "__kav_msgbox_text";
/// The member a message box writes on each part whose text its room must hold: {"w", "h": the
/// box's size as written, "beside_text": what its panel keeps beside the text, "screen_w",
/// "screen_h": the screen's size, "groups": [{"part": what the parts are called, "count": how
/// many share the width, "beside": what the panel keeps beside them, "texts": [{"text": ...,
/// "h": its height, absent for the text whose height follows it, "align": "center" for a text
/// drawn centred}]}]}. Every part measures every text as it is drawn, so that each names the
/// same sizes. The box holds a group at
/// `count` x the widest text's least width + `beside`, and the text at `beside_text` + its
/// height at the width its group is given; the text lowering measures them and names the
/// width and the height that hold every part when they are more.
inline constexpr std::string_view kMsgboxWidthKey = "__kav_msgbox_width";

/// What one composite was expanded from: enough to expand it again at another box.
struct ExpandedComposite {
  nlohmann::json input;  ///< the composite as its expander read it, its own style and themes resolved
  std::uint32_t next_index = 0;
  std::int64_t screen_w = 0;
  std::int64_t screen_h = 0;
  CompositeExpander expand = nullptr;
};
/// By the composite's object index (its replacement's "__kav_composite_id").
using ExpandedComposites = std::map<std::uint32_t, ExpandedComposite>;

/// What a composite reads from its scene besides itself. A composite resolves its own "style"
/// and the theme references of its colours before it expands, so that every part it makes
/// carries what the author wrote (a dynamic theme's name included); the style and theme steps
/// come too late for a composite, whose object is gone by then.
struct CompositeScene {
  const nlohmann::json* styles = nullptr;   ///< the root "styles", or null
  const nlohmann::json* themes = nullptr;   ///< the root "themes", or null
  ExpandedComposites* expanded = nullptr;   ///< filled when given
};

/// Expands the composites of `objects` (an array) in place with the built-in kinds.
void expand_composites(nlohmann::json& objects, std::int64_t screen_w, std::int64_t screen_h,
                       std::vector<Diagnostic>& diagnostics, const CompositeScene& scene = {});
/// The same over a given table of kinds, one pass per row in row order.
void expand_composites_with(nlohmann::json& objects, std::int64_t screen_w, std::int64_t screen_h,
                            std::vector<Diagnostic>& diagnostics,
                            std::span<const CompositeKind> kinds, const CompositeScene& scene = {});

/// After layout: a composite whose box layout moved or resized is expanded again at that box,
/// and every part it made takes the members that depend on the box (position, size, stroke
/// widths, bounds) from that expansion; what later steps wrote into the parts stays. A box the
/// composite refuses is told as the composite tells a box written out, under its own code and
/// at its own object or member; one whose parts it cannot follow under KAVC-RS-LAYOUT-FLOW.
void fit_composites_to_layout(nlohmann::json& objects, const ExpandedComposites& expanded,
                              std::vector<Diagnostic>& diagnostics, InspectionSink* inspection);

/// After layout: the rules of a composite's type that read its size (a tab view's bar against
/// its height), judged on what it was expanded from at the box layout gave it.
void check_laid_out_composites(const nlohmann::json& objects, const ExpandedComposites& expanded,
                               std::vector<Diagnostic>& diagnostics);

// What the parts an expander makes take from their composite.

/// Copies "enabled", "disabled_color" and "disabled_opacity" present in `source` onto `target`.
void inherit_disabled_style(const nlohmann::json& source, nlohmann::json& target);
/// `given` when present, else a copy of the source's "parent", else none.
[[nodiscard]] std::optional<nlohmann::json> json_parent_field(const std::optional<nlohmann::json>& given,
                                                              const nlohmann::json& source);

}  // namespace kav
