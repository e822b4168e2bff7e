/*
 * Lays out at compile time which properties a widget object may carry, with their kind, range,
 * default, allowed words and whether they can change at run time. The tables build on each other
 * in order: word lists, row arrays that name those lists, variants computed from finished row
 * arrays, PropertyGroup objects that pair rows with a name, and kPropertyGroups, which collects
 * the groups by address. Defaults are written in the type that fits the kind: int64_t for Int,
 * bool for Bool, double for Number, string_view for Enum and Color. The assertions at the end stop
 * the build when a checked table is malformed.
 */
#pragma once
// The shared property groups of the widget registry, row by row. Data only: the
// derivation helpers and the invariant checks live in widget_table_rules.h.

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

#include "compiler/widget/widget.h"
#include "compiler/widget/widget_table_rules.h"

namespace kav::widget_tables {

// clang-format off
inline constexpr std::array<PropertyDescriptor, 8> kBaseGroupRows{{
    PropertyDescriptor{.name = "type", .kind = PropertyKind::String, .doc = "widget type", .required = true},
    PropertyDescriptor{.name = "parent", .kind = PropertyKind::Int, .doc = "parent object index (-1 = screen root)", .required = true, .default_value = std::int64_t{-1}, .minimum = -1, .maximum = 65534},
    PropertyDescriptor{.name = "parent_name", .kind = PropertyKind::String, .doc = "parent by name instead of index"},
    PropertyDescriptor{.name = "x", .kind = PropertyKind::Int, .doc = "x relative to parent", .required = true, .dynamic = true, .default_value = std::int64_t{0}, .minimum = -32768, .maximum = 32767},
    PropertyDescriptor{.name = "y", .kind = PropertyKind::Int, .doc = "y relative to parent", .required = true, .dynamic = true, .default_value = std::int64_t{0}, .minimum = -32768, .maximum = 32767},
    PropertyDescriptor{.name = "w", .kind = PropertyKind::Int, .doc = "width in px", .required = true, .dynamic = true, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "h", .kind = PropertyKind::Int, .doc = "height in px", .required = true, .dynamic = true, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "name", .kind = PropertyKind::Identifier, .doc = "stable component name; generates KAV_OBJ_KEY_<NAME>"},
}};

// The doc text of the layout row repeats these three words, so a new choice has to be added there
// too.
inline constexpr std::array<std::string_view, 3> kLayoutGroupLayoutChoices{
    "row", "column", "grid"};
// Kept apart from the cross-axis list because the two differ in their last word: space_between
// exists only on the main axis.
inline constexpr std::array<std::string_view, 4> kLayoutGroupAlignMainChoices{
    "start", "center", "end", "space_between"};
// Here stretch takes the place of space_between. Sharing one list between the two rows would let
// each axis accept a word meant for the other.
inline constexpr std::array<std::string_view, 4> kLayoutGroupAlignCrossChoices{
    "start", "center", "end", "stretch"};
// "none" is also the default of the scroll row, so it must stay in the list, or the default would
// no longer be an allowed word.
inline constexpr std::array<std::string_view, 4> kLayoutGroupScrollChoices{
    "none", "vertical", "horizontal", "auto"};
// The general padding and margin rows default to 0, but their per-side rows have no default. This
// keeps "not given" apart from an explicit 0: with padding 8 and padding_left 0 the left side can
// lose its padding, while a missing padding_left leaves the 8 in force. Giving the side rows a
// default of 0 would erase that difference. No row here is marked dynamic; movement at run time is
// asked for with dynamic_reflow, and the two scroll rows build on it.
inline constexpr std::array<PropertyDescriptor, 25> kLayoutGroupRows{{
    PropertyDescriptor{.name = "min_width", .kind = PropertyKind::Int, .doc = "compile-time minimum width in px", .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "max_width", .kind = PropertyKind::Int, .doc = "compile-time maximum width in px", .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "min_height", .kind = PropertyKind::Int, .doc = "compile-time minimum height in px", .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "max_height", .kind = PropertyKind::Int, .doc = "compile-time maximum height in px", .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "layout", .kind = PropertyKind::Enum, .doc = "child auto-layout: row/column/grid", .choices = kLayoutGroupLayoutChoices},
    PropertyDescriptor{.name = "layout_wrap", .kind = PropertyKind::Bool, .doc = "wrap row/column children into additional lines", .default_value = false},
    PropertyDescriptor{.name = "grid_columns", .kind = PropertyKind::Int, .doc = "equal-width column count for grid layout", .minimum = 1, .maximum = 65535},
    PropertyDescriptor{.name = "grid_column_span", .kind = PropertyKind::Int, .doc = "column span in the parent grid layout", .default_value = std::int64_t{1}, .minimum = 1, .maximum = 65535},
    PropertyDescriptor{.name = "gap", .kind = PropertyKind::Int, .doc = "auto-layout gap in px", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "padding", .kind = PropertyKind::Int, .doc = "auto-layout padding in px", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "padding_left", .kind = PropertyKind::Int, .doc = "row layout: leading padding override", .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "padding_right", .kind = PropertyKind::Int, .doc = "row layout: trailing padding override", .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "padding_top", .kind = PropertyKind::Int, .doc = "column layout: leading padding override", .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "padding_bottom", .kind = PropertyKind::Int, .doc = "column layout: trailing padding override", .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "grow", .kind = PropertyKind::Int, .doc = "auto-layout grow weight", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 100},
    PropertyDescriptor{.name = "margin", .kind = PropertyKind::Int, .doc = "auto-layout space on both child sides", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "margin_left", .kind = PropertyKind::Int, .doc = "auto-layout leading margin on the x axis", .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "margin_right", .kind = PropertyKind::Int, .doc = "auto-layout trailing margin on the x axis", .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "margin_top", .kind = PropertyKind::Int, .doc = "auto-layout leading margin on the y axis", .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "margin_bottom", .kind = PropertyKind::Int, .doc = "auto-layout trailing margin on the y axis", .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "align_main", .kind = PropertyKind::Enum, .doc = "auto-layout main-axis placement", .choices = kLayoutGroupAlignMainChoices},
    PropertyDescriptor{.name = "align_cross", .kind = PropertyKind::Enum, .doc = "auto-layout cross-axis placement", .choices = kLayoutGroupAlignCrossChoices},
    PropertyDescriptor{.name = "dynamic_reflow", .kind = PropertyKind::Bool, .doc = "promote direct named layout children to runtime-positioned and emit kav_<stem>_<name>_reflow[_ex]() and _scroll_attach/_scroll_reflow()", .default_value = false},
    PropertyDescriptor{.name = "scrollable", .kind = PropertyKind::Bool, .doc = "enable built-in drag-scroll helpers on dynamic_reflow containers (implies clip_children: true)", .default_value = false},
    PropertyDescriptor{.name = "scroll", .kind = PropertyKind::Enum, .doc = "shorthand to enable built-in drag-scroll on dynamic_reflow containers (implies clip_children: true)", .default_value = std::string_view{"none"}, .choices = kLayoutGroupScrollChoices},
}};

// The flag is stated in the negative, so the default false means that an object starts visible,
// and set_visible has the opposite sense. The row is marked dynamic because the state may change
// after the start.
inline constexpr std::array<PropertyDescriptor, 1> kVisibilityGroupRows{{
    PropertyDescriptor{.name = "hidden", .kind = PropertyKind::Bool, .doc = "start hidden (show via actions or set_visible)", .dynamic = true, .default_value = false},
}};

// fg_color has no default here, since its meaning depends on the widget type. The variants further
// down find the row by this name and give it a colour, so renaming it means changing them as well.
// Opacity is the dynamic row of the two, and its default 255 is the top of the range.
inline constexpr std::array<PropertyDescriptor, 2> kForegroundGroupRows{{
    PropertyDescriptor{.name = "fg_color", .kind = PropertyKind::Color, .doc = "foreground color (text/knob/line/mark per type)"},
    PropertyDescriptor{.name = "opacity", .kind = PropertyKind::Int, .doc = "0-255 blend opacity", .dynamic = true, .default_value = std::int64_t{255}, .minimum = 0, .maximum = 255},
}};

// The first word is the default direction of the gradient_dir row, and the order of words has no
// part in that: the row names its default itself.
inline constexpr std::array<std::string_view, 2> kFillGroupGradientDirChoices{
    "vertical", "horizontal"};
// Only bg_color and radius are marked dynamic; the gradient and the shadow stay as compiled.
// bg_color has no default, so an object without it has no fill colour from this table, and the
// toggle variant below adds one. The shadow offsets may be negative, which moves the shadow left
// or up, but the spread may not. The default shadow opacity of 96 is about 38 percent of 255.
inline constexpr std::array<PropertyDescriptor, 10> kFillGroupRows{{
    PropertyDescriptor{.name = "bg_color", .kind = PropertyKind::Color, .doc = "background/fill color (#RRGGBB or #RRGGBBAA)", .dynamic = true},
    PropertyDescriptor{.name = "bg_gradient", .kind = PropertyKind::Color, .doc = "second gradient stop (with bg_color)"},
    PropertyDescriptor{.name = "gradient_dir", .kind = PropertyKind::Enum, .doc = "gradient direction", .default_value = std::string_view{"vertical"}, .choices = kFillGroupGradientDirChoices},
    PropertyDescriptor{.name = "radius", .kind = PropertyKind::Int, .doc = "corner radius in px", .dynamic = true, .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "shadow_color", .kind = PropertyKind::Color, .doc = "static hard-shadow color"},
    PropertyDescriptor{.name = "shadow_opacity", .kind = PropertyKind::Int, .doc = "static hard-shadow opacity", .default_value = std::int64_t{96}, .minimum = 0, .maximum = 255},
    PropertyDescriptor{.name = "shadow_offset_x", .kind = PropertyKind::Int, .doc = "static hard-shadow x offset", .minimum = -32768, .maximum = 32767},
    PropertyDescriptor{.name = "shadow_offset_y", .kind = PropertyKind::Int, .doc = "static hard-shadow y offset", .minimum = -32768, .maximum = 32767},
    PropertyDescriptor{.name = "shadow_spread", .kind = PropertyKind::Int, .doc = "static hard-shadow spread in px", .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "shadow_radius", .kind = PropertyKind::Int, .doc = "static hard-shadow corner radius", .minimum = 0, .maximum = 65535},
}};

// The factors multiply, so they add up to less than each alone: with an opaque colour, bg_opacity
// 128 and opacity 128 leave about 128 * 128 / 255 = 64, a quarter of full strength. The foreground
// is not touched by this row.
inline constexpr std::array<PropertyDescriptor, 1> kBackgroundOpacityGroupRows{{
    PropertyDescriptor{.name = "bg_opacity", .kind = PropertyKind::Int, .doc = "background-only opacity; multiplied by opacity and color alpha", .default_value = std::int64_t{255}, .minimum = 0, .maximum = 255},
}};

// Border and outline handle a missing width differently. outline_width defaults to 0, so an
// outline_color alone gives an outline of no width. border_width has no default, which keeps a
// missing width apart from an explicit 0. The outline lies outside the element and outline_pad
// moves it further out, so it needs room beyond the w and h of the object.
inline constexpr std::array<PropertyDescriptor, 7> kBorderGroupRows{{
    PropertyDescriptor{.name = "border_color", .kind = PropertyKind::Color, .doc = "border stroke color"},
    PropertyDescriptor{.name = "border_width", .kind = PropertyKind::Int, .doc = "border stroke width (needs border_color)", .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "border_opacity", .kind = PropertyKind::Int, .doc = "border stroke opacity", .default_value = std::int64_t{255}, .minimum = 0, .maximum = 255},
    PropertyDescriptor{.name = "outline_color", .kind = PropertyKind::Color, .doc = "outside outline color"},
    PropertyDescriptor{.name = "outline_width", .kind = PropertyKind::Int, .doc = "outside outline width", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "outline_opacity", .kind = PropertyKind::Int, .doc = "outside outline opacity", .default_value = std::int64_t{255}, .minimum = 0, .maximum = 255},
    PropertyDescriptor{.name = "outline_pad", .kind = PropertyKind::Int, .doc = "gap between the element and its outline", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 4096},
}};

// An object picks one word, not a set. A border on the top and the left side alone therefore
// cannot be expressed; the pairs on offer are horizontal and vertical.
inline constexpr std::array<std::string_view, 8> kBorderSideGroupBorderSideChoices{
    "all", "none", "top", "bottom", "left", "right", "horizontal", "vertical"};
// Stands apart from border_group, so a widget can take a border without the choice of sides. The
// default "all" gives the full border to objects that do not mention the property.
inline constexpr std::array<PropertyDescriptor, 1> kBorderSideGroupRows{{
    PropertyDescriptor{.name = "border_side", .kind = PropertyKind::Enum, .doc = "inside border selection; partial sides require static rectangular geometry", .default_value = std::string_view{"all"}, .choices = kBorderSideGroupBorderSideChoices},
}};

// "auto" is the row's default and depends on the content: a single line is centred and several
// lines start at the top. Writing "center" therefore differs from the default only for text of
// more than one line.
inline constexpr std::array<std::string_view, 4> kTextGroupTextVerticalAlignChoices{
    "auto", "top", "center", "bottom"};
// The text_align row sets no default from this list, so a missing alignment stays distinguishable
// from an explicit "left".
inline constexpr std::array<std::string_view, 3> kTextGroupTextAlignChoices{
    "left", "center", "right"};
// "clip" is the default. The label variant below keeps both words and rewrites only the
// explanation.
inline constexpr std::array<std::string_view, 2> kTextGroupOverflowChoices{
    "clip", "ellipsis"};
// The font_link row names no default, so leaving it out is not recorded here as "auto".
inline constexpr std::array<std::string_view, 3> kTextGroupFontLinkChoices{
    "embedded", "external", "auto"};
// Only text is marked dynamic; font, size and alignment are fixed when the scene is compiled.
// Glyphs follow from that: those of the static text are added automatically, but text set later
// needs its characters listed. A label that starts as "Hi" and later shows "42" needs the digits
// in font_charset or in the corpus file. A font_size of 0 is refused by the minimum, and 255 is
// the largest value that fits in eight bits.
inline constexpr std::array<PropertyDescriptor, 11> kTextGroupRows{{
    PropertyDescriptor{.name = "text_line_space", .kind = PropertyKind::Int, .doc = "extra spacing between static text rows in px", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "text_vertical_align", .kind = PropertyKind::Enum, .doc = "static text block placement; auto preserves single-line center and multiline top", .default_value = std::string_view{"auto"}, .choices = kTextGroupTextVerticalAlignChoices},
    PropertyDescriptor{.name = "text", .kind = PropertyKind::String, .doc = "static text content (UTF-8)", .dynamic = true},
    PropertyDescriptor{.name = "text_align", .kind = PropertyKind::Enum, .doc = "text alignment", .choices = kTextGroupTextAlignChoices},
    PropertyDescriptor{.name = "overflow", .kind = PropertyKind::Enum, .doc = "single-line overflow", .default_value = std::string_view{"clip"}, .choices = kTextGroupOverflowChoices},
    PropertyDescriptor{.name = "font", .kind = PropertyKind::Path, .doc = "per-object TTF/OTF override"},
    PropertyDescriptor{.name = "font_size", .kind = PropertyKind::Int, .doc = "per-object font pixel size", .minimum = 1, .maximum = 255},
    PropertyDescriptor{.name = "font_charset", .kind = PropertyKind::String, .doc = "glyphs available to runtime-bound text; static text is added automatically"},
    PropertyDescriptor{.name = "font_charset_file", .kind = PropertyKind::Path, .doc = "UTF-8 character corpus relative to the scene; combined with font_charset and static text"},
    PropertyDescriptor{.name = "font_link", .kind = PropertyKind::Enum, .doc = "font storage policy: embedded/external/auto", .choices = kTextGroupFontLinkChoices},
    PropertyDescriptor{.name = "input", .kind = PropertyKind::Bool, .doc = "text field: attaches the caret/keyboard flow", .default_value = false},
}};

// A separate list from the codecs of still images. The two share lossless, jpeg and hardware_jpeg,
// while the oxa4 words are accepted for animations only.
inline constexpr std::array<std::string_view, 5> kImageGroupAnimationCodecChoices{
    "lossless", "oxa4", "oxa4_bounded", "jpeg", "hardware_jpeg"};
// The choice matters when one SVG is split into parts: "content" places the cropped part, "canvas"
// keeps the part where it stood in the original drawing.
inline constexpr std::array<std::string_view, 2> kImageGroupSvgLayoutChoices{
    "content", "canvas"};
// These three words also occur in the fit list, but this choice is applied to the frames at build
// time, whereas fit places the finished image in its box.
inline constexpr std::array<std::string_view, 3> kImageGroupVideoFitChoices{
    "contain", "cover", "stretch"};
// Formats such as qoi and png stand beside words such as auto and default that name no format, so
// code that reads the value cannot treat each word as a file format. The row itself has no
// default.
inline constexpr std::array<std::string_view, 14> kImageGroupCodecChoices{
    "raw", "lossless", "jpeg", "auto", "speed", "size", "store", "qoi", "png", "rle16", "rle16_a8", "rle32", "default", "hardware_jpeg"};
// The row's doc text names mmap_direct, decode_lru and preload, but mmap and lru are accepted as
// well. Code that switches on the value has to handle all five.
inline constexpr std::array<std::string_view, 5> kImageGroupCachePolicyChoices{
    "mmap_direct", "mmap", "decode_lru", "lru", "preload"};
// "stretch" is the default of the fit row. The alignment rows position_x and position_y go with
// this choice, since they say where the image sits when it does not match its box.
inline constexpr std::array<std::string_view, 5> kImageGroupFitChoices{
    "stretch", "fill", "contain", "cover", "native"};
// Int rows take their limits from minimum and maximum, Number rows from number_minimum and
// number_maximum, so a changed kind needs the other pair. Several rows have no default because
// absence means something: without max_fps a video is capped at 30, while an explicit 0 keeps the
// source timing. The scale limits 0.0625 and 16.0 are one sixteenth and sixteen times. Each row
// bounds its own value, so a relation such as min_scale against max_scale is not expressed here.
// Only image and rotation are marked dynamic.
inline constexpr std::array<PropertyDescriptor, 29> kImageGroupRows{{
    PropertyDescriptor{.name = "animation_codec", .kind = PropertyKind::Enum, .doc = "animation frame policy: lossless patches, OXA4 4x4 inter-frame pixel delta, JPEG full frames, or JPEG when the target has hardware decoding", .choices = kImageGroupAnimationCodecChoices},
    PropertyDescriptor{.name = "svg_layout", .kind = PropertyKind::Enum, .doc = "SVG part placement: cropped content or original canvas", .choices = kImageGroupSvgLayoutChoices},
    PropertyDescriptor{.name = "morph_to", .kind = PropertyKind::Path, .doc = "SVG end shape with matching paths and paints"},
    PropertyDescriptor{.name = "morph", .kind = PropertyKind::Int, .doc = "Interpolation progress for SVG morph_to or raster warp_grid, in percent", .minimum = 0, .maximum = 100},
    PropertyDescriptor{.name = "svg_element", .kind = PropertyKind::String, .doc = "SVG element id; imports its painted bounds as an independent image"},
    PropertyDescriptor{.name = "tint", .kind = PropertyKind::Color, .doc = "SVG silhouette color; generates a runtime color setter"},
    PropertyDescriptor{.name = "image", .kind = PropertyKind::Path, .doc = "image, animated image, video (optional FFmpeg), or compiled SVG file path", .dynamic = true},
    PropertyDescriptor{.name = "video_start_ms", .kind = PropertyKind::Int, .doc = "video clip start in milliseconds", .minimum = 0, .maximum = 4294967295},
    PropertyDescriptor{.name = "video_duration_ms", .kind = PropertyKind::Int, .doc = "video clip duration in milliseconds; omitted imports to the end", .minimum = 1, .maximum = 4294967295},
    PropertyDescriptor{.name = "video_fit", .kind = PropertyKind::Enum, .doc = "build-time video aspect fit; contain pads with black", .choices = kImageGroupVideoFitChoices},
    PropertyDescriptor{.name = "video_loop_count", .kind = PropertyKind::Int, .doc = "video playback count (default 1; 0 loops forever)", .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "video_max_decoded_bytes", .kind = PropertyKind::Int, .doc = "host retained RGBA pixel budget (default 256 MiB; not total process RSS)", .minimum = 1, .maximum = 9223372036854775807},
    PropertyDescriptor{.name = "video_max_frames", .kind = PropertyKind::Int, .doc = "maximum decoded video frames (default 4096)", .minimum = 1, .maximum = 65535},
    PropertyDescriptor{.name = "codec", .kind = PropertyKind::Enum, .doc = "image codec", .choices = kImageGroupCodecChoices},
    PropertyDescriptor{.name = "dither", .kind = PropertyKind::Bool, .doc = "reduce RGB565 banding in images and animations; overrides profile image_dither"},
    PropertyDescriptor{.name = "quality", .kind = PropertyKind::Int, .doc = "JPEG quality 1-100 (omitted = profile default)", .minimum = 1, .maximum = 100},
    PropertyDescriptor{.name = "jpeg_quality", .kind = PropertyKind::Int, .doc = "legacy JPEG quality alias", .minimum = 1, .maximum = 100},
    PropertyDescriptor{.name = "compress", .kind = PropertyKind::Bool, .doc = "image compression toggle (legacy; prefer codec)"},
    PropertyDescriptor{.name = "cache_policy", .kind = PropertyKind::Enum, .doc = "image cache policy: mmap_direct, decode_lru or preload", .choices = kImageGroupCachePolicyChoices},
    PropertyDescriptor{.name = "store_scale", .kind = PropertyKind::Number, .doc = "pre-scale factor applied when encoding", .number_minimum = 0.05, .number_maximum = 1.0},
    PropertyDescriptor{.name = "max_fps", .kind = PropertyKind::Int, .doc = "animation import frame-rate cap; video defaults to 30, explicit 0 preserves source timestamps", .minimum = 0, .maximum = 120},
    PropertyDescriptor{.name = "fit", .kind = PropertyKind::Enum, .doc = "image fit mode (native draws 1:1 native pixels centered in the box with tight rotated dirty bounds)", .default_value = std::string_view{"stretch"}, .choices = kImageGroupFitChoices},
    PropertyDescriptor{.name = "position_x", .kind = PropertyKind::Number, .doc = "image fit horizontal alignment", .default_value = 0.5, .number_minimum = 0.0, .number_maximum = 1.0},
    PropertyDescriptor{.name = "position_y", .kind = PropertyKind::Number, .doc = "image fit vertical alignment", .default_value = 0.5, .number_minimum = 0.0, .number_maximum = 1.0},
    PropertyDescriptor{.name = "rotation", .kind = PropertyKind::Int, .doc = "clockwise image rotation around the bounding-box center; source alpha is supported; clipped to the box", .dynamic = true, .default_value = std::int64_t{0}, .minimum = -32768, .maximum = 32767},
    PropertyDescriptor{.name = "scalable", .kind = PropertyKind::Bool, .doc = "enable runtime image scaling", .default_value = false},
    PropertyDescriptor{.name = "scale", .kind = PropertyKind::Number, .doc = "initial runtime image scale", .default_value = 1.0, .number_minimum = 0.0625, .number_maximum = 16.0},
    PropertyDescriptor{.name = "min_scale", .kind = PropertyKind::Number, .doc = "minimum runtime image scale", .default_value = 0.5, .number_minimum = 0.0625, .number_maximum = 16.0},
    PropertyDescriptor{.name = "max_scale", .kind = PropertyKind::Number, .doc = "maximum runtime image scale", .default_value = 4.0, .number_minimum = 0.0625, .number_maximum = 16.0},
}};

// implicit_bind_target can answer with visible, value, color, text or resource for a plain bind,
// but it has no path to "data". That family has to be named explicitly through bind_target.
inline constexpr std::array<std::string_view, 6> kInteractionGroupBindTargetChoices{
    "visible", "value", "color", "text", "resource", "data"};
// enabled has no default on purpose of its meaning: its presence alone exposes the runtime
// property, so "enabled": true is not the same as leaving it out. The overlay rows describe the
// look of the disabled state; 112 of 255 is about 44 percent grey over the widget. The shape
// variant below finds bind and bind_target by name and rewrites their doc text, so renaming either
// row affects it.
inline constexpr std::array<PropertyDescriptor, 8> kInteractionGroupRows{{
    PropertyDescriptor{.name = "enabled", .kind = PropertyKind::Bool, .doc = "initial interaction state; when present, exposes a runtime enabled property inherited by descendant controls"},
    PropertyDescriptor{.name = "disabled_color", .kind = PropertyKind::Color, .doc = "disabled-state overlay color", .default_value = std::string_view{"#808080"}},
    PropertyDescriptor{.name = "disabled_opacity", .kind = PropertyKind::Int, .doc = "disabled-state overlay opacity", .default_value = std::int64_t{112}, .minimum = 0, .maximum = 255},
    PropertyDescriptor{.name = "bind", .kind = PropertyKind::Identifier, .doc = "public state name; generates KAV_BIND_<NAME>"},
    PropertyDescriptor{.name = "bind_target", .kind = PropertyKind::Enum, .doc = "explicit bind state family", .choices = kInteractionGroupBindTargetChoices},
    PropertyDescriptor{.name = "dynamic", .kind = PropertyKind::StringList, .doc = "runtime-mutable properties (e.g. text, color, visible, resource, x, y, w, h, opacity)"},
    PropertyDescriptor{.name = "callback", .kind = PropertyKind::Identifier, .doc = "app callback name; generates scene-qualified event helpers"},
    PropertyDescriptor{.name = "events", .kind = PropertyKind::ActionList, .doc = "input bindings: [{event, action, ...}]"},
}};

// The first two rows belong to the object that declares the template, the other two to members
// inside it. max_instances starts at 1, so a template with no room for a single instance is
// refused by its range.
inline constexpr std::array<PropertyDescriptor, 4> kTemplateGroupRows{{
    PropertyDescriptor{.name = "template", .kind = PropertyKind::Identifier, .doc = "declare this subtree as a render template"},
    PropertyDescriptor{.name = "max_instances", .kind = PropertyKind::Int, .doc = "maximum simultaneously live template instances; included in the automatic pool requirement", .minimum = 1, .maximum = 65535},
    PropertyDescriptor{.name = "dynamic_color", .kind = PropertyKind::Bool, .doc = "template member exposes a per-instance color slot"},
    PropertyDescriptor{.name = "dynamic_image", .kind = PropertyKind::Bool, .doc = "template image exposes a per-instance resource slot"},
}};

// "rect" is the default of the shape row and must stay in the list. The first four words describe
// areas; "line" is the one that the line_direction row refers to.
inline constexpr std::array<std::string_view, 5> kShapeGroupShapeChoices{
    "rect", "round_rect", "circle", "ellipse", "line"};
// The last two words are the diagonals, and tl_br is the default direction.
inline constexpr std::array<std::string_view, 4> kShapeGroupLineDirectionChoices{
    "horizontal", "vertical", "tl_br", "bl_tr"};
// Both rows have a default, so an object of type shape that gives neither is a rect.
// line_direction has its default whatever the shape is, so its value alone does not show that the
// object is a line.
inline constexpr std::array<PropertyDescriptor, 2> kShapeGroupRows{{
    PropertyDescriptor{.name = "shape", .kind = PropertyKind::Enum, .doc = "shape geometry", .default_value = std::string_view{"rect"}, .choices = kShapeGroupShapeChoices},
    PropertyDescriptor{.name = "line_direction", .kind = PropertyKind::Enum, .doc = "line direction", .default_value = std::string_view{"tl_br"}, .choices = kShapeGroupLineDirectionChoices},
}};

// value has no limits and no default in its row, because its range is the object's own min and
// max: with min -40 and max 120 a value of -10 is valid, with the default 0 to 100 it is not. The
// two bounds may use the whole signed 32-bit range. Their distance can then reach 4294967295,
// which a signed 32-bit difference cannot hold, so arithmetic on the span needs a wider type.
inline constexpr std::array<PropertyDescriptor, 4> kRangeGroupRows{{
    PropertyDescriptor{.name = "value", .kind = PropertyKind::Int, .doc = "initial value (in min..max units)", .dynamic = true},
    PropertyDescriptor{.name = "min", .kind = PropertyKind::Int, .doc = "value range lower bound", .default_value = std::int64_t{0}, .minimum = -2147483648, .maximum = 2147483647},
    PropertyDescriptor{.name = "max", .kind = PropertyKind::Int, .doc = "value range upper bound", .default_value = std::int64_t{100}, .minimum = -2147483648, .maximum = 2147483647},
    PropertyDescriptor{.name = "vertical", .kind = PropertyKind::Bool, .doc = "vertical orientation", .default_value = false},
}};

// An angle is a position on the circle, so it ends at 359 and a full turn is written as 0. The
// group has no value row, yet a plain bind on a needle drives "value", as implicit_bind_target
// answers for types bound by their angle.
inline constexpr std::array<PropertyDescriptor, 2> kNeedleGroupRows{{
    PropertyDescriptor{.name = "angle", .kind = PropertyKind::Int, .doc = "clockwise angle (0=up)", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 359},
    PropertyDescriptor{.name = "tail_length", .kind = PropertyKind::Int, .doc = "length behind center pivot in px", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
}};

// The default 0 is itself inside the allowed range, unlike border_width, which leaves a missing
// width open.
inline constexpr std::array<PropertyDescriptor, 1> kStrokeGroupRows{{
    PropertyDescriptor{.name = "thickness", .kind = PropertyKind::Int, .doc = "stroke thickness", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
}};

// The number is the time for one turn, so a larger speed turns more slowly: 1000 is one turn a
// second, 100 is ten turns a second and 60000 is one turn a minute. The minimum of 100 also keeps
// zero out, which matters to code that divides by it.
inline constexpr std::array<PropertyDescriptor, 1> kSpinnerGroupRows{{
    PropertyDescriptor{.name = "speed", .kind = PropertyKind::Int, .doc = "rotation speed in ms per revolution", .default_value = std::int64_t{1000}, .minimum = 100, .maximum = 60000},
}};

// Marked dynamic, so the default false describes the start only and says nothing about the later
// state.
inline constexpr std::array<PropertyDescriptor, 1> kCheckedGroupRows{{
    PropertyDescriptor{.name = "checked", .kind = PropertyKind::Bool, .doc = "initial on/off state", .dynamic = true, .default_value = false},
}};

// selected counts from 0, so the default picks the first item. Its row limit is 65535 whatever the
// length of items: with three items, 5 is within this range though no such item exists, and
// comparing the two is a matter for code that sees the whole object. item_height and visible_rows
// are two ways to state the same size, both with default 0.
inline constexpr std::array<PropertyDescriptor, 6> kItemsGroupRows{{
    PropertyDescriptor{.name = "items", .kind = PropertyKind::StringList, .doc = "item texts (list/wheel/dropdown/tabview)"},
    PropertyDescriptor{.name = "selected", .kind = PropertyKind::Int, .doc = "initially selected item index", .dynamic = true, .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "item_height", .kind = PropertyKind::Int, .doc = "row height for list/wheel", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "items_per_page", .kind = PropertyKind::Int, .doc = "tabview items per page", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "visible_rows", .kind = PropertyKind::Int, .doc = "visible row count (alt to item_height)", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "snap_to_item", .kind = PropertyKind::Bool, .doc = "scrolling snaps to row boundaries", .default_value = false},
}};

// item_count may start at 0 for a list that is filled later. Its limit is the largest unsigned
// 32-bit value, far above the 65535 allowed for selected, so the count needs a wider type than the
// selected index.
inline constexpr std::array<PropertyDescriptor, 2> kRowRecyclingGroupRows{{
    PropertyDescriptor{.name = "row_template", .kind = PropertyKind::Identifier, .doc = "recycled row template"},
    PropertyDescriptor{.name = "item_count", .kind = PropertyKind::Int, .doc = "initial dynamic item count", .minimum = 0, .maximum = 4294967295},
}};

// Off by default because the two frames cost memory: a viewport of 320 by 240 at two bytes a pixel
// needs 153600 bytes for one frame and 307200 for both. When that memory is not available the list
// still scrolls, drawn live.
inline constexpr std::array<PropertyDescriptor, 1> kScrollSnapshotGroupRows{{
    PropertyDescriptor{.name = "scroll_snapshot", .kind = PropertyKind::Bool, .doc = "cache two viewport frames while scrolling; falls back to live rendering when memory is unavailable", .default_value = false},
}};

// snap_to_item is also a row of items_group, where its default is false; a wheel snaps unless told
// otherwise. The two rows must stay separate, since merging them would change the default for one
// side.
inline constexpr std::array<PropertyDescriptor, 3> kWheelGroupRows{{
    PropertyDescriptor{.name = "snap_to_item", .kind = PropertyKind::Bool, .doc = "scrolling snaps to row boundaries", .default_value = true},
    PropertyDescriptor{.name = "dynamic_items", .kind = PropertyKind::Bool, .doc = "keep item-update APIs available regardless of initial item count", .default_value = false},
    PropertyDescriptor{.name = "cyclic", .kind = PropertyKind::Bool, .doc = "selection wraps continuously across both ends", .default_value = false},
}};

// morph repeats a row of image_group with a wider range, from -100 instead of 0, because a raster
// warp can run both ways. A negative value makes sense for warp_grid only; SVG progress still
// starts at 0. The limits of the warp_grid offsets appear in its doc text alone, since a PointList
// row here has no numeric bounds, so the code that parses the points has to apply them.
inline constexpr std::array<PropertyDescriptor, 3> kImageWarpGroupRows{{
    PropertyDescriptor{.name = "morph", .kind = PropertyKind::Int, .doc = "Interpolation progress in percent (0..100 for SVG morph_to; -100..100 for bidirectional raster warp_grid)", .minimum = -100, .maximum = 100},
    PropertyDescriptor{.name = "warp_grid", .kind = PropertyKind::PointList, .doc = "Four or nine [dx, dy] pixel offsets (-128..127) in row-major order; use {points: [...]} for signed runtime control, or {preset: turn_x|turn_y|bend_x|breathe, strength: -100..100}. turn_x also accepts tilt (-32..32)"},
    PropertyDescriptor{.name = "alpha_mask", .kind = PropertyKind::Path, .doc = "Static PNG alpha channel in image-local space, matching source pixel dimensions"},
}};

// start_angle is a position and stops at 359, while sweep is a length and runs from 1 to 360, so a
// full ring is possible and an empty arc is not. With the defaults the arc runs from 135 to 135 +
// 270 = 405, which is 45 after a full turn, and leaves a gap of 90 degrees. start_angle is the
// dynamic one of the two, as the field list expected for arc in dynamic_checks_test.cpp also
// shows.
inline constexpr std::array<PropertyDescriptor, 2> kArcGroupRows{{
    PropertyDescriptor{.name = "start_angle", .kind = PropertyKind::Int, .doc = "arc start angle clockwise from top (0 top, 90 right)", .dynamic = true, .default_value = std::int64_t{135}, .minimum = 0, .maximum = 359},
    PropertyDescriptor{.name = "sweep", .kind = PropertyKind::Int, .doc = "clockwise arc span in degrees", .default_value = std::int64_t{270}, .minimum = 1, .maximum = 360},
}};

// The same row as in row_recycling_group but without item_count, so a widget with this group alone
// offers no initial count.
inline constexpr std::array<PropertyDescriptor, 1> kMessageRowGroupRows{{
    PropertyDescriptor{.name = "row_template", .kind = PropertyKind::Identifier, .doc = "recycled row template"},
}};

// Only background_color has no default. The colours form pairs: the dark message text belongs to
// the light incoming bubble and the white text to the blue outgoing one, so a changed bubble
// colour usually calls for a look at its text. A max_bubble_width of 0 means 76 percent of the
// viewport, about 243 px of 320, and the padding of 14 on both sides leaves about 215 for text.
// max_message_height has no such special value: its minimum is 16, so 0 is out of range.
inline constexpr std::array<PropertyDescriptor, 12> kMessageStyleGroupRows{{
    PropertyDescriptor{.name = "background_color", .kind = PropertyKind::Color, .doc = "message viewport background"},
    PropertyDescriptor{.name = "incoming_color", .kind = PropertyKind::Color, .doc = "incoming bubble color", .default_value = std::string_view{"#E9EDF3"}},
    PropertyDescriptor{.name = "outgoing_color", .kind = PropertyKind::Color, .doc = "outgoing bubble color", .default_value = std::string_view{"#246BFD"}},
    PropertyDescriptor{.name = "message_text_color", .kind = PropertyKind::Color, .doc = "message text color", .default_value = std::string_view{"#111827"}},
    PropertyDescriptor{.name = "outgoing_text_color", .kind = PropertyKind::Color, .doc = "outgoing text color", .default_value = std::string_view{"#FFFFFF"}},
    PropertyDescriptor{.name = "bubble_radius", .kind = PropertyKind::Int, .doc = "message bubble radius", .default_value = std::int64_t{14}, .minimum = 0, .maximum = 1024},
    PropertyDescriptor{.name = "bubble_padding_x", .kind = PropertyKind::Int, .doc = "bubble horizontal padding", .default_value = std::int64_t{14}, .minimum = 0, .maximum = 1024},
    PropertyDescriptor{.name = "bubble_padding_y", .kind = PropertyKind::Int, .doc = "bubble vertical padding", .default_value = std::int64_t{10}, .minimum = 0, .maximum = 1024},
    PropertyDescriptor{.name = "message_gap", .kind = PropertyKind::Int, .doc = "message gap", .default_value = std::int64_t{8}, .minimum = 0, .maximum = 1024},
    PropertyDescriptor{.name = "side_margin", .kind = PropertyKind::Int, .doc = "message side margin", .default_value = std::int64_t{12}, .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "max_bubble_width", .kind = PropertyKind::Int, .doc = "maximum bubble width; 0 or omitted uses 76% of viewport width", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 32767},
    PropertyDescriptor{.name = "max_message_height", .kind = PropertyKind::Int, .doc = "maximum message height", .default_value = std::int64_t{320}, .minimum = 16, .maximum = 32767},
}};

// The first two rows are required and have no default, so an object that lacks either cannot be
// completed from this table. column_count is limited to 32 and belongs to recycled cells;
// grid_columns in layout_group arranges ordinary children and goes up to 65535. The two gaps are
// separate values here, where layout_group has one gap for both directions.
inline constexpr std::array<PropertyDescriptor, 4> kGridCellsGroupRows{{
    PropertyDescriptor{.name = "cell_template", .kind = PropertyKind::Identifier, .doc = "recycled grid cell template", .required = true},
    PropertyDescriptor{.name = "column_count", .kind = PropertyKind::Int, .doc = "fixed grid column count", .required = true, .minimum = 1, .maximum = 32},
    PropertyDescriptor{.name = "column_gap", .kind = PropertyKind::Int, .doc = "horizontal cell gap", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "row_gap", .kind = PropertyKind::Int, .doc = "vertical cell gap", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 4096},
}};

// A track_size of 0 is the default and a legal value, and what it stands for depends on the
// widget: the toggle variant below describes its own meaning. knob defaults to true, so a widget
// without a knob has to say so.
inline constexpr std::array<PropertyDescriptor, 3> kSliderKnobGroupRows{{
    PropertyDescriptor{.name = "knob_color", .kind = PropertyKind::Color, .doc = "slider/toggle knob color", .default_value = std::string_view{"#FFFFFF"}},
    PropertyDescriptor{.name = "track_size", .kind = PropertyKind::Int, .doc = "track thickness", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "knob", .kind = PropertyKind::Bool, .doc = "knob enabled", .default_value = true},
}};


// Variants of the common groups: the same rows in the same order, with one difference each.
inline constexpr auto kLabelForegroundGroupRows =
    with_default(kForegroundGroupRows, "fg_color", std::string_view{"#FFFFFF"});
// with_default picks the row by its name and returns a new array during compilation;
// kForegroundGroupRows keeps its fg_color without a default. The opacity row is carried over, so a
// change to it in the common group reaches this variant too.
inline constexpr auto kCheckboxForegroundGroupRows =
    with_default(kForegroundGroupRows, "fg_color", std::string_view{"#50B878"});
// Differs from the checkbox variant in the colour alone, so radios and checkboxes can be told
// apart on screen when no fg_color is given.
inline constexpr auto kRadioForegroundGroupRows =
    with_default(kForegroundGroupRows, "fg_color", std::string_view{"#55A0E8"});
// A list's or wheel's rows are text, so they take a label's white.
inline constexpr auto kListForegroundGroupRows =
    with_default(kForegroundGroupRows, "fg_color", std::string_view{"#FFFFFF"});
// The green of the switched-on state goes with the grey fill in the variant below; a theme change
// should look at both.
inline constexpr auto kToggleForegroundGroupRows =
    with_default(kForegroundGroupRows, "fg_color", std::string_view{"#22c55e"});
// A toggle without a bg_color still gets a visible track from this default, while other widgets
// that take the common fill rows get none. Radius, gradient and shadow rows come over as they are.
inline constexpr auto kToggleFillGroupRows =
    with_default(kFillGroupRows, "bg_color", std::string_view{"#3f3f46"});
// Only the explanation changes: the allowed words and the default "clip" remain those of the
// common row. The text differs because a label can have several lines, where the common row speaks
// of a single one.
inline constexpr auto kLabelTextGroupRows = with_doc(
    kTextGroupRows, "overflow",
    "text overflow (ellipsis applies to the last visible line when text_wrap is enabled)");
// A shape takes no bind (the shape checks refuse one): its colours change at run time through
// a dynamic theme token, so its card says so where the bind rows stand.
inline constexpr auto kShapeInteractionGroupRows = with_doc(
    with_doc(kInteractionGroupRows, "bind",
             "not supported on a shape (KAVC-RS-SHAPE-BIND); to change its colour at run time give bg_color or "
             "border_color a dynamic theme colour: \"themes\": {\"accent\": {\"default\": \"#RRGGBB\", "
             "\"dynamic\": true}} and \"bg_color\": {\"theme\": \"accent\"}"),
    "bind_target", "not supported on a shape, which takes no bind; use a dynamic theme colour");
// Rewrites the doc text and leaves the default at 0, so a toggle that does not set track_size
// keeps its old inset look.
inline constexpr auto kToggleKnobGroupRows = with_doc(
    kSliderKnobGroupRows, "track_size", "centered track thickness; 0 preserves the legacy inset");
// msgbox is placed by its composite expansion, so its base group has no x and no y.
inline constexpr auto kPositionlessBaseGroupRows = without_rows<6>(kBaseGroupRows, {"x", "y"});

// clang-format on

// The 36 groups, each named as the documents name it.
inline constexpr PropertyGroup kBaseGroup{"base_group", kBaseGroupRows};
// A group is a namespace-scope constant because kPropertyGroups stores its address, which must be
// known at compile time. A new group needs three entries: its rows, a line here and a pointer in
// that list.
inline constexpr PropertyGroup kLayoutGroup{"layout_group", kLayoutGroupRows};
inline constexpr PropertyGroup kVisibilityGroup{"visibility_group", kVisibilityGroupRows};
inline constexpr PropertyGroup kForegroundGroup{"foreground_group", kForegroundGroupRows};
inline constexpr PropertyGroup kFillGroup{"fill_group", kFillGroupRows};
// A group of its own, so that a widget can have a fill without a separate background opacity.
inline constexpr PropertyGroup kBackgroundOpacityGroup{"background_opacity_group", kBackgroundOpacityGroupRows};
inline constexpr PropertyGroup kBorderGroup{"border_group", kBorderGroupRows};
inline constexpr PropertyGroup kBorderSideGroup{"border_side_group", kBorderSideGroupRows};
inline constexpr PropertyGroup kTextGroup{"text_group", kTextGroupRows};
inline constexpr PropertyGroup kImageGroup{"image_group", kImageGroupRows};
inline constexpr PropertyGroup kInteractionGroup{"interaction_group", kInteractionGroupRows};
inline constexpr PropertyGroup kTemplateGroup{"template_group", kTemplateGroupRows};
// The variant has its own name beside foreground_group. A widget lists one or the other; with
// both, fg_color and opacity would appear twice.
inline constexpr PropertyGroup kLabelForegroundGroup{"label_foreground_group", kLabelForegroundGroupRows};
inline constexpr PropertyGroup kCheckboxForegroundGroup{"checkbox_foreground_group", kCheckboxForegroundGroupRows};
inline constexpr PropertyGroup kRadioForegroundGroup{"radio_foreground_group", kRadioForegroundGroupRows};
inline constexpr PropertyGroup kToggleForegroundGroup{"toggle_foreground_group", kToggleForegroundGroupRows};
// Its rows have the same white as the label group but are a separate group, so changing one
// default leaves the other as it was.
inline constexpr PropertyGroup kListForegroundGroup{"list_foreground_group", kListForegroundGroupRows};
inline constexpr PropertyGroup kToggleFillGroup{"toggle_fill_group", kToggleFillGroupRows};
inline constexpr PropertyGroup kLabelTextGroup{"label_text_group", kLabelTextGroupRows};
// The bind rows stay in the group although a shape refuses them, because their doc text is where a
// reader learns about the dynamic theme colour.
inline constexpr PropertyGroup kShapeInteractionGroup{"shape_interaction_group", kShapeInteractionGroupRows};
// Stands in for base_group and not next to it: the six remaining rows, such as type, parent and w,
// are also in the full group.
inline constexpr PropertyGroup kPositionlessBaseGroup{"positionless_base_group", kPositionlessBaseGroupRows};
inline constexpr PropertyGroup kShapeGroup{"shape_group", kShapeGroupRows};
inline constexpr PropertyGroup kRangeGroup{"range_group", kRangeGroupRows};
inline constexpr PropertyGroup kNeedleGroup{"needle_group", kNeedleGroupRows};
inline constexpr PropertyGroup kStrokeGroup{"stroke_group", kStrokeGroupRows};
inline constexpr PropertyGroup kSpinnerGroup{"spinner_group", kSpinnerGroupRows};
inline constexpr PropertyGroup kCheckedGroup{"checked_group", kCheckedGroupRows};
inline constexpr PropertyGroup kItemsGroup{"items_group", kItemsGroupRows};
inline constexpr PropertyGroup kRowRecyclingGroup{"row_recycling_group", kRowRecyclingGroupRows};
inline constexpr PropertyGroup kScrollSnapshotGroup{"scroll_snapshot_group", kScrollSnapshotGroupRows};
// Shares the name snap_to_item with items_group. A widget that takes both groups meets two
// defaults for it, true here and false there, so the way groups are combined matters.
inline constexpr PropertyGroup kWheelGroup{"wheel_group", kWheelGroupRows};
// Overlaps image_group in morph, where the range differs, so a range check has to use the row that
// applies to the widget at hand.
inline constexpr PropertyGroup kImageWarpGroup{"image_warp_group", kImageWarpGroupRows};
inline constexpr PropertyGroup kArcGroup{"arc_group", kArcGroupRows};
// Its one row has the same name as the row_template of row_recycling_group, so the two are
// alternatives for a widget.
inline constexpr PropertyGroup kMessageRowGroup{"message_row_group", kMessageRowGroupRows};
inline constexpr PropertyGroup kMessageStyleGroup{"message_style_group", kMessageStyleGroupRows};
inline constexpr PropertyGroup kGridCellsGroup{"grid_cells_group", kGridCellsGroupRows};
inline constexpr PropertyGroup kSliderKnobGroup{"slider_knob_group", kSliderKnobGroupRows};
inline constexpr PropertyGroup kToggleKnobGroup{"toggle_knob_group", kToggleKnobGroupRows};

// Holds pointers to the groups and not their rows, so a variant and its common group are two
// separate entries. The size has to be raised together with the list: too small a number does not
// compile, but too large a number compiles and leaves null pointers at the end, which code that
// walks the list would dereference.
inline constexpr std::array<const PropertyGroup*, 38> kPropertyGroups{
    &kBaseGroup,
    &kLayoutGroup,
    &kVisibilityGroup,
    &kForegroundGroup,
    &kFillGroup,
    &kBackgroundOpacityGroup,
    &kBorderGroup,
    &kBorderSideGroup,
    &kTextGroup,
    &kImageGroup,
    &kInteractionGroup,
    &kTemplateGroup,
    &kLabelForegroundGroup,
    &kCheckboxForegroundGroup,
    &kRadioForegroundGroup,
    &kToggleForegroundGroup,
    &kListForegroundGroup,
    &kToggleFillGroup,
    &kLabelTextGroup,
    &kShapeInteractionGroup,
    &kPositionlessBaseGroup,
    &kShapeGroup,
    &kRangeGroup,
    &kNeedleGroup,
    &kStrokeGroup,
    &kSpinnerGroup,
    &kCheckedGroup,
    &kItemsGroup,
    &kRowRecyclingGroup,
    &kScrollSnapshotGroup,
    &kWheelGroup,
    &kImageWarpGroup,
    &kArcGroup,
    &kMessageRowGroup,
    &kMessageStyleGroup,
    &kGridCellsGroup,
    &kSliderKnobGroup,
    &kToggleKnobGroup,
};

// The sizes are written a second time here so that a changed row count has to be confirmed in two
// places. In the base rows, x and y are required and still have a default of 0, while w and h are
// required without one. The parent limit of 65534 lies one below the largest 16-bit value, and -1
// stands for the screen root.
static_assert(kBaseGroupRows.size() == 8 && rows_are_sound(kBaseGroupRows));
static_assert(kLayoutGroupRows.size() == 25 && rows_are_sound(kLayoutGroupRows));
static_assert(kVisibilityGroupRows.size() == 1 && rows_are_sound(kVisibilityGroupRows));
static_assert(kForegroundGroupRows.size() == 2 && rows_are_sound(kForegroundGroupRows));
static_assert(kFillGroupRows.size() == 10 && rows_are_sound(kFillGroupRows));
static_assert(kBackgroundOpacityGroupRows.size() == 1 && rows_are_sound(kBackgroundOpacityGroupRows));
static_assert(kBorderGroupRows.size() == 7 && rows_are_sound(kBorderGroupRows));
static_assert(kBorderSideGroupRows.size() == 1 && rows_are_sound(kBorderSideGroupRows));
static_assert(kTextGroupRows.size() == 11 && rows_are_sound(kTextGroupRows));
// Too large a declared size would fill the array with rows that have no name or kind set, without
// a compile error of its own. Comparing the size with the intended count is a guard against such a
// slip in a long table.
static_assert(kImageGroupRows.size() == 29 && rows_are_sound(kImageGroupRows));
static_assert(kInteractionGroupRows.size() == 8 && rows_are_sound(kInteractionGroupRows));
static_assert(kTemplateGroupRows.size() == 4 && rows_are_sound(kTemplateGroupRows));
// For a computed table the size comes from the helper and not from a number typed above, so this
// line shows that the variant still has the two rows of its source.
static_assert(kLabelForegroundGroupRows.size() == 2 && rows_are_sound(kLabelForegroundGroupRows));
static_assert(kCheckboxForegroundGroupRows.size() == 2 && rows_are_sound(kCheckboxForegroundGroupRows));
static_assert(kRadioForegroundGroupRows.size() == 2 && rows_are_sound(kRadioForegroundGroupRows));
static_assert(kToggleForegroundGroupRows.size() == 2 && rows_are_sound(kToggleForegroundGroupRows));
static_assert(kListForegroundGroupRows.size() == 2 && rows_are_sound(kListForegroundGroupRows));
// Adding a row to the common fill group changes this count as well, so both assertions have to be
// updated together.
static_assert(kToggleFillGroupRows.size() == 10 && rows_are_sound(kToggleFillGroupRows));
// Tied to the eleven rows of kTextGroupRows in the same way.
static_assert(kLabelTextGroupRows.size() == 11 && rows_are_sound(kLabelTextGroupRows));
// Eight base rows less x and y leave six. The same six is the template argument of without_rows,
// so a ninth base row means changing both numbers.
static_assert(kPositionlessBaseGroupRows.size() == 6 && rows_are_sound(kPositionlessBaseGroupRows));
static_assert(kShapeGroupRows.size() == 2 && rows_are_sound(kShapeGroupRows));
static_assert(kRangeGroupRows.size() == 4 && rows_are_sound(kRangeGroupRows));
static_assert(kNeedleGroupRows.size() == 2 && rows_are_sound(kNeedleGroupRows));
static_assert(kStrokeGroupRows.size() == 1 && rows_are_sound(kStrokeGroupRows));
static_assert(kSpinnerGroupRows.size() == 1 && rows_are_sound(kSpinnerGroupRows));
static_assert(kCheckedGroupRows.size() == 1 && rows_are_sound(kCheckedGroupRows));
static_assert(kItemsGroupRows.size() == 6 && rows_are_sound(kItemsGroupRows));
static_assert(kRowRecyclingGroupRows.size() == 2 && rows_are_sound(kRowRecyclingGroupRows));
static_assert(kScrollSnapshotGroupRows.size() == 1 && rows_are_sound(kScrollSnapshotGroupRows));
static_assert(kWheelGroupRows.size() == 3 && rows_are_sound(kWheelGroupRows));
static_assert(kImageWarpGroupRows.size() == 3 && rows_are_sound(kImageWarpGroupRows));
static_assert(kArcGroupRows.size() == 2 && rows_are_sound(kArcGroupRows));
static_assert(kMessageRowGroupRows.size() == 1 && rows_are_sound(kMessageRowGroupRows));
static_assert(kMessageStyleGroupRows.size() == 12 && rows_are_sound(kMessageStyleGroupRows));
static_assert(kGridCellsGroupRows.size() == 4 && rows_are_sound(kGridCellsGroupRows));
static_assert(kSliderKnobGroupRows.size() == 3 && rows_are_sound(kSliderKnobGroupRows));
// Three rows, as in the slider table it is computed from, because with_doc replaces a text and
// neither adds nor removes a row.
static_assert(kToggleKnobGroupRows.size() == 3 && rows_are_sound(kToggleKnobGroupRows));

}  // namespace kav::widget_tables
