#pragma once
// Texts in templates. A template member's text is one glyph run of its default text, laid
// out the way the runtime lays out the texts each instance sets later, whose state slot is
// the member's "<name>_TEXT" slot; a label's or button's text colour is a "<name>_FG_COLOR"
// slot. A list without a row template shows one text per row in the list's own font.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/draw_item.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/scene_ir.h"

namespace kav {

struct LoweringState;
struct ListRecord;

/// Template slot kinds as instances and the state records read them.
inline constexpr std::uint16_t kTemplateSlotText = 0;
inline constexpr std::uint16_t kTemplateSlotColor = 1;
inline constexpr std::uint16_t kTemplateSlotValue = 2;

/// The stem of the slot names a template member makes: its own name, or one made from its
/// index.
[[nodiscard]] std::string template_slot_stem(const nlohmann::json& member, std::uint64_t index);

/// Where template member `index` stands in an instance of `record`: its place less the place
/// of the template root's parent. An instance is drawn where its row or cell is, so whatever
/// holds the template (a grid a use placed, a tab page, a container) moves the list or grid,
/// never the template's own commands, hits and bounds; a root at the screen's root keeps its
/// place as written. None when the member's place was never resolved (its finding stands).
[[nodiscard]] std::optional<ObjectOrigin> template_member_origin(const LoweringState& state,
                                                                 const TemplateRecord& record, std::uint64_t index);

/// Appends `slot` to the template and gives its position; none, reported against object
/// `index`, once the template holds 65535 slots.
[[nodiscard]] std::optional<std::uint16_t> append_template_slot(LoweringState& state, TemplateRecord& record,
                                                                TemplateSlot slot, std::uint64_t index);

/// Lowers the `text` of template member `index` into `box`: the pooled default text, its glyph
/// run and the member's "<stem>_FG_COLOR" (labels and buttons) and "<stem>_TEXT" slots.
/// Reports what it refuses; draws nothing then.
void lower_template_text(LoweringState& state, TemplateRecord& record, const nlohmann::json& member,
                         std::uint64_t index, DrawBox box, const std::string& stem);

/// The one "TEXT" slot of the implicit row template of a list without a row template, in the
/// list's font (resolved like a label's and registered with the scene's resources); with the
/// row text widget lowering prepared, the template's one command draws it.
void lower_implicit_row_text(LoweringState& state, TemplateRecord& record, const ListRecord& list);

}  // namespace kav
