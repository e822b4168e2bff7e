/*
 * Builds constexpr tables in three tiers: property rows that belong to one type, arrays of
 * pointers to shared property groups, and one WidgetRow per type that ties both to its bind
 * targets. A WidgetRow holds spans, which refer to the arrays without copying them, so the arrays
 * are named objects with static lifetime, defined before the row that uses them. The
 * static_asserts at the end apply the table rules while compiling, so a bad default, range or name
 * stops the build. A new type needs its arrays, a row, a larger catalogue size and an assertion
 * for its own rows.
 */
#pragma once
// The 34 widget types of the registry: summaries, flags, group lists and own rows.
// Data only; the registry build (widget_registry.cpp) derives the rows that other rows
// imply and assembles the WidgetSpecs.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/widget/property_groups.h"
#include "compiler/widget/widget.h"
#include "compiler/widget/widget_table_rules.h"

namespace kav::widget_tables {

// clang-format off
inline constexpr std::array<PropertyDescriptor, 1> kContainerOwnRows{{
    PropertyDescriptor{.name = "clip_children", .kind = PropertyKind::Bool, .doc = "clip descendants and their hit areas to the container bounds", .default_value = false},
}};

// A list of one row still needs the doubled braces, the outer pair for std::array and the inner
// pair for the array inside it. The plain false selects the bool alternative, which
// default_fits_kind requires of a Bool row.
inline constexpr std::array<PropertyDescriptor, 1> kLabelOwnRows{{
    PropertyDescriptor{.name = "text_wrap", .kind = PropertyKind::Bool, .doc = "opt-in multiline layout with per-line alignment and last-line ellipsis", .default_value = false},
}};

// press_feedback and pressed_shadow carry no default_value, although the doc of the latter names
// one: a row without a default prints no "default" member in its card. checkable does have one, so
// its card states false. pressed_dim gives both ends of its range, because bounds_are_sound
// rejects a row that sets just one of them.
inline constexpr std::array<PropertyDescriptor, 8> kButtonOwnRows{{
    PropertyDescriptor{.name = "pressed_image", .kind = PropertyKind::Path, .doc = "pressed-state image path"},
    PropertyDescriptor{.name = "selected_image", .kind = PropertyKind::Path, .doc = "selected-state image path"},
    PropertyDescriptor{.name = "disabled_image", .kind = PropertyKind::Path, .doc = "disabled-state image path"},
    PropertyDescriptor{.name = "checkable", .kind = PropertyKind::Bool, .doc = "toggle selected state on click", .default_value = false},
    PropertyDescriptor{.name = "press_feedback", .kind = PropertyKind::Bool, .doc = "enable shape-aware press feedback; false disables automatic shading"},
    PropertyDescriptor{.name = "pressed_dim", .kind = PropertyKind::Int, .doc = "pressed background/image darkening, 0 unchanged to 255 black", .minimum = 0, .maximum = 255},
    PropertyDescriptor{.name = "pressed_color", .kind = PropertyKind::Color, .doc = "pressed background color, overriding automatic background darkening"},
    PropertyDescriptor{.name = "pressed_shadow", .kind = PropertyKind::Bool, .doc = "keep the static shadow while pressed (default true)"},
}};

// Choices appear in the card in the order written here. The default in the row below must be
// spelled like one of them; rows_are_sound checks that an enum default is a text, not which text
// it is.
inline constexpr std::array<std::string_view, 2> kImageRotationPrecisionChoices{
    "deg", "deci_deg"};
// Ordered with the default, "nearest", first. smooth_rotation names "bilinear" from this list and
// "deci_deg" from the one above in its doc, so renaming either value means editing that doc as
// well.
inline constexpr std::array<std::string_view, 3> kImageRotationFilterChoices{
    "nearest", "edge_aa", "bilinear"};
// The row using these has no default, so its card lists both choices without naming one that
// applies when the field is omitted.
inline constexpr std::array<std::string_view, 2> kImageCanvasChoices{
    "draw", "push"};
// "vector" is named as the default in the doc text, not in the default_value column, so the card
// carries that information in "doc" and has no "default" member.
inline constexpr std::array<std::string_view, 2> kImageSvgModeChoices{
    "vector", "raster"};
// image_opacity is the one row here marked dynamic; the capability test expects it to work in
// scenes for SVG and not in templates. Its default is written as std::int64_t because
// default_fits_kind accepts just that alternative for an Int row, and the enum defaults are
// written as std::string_view for the same reason. The other defaults agree with smooth_rotation
// being off: "deg" and "nearest" are not the pair it stands for.
inline constexpr std::array<PropertyDescriptor, 7> kImageOwnRows{{
    PropertyDescriptor{.name = "trim_transparent", .kind = PropertyKind::Bool, .doc = "compile-time auto-trim fully transparent borders on raster sprites (paired with fit=native)", .default_value = false},
    PropertyDescriptor{.name = "rotation_precision", .kind = PropertyKind::Enum, .doc = "rotation angle unit: integer degrees (deg) or tenths of a degree (deci_deg)", .default_value = std::string_view{"deg"}, .choices = kImageRotationPrecisionChoices},
    PropertyDescriptor{.name = "rotation_filter", .kind = PropertyKind::Enum, .doc = "texture sampling for raster rotation and warp (nearest, edge_aa for fast anti-aliased outlines with crisp opaque interiors, or bilinear)", .default_value = std::string_view{"nearest"}, .choices = kImageRotationFilterChoices},
    PropertyDescriptor{.name = "smooth_rotation", .kind = PropertyKind::Bool, .doc = "shorthand for rotation_precision=deci_deg and rotation_filter=bilinear", .default_value = false},
    PropertyDescriptor{.name = "canvas", .kind = PropertyKind::Enum, .doc = "Canvas producer: draw callback or borrowed frames; creates an independent resource view", .choices = kImageCanvasChoices},
    PropertyDescriptor{.name = "svg_mode", .kind = PropertyKind::Enum, .doc = "SVG import: vector curves (default) or explicitly baked static pixels at fixed w/h", .choices = kImageSvgModeChoices},
    PropertyDescriptor{.name = "image_opacity", .kind = PropertyKind::Int, .doc = "image-only opacity 0..255; scene SVG supports direct bounded runtime control, fixed rasters may bake alpha at compile time", .dynamic = true, .default_value = std::int64_t{255}, .minimum = 0, .maximum = 255},
}};

// min and max have defaults but no bounds, which is allowed: the rules want both ends or neither,
// and without bounds the defaults 0 and 100 are not range-checked. Nothing in the table relates
// the two fields to each other. They are own rows because the chart's group list has no
// kRangeGroup. points and series carry no bounds, as those are accepted on Int and Number rows
// alone.
inline constexpr std::array<PropertyDescriptor, 5> kChartOwnRows{{
    PropertyDescriptor{.name = "points", .kind = PropertyKind::IntList, .doc = "single-series chart data points"},
    PropertyDescriptor{.name = "series", .kind = PropertyKind::ChartSeries, .doc = "fixed-capacity chart series objects"},
    PropertyDescriptor{.name = "min", .kind = PropertyKind::Int, .doc = "business value range lower bound", .default_value = std::int64_t{0}},
    PropertyDescriptor{.name = "max", .kind = PropertyKind::Int, .doc = "business value range upper bound", .default_value = std::int64_t{100}},
    PropertyDescriptor{.name = "grid_lines", .kind = PropertyKind::Int, .doc = "chart grid line count", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 32},
}};

// Both rows leave the default out because an omitted field means something that no number in the
// range expresses: 0 is a real inset and a real radius, while omission selects the behaviour the
// doc describes. Adding a default of 0 would make the card state a value that differs from
// omission.
inline constexpr std::array<PropertyDescriptor, 2> kSliderOwnRows{{
    PropertyDescriptor{.name = "track_inset", .kind = PropertyKind::Int, .doc = "track end inset; omitted preserves the legacy thumb-radius inset", .minimum = 0, .maximum = 32767},
    PropertyDescriptor{.name = "track_radius", .kind = PropertyKind::Int, .doc = "track corner radius; omitted uses half its thickness", .minimum = 0, .maximum = 32767},
}};

// The doc's formula gives thickness a size-dependent value when omitted, so no constant default
// can be written. By that formula a 120 by 80 arc gets max(80/8, 2) = 10, and a 12 by 12 arc gets
// max(12/8, 2) = 2. The range still starts at 0, which the doc says is clamped to 1.
inline constexpr std::array<PropertyDescriptor, 2> kArcOwnRows{{
    PropertyDescriptor{.name = "thickness", .kind = PropertyKind::Int, .doc = "stroke thickness; omitted = max(min(w,h)/8, 2); 0 clamps to 1", .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "interactive", .kind = PropertyKind::Bool, .doc = "allow pointer value interaction; requires explicit bind (bind_target omitted or value); false disables input actions", .default_value = true},
}};

// glass takes just the base and visibility groups, so radius and opacity have to be its own rows,
// with a tighter radius range of 0 to 128. That is the static range; the "dynamic_expression" part
// of the card shows 0 to 32767 for the same field, a limit that does not come from this row.
// backdrop is required and therefore has no default. The full-card test pins all six rows, docs
// included.
inline constexpr std::array<PropertyDescriptor, 6> kGlassOwnRows{{
    PropertyDescriptor{.name = "backdrop", .kind = PropertyKind::String, .doc = "name of a preceding static image with the same parent", .required = true},
    PropertyDescriptor{.name = "blur", .kind = PropertyKind::Int, .doc = "build-time blur radius in display pixels", .default_value = std::int64_t{12}, .minimum = 0, .maximum = 32},
    PropertyDescriptor{.name = "tint_color", .kind = PropertyKind::Color, .doc = "frosted material tint", .default_value = std::string_view{"#D8EAFF"}},
    PropertyDescriptor{.name = "tint_opacity", .kind = PropertyKind::Int, .doc = "tint strength", .default_value = std::int64_t{70}, .minimum = 0, .maximum = 255},
    PropertyDescriptor{.name = "radius", .kind = PropertyKind::Int, .doc = "rounded corner radius in pixels", .default_value = std::int64_t{16}, .minimum = 0, .maximum = 128},
    PropertyDescriptor{.name = "opacity", .kind = PropertyKind::Int, .doc = "overall opacity", .default_value = std::int64_t{255}, .minimum = 0, .maximum = 255},
}};

// 0 is a marker for "use the track thickness" and not a diameter, so the minimum has to stay 0 for
// the default to lie within the range.
inline constexpr std::array<PropertyDescriptor, 1> kToggleOwnRows{{
    PropertyDescriptor{.name = "knob_size", .kind = PropertyKind::Int, .doc = "thumb diameter; 0 uses the track thickness", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 4096},
}};

// The angles run from 0 to 359, both included, so a full turn is written as 0 and 360 is out of
// range. The four colours have no default and their cards print none. hand_thickness does print a
// default of 0, the lower end of its range.
inline constexpr std::array<PropertyDescriptor, 8> kClockOwnRows{{
    PropertyDescriptor{.name = "hour_angle", .kind = PropertyKind::Int, .doc = "hour-hand angle", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 359},
    PropertyDescriptor{.name = "minute_angle", .kind = PropertyKind::Int, .doc = "minute-hand angle", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 359},
    PropertyDescriptor{.name = "second_angle", .kind = PropertyKind::Int, .doc = "second-hand angle", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 359},
    PropertyDescriptor{.name = "hour_color", .kind = PropertyKind::Color, .doc = "hour-hand color"},
    PropertyDescriptor{.name = "minute_color", .kind = PropertyKind::Color, .doc = "minute-hand color"},
    PropertyDescriptor{.name = "second_color", .kind = PropertyKind::Color, .doc = "second-hand color"},
    PropertyDescriptor{.name = "tick_color", .kind = PropertyKind::Color, .doc = "hour tick color"},
    PropertyDescriptor{.name = "hand_thickness", .kind = PropertyKind::Int, .doc = "base hand thickness", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
}};

// The same two values are spelled out again for stackview and tabview. Each type has an array of
// its own, so a choice added here does not reach the other two.
inline constexpr std::array<std::string_view, 2> kPageFlowAxisChoices{
    "horizontal", "vertical"};
// bar_height may be 0 here and ends at 4096, while the tabview row of the same name starts at 1
// and ends at 65535; cyclic is off here and on there. The two lists look alike but are not
// interchangeable. page_count starts at 1, so zero pages cannot be written, and it has no default
// that the card could show.
inline constexpr std::array<PropertyDescriptor, 7> kPageFlowOwnRows{{
    PropertyDescriptor{.name = "pages", .kind = PropertyKind::StringList, .doc = "ordered names of direct page children; overrides legacy <name>_tabN discovery"},
    PropertyDescriptor{.name = "page_count", .kind = PropertyKind::Int, .doc = "compiled page count", .minimum = 1, .maximum = 65535},
    PropertyDescriptor{.name = "axis", .kind = PropertyKind::Enum, .doc = "page motion axis", .default_value = std::string_view{"horizontal"}, .choices = kPageFlowAxisChoices},
    PropertyDescriptor{.name = "bar_height", .kind = PropertyKind::Int, .doc = "tab bar height", .default_value = std::int64_t{56}, .minimum = 0, .maximum = 4096},
    PropertyDescriptor{.name = "cyclic", .kind = PropertyKind::Bool, .doc = "cyclic page wrap", .default_value = false},
    PropertyDescriptor{.name = "stop_anywhere", .kind = PropertyKind::Bool, .doc = "allow PageFlow to settle between pages", .default_value = false},
    PropertyDescriptor{.name = "page_extent", .kind = PropertyKind::Int, .doc = "PageFlow drag extent", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
}};

// Kept apart from the page_flow choices of the same content; the stackview row's default,
// "horizontal", has to remain one of them.
inline constexpr std::array<std::string_view, 2> kStackviewAxisChoices{
    "horizontal", "vertical"};
// The default is "linear". The position in the list plays no part in that: the default is whatever
// text the row names, so new curves can be added anywhere without changing it.
inline constexpr std::array<std::string_view, 3> kStackviewTransitionEasingChoices{
    "linear", "ease_out", "ease_in_out"};
// initial_page ends at 65534, one below the limit of page_count, because it counts from 0: with
// 65535 pages the last index is 65534. Bounds are checked per field, so the table does not relate
// a given initial_page to the page_count beside it. capacity defaults to its own maximum of 8,
// which the inclusive range check accepts, so lowering the maximum means lowering the default too.
// A transition_ms of 0 stands for the runtime default, not for an instant change.
inline constexpr std::array<PropertyDescriptor, 6> kStackviewOwnRows{{
    PropertyDescriptor{.name = "page_count", .kind = PropertyKind::Int, .doc = "compiled page count", .minimum = 1, .maximum = 65535},
    PropertyDescriptor{.name = "initial_page", .kind = PropertyKind::Int, .doc = "initial stack root page", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65534},
    PropertyDescriptor{.name = "capacity", .kind = PropertyKind::Int, .doc = "maximum stack depth", .default_value = std::int64_t{8}, .minimum = 1, .maximum = 8},
    PropertyDescriptor{.name = "axis", .kind = PropertyKind::Enum, .doc = "motion axis", .default_value = std::string_view{"horizontal"}, .choices = kStackviewAxisChoices},
    PropertyDescriptor{.name = "transition_ms", .kind = PropertyKind::Int, .doc = "programmatic push/pop duration; 0 keeps runtime default", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "transition_easing", .kind = PropertyKind::Enum, .doc = "programmatic push/pop easing curve", .default_value = std::string_view{"linear"}, .choices = kStackviewTransitionEasingChoices},
}};

// The default edge is "top". Any edge can be listed here, but the row's default has to stay among
// them.
inline constexpr std::array<std::string_view, 4> kDrawerEdgeChoices{
    "top", "bottom", "left", "right"};
// Neither row is required: a drawer that states nothing is attached at the top and starts closed.
inline constexpr std::array<PropertyDescriptor, 2> kDrawerOwnRows{{
    PropertyDescriptor{.name = "edge", .kind = PropertyKind::Enum, .doc = "drawer attachment edge", .default_value = std::string_view{"top"}, .choices = kDrawerEdgeChoices},
    PropertyDescriptor{.name = "open", .kind = PropertyKind::Bool, .doc = "initial drawer state", .default_value = false},
}};

// clip_children repeats the container's row with "layer" in its doc. The docs are printed in the
// cards, so the two rows differ in visible output and are written out separately; a change to the
// shared wording has to be made in both places.
inline constexpr std::array<PropertyDescriptor, 2> kLayerOwnRows{{
    PropertyDescriptor{.name = "clip_children", .kind = PropertyKind::Bool, .doc = "clip descendants and their hit areas to the layer bounds", .default_value = false},
    PropertyDescriptor{.name = "block_scene_swipe", .kind = PropertyKind::Bool, .doc = "while visible, block horizontal scene swipes", .default_value = false},
}};

// The maximum, 4294967295, is 2^32 - 1 and does not fit a signed 32-bit number. The bounds check
// compares it with the default as std::int64_t, where it keeps its value.
inline constexpr std::array<PropertyDescriptor, 1> kGridOwnRows{{
    PropertyDescriptor{.name = "item_count", .kind = PropertyKind::Int, .doc = "initial grid item count", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 4294967295},
}};

// The schema test pins this order in the card of "effect", so reordering the values changes
// published output even though the set stays the same.
inline constexpr std::array<std::string_view, 4> kEffectEffectChoices{
    "pulse", "ring", "liquid", "shimmer"};
// Applies to the highlight look; the row's default is "linear". charging_orb drops the row that
// uses this list, so a change here does not reach that type.
inline constexpr std::array<std::string_view, 3> kEffectShimmerStyleChoices{
    "linear", "soft", "diagonal"};
// The default, "trail", is the last entry, so these values are not sorted by default first. As
// with the shimmer styles, charging_orb does not take over the row that uses them.
inline constexpr std::array<std::string_view, 3> kEffectRingStyleChoices{
    "solid", "glow", "trail"};
// charging_orb takes over ten of these 13 rows, so an edit to fg_color, value or softness changes
// that type too, and the three rows it leaves out are found by name. The rows do not set dynamic,
// yet the tests expect the cards to show fg_color and opacity as dynamic with
// "runtime_update":"runtime_style": that comes from the field being marked for the type, not from
// the row. The order also counts, as the runtime-style test expects the marked fields in list
// order.
inline constexpr std::array<PropertyDescriptor, 13> kEffectOwnRows{{
    PropertyDescriptor{.name = "runtime_style", .kind = PropertyKind::Bool, .doc = "generate runtime appearance setters", .default_value = false},
    PropertyDescriptor{.name = "effect", .kind = PropertyKind::Enum, .doc = "procedural visual", .required = true, .choices = kEffectEffectChoices},
    PropertyDescriptor{.name = "shimmer_style", .kind = PropertyKind::Enum, .doc = "highlight appearance", .default_value = std::string_view{"linear"}, .choices = kEffectShimmerStyleChoices},
    PropertyDescriptor{.name = "fg_color", .kind = PropertyKind::Color, .doc = "effect color", .default_value = std::string_view{"#38BDF8"}},
    PropertyDescriptor{.name = "bg_color", .kind = PropertyKind::Color, .doc = "optional static backing color"},
    PropertyDescriptor{.name = "value", .kind = PropertyKind::Int, .doc = "liquid level or visual intensity in percent", .default_value = std::int64_t{100}, .minimum = 0, .maximum = 100},
    PropertyDescriptor{.name = "period_ms", .kind = PropertyKind::Int, .doc = "one animation cycle in milliseconds", .default_value = std::int64_t{2800}, .minimum = 100, .maximum = 60000},
    PropertyDescriptor{.name = "playing", .kind = PropertyKind::Bool, .doc = "advance automatically while visible", .default_value = true},
    PropertyDescriptor{.name = "phase", .kind = PropertyKind::Int, .doc = "initial cycle progress, 0..65535", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "ring_style", .kind = PropertyKind::Enum, .doc = "ring appearance", .default_value = std::string_view{"trail"}, .choices = kEffectRingStyleChoices},
    PropertyDescriptor{.name = "softness", .kind = PropertyKind::Int, .doc = "glow feather softness in percent", .default_value = std::int64_t{75}, .minimum = 0, .maximum = 100},
    PropertyDescriptor{.name = "strength", .kind = PropertyKind::Int, .doc = "soft glow strength in percent", .default_value = std::int64_t{65}, .minimum = 0, .maximum = 100},
    PropertyDescriptor{.name = "opacity", .kind = PropertyKind::Int, .doc = "overall effect opacity", .default_value = std::int64_t{255}, .minimum = 0, .maximum = 255},
}};

// Pinned by a test as the exact choices in the orb's card. The default is "halo", the middle one,
// so it is the row's text and not the position that decides.
inline constexpr std::array<std::string_view, 3> kChargingOrbStyleChoices{
    "liquid", "halo", "plasma"};
// charging_orb's own list is effect's own list without effect, shimmer_style
// and ring_style, followed by these rows; the registry build assembles it.
inline constexpr std::array<PropertyDescriptor, 4> kChargingOrbOwnRows{{
    PropertyDescriptor{.name = "ripple", .kind = PropertyKind::Int, .doc = "attached membrane ripple strength in percent", .default_value = std::int64_t{45}, .minimum = 0, .maximum = 100},
    PropertyDescriptor{.name = "style", .kind = PropertyKind::Enum, .doc = "charging orb visual style; a name the scene's styles declare is that style instead", .default_value = std::string_view{"halo"}, .choices = kChargingOrbStyleChoices},
    PropertyDescriptor{.name = "charging", .kind = PropertyKind::Bool, .doc = "enable charging motion and particles", .default_value = true},
    PropertyDescriptor{.name = "particles", .kind = PropertyKind::Int, .doc = "maximum soft energy particles", .default_value = std::int64_t{4}, .minimum = 0, .maximum = 6},
}};

// The default is "perspective", the last entry. The depth row below describes the strength of that
// projection.
inline constexpr std::array<std::string_view, 3> kCarouselProjectionChoices{
    "flat", "tilt", "perspective"};
// Index fields end one below the count they address: image_set runs from 0 to 3 for four groups,
// and selected from 0 to 11 for up to twelve icons. The icon count itself, 3 to 12, stands in the
// doc because list rows cannot carry bounds. period_ms shares its name and its range of 100 to
// 60000 with the effect and flip_card rows, but here it is a settling time with a default of 280.
// The runtime-style test expects image_set, depth, spacing, period_ms and opacity in this order.
inline constexpr std::array<PropertyDescriptor, 10> kCarouselOwnRows{{
    PropertyDescriptor{.name = "runtime_style", .kind = PropertyKind::Bool, .doc = "generate runtime appearance setters", .default_value = false},
    PropertyDescriptor{.name = "image_sets", .kind = PropertyKind::StringMatrix, .doc = "additional image groups for runtime theme selection"},
    PropertyDescriptor{.name = "image_set", .kind = PropertyKind::Int, .doc = "initial compiled image group index", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 3},
    PropertyDescriptor{.name = "icons", .kind = PropertyKind::StringList, .doc = "3..12 image paths, compiled to native thumbnails", .required = true},
    PropertyDescriptor{.name = "projection", .kind = PropertyKind::Enum, .doc = "carousel projection", .default_value = std::string_view{"perspective"}, .choices = kCarouselProjectionChoices},
    PropertyDescriptor{.name = "depth", .kind = PropertyKind::Int, .doc = "carousel perspective strength in percent", .default_value = std::int64_t{60}, .minimum = 0, .maximum = 100},
    PropertyDescriptor{.name = "spacing", .kind = PropertyKind::Int, .doc = "carousel orbit spacing in percent", .default_value = std::int64_t{50}, .minimum = 0, .maximum = 100},
    PropertyDescriptor{.name = "period_ms", .kind = PropertyKind::Int, .doc = "carousel settling duration with runtime_style", .default_value = std::int64_t{280}, .minimum = 100, .maximum = 60000},
    PropertyDescriptor{.name = "selected", .kind = PropertyKind::Int, .doc = "initial selected icon index", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 11},
    PropertyDescriptor{.name = "opacity", .kind = PropertyKind::Int, .doc = "overall icon opacity", .default_value = std::int64_t{255}, .minimum = 0, .maximum = 255},
}};

// front and back are required and have no default, so a card shows "required" in place of a
// fallback path. flipped is the one row marked dynamic here. Compared with the carousel there is
// no spacing row, and the runtime-style test expects image_set, depth, period_ms and opacity as
// the marked fields.
inline constexpr std::array<PropertyDescriptor, 9> kFlipCardOwnRows{{
    PropertyDescriptor{.name = "runtime_style", .kind = PropertyKind::Bool, .doc = "generate runtime appearance setters", .default_value = false},
    PropertyDescriptor{.name = "image_sets", .kind = PropertyKind::StringMatrix, .doc = "additional image groups for runtime theme selection"},
    PropertyDescriptor{.name = "image_set", .kind = PropertyKind::Int, .doc = "initial compiled image group index", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 3},
    PropertyDescriptor{.name = "front", .kind = PropertyKind::Path, .doc = "front image path", .required = true},
    PropertyDescriptor{.name = "back", .kind = PropertyKind::Path, .doc = "back image path", .required = true},
    PropertyDescriptor{.name = "flipped", .kind = PropertyKind::Bool, .doc = "show the back face", .dynamic = true, .default_value = false},
    PropertyDescriptor{.name = "depth", .kind = PropertyKind::Int, .doc = "perspective strength in percent", .default_value = std::int64_t{60}, .minimum = 0, .maximum = 100},
    PropertyDescriptor{.name = "period_ms", .kind = PropertyKind::Int, .doc = "flip duration in milliseconds", .default_value = std::int64_t{560}, .minimum = 100, .maximum = 60000},
    PropertyDescriptor{.name = "opacity", .kind = PropertyKind::Int, .doc = "overall opacity", .default_value = std::int64_t{255}, .minimum = 0, .maximum = 255},
}};

// The tabview row that uses this defaults to "horizontal", like the axis rows of page_flow and
// stackview, but reads its choices from this array alone.
inline constexpr std::array<std::string_view, 2> kTabviewAxisChoices{
    "horizontal", "vertical"};
// The interaction-state rows (enabled, disabled_color, disabled_opacity) follow
// these, copied from the interaction group when the registry is built.
inline constexpr std::array<PropertyDescriptor, 14> kTabviewOwnRows{{
    PropertyDescriptor{.name = "bg_color", .kind = PropertyKind::Color, .doc = "tabview background", .dynamic = true},
    PropertyDescriptor{.name = "fg_color", .kind = PropertyKind::Color, .doc = "tab label color"},
    PropertyDescriptor{.name = "radius", .kind = PropertyKind::Int, .doc = "corner radius", .dynamic = true, .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "hidden", .kind = PropertyKind::Bool, .doc = "start hidden", .dynamic = true, .default_value = false},
    PropertyDescriptor{.name = "tabs", .kind = PropertyKind::StringList, .doc = "tab labels; tab i shows the objects whose \"parent_name\" is the tab view's name followed by \"_tab\" and i (\"tabs_tab0\", \"tabs_tab1\", ... for a tab view named \"tabs\"), placed from the page's top left corner below the bar", .required = true},
    PropertyDescriptor{.name = "bar_height", .kind = PropertyKind::Int, .doc = "tab bar height", .default_value = std::int64_t{56}, .minimum = 1, .maximum = 65535},
    PropertyDescriptor{.name = "active_color", .kind = PropertyKind::Color, .doc = "active indicator color"},
    PropertyDescriptor{.name = "axis", .kind = PropertyKind::Enum, .doc = "page axis", .default_value = std::string_view{"horizontal"}, .choices = kTabviewAxisChoices},
    PropertyDescriptor{.name = "cyclic", .kind = PropertyKind::Bool, .doc = "cyclic page wrap", .default_value = true},
    PropertyDescriptor{.name = "stop_anywhere", .kind = PropertyKind::Bool, .doc = "allow PageFlow to settle between pages", .default_value = false},
    PropertyDescriptor{.name = "page_extent", .kind = PropertyKind::Int, .doc = "PageFlow drag extent", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "font", .kind = PropertyKind::Path, .doc = "per-object TTF/OTF override"},
    PropertyDescriptor{.name = "font_size", .kind = PropertyKind::Int, .doc = "per-object font pixel size", .minimum = 1, .maximum = 255},
    PropertyDescriptor{.name = "selected", .kind = PropertyKind::Int, .doc = "initially selected tab", .dynamic = true, .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
}};

// "down" is the default of the open_direction row. Both values are the words a scene writes, so
// renaming one changes what existing scenes may say.
inline constexpr std::array<std::string_view, 2> kDropdownOpenDirectionChoices{
    "down", "up"};
// The interaction-state rows (enabled, disabled_color, disabled_opacity) follow
// these, copied from the interaction group when the registry is built.
inline constexpr std::array<PropertyDescriptor, 20> kDropdownOwnRows{{
    PropertyDescriptor{.name = "bg_color", .kind = PropertyKind::Color, .doc = "dropdown background", .dynamic = true},
    PropertyDescriptor{.name = "fg_color", .kind = PropertyKind::Color, .doc = "dropdown text color"},
    PropertyDescriptor{.name = "border_color", .kind = PropertyKind::Color, .doc = "border stroke color"},
    PropertyDescriptor{.name = "border_width", .kind = PropertyKind::Int, .doc = "border stroke width", .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "grow", .kind = PropertyKind::Int, .doc = "auto-layout grow weight", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 100},
    PropertyDescriptor{.name = "radius", .kind = PropertyKind::Int, .doc = "corner radius", .dynamic = true, .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "font", .kind = PropertyKind::Path, .doc = "per-object TTF/OTF override"},
    PropertyDescriptor{.name = "font_size", .kind = PropertyKind::Int, .doc = "per-object font pixel size", .minimum = 1, .maximum = 255},
    PropertyDescriptor{.name = "font_charset", .kind = PropertyKind::String, .doc = "glyphs available to options the application sets at run time (dynamic_options); the options written are added automatically"},
    PropertyDescriptor{.name = "font_charset_file", .kind = PropertyKind::Path, .doc = "UTF-8 character corpus relative to the scene for options set at run time; combined with font_charset and the options written"},
    PropertyDescriptor{.name = "options", .kind = PropertyKind::StringList, .doc = "option labels", .required = true},
    PropertyDescriptor{.name = "dynamic_options", .kind = PropertyKind::Bool, .doc = "allow atomic runtime option-label replacement", .default_value = false},
    PropertyDescriptor{.name = "option_text_max_bytes", .kind = PropertyKind::Int, .doc = "maximum UTF-8 bytes per dynamic option, excluding NUL", .default_value = std::int64_t{128}, .minimum = 1, .maximum = 65535},
    PropertyDescriptor{.name = "items", .kind = PropertyKind::StringList, .doc = "normalized dropdown option labels"},
    PropertyDescriptor{.name = "item_height", .kind = PropertyKind::Int, .doc = "item row height", .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "open_direction", .kind = PropertyKind::Enum, .doc = "direction in which the option panel opens", .default_value = std::string_view{"down"}, .choices = kDropdownOpenDirectionChoices},
    PropertyDescriptor{.name = "selected", .kind = PropertyKind::Int, .doc = "initially selected index; at run time the application reads and sets it through the dropdown's bind, and a named dropdown also through kav_<screen>_<name>_get_selected/_set_selected", .dynamic = true, .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "bind", .kind = PropertyKind::Identifier, .doc = "value bind of the selected index; generates KAV_BIND_<NAME>"},
    PropertyDescriptor{.name = "callback", .kind = PropertyKind::Identifier, .doc = "selection callback"},
    PropertyDescriptor{.name = "panel_color", .kind = PropertyKind::Color, .doc = "panel fill color"},
}};

// The interaction-state rows (enabled, disabled_color, disabled_opacity) follow
// these, copied from the interaction group when the registry is built.
inline constexpr std::array<PropertyDescriptor, 12> kMsgboxOwnRows{{
    PropertyDescriptor{.name = "title", .kind = PropertyKind::String, .doc = "dialog title"},
    PropertyDescriptor{.name = "text", .kind = PropertyKind::String, .doc = "dialog body", .dynamic = true},
    PropertyDescriptor{.name = "buttons", .kind = PropertyKind::StringList, .doc = "button labels", .required = true},
    PropertyDescriptor{.name = "callback", .kind = PropertyKind::Identifier, .doc = "button press callback"},
    PropertyDescriptor{.name = "bg_color", .kind = PropertyKind::Color, .doc = "dialog background", .dynamic = true},
    PropertyDescriptor{.name = "fg_color", .kind = PropertyKind::Color, .doc = "dialog text color"},
    PropertyDescriptor{.name = "button_color", .kind = PropertyKind::Color, .doc = "button fill color"},
    PropertyDescriptor{.name = "radius", .kind = PropertyKind::Int, .doc = "corner radius", .dynamic = true, .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "font", .kind = PropertyKind::Path, .doc = "per-object TTF/OTF override"},
    PropertyDescriptor{.name = "font_size", .kind = PropertyKind::Int, .doc = "per-object font pixel size", .minimum = 1, .maximum = 255},
    PropertyDescriptor{.name = "hidden", .kind = PropertyKind::Bool, .doc = "start hidden", .dynamic = true, .default_value = true},
    PropertyDescriptor{.name = "dismissable", .kind = PropertyKind::Bool, .doc = "scrim tap closes", .default_value = false},
}};

// A table takes nothing but the base group, so its colours, radius and fonts are listed here.
// columns and rows are both required, and being lists they have no default: default_fits_kind
// rejects a default on kinds other than bool, int, number, colour and enum. col_widths is optional
// and relative, so no unit or range is given. row_height starts at 1, which rules out rows without
// height, and defaults to 44.
inline constexpr std::array<PropertyDescriptor, 11> kTableOwnRows{{
    PropertyDescriptor{.name = "bg_color", .kind = PropertyKind::Color, .doc = "table background", .dynamic = true},
    PropertyDescriptor{.name = "fg_color", .kind = PropertyKind::Color, .doc = "table text color"},
    PropertyDescriptor{.name = "radius", .kind = PropertyKind::Int, .doc = "corner radius", .dynamic = true, .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "font", .kind = PropertyKind::Path, .doc = "per-object TTF/OTF override"},
    PropertyDescriptor{.name = "font_size", .kind = PropertyKind::Int, .doc = "per-object font pixel size", .minimum = 1, .maximum = 255},
    PropertyDescriptor{.name = "columns", .kind = PropertyKind::StringList, .doc = "column labels", .required = true},
    PropertyDescriptor{.name = "rows", .kind = PropertyKind::StringMatrix, .doc = "cell rows", .required = true},
    PropertyDescriptor{.name = "col_widths", .kind = PropertyKind::NumberList, .doc = "relative column widths"},
    PropertyDescriptor{.name = "row_height", .kind = PropertyKind::Int, .doc = "row height", .default_value = std::int64_t{44}, .minimum = 1, .maximum = 65535},
    PropertyDescriptor{.name = "header_color", .kind = PropertyKind::Color, .doc = "header fill color"},
    PropertyDescriptor{.name = "grid_color", .kind = PropertyKind::Color, .doc = "grid line color"},
}};

// The interaction-state rows (enabled, disabled_color, disabled_opacity) follow
// these, copied from the interaction group when the registry is built.
inline constexpr std::array<PropertyDescriptor, 25> kKeyboardOwnRows{{
    PropertyDescriptor{.name = "bg_color", .kind = PropertyKind::Color, .doc = "keyboard background", .dynamic = true},
    PropertyDescriptor{.name = "fg_color", .kind = PropertyKind::Color, .doc = "keyboard text color"},
    PropertyDescriptor{.name = "font", .kind = PropertyKind::Path, .doc = "per-object TTF/OTF override"},
    PropertyDescriptor{.name = "font_size", .kind = PropertyKind::Int, .doc = "per-object font pixel size", .minimum = 1, .maximum = 255},
    PropertyDescriptor{.name = "hidden", .kind = PropertyKind::Bool, .doc = "start hidden", .dynamic = true, .default_value = false},
    PropertyDescriptor{.name = "key_color", .kind = PropertyKind::Color, .doc = "keyboard character-key fill color"},
    PropertyDescriptor{.name = "function_color", .kind = PropertyKind::Color, .doc = "keyboard modifier-key fill color"},
    PropertyDescriptor{.name = "function_text_color", .kind = PropertyKind::Color, .doc = "keyboard modifier-key text color"},
    PropertyDescriptor{.name = "delete_color", .kind = PropertyKind::Color, .doc = "keyboard delete-key fill color"},
    PropertyDescriptor{.name = "delete_text_color", .kind = PropertyKind::Color, .doc = "keyboard delete-key text color"},
    PropertyDescriptor{.name = "ok_color", .kind = PropertyKind::Color, .doc = "keyboard confirmation-key fill color"},
    PropertyDescriptor{.name = "ok_text_color", .kind = PropertyKind::Color, .doc = "keyboard confirmation-key text color"},
    PropertyDescriptor{.name = "space_color", .kind = PropertyKind::Color, .doc = "keyboard space-key fill color"},
    PropertyDescriptor{.name = "space_text_color", .kind = PropertyKind::Color, .doc = "keyboard space-key text color"},
    PropertyDescriptor{.name = "key_radius", .kind = PropertyKind::Int, .doc = "keyboard key corner radius in px", .minimum = 0, .maximum = 65535},
    PropertyDescriptor{.name = "shift_label", .kind = PropertyKind::String, .doc = "keyboard shift-key label"},
    PropertyDescriptor{.name = "delete_label", .kind = PropertyKind::String, .doc = "keyboard delete-key label"},
    PropertyDescriptor{.name = "ok_label", .kind = PropertyKind::String, .doc = "keyboard confirmation-key label"},
    PropertyDescriptor{.name = "symbols_label", .kind = PropertyKind::String, .doc = "keyboard symbols-page key label"},
    PropertyDescriptor{.name = "letters_label", .kind = PropertyKind::String, .doc = "keyboard letters-page key label"},
    PropertyDescriptor{.name = "space_label", .kind = PropertyKind::String, .doc = "keyboard space-key label"},
    PropertyDescriptor{.name = "function_font_size", .kind = PropertyKind::Int, .doc = "keyboard text modifier-key font size", .minimum = 1, .maximum = 255},
    PropertyDescriptor{.name = "shift_icon", .kind = PropertyKind::Path, .doc = "keyboard shift-key icon image"},
    PropertyDescriptor{.name = "delete_icon", .kind = PropertyKind::Path, .doc = "keyboard delete-key icon image"},
    PropertyDescriptor{.name = "ok_icon", .kind = PropertyKind::Path, .doc = "keyboard confirmation-key icon image"},
}};

// The interaction-state rows (enabled, disabled_color, disabled_opacity) follow
// these, copied from the interaction group when the registry is built.
inline constexpr std::array<PropertyDescriptor, 6> kMessageListOwnRows{{
    PropertyDescriptor{.name = "callback", .kind = PropertyKind::Identifier, .doc = "app callback name"},
    PropertyDescriptor{.name = "font", .kind = PropertyKind::Path, .doc = "per-object TTF/OTF override"},
    PropertyDescriptor{.name = "font_size", .kind = PropertyKind::Int, .doc = "per-object font pixel size", .minimum = 1, .maximum = 255},
    PropertyDescriptor{.name = "font_charset", .kind = PropertyKind::String, .doc = "glyphs available to runtime-bound message text"},
    PropertyDescriptor{.name = "scroll_snapshot", .kind = PropertyKind::Bool, .doc = "cache two viewport frames while scrolling; falls back to live rendering when memory is unavailable", .default_value = true},
    PropertyDescriptor{.name = "item_height", .kind = PropertyKind::Int, .doc = "minimum message row height; 0 or omitted uses 2 * bubble_padding_y + message_gap + 1", .default_value = std::int64_t{0}, .minimum = 0, .maximum = 65535},
}};

// The array holds pointers, so a group is shared and not copied: an edit to kTextGroup reaches
// each type that lists it. These twelve are the set for styled boxes; rect, stackview, drawer and
// layer list the same ones, and page_flow adds one more. What sets those types apart lies in their
// own rows and catalogue entries.
inline constexpr std::array<const PropertyGroup*, 12> kContainerGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBackgroundOpacityGroup, &kBorderGroup, &kBorderSideGroup, &kTextGroup, &kImageGroup, &kInteractionGroup, &kTemplateGroup};
// Uses kLabelForegroundGroup and kLabelTextGroup in place of the plain foreground and text groups.
// Variants are made by replacing a default or doc in a copy of the rows, which keeps the names, so
// a list should hold either the original or the variant: both together would bring the same names
// twice.
inline constexpr std::array<const PropertyGroup*, 12> kLabelGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kLabelForegroundGroup, &kFillGroup, &kBackgroundOpacityGroup, &kBorderGroup, &kBorderSideGroup, &kLabelTextGroup, &kImageGroup, &kInteractionGroup, &kTemplateGroup};
// The box set plus kCheckedGroup, which toggle, checkbox and radio list as well. The button's own
// checkable row is what its doc describes as toggling the selected state, so the two belong
// together. The text group stands earlier here than in the other lists.
inline constexpr std::array<const PropertyGroup*, 13> kButtonGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kTextGroup, &kBackgroundOpacityGroup, &kBorderGroup, &kBorderSideGroup, &kImageGroup, &kCheckedGroup, &kInteractionGroup, &kTemplateGroup};
// The box set plus kImageWarpGroup, which no other type lists. Each of these lists states its
// length in the type, so adding a group means raising the number too.
inline constexpr std::array<const PropertyGroup*, 13> kImageGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBackgroundOpacityGroup, &kBorderGroup, &kBorderSideGroup, &kImageWarpGroup, &kImageGroup, &kTextGroup, &kInteractionGroup, &kTemplateGroup};
// The same twelve groups as the container, in the same order. A group added to one list does not
// reach the other, so decide for each change whether both types should have it.
inline constexpr std::array<const PropertyGroup*, 12> kRectGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBackgroundOpacityGroup, &kBorderGroup, &kBorderSideGroup, &kTextGroup, &kImageGroup, &kInteractionGroup, &kTemplateGroup};
// A shape uses kShapeInteractionGroup where the other layout-based types use kInteractionGroup,
// and it has neither the background opacity nor the border side group. The schema test still finds
// a "bind_target" field on a shape, with an empty list of choices, because its catalogue row names
// no targets.
inline constexpr std::array<const PropertyGroup*, 11> kShapeGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kShapeGroup, &kShapeInteractionGroup, &kTemplateGroup};
// Ten groups shared with many plain types plus kRangeGroup, which slider and arc list too. An edit
// to the range group therefore changes all three value displays at once.
inline constexpr std::array<const PropertyGroup*, 11> kProgressGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kRangeGroup, &kInteractionGroup, &kTemplateGroup};
// Has kStrokeGroup but not kRangeGroup; the value range comes from the chart's own min and max
// rows.
inline constexpr std::array<const PropertyGroup*, 11> kChartGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kStrokeGroup, &kInteractionGroup, &kTemplateGroup};
// The progress set plus kSliderKnobGroup. The toggle has a different knob group, kToggleKnobGroup,
// so a change to one knob does not carry over to the other.
inline constexpr std::array<const PropertyGroup*, 12> kSliderGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kRangeGroup, &kSliderKnobGroup, &kInteractionGroup, &kTemplateGroup};
// The progress set plus kArcGroup. Together with the arc's own rows this makes up the fields that
// are not shared with a slider.
inline constexpr std::array<const PropertyGroup*, 12> kArcGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kRangeGroup, &kArcGroup, &kInteractionGroup, &kTemplateGroup};
// A needle has no kRangeGroup although it shows a value: its plain bind drives an angle, as the
// Angle entry in its catalogue row says. The stroke group is the one chart and spinner use.
inline constexpr std::array<const PropertyGroup*, 12> kNeedleGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kNeedleGroup, &kStrokeGroup, &kInteractionGroup, &kTemplateGroup};
// Like the needle list with kSpinnerGroup in place of kNeedleGroup. The missing range group fits
// its bind targets, which do not include "value".
inline constexpr std::array<const PropertyGroup*, 12> kSpinnerGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kSpinnerGroup, &kStrokeGroup, &kInteractionGroup, &kTemplateGroup};
// Takes no layout, fill, border or text group, so whatever colour or opacity an effect needs is in
// its own rows. Adding kForegroundGroup or kFillGroup here calls for checking their names against
// fg_color and bg_color in kEffectOwnRows first.
inline constexpr std::array<const PropertyGroup*, 3> kEffectGroups{
    &kBaseGroup, &kVisibilityGroup, &kInteractionGroup};
// The same three groups as effect, which suits a type whose own list is mostly made from effect's
// rows.
inline constexpr std::array<const PropertyGroup*, 3> kChargingOrbGroups{
    &kBaseGroup, &kVisibilityGroup, &kInteractionGroup};
// Without a fill or layout group the carousel is described almost wholly by its own rows;
// kInteractionGroup adds the interaction fields.
inline constexpr std::array<const PropertyGroup*, 3> kCarouselGroups{
    &kBaseGroup, &kVisibilityGroup, &kInteractionGroup};
// Same choice as the carousel: base, visibility and interaction, with opacity as an own row.
inline constexpr std::array<const PropertyGroup*, 3> kFlipCardGroups{
    &kBaseGroup, &kVisibilityGroup, &kInteractionGroup};
// Leaves out kInteractionGroup, unlike the other visual types above. The pinned glass card
// accordingly has neither an "events" nor a "bind_target" field, and the catalogue row gives glass
// no bind targets. Adding a group here changes that card and its test.
inline constexpr std::array<const PropertyGroup*, 2> kGlassGroups{
    &kBaseGroup, &kVisibilityGroup};
// Takes toggle variants of both the foreground and the fill group, while checkbox and radio vary
// the foreground alone. An edit to the plain kFillGroup should be checked for its effect on the
// variant.
inline constexpr std::array<const PropertyGroup*, 12> kToggleGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kToggleForegroundGroup, &kToggleFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kCheckedGroup, &kToggleKnobGroup, &kInteractionGroup, &kTemplateGroup};
// Differs from radio in one entry, the foreground variant, so that the two can give the same
// fields a different default or doc.
inline constexpr std::array<const PropertyGroup*, 11> kCheckboxGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kCheckboxForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kCheckedGroup, &kInteractionGroup, &kTemplateGroup};
// Apart from kRadioForegroundGroup the same as checkbox. The checked state comes from
// kCheckedGroup, so both offer the same fields for it.
inline constexpr std::array<const PropertyGroup*, 11> kRadioGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kRadioForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kCheckedGroup, &kInteractionGroup, &kTemplateGroup};
// The ten groups that the layout-based types from progress to grid build on, here without any
// addition: the hands, ticks and angles are all own rows of the clock. Some of those types replace
// a group by a variant of their own.
inline constexpr std::array<const PropertyGroup*, 10> kClockGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kInteractionGroup, &kTemplateGroup};
// The box set plus kItemsGroup, which list and wheel use as well. Its paging fields come from the
// own rows above.
inline constexpr std::array<const PropertyGroup*, 13> kPageFlowGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBackgroundOpacityGroup, &kBorderGroup, &kBorderSideGroup, &kTextGroup, &kImageGroup, &kItemsGroup, &kInteractionGroup, &kTemplateGroup};
// Repeats the container's groups. The stack depth, start page and transitions are not in any of
// them; they are own rows.
inline constexpr std::array<const PropertyGroup*, 12> kStackviewGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBackgroundOpacityGroup, &kBorderGroup, &kBorderSideGroup, &kTextGroup, &kImageGroup, &kInteractionGroup, &kTemplateGroup};
// Repeats the container's groups, so a drawer can be styled like any box and adds just its edge
// and open state.
inline constexpr std::array<const PropertyGroup*, 12> kDrawerGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBackgroundOpacityGroup, &kBorderGroup, &kBorderSideGroup, &kTextGroup, &kImageGroup, &kInteractionGroup, &kTemplateGroup};
// Repeats the container's groups; a layer even has a clip_children row like the container's, kept
// in its own list because the doc differs.
inline constexpr std::array<const PropertyGroup*, 12> kLayerGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBackgroundOpacityGroup, &kBorderGroup, &kBorderSideGroup, &kTextGroup, &kImageGroup, &kInteractionGroup, &kTemplateGroup};
// Just the base group, which is why kTabviewOwnRows spells out colours, radius, hidden and font
// itself. Adding a shared group here could bring in a name that the own rows already define.
inline constexpr std::array<const PropertyGroup*, 1> kTabviewGroups{
    &kBaseGroup};
// Base group alone, as for the tab view. Fields that other types get from shared groups, such as
// border_width or grow, are own rows here with their own ranges and docs.
inline constexpr std::array<const PropertyGroup*, 1> kDropdownGroups{
    &kBaseGroup};
// The one type on kPositionlessBaseGroup; all others use kBaseGroup. An edit to the base fields
// therefore has to be considered for both groups, or the dialog falls out of step.
inline constexpr std::array<const PropertyGroup*, 1> kMsgboxGroups{
    &kPositionlessBaseGroup};
// Base group alone, and hence no bind target field from an interaction group; the catalogue row
// lists no targets either.
inline constexpr std::array<const PropertyGroup*, 1> kTableGroups{
    &kBaseGroup};
// Base group alone. The key colours, labels and icons are specific to the keyboard and stand in
// its own rows, next to the background and font rows that it also has to define for itself.
inline constexpr std::array<const PropertyGroup*, 1> kKeyboardGroups{
    &kBaseGroup};
// Adds items, row recycling and the scroll snapshot to the common set, with a foreground variant
// that the wheel shares. With no own rows at all, a list is described by its groups alone, so its
// fields can be changed only through them.
inline constexpr std::array<const PropertyGroup*, 13> kListGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kListForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kItemsGroup, &kRowRecyclingGroup, &kScrollSnapshotGroup, &kInteractionGroup, &kTemplateGroup};
// Has kWheelGroup where the list has kScrollSnapshotGroup; items and row recycling are common to
// both. A field added to kScrollSnapshotGroup therefore reaches list and grid but not wheel.
inline constexpr std::array<const PropertyGroup*, 13> kWheelGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kListForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kWheelGroup, &kItemsGroup, &kRowRecyclingGroup, &kInteractionGroup, &kTemplateGroup};
// Uses kGridCellsGroup and the snapshot group, but neither the items nor the row recycling group.
// Its item count is an own row instead.
inline constexpr std::array<const PropertyGroup*, 12> kGridGroups{
    &kBaseGroup, &kLayoutGroup, &kVisibilityGroup, &kForegroundGroup, &kFillGroup, &kBorderGroup, &kTextGroup, &kImageGroup, &kGridCellsGroup, &kScrollSnapshotGroup, &kInteractionGroup, &kTemplateGroup};
// The one composite that lists kVisibilityGroup and further groups beside the base. It does not
// list kScrollSnapshotGroup: scroll_snapshot is an own row here, and the two should not be
// combined without checking for a repeated name.
inline constexpr std::array<const PropertyGroup*, 4> kMessageListGroups{
    &kBaseGroup, &kVisibilityGroup, &kMessageRowGroup, &kMessageStyleGroup};

// The states an object's "bind" may drive through "bind_target", per widget type: what its
// lowering really binds, so its card lists no target that would be dropped. Every type can
// be shown and hidden; "text" and "resource" of a widget drive the text and picture it
// carries; a shape takes no bind at all (its colour follows a theme token).
inline constexpr std::array<std::string_view, 1> kVisibleBindTargets{"visible"};
// For the purely visual value types: effect, charging_orb, carousel and flip_card. They carry no
// bindable text or picture, so "value" is the one addition to "visible".
inline constexpr std::array<std::string_view, 2> kValueBindTargets{"visible", "value"};
// Shared by seven types, among them progress, slider, needle and toggle. "value" has to stay in
// this list: their plain bind drives a value or an angle, and value_binds_are_targets would
// otherwise fail the build.
inline constexpr std::array<std::string_view, 4> kControlBindTargets{"visible", "value", "text", "resource"};
// For spinner and clock, which have no "value" to steer. Neither has a Value or Angle bind in the
// catalogue, so the rule that demands "value" does not apply to them.
inline constexpr std::array<std::string_view, 3> kPartBindTargets{"visible", "text", "resource"};
// For list and wheel, whose plain bind drives the value. There is no "text" here, unlike in the
// control list.
inline constexpr std::array<std::string_view, 3> kListBindTargets{"visible", "value", "resource"};
// For the six box types: container, rect, page_flow, stackview, drawer and layer. The order is
// visible, as a test expects exactly "visible" then "color" in the rect card.
inline constexpr std::array<std::string_view, 2> kBoxBindTargets{"visible", "color"};
// For label and button: the box targets plus "text".
inline constexpr std::array<std::string_view, 3> kTextBindTargets{"visible", "color", "text"};
// Used by image alone. Its plain bind drives the resource, and "resource" can be named explicitly
// here too.
inline constexpr std::array<std::string_view, 2> kImageBindTargets{"visible", "resource"};
// The longest list and the one place where "data" occurs. A chart's plain bind is set to Nothing
// in the catalogue, so the targets here are how a bind is steered.
inline constexpr std::array<std::string_view, 5> kChartBindTargets{"visible", "color", "text", "resource", "data"};

// A row that leaves out bind_targets gets an empty list, and one that leaves out implicit_bind
// gets Members; button, rect and grid rely on the latter. Keep the size 34 in step with the rows:
// one row too many does not compile, while one too few leaves an entry with an empty name. The
// initialisers must follow the member order of WidgetRow, as C++ requires. Dropdown and
// message_list bind a value without listing targets, which the rules allow for composites.
inline constexpr std::array<WidgetRow, 34> kWidgetRows{{
    WidgetRow{.name = "container",
              .summary = "Styled parent with optional rectangular child clipping and automatic layout.",
              .groups = kContainerGroups,
              .own_rows = kContainerOwnRows,
              .composite = false,
              .bind_targets = kBoxBindTargets,
              .implicit_bind = ImplicitBind::Container},
    WidgetRow{.name = "label",
              .summary = "Static or runtime-bound UTF-8 text with alignment and overflow control.",
              .groups = kLabelGroups,
              .own_rows = kLabelOwnRows,
              .composite = false,
              .bind_targets = kTextBindTargets,
              .implicit_bind = ImplicitBind::Text},
    WidgetRow{.name = "button",
              .summary = "Clickable content surface that triggers declarative actions or application callbacks.",
              .groups = kButtonGroups,
              .own_rows = kButtonOwnRows,
              .composite = false,
              .bind_targets = kTextBindTargets},
    WidgetRow{.name = "image",
              .summary = "Static or animated raster assets and compiled SVG vectors, with contain, cover and stretch fitting.",
              .groups = kImageGroups,
              .own_rows = kImageOwnRows,
              .composite = false,
              .bind_targets = kImageBindTargets,
              .implicit_bind = ImplicitBind::Resource},
    WidgetRow{.name = "rect",
              .summary = "Lightweight rectangular visual with fill, border, radius and opacity.",
              .groups = kRectGroups,
              .own_rows = {},
              .composite = false,
              .bind_targets = kBoxBindTargets},
    WidgetRow{.name = "shape",
              .summary = "Rectangle, rounded geometry, circle or line rendered without an image asset.",
              .groups = kShapeGroups,
              .own_rows = {},
              .composite = false},
    WidgetRow{.name = "progress",
              .summary = "Read-only horizontal or vertical representation of a ranged value.",
              .groups = kProgressGroups,
              .own_rows = {},
              .composite = false,
              .bind_targets = kControlBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "chart",
              .summary = "Bounded single- or multi-series line chart.",
              .groups = kChartGroups,
              .own_rows = kChartOwnRows,
              .composite = false,
              .bind_targets = kChartBindTargets,
              .implicit_bind = ImplicitBind::Nothing},
    WidgetRow{.name = "slider",
              .summary = "Draggable horizontal or vertical ranged-value control.",
              .groups = kSliderGroups,
              .own_rows = kSliderOwnRows,
              .composite = false,
              .bind_targets = kControlBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "arc",
              .summary = "Circular value indicator with an optional draggable range.",
              .groups = kArcGroups,
              .own_rows = kArcOwnRows,
              .composite = false,
              .bind_targets = kControlBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "needle",
              .summary = "Rotating gauge hand with a center pivot, configurable angle and tail.",
              .groups = kNeedleGroups,
              .own_rows = {},
              .composite = false,
              .bind_targets = kControlBindTargets,
              .implicit_bind = ImplicitBind::Angle},
    WidgetRow{.name = "spinner",
              .summary = "Indeterminate animated activity indicator.",
              .groups = kSpinnerGroups,
              .own_rows = {},
              .composite = false,
              .bind_targets = kPartBindTargets},
    WidgetRow{.name = "effect",
              .summary = "Pulse, rotating ring, liquid progress or shimmer with automatic playback.",
              .groups = kEffectGroups,
              .own_rows = kEffectOwnRows,
              .composite = false,
              .bind_targets = kValueBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "charging_orb",
              .summary = "Charging progress with liquid, halo or plasma styles and optional particles.",
              .groups = kChargingOrbGroups,
              .own_rows = kChargingOrbOwnRows,
              .composite = false,
              .bind_targets = kValueBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "carousel",
              .summary = "Orbit icon picker with drag, depth ordering and snap.",
              .groups = kCarouselGroups,
              .own_rows = kCarouselOwnRows,
              .composite = false,
              .bind_targets = kValueBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "flip_card",
              .summary = "Two compiled image faces with an interruptible perspective flip.",
              .groups = kFlipCardGroups,
              .own_rows = kFlipCardOwnRows,
              .composite = false,
              .bind_targets = kValueBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "glass",
              .summary = "Build-time frosted crop of a named static image backdrop.",
              .groups = kGlassGroups,
              .own_rows = kGlassOwnRows,
              .composite = false},
    WidgetRow{.name = "toggle",
              .summary = "Switch-style checked state with a draggable knob.",
              .groups = kToggleGroups,
              .own_rows = kToggleOwnRows,
              .composite = false,
              .bind_targets = kControlBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "checkbox",
              .summary = "Independent checked state with a square visual affordance.",
              .groups = kCheckboxGroups,
              .own_rows = {},
              .composite = false,
              .bind_targets = kControlBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "radio",
              .summary = "Circular boolean choice visual commonly coordinated by application state.",
              .groups = kRadioGroups,
              .own_rows = {},
              .composite = false,
              .bind_targets = kControlBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "clock",
              .summary = "Analog clock face with independently configurable hands and ticks.",
              .groups = kClockGroups,
              .own_rows = kClockOwnRows,
              .composite = false,
              .bind_targets = kPartBindTargets,
              .implicit_bind = ImplicitBind::Nothing},
    WidgetRow{.name = "page_flow",
              .summary = "Swipeable multi-page viewport with horizontal or vertical motion.",
              .groups = kPageFlowGroups,
              .own_rows = kPageFlowOwnRows,
              .composite = false,
              .bind_targets = kBoxBindTargets,
              .implicit_bind = ImplicitBind::Container},
    WidgetRow{.name = "stackview",
              .summary = "Push and pop page stack with animated navigation transitions.",
              .groups = kStackviewGroups,
              .own_rows = kStackviewOwnRows,
              .composite = false,
              .bind_targets = kBoxBindTargets,
              .implicit_bind = ImplicitBind::Container},
    WidgetRow{.name = "drawer",
              .summary = "Edge-attached overlay that opens and closes with pointer gestures.",
              .groups = kDrawerGroups,
              .own_rows = kDrawerOwnRows,
              .composite = false,
              .bind_targets = kBoxBindTargets,
              .implicit_bind = ImplicitBind::Container},
    WidgetRow{.name = "layer",
              .summary = "Full or partial visual layer used for overlays and visibility groups.",
              .groups = kLayerGroups,
              .own_rows = kLayerOwnRows,
              .composite = false,
              .bind_targets = kBoxBindTargets,
              .implicit_bind = ImplicitBind::Container},
    WidgetRow{.name = "tabview",
              .summary = "Compile-time tab bar and swipeable page content.",
              .groups = kTabviewGroups,
              .own_rows = kTabviewOwnRows,
              .composite = true},
    WidgetRow{.name = "dropdown",
              .summary = "Compact single-choice control that opens an option panel.",
              .groups = kDropdownGroups,
              .own_rows = kDropdownOwnRows,
              .composite = true,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "msgbox",
              .summary = "Compile-time modal dialog with title, message and action buttons.",
              .groups = kMsgboxGroups,
              .own_rows = kMsgboxOwnRows,
              .composite = true},
    WidgetRow{.name = "table",
              .summary = "Compile-time table assembled from labels, cells and grid lines.",
              .groups = kTableGroups,
              .own_rows = kTableOwnRows,
              .composite = true},
    WidgetRow{.name = "keyboard",
              .summary = "Compile-time on-screen keyboard assembled from native controls.",
              .groups = kKeyboardGroups,
              .own_rows = kKeyboardOwnRows,
              .composite = true},
    WidgetRow{.name = "list",
              .summary = "Scrollable fixed or application-backed vertical collection.",
              .groups = kListGroups,
              .own_rows = {},
              .composite = false,
              .bind_targets = kListBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "wheel",
              .summary = "Single-column collection with row snapping and optional cyclic selection.",
              .groups = kWheelGroups,
              .own_rows = {},
              .composite = false,
              .bind_targets = kListBindTargets,
              .implicit_bind = ImplicitBind::Value},
    WidgetRow{.name = "grid",
              .summary = "Virtualized multi-column collection backed by a reusable cell template.",
              .groups = kGridGroups,
              .own_rows = kGridOwnRows,
              .composite = false,
              .bind_targets = kVisibleBindTargets},
    WidgetRow{.name = "message_list",
              .summary = "Virtualized conversation viewport with incoming and outgoing bubbles.",
              .groups = kMessageListGroups,
              .own_rows = kMessageListOwnRows,
              .composite = true,
              .implicit_bind = ImplicitBind::Value},
}};
// clang-format on

static_assert(rows_are_sound(kContainerOwnRows));
// Each call looks at one list by itself: empty names or docs, repeated names, choices on the wrong
// kind, and unfit defaults or bounds. A name that an own row shares with a row of one of the
// type's groups lies outside what this call compares.
static_assert(rows_are_sound(kLabelOwnRows));
// Covers a row with a range but no default: pressed_dim passes because the default is compared
// with the bounds only when there is one.
static_assert(rows_are_sound(kButtonOwnRows));
// Here the enum rule matters: the four Enum rows must have choices and the remaining rows must
// have none, so turning an enum into a text field means removing its choices as well.
static_assert(rows_are_sound(kImageOwnRows));
// min and max pass without bounds. Giving one of them just a minimum would fail, since bounds have
// to come in pairs.
static_assert(rows_are_sound(kChartOwnRows));
// Both ends of a range must be set and in order; equal ends would still pass.
static_assert(rows_are_sound(kSliderOwnRows));
static_assert(rows_are_sound(kArcOwnRows));
// Every glass default lies within its range, for example blur 12 in 0 to 32 and radius 16 in 0 to
// 128; lowering a maximum below its default fails here.
static_assert(rows_are_sound(kGlassOwnRows));
// The range check includes its ends, so knob_size may default to 0 with a minimum of 0.
static_assert(rows_are_sound(kToggleOwnRows));
static_assert(rows_are_sound(kClockOwnRows));
static_assert(rows_are_sound(kPageFlowOwnRows));
// capacity is the tight case: its default 8 equals its maximum and passes, while a default of 9
// would stop the build.
static_assert(rows_are_sound(kStackviewOwnRows));
static_assert(rows_are_sound(kDrawerOwnRows));
static_assert(rows_are_sound(kLayerOwnRows));
static_assert(rows_are_sound(kGridOwnRows));
// Names are compared pairwise within the list, which matters most in long lists like this one,
// where a copied row is easily left with its old name.
static_assert(rows_are_sound(kEffectOwnRows));
// Checks the four rows written for charging_orb. The rows it takes from effect are covered by the
// assertion on kEffectOwnRows; the joined list does not exist yet at this point.
static_assert(rows_are_sound(kChargingOrbOwnRows));
static_assert(rows_are_sound(kCarouselOwnRows));
static_assert(rows_are_sound(kFlipCardOwnRows));
// Sees the 14 rows written here, not the interaction-state rows that are added later. A new row
// should therefore not be called enabled, disabled_color or disabled_opacity.
static_assert(rows_are_sound(kTabviewOwnRows));
static_assert(rows_are_sound(kDropdownOwnRows));
static_assert(rows_are_sound(kMsgboxOwnRows));
// The required list rows pass because they have no default; any default on them would be rejected
// by kind.
static_assert(rows_are_sound(kTableOwnRows));
static_assert(rows_are_sound(kKeyboardOwnRows));
static_assert(rows_are_sound(kMessageListOwnRows));
// Types are looked up by name, so a repeated name would make one of the two rows unreachable or
// ambiguous. Comparing each row with those before it takes 34 * 33 / 2 = 561 comparisons, all done
// while compiling.
static_assert(widget_names_are_unique(kWidgetRows));
// Catches a misspelt target or one that the "bind_target" property does not offer. Rows with an
// empty list, such as shape, pass without a comparison. A new target has to be added to the
// group's choices as well as to a list above.
static_assert(bind_targets_are_choices(kWidgetRows, kInteractionGroupBindTargetChoices));
// needle passes because its bind is Angle and its targets include "value"; clock is skipped
// because its bind is Nothing; dropdown is skipped as a composite even though its bind is Value. A
// new plain type with a Value bind and no "value" target stops the build here.
static_assert(value_binds_are_targets(kWidgetRows));

}  // namespace kav::widget_tables
