#pragma once
// Which property an object's runtime "bind" drives. Without a "bind_target" the widget
// table's answer (implicit_bind_target, which the front end writes as the object's
// "bind_target" where it expands dynamic lists) decides; scene lowering and the checks of
// actions read the same rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// True for exactly the 14 widget types whose plain bind drives the value they hold (the
/// widget table's ImplicitBind::Value): arc, list, radio, wheel, slider, toggle, effect,
/// progress, checkbox, dropdown, carousel, flip_card, message_list, charging_orb. A needle's
/// bind drives its angle, which value actions set, but it holds no value of its own.
[[nodiscard]] bool widget_type_has_value(std::string_view type);

/// The visibility bind of a container (container, page_flow, stackview, drawer, layer): its
/// string "bind" when "bind_target" is "visible", or when it names no target and that bind
/// drives its visibility (implicit_bind_target: it shows no fill colour, image or text).
[[nodiscard]] std::optional<std::string> bind_property_target(const nlohmann::json& object,
                                                              std::string_view type);

/// The bind a needle's angle follows, which is its value: its "bind" unless "bind_target"
/// steers that to another state, else the generated "__obj<index>_angle". Value actions aimed
/// at the needle drive it.
[[nodiscard]] std::string needle_angle_bind_name(const nlohmann::json& object, std::uint64_t index);

/// The bind that changes the text an object shows at run time: its "__kav_dyn_bind_text", else
/// its string "bind" when "bind_target" is "text", or when it names no target and the object is
/// a label, or a button with a text. Every other widget draws its text from a copy that keeps a
/// bind only for the visibility, colour or text it serves, so a value bind leaves a caption static.
[[nodiscard]] std::optional<std::string> object_text_bind(const nlohmann::json& object);

}  // namespace kav
