#pragma once
// Which property an object's runtime "bind" drives. The front end writes the answer as the
// object's "bind_target" when the author named none; scene lowering reads the same rules when
// it gives containers their visibility binds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// True for exactly the 14 widget types whose runtime value is a number the runtime can set:
/// those whose registry entry lists "value" among its bind targets (arc, list, radio, wheel,
/// slider, toggle, effect, progress, checkbox, carousel, flip_card, charging_orb) but the
/// needle, whose value is its angle, and the dropdown and message list, whose value no
/// "bind_target" steers.
[[nodiscard]] bool widget_type_has_value(std::string_view type);

/// The visibility bind of a container-like object (container, page_flow, stackview, drawer,
/// layer): its string "bind" when "bind_target" is "visible", or when it names no target and
/// shows nothing of its own (no fill colour, image or text).
[[nodiscard]] std::optional<std::string> bind_property_target(const nlohmann::json& object,
                                                              std::string_view type);

/// The bind a needle's angle follows, which is its value: its "bind" unless "bind_target"
/// steers that to another state, else the generated "__obj<index>_angle". Value actions aimed
/// at the needle drive it.
[[nodiscard]] std::string needle_angle_bind_name(const nlohmann::json& object, std::uint64_t index);

/// The property a plain "bind" of the object drives: "value" for value widgets and needles,
/// "text" for labels, "resource" for images, none for charts and clocks; for other types the
/// first of "text", "color", "resource", "visible" the object's own members call for.
[[nodiscard]] std::optional<std::string> typed_value_properties(const nlohmann::json& object);

/// The bind that changes the text an object shows at run time: its "__kav_dyn_bind_text", else
/// its string "bind" when "bind_target" is "text", or when it names no target and the object is
/// a label, or a button with a text. Every other widget draws its text from a copy that keeps a
/// bind only for the visibility, colour or text it serves, so a value bind leaves a caption static.
[[nodiscard]] std::optional<std::string> object_text_bind(const nlohmann::json& object);

}  // namespace kav
