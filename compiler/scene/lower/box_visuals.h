#pragma once
// The box most objects are drawn as: a fill with optional rounded corners, a border on all
// or some sides, an outline outside the box and a drop shadow. Each emitter reads its own
// members of the object, resolves its colour (and a runtime theme token, when the front end
// left one), and appends at most a few draw items; the caller decides the order. Border
// strips, outlines and shadows are entered in the context's set of decoration items, which
// a colour bind of the object leaves alone.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/draw_item.h"

namespace kav {

struct SceneContext;

using OptionalPath = std::optional<std::filesystem::path>;

/// The scene tables a box emitter appends to.
struct BoxTarget {
  SceneContext& context;
  std::vector<DrawItem>& items;
  std::vector<Diagnostic>& diagnostics;
  const OptionalPath& file;
  std::uint8_t pixel_format = 0;
};

/// The object whose box is drawn: its members, type name, index, absolute box, corner
/// radius and opacity.
struct BoxObject {
  const nlohmann::json& object;
  std::string_view type;
  std::uint64_t index = 0;
  DrawBox box;
  std::uint16_t radius = 0;
  std::uint8_t opacity = 255;
};

/// The rounded byte product (a x b + 127) / 255.
[[nodiscard]] constexpr std::uint8_t mul255(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint8_t>((a * b + 127) / 255);
}

/// One plain fill: a fill_round_rect for a positive radius, else a fill_rect without
/// gradient and not marked opaque; opacity (object opacity x colour alpha). A radius above
/// 65535 is "KAVC-RS-OBJECT-RADIUS-RANGE" and emits nothing.
void push_fill_item(DrawBox box, std::uint32_t color, std::uint64_t radius, std::uint8_t alpha,
                    std::uint8_t opacity, std::optional<std::uint16_t> slot, std::uint8_t value_mode,
                    std::uint64_t index, std::vector<DrawItem>& items, std::vector<Diagnostic>& diagnostics,
                    const OptionalPath& file);

/// The border after `border_side`: a ring over the whole box, or fill strips along sides.
void lower_border(const BoxObject& box, BoxTarget& target);
/// A ring `outline_width` wide at `outline_pad` outside the box.
void lower_outline(const BoxObject& box, BoxTarget& target);
/// A rounded fill moved by the shadow offsets and grown by `shadow_spread`.
void lower_shadow(const BoxObject& box, BoxTarget& target);

/// A two-colour gradient: the second stop and its direction (0 none, 1 vertical, 2 horizontal).
struct Gradient {
  std::uint32_t color = 0;
  std::uint8_t dir = 0;
  friend bool operator==(const Gradient&, const Gradient&) = default;
};
/// `bg_gradient` (else `gradient`) with `gradient_dir`, "vertical" when absent; never a
/// finding: a bad colour keeps the direction with colour 0, an unknown direction gives no
/// gradient.
[[nodiscard]] Gradient parse_gradient(const nlohmann::json& object, std::uint8_t pixel_format);

/// Warnings that tell an author why a box will not be drawn.
void check_visual_color_present(std::string_view type, std::string_view property, std::uint64_t index,
                                std::vector<Diagnostic>& diagnostics, const OptionalPath& file);
/// A colour `property` the object lacks and its type holds no default for. An object the
/// application reaches (a bind, a "dynamic" list, a callback or events) would be reached
/// while drawing nothing: it is refused, naming what reaches it. Any other gets the warning
/// of `check_visual_color_present`.
void report_missing_visual_color(const nlohmann::json& object, std::string_view type, std::string_view property,
                                 std::uint64_t index, std::vector<Diagnostic>& diagnostics, const OptionalPath& file);
/// What of the object the application reaches, as a finding names it ("its bind \"level\"",
/// "its callback \"moved\"", "its events", "its dynamic properties"); none when nothing does.
[[nodiscard]] std::optional<std::string> object_runtime_reach(const nlohmann::json& object);
void check_shape_visual(std::uint64_t index, std::vector<Diagnostic>& diagnostics, const OptionalPath& file);
void check_border_width(std::string_view type, std::uint64_t index, std::vector<Diagnostic>& diagnostics,
                        const OptionalPath& file);
void empty_visual_diagnostic(std::string_view type, std::uint64_t index, std::vector<Diagnostic>& diagnostics,
                             const OptionalPath& file);

/// The state slot of the runtime theme token the object binds `property` to (created with
/// `color` as its initial value), none without a token. A full slot table is reported as
/// "KAVC-RS-SCENE-TABLE" for the object and gives an error.
struct ThemeSlot {
  bool failed = false;
  std::optional<std::uint16_t> slot;
};
[[nodiscard]] ThemeSlot theme_slot_for(const nlohmann::json& object, std::string_view property,
                                       std::uint32_t color, std::uint64_t index, BoxTarget& target);

/// Binds the fill at `command` to the runtime theme token of the object's `bg_color`, when the
/// front end left one, so that a theme switch repaints the fill as it does the border: the
/// token's slot goes on the command, and an object with dynamic declarations also gets the
/// token as the first of the command's properties. False when the slot table was full
/// (reported as for `theme_slot_for`).
[[nodiscard]] bool bind_fill_theme(const nlohmann::json& object, std::uint32_t color, std::uint32_t command,
                                   std::uint64_t index, BoxTarget& target);

}  // namespace kav
