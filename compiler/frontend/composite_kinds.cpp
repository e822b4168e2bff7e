// The composite kinds in the fixed order of their passes. The order matters: a composite
// that an expander generates is expanded only by a pass that comes later, and indexes an
// expander derives from `next_index` stay final because only overlays are appended after
// a pass ends. Each expander fills its own slot here.

#include "compiler/frontend/composite_expansion.h"

#include <array>
#include <string_view>

#include "compiler/frontend/composites/composites.h"

namespace kav {
namespace {

// Adapters from the framework's call record to each expander's own arguments.
std::optional<CompositeExpansion> table_slot(const CompositeCall& call, std::vector<Diagnostic>& out) {
  return expand_table(call.object, call.index, out);
}
std::optional<CompositeExpansion> tabview_slot(const CompositeCall& call, std::vector<Diagnostic>& out) {
  return expand_tabview(call.object, call.index, call.next_index, out);
}
std::optional<CompositeExpansion> keyboard_slot(const CompositeCall& call, std::vector<Diagnostic>& out) {
  return expand_keyboard(call.object, call.index, out);
}
std::optional<CompositeExpansion> dropdown_slot(const CompositeCall& call, std::vector<Diagnostic>& out) {
  return expand_dropdown(call.object, call.index, out);
}
std::optional<CompositeExpansion> msgbox_slot(const CompositeCall& call, std::vector<Diagnostic>& out) {
  return expand_msgbox(call.object, call.index, call.screen_w, call.screen_h, out);
}
std::optional<CompositeExpansion> message_list_slot(const CompositeCall& call, std::vector<Diagnostic>& out) {
  return expand_message_list(call.object, call.index, call.next_index, out);
}

// A table's height follows its rows; a message box has a size of its own and is drawn
// centred on the screen, where no layout reaches it.
inline constexpr std::string_view kBox[] = {"w", "h"};
inline constexpr std::string_view kWidth[] = {"w"};

inline constexpr std::array<CompositeKind, 6> kCompositeKinds{{
    {"table", table_slot, kWidth},
    {"tabview", tabview_slot, kBox},
    {"keyboard", keyboard_slot, kBox},
    {"dropdown", dropdown_slot, kBox},
    {"msgbox", msgbox_slot},
    {"message_list", message_list_slot, kBox},
}};

}  // namespace

std::span<const CompositeKind> composite_kinds() { return kCompositeKinds; }

}  // namespace kav
