#pragma once
// The composite widgets: table, message box, tab view, dropdown, on-screen keyboard and
// message list. Each expander reads one composite object (never changing it) and returns
// the plain objects that replace it, or no result after appending a diagnostic (or, for a
// dropdown written with "items", silently). The composite framework of the front end calls
// them, one pass per kind, and splices their results into the objects array.
//
// Geometry is computed in signed 64-bit arithmetic that saturates. A table, message box,
// tab view, dropdown or keyboard whose computed geometry would leave the range the runtime
// can hold (x, y in -32768..32767; w, h up to 65535) is refused with its kind's error code
// instead of handing on a value that would wrap. A message list hands its sizes through.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/composite_expansion.h"

namespace kav {

// Each returns the framework's CompositeExpansion. `object` is the composite (read only),
// `index` its object index, `next_index` the index the first generated object will
// receive, `screen_w`/`screen_h` the scene root's size.
std::optional<CompositeExpansion> expand_table(const nlohmann::json& object, std::uint32_t index,
                                               std::vector<Diagnostic>& diagnostics);
std::optional<CompositeExpansion> expand_msgbox(const nlohmann::json& object, std::uint32_t index, std::int64_t screen_w,
                                                std::int64_t screen_h, std::vector<Diagnostic>& diagnostics);
std::optional<CompositeExpansion> expand_tabview(const nlohmann::json& object, std::uint32_t index,
                                                 std::uint32_t next_index, std::vector<Diagnostic>& diagnostics);
std::optional<CompositeExpansion> expand_dropdown(const nlohmann::json& object, std::uint32_t index,
                                                  std::vector<Diagnostic>& diagnostics);
std::optional<CompositeExpansion> expand_keyboard(const nlohmann::json& object, std::uint32_t index,
                                                  std::vector<Diagnostic>& diagnostics);
std::optional<CompositeExpansion> expand_message_list(const nlohmann::json& object, std::uint32_t index,
                                                      std::uint32_t next_index, std::vector<Diagnostic>& diagnostics);

/// Nameless message lists all take the default name "message_list", so their lists and row
/// templates would collide. Run before the message_list pass: every nameless list after the
/// first gets "name" = "message_list_<index>" and a warning says so.
void name_unnamed_message_lists(nlohmann::json& objects, std::vector<Diagnostic>& diagnostics);

/// The name of page `page` of the tab view named `view`; objects an author puts on a tab page
/// name it as their parent.
[[nodiscard]] std::string tab_page_name(std::string_view view, std::int64_t page);

// ---- Keyboard pieces ----

/// One "call" click event aimed at `name` + "_key" with the character code as argument.
[[nodiscard]] nlohmann::json keyboard_call_events(std::string_view keyboard_name, std::uint64_t code);
/// A "hide" of one page followed by a "show" of another.
[[nodiscard]] nlohmann::json keyboard_switch_events(std::string_view hide, std::string_view show);

}  // namespace kav
