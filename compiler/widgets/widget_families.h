#pragma once
// The lowering of each widget family, as the dispatcher table names them (private to
// compiler/widgets).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/lower/widget_lowering.h"

namespace kav {

/// A builder of the shared steps: the object (without its bind members when scene lowering
/// binds them itself), its absolute position and its size; the tables are the input's.
using WidgetBuilder = void (*)(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w,
                               std::int64_t h, const WidgetLoweringInput& input);
/// A lowering that runs its own steps.
using OwnWidgetLowering = void (*)(const WidgetLoweringInput& input);

// shapes.cpp
void build_shape_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                        const WidgetLoweringInput& input);

// progress.cpp
void build_progress_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w,
                           std::int64_t h, const WidgetLoweringInput& input);

// button.cpp
void lower_button_widget(const WidgetLoweringInput& input);
/// `color` (packed in `pixel_format`) darkened by `amount`: 0 keeps it, 255 makes it black;
/// the top byte of a 32-bit colour is kept.
[[nodiscard]] std::uint32_t dim_color(std::uint32_t color, std::uint8_t amount, std::uint8_t pixel_format);

// image.cpp: image objects and the image part every simple widget may carry.
/// The object's picture as one draw item with its binds; `image_object` for an object of
/// type image, for which a missing picture is an error (for other types it is no image).
void lower_image_object(const WidgetLoweringInput& input, bool image_object = false);
/// An image object: its box, its picture, its text and its events.
void lower_image_widget(const WidgetLoweringInput& input);
/// KAVC-RS-CANVAS with `message` at "$.objects[<index>].<property>".
[[nodiscard]] Diagnostic canvas_diagnostic(std::uint64_t index, std::string_view property, std::string message,
                                           const std::optional<std::filesystem::path>& file);
/// KAVC-RS-IMAGE-FIT-ALPHA for a translucent picture placed at run time, at "image_opacity"
/// when that key holds an integer other than 255, else at "opacity".
[[nodiscard]] Diagnostic check_image_opacity(const nlohmann::json& object, std::uint64_t index, bool template_svg,
                                             const std::optional<std::filesystem::path>& file);

// label.cpp
/// The text of `object` (the input's object or a label-shaped copy of it) as a label: glyph
/// runs, fonts and binds. `checks_reported` when the parent chain and size were already
/// checked and reported for this object.
/// `lead_x` moves the text's box right of the object's origin (a caption beside a mark).
void lower_label_object(const WidgetLoweringInput& input, const nlohmann::json& object, bool checks_reported,
                        std::int64_t lead_x = 0);
/// A label: its box, its image part, then its text.
void lower_label_widget(const WidgetLoweringInput& input);
/// The text a widget carries, lowered as a label; `owner_bound` when the owner binds its own
/// value or colour at run time.
void lower_object_text(const WidgetLoweringInput& input, bool owner_bound);
void lower_registry_object(const WidgetLoweringInput& input);

// Controls and gauges: arc.cpp, needle.cpp, clock.cpp, slider.cpp, toggle.cpp,
// check_radio.cpp (checkbox and radio, told apart by the input's type) and spinner.cpp.
void build_arc_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                      const WidgetLoweringInput& input);
void build_needle_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w,
                         std::int64_t h, const WidgetLoweringInput& input);
void build_clock_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                        const WidgetLoweringInput& input);
void build_slider_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w,
                         std::int64_t h, const WidgetLoweringInput& input);
void build_toggle_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w,
                         std::int64_t h, const WidgetLoweringInput& input);
void build_checkbox_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w,
                           std::int64_t h, const WidgetLoweringInput& input);
/// Where a checkbox's or radio's caption starts, from the start of its `w` x `h` box: after
/// the mark's square and a gap. 0 for a widget without a caption.
[[nodiscard]] std::int64_t check_caption_lead(const nlohmann::json& object, std::string_view type, std::int64_t w,
                                              std::int64_t h);
/// The spinner with the common tail (border, outline, image, text) after it.
void lower_spinner_object(const WidgetLoweringInput& input);

// Data and effect widgets.
// chart.cpp
void build_chart_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                        const WidgetLoweringInput& input);
// list_wheel.cpp: lists and wheels, static or recycled.
void lower_list_widget(const WidgetLoweringInput& input);
// grid.cpp
void lower_grid_widget(const WidgetLoweringInput& input);
// message_list.cpp
void lower_message_list_widget(const WidgetLoweringInput& input);
// effects.cpp: effect, carousel, flip_card and charging_orb.
void lower_effect_widget(const WidgetLoweringInput& input);
// glass.cpp
void lower_glass_widget(const WidgetLoweringInput& input);

}  // namespace kav
