/*
 * Pins what the widget registry holds and how the lookups and JSON getters built on it behave. The
 * expectations are literal registry data, so a new type, row or default has to be entered here as
 * well. Small helpers turn rows into names or yes/no comparisons; the tests then go from the whole
 * catalogue through single rows, shared groups and bind targets to the getters that fall back on
 * registry defaults. Rows are compared by address where two paths must reach the same object, and
 * by column where only the content counts.
 */
#include "compiler/widget/widget.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kav {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Returns a reference so that callers can read a column directly. A missing row is recorded as a
// non-fatal failure and answered with an empty static descriptor, so the test goes on to its other
// checks instead of dereferencing null.
const PropertyDescriptor& row_of(std::string_view type, std::string_view property) {
  const PropertyDescriptor* row = widget_property_lookup(type, property);
  if (row == nullptr) {
    ADD_FAILURE() << type << "." << property << " is not in the registry";
    static const PropertyDescriptor none{};
    return none;
  }
  return *row;
}

// Keeps the order of the rows. The names are views into the descriptors, so the rows must outlive
// the result.
std::vector<std::string_view> names_of(const std::vector<const PropertyDescriptor*>& rows) {
  std::vector<std::string_view> names;
  for (const PropertyDescriptor* row : rows) names.push_back(row->name);
  return names;
}

// Covers the type's own rows and leaves out those that come from its groups. The entry is
// dereferenced unchecked, so the type must be registered.
std::vector<std::string_view> own_names(std::string_view type) {
  std::vector<std::string_view> names;
  for (const PropertyDescriptor& row : widget_registry_entry(type)->properties)
    names.push_back(row.name);
  return names;
}

// Compares content, not address: two rows stored apart are the same when these columns agree,
// choices included element by element. A column left out of this comparison could differ between
// checkbox and radio without any test noticing.
bool same_row(const PropertyDescriptor& a, const PropertyDescriptor& b) {
  return a.name == b.name && a.kind == b.kind && a.doc == b.doc && a.required == b.required &&
         a.dynamic == b.dynamic && a.default_value == b.default_value && a.minimum == b.minimum &&
         a.maximum == b.maximum && a.number_minimum == b.number_minimum &&
         a.number_maximum == b.number_maximum &&
         std::ranges::equal(a.choices, b.choices);
}

// Counts a name twice when both a group and the own list hold it, so the sum can exceed the size
// of the property list. For the image it gives 117 against 116 listed properties.
std::size_t row_count(const WidgetSpec& widget) {
  std::size_t rows = widget.properties.size();
  for (const PropertyGroup* group : widget.groups) rows += group->rows.size();
  return rows;
}

// The cases stand in registry order and are matched by index, so moving a type in the registry
// means moving its case. Where properties and rows differ, as for image (116 and 117) and wheel
// (115 and 116), one name occurs twice and one of its rows is shadowed.
TEST(WidgetRegistry, CatalogueHoldsTheThirtyFourTypesWithKindFlagsEventsAndPropertyCounts) {
  // Events: none, the five pointer events, or those five and "value". A type takes events
  // exactly when its objects may carry "events": the composites, which expand into parts with
  // events of their own, take none.
  enum class Events { None, Pointer, PointerAndValue };
  struct Case {
    std::string_view name;
    std::string_view kind;
    bool composite;
    bool accepts_events;
    Events events;
    std::size_t properties;
    std::size_t rows;  // rows over groups and own list, before shadowing
  };
  const Case cases[] = {
      {"container", "structural", false, true, Events::Pointer, 108, 108},
      {"label", "content", false, true, Events::Pointer, 108, 108},
      {"button", "content", false, true, Events::Pointer, 116, 116},
      {"image", "content", false, true, Events::Pointer, 116, 117},
      {"rect", "visual", false, true, Events::Pointer, 107, 107},
      {"shape", "visual", false, true, Events::Pointer, 107, 107},
      {"progress", "visual", false, true, Events::Pointer, 109, 109},
      {"chart", "visual", false, true, Events::Pointer, 111, 111},
      {"slider", "value", false, true, Events::PointerAndValue, 114, 114},
      {"arc", "value", false, true, Events::PointerAndValue, 113, 113},
      {"needle", "visual", false, true, Events::Pointer, 108, 108},
      {"spinner", "visual", false, true, Events::Pointer, 107, 107},
      {"effect", "visual", false, true, Events::Pointer, 30, 30},
      {"charging_orb", "visual", false, true, Events::Pointer, 31, 31},
      {"carousel", "data", false, true, Events::PointerAndValue, 27, 27},
      {"flip_card", "content", false, true, Events::PointerAndValue, 26, 26},
      {"glass", "visual", false, false, Events::None, 15, 15},
      {"toggle", "boolean", false, true, Events::Pointer, 110, 110},
      {"checkbox", "boolean", false, true, Events::Pointer, 106, 106},
      {"radio", "boolean", false, true, Events::Pointer, 106, 106},
      {"clock", "visual", false, true, Events::Pointer, 113, 113},
      {"page_flow", "structural", false, true, Events::Pointer, 120, 120},
      {"stackview", "structural", false, true, Events::Pointer, 113, 113},
      {"drawer", "structural", false, true, Events::Pointer, 109, 109},
      {"layer", "structural", false, true, Events::Pointer, 109, 109},
      {"tabview", "composite", true, false, Events::None, 25, 25},
      // With "font_charset" and "font_charset_file", the characters of options set at run time.
      {"dropdown", "composite", true, false, Events::None, 31, 31},
      {"msgbox", "composite", true, false, Events::None, 21, 21},
      {"table", "composite", true, false, Events::None, 19, 19},
      {"keyboard", "composite", true, false, Events::None, 36, 36},
      {"list", "data", false, true, Events::Pointer, 114, 114},
      {"wheel", "data", false, true, Events::Pointer, 115, 116},
      {"grid", "data", false, true, Events::Pointer, 111, 111},
      {"message_list", "composite", true, false, Events::None, 31, 31},
  };
  const auto& widgets = widget_registry().widgets;
  // Has to stop the test on a mismatch, because the loop below uses the registry's index on the
  // cases.
  ASSERT_EQ(widgets.size(), std::size(cases));
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    const Case& c = cases[i];
    const WidgetSpec& widget = widgets[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(widget.name, c.name);
    EXPECT_EQ(widget.composite, c.composite);
    EXPECT_EQ(widget.accepts_events, c.accepts_events);
    EXPECT_EQ(widget_category(widget), c.kind);
    const auto events = widget_event_names(widget);
    switch (c.events) {
      case Events::None: EXPECT_THAT(events, IsEmpty()); break;
      case Events::Pointer:
        EXPECT_THAT(events, ElementsAre("click", "press", "release", "long", "cancel"));
        break;
      case Events::PointerAndValue:
        EXPECT_THAT(events, ElementsAre("click", "press", "release", "long", "cancel", "value"));
        break;
    }
    EXPECT_FALSE(widget.summary.empty());
    const auto list = widget_property_list(widget);
    EXPECT_EQ(list.size(), c.properties);
    EXPECT_EQ(row_count(widget), c.rows);
    const auto names = names_of(list);
    // A set drops duplicates, so equal sizes mean that no name is listed twice once shadowing is
    // done.
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(widget_property_map(widget).size(), c.properties);
    // Checks the address: the lookup must hand out the catalogue's own element, not an equal copy.
    EXPECT_EQ(widget_registry_entry(c.name), &widget);
  }
}

TEST(WidgetRegistry, SummariesAreVerbatim) {
  EXPECT_EQ(widget_registry_entry("container")->summary,
            "Styled parent with optional rectangular child clipping and automatic layout.");
  EXPECT_EQ(widget_registry_entry("image")->summary,
            "Static or animated raster assets and compiled SVG vectors, with contain, cover and "
            "stretch fitting.");
  EXPECT_EQ(widget_registry_entry("message_list")->summary,
            "Virtualized conversation viewport with incoming and outgoing bubbles.");
}

TEST(WidgetRegistry, EntryLookupIsExactAndCaseSensitive) {
  // Index 1 is the label's place in the catalogue, right after the container.
  EXPECT_EQ(widget_registry_entry("label"), &widget_registry().widgets[1]);
  for (std::string_view name : {"Label", " label", "label ", "", "labels", "lab"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(widget_registry_entry(name), nullptr);
  }
}

TEST(WidgetRegistry, FirstRowOfARepeatedNameWins) {
  // The image's row allows -100..100 where the container's starts at 0. If the later row won, or
  // the bounds were merged, one of these columns would change.
  const PropertyDescriptor& image_morph = row_of("image", "morph");
  EXPECT_EQ(image_morph.minimum, -100);
  EXPECT_EQ(image_morph.maximum, 100);
  EXPECT_EQ(image_morph.doc,
            "Interpolation progress in percent (0..100 for SVG morph_to; -100..100 for "
            "bidirectional raster warp_grid)");
  EXPECT_EQ(row_of("container", "morph").minimum, 0);

  EXPECT_EQ(row_of("wheel", "snap_to_item").default_value, PropertyDefault{true});
  EXPECT_EQ(row_of("list", "snap_to_item").default_value, PropertyDefault{false});

  // The list keeps the winning row at the place of its first occurrence.
  const auto wheel = names_of(widget_property_list(*widget_registry_entry("wheel")));
  EXPECT_EQ(std::count(wheel.begin(), wheel.end(), "snap_to_item"), 1);
  // The winning row must stay directly before "dynamic_items"; a list that moved it to the place
  // of the repeated row would still pass the count above.
  EXPECT_EQ(std::find(wheel.begin(), wheel.end(), "snap_to_item") + 1,
            std::find(wheel.begin(), wheel.end(), "dynamic_items"));
}

TEST(WidgetRegistry, PropertyListIsGroupsInOrderThenOwnRows) {
  const auto glass = names_of(widget_property_list(*widget_registry_entry("glass")));
  // The full sequence is compared, so a changed group order fails here even when the set of names
  // stays the same.
  EXPECT_THAT(glass, ElementsAre("type", "parent", "parent_name", "x", "y", "w", "h", "name",
                                 "hidden", "backdrop", "blur", "tint_color", "tint_opacity",
                                 "radius", "opacity"));
  const auto container = names_of(widget_property_list(*widget_registry_entry("container")));
  EXPECT_EQ(container.front(), "type");
  // Eight rows come before the container's layout rows, so index 8 is the first of them, the row
  // that layout_property_group() also starts with.
  EXPECT_EQ(container[8], "min_width");
  EXPECT_EQ(container.back(), "clip_children");
}

TEST(WidgetRegistry, PropertyMapHoldsTheListInByteOrderAndFindsEachName) {
  for (const WidgetSpec& widget : widget_registry().widgets) {
    SCOPED_TRACE(widget.name);
    const PropertyMap& map = widget_property_map(widget);
    const std::vector<const PropertyDescriptor*>& list = widget_property_list(widget);
    ASSERT_EQ(map.size(), list.size());
    // A sorted range may still hold equal neighbours. Duplicates are ruled out by the equal sizes
    // together with the loop below, which finds each listed row under its own name.
    EXPECT_TRUE(std::is_sorted(map.begin(), map.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    for (const PropertyDescriptor* row : list) {
      const auto found = map.find(row->name);
      // Fatal, since the next line dereferences the iterator.
      ASSERT_NE(found, map.end()) << row->name;
      EXPECT_EQ(found->second, row);
      EXPECT_EQ(map.at(row->name), row);
      // A name one byte shorter or longer is another name.
      EXPECT_FALSE(map.contains(std::string(row->name) + "_"));
      // Cutting a one-byte name such as "x" would leave the empty name, which is checked
      // separately below.
      if (row->name.size() > 1) {
        const std::string_view shorter = row->name.substr(0, row->name.size() - 1);
        // The shortened name may happen to be another property of the same type, so the expected
        // answer comes from a linear scan of the list instead of being fixed to false.
        EXPECT_EQ(map.contains(shorter), std::any_of(list.begin(), list.end(), [&](const PropertyDescriptor* other) {
                    return other->name == shorter;
                  }));
      }
    }
    for (std::string_view absent : {"", "zzz", "__kav_overlay", "Type"}) EXPECT_FALSE(map.contains(absent));
  }
}

TEST(WidgetRegistry, TablesOfAnEntryMadeByHandAreEmpty) {
  // The name is that of a registered type with 108 properties, yet the tables come out empty: they
  // belong to the registry's own entries and are not found through the name.
  const WidgetSpec made{.name = "label", .summary = "", .properties = {}, .groups = {}};
  EXPECT_THAT(widget_property_list(made), IsEmpty());
  EXPECT_TRUE(widget_property_map(made).empty());
  EXPECT_THAT(widget_required_properties(made), IsEmpty());
}

TEST(WidgetRegistry, ThreadsAskingAtOnceShareOneTablePerType) {
  const std::vector<WidgetSpec>& widgets = widget_registry().widgets;
  constexpr std::size_t kThreads = 4;
  // Sized in full before any thread starts. Each thread writes only its own inner vector, so the
  // threads share no element they write to and need no lock around the results.
  std::vector<std::vector<const PropertyMap*>> seen(kThreads, std::vector<const PropertyMap*>(widgets.size()));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread walks the types from its own starting point.
      for (std::size_t k = 0; k < widgets.size(); ++k) {
        // The offset sets the starting points at 0, 7, 14 and 21, so the threads ask for different
        // types at the same moment. With 34 types, thread 3 at k = 20 reaches (20 + 21) % 34 = 7.
        // The modulo makes every thread visit each type once.
        const std::size_t type = (k + t * 7) % widgets.size();
        seen[t][type] = &widget_property_map(widgets[type]);
      }
    });
  // The results may be read only after all joins; before that they would race with the writers.
  for (std::thread& thread : threads) thread.join();
  // The vectors hold addresses, so equality means the same table objects, not tables with equal
  // content.
  for (std::size_t t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  for (std::size_t k = 0; k < widgets.size(); ++k) EXPECT_EQ(seen[0][k], &widget_property_map(widgets[k]));
}

TEST(WidgetRegistry, LookupOfUnknownNamesYieldsNone) {
  EXPECT_EQ(widget_property_lookup("rect", "no_such_field"), nullptr);
  // A name that exists on another type counts as unknown: "clip_children" belongs to the
  // container, not to the rectangle. The msgbox likewise has a width but no position.
  EXPECT_EQ(widget_property_lookup("rect", "clip_children"), nullptr);
  EXPECT_EQ(widget_property_lookup("no_such_widget", "x"), nullptr);
  EXPECT_EQ(widget_property_lookup("msgbox", "x"), nullptr);
  EXPECT_EQ(widget_property_lookup("msgbox", "y"), nullptr);
  EXPECT_NE(widget_property_lookup("msgbox", "w"), nullptr);
  for (std::string_view field : {"bind", "events", "fg_color", "layout"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(widget_property_lookup("glass", field), nullptr);
  }
}

TEST(WidgetRegistry, RowsCarryEveryColumn) {
  const PropertyDescriptor& x = row_of("rect", "x");
  EXPECT_EQ(x.name, "x");
  EXPECT_EQ(x.kind, PropertyKind::Int);
  EXPECT_EQ(x.doc, "x relative to parent");
  EXPECT_TRUE(x.required);
  EXPECT_TRUE(x.dynamic);
  // A variant compares the held kind before the value, so an integer 0 equals neither 0.0 nor
  // false. The default must therefore be written here with the exact type the registry stores.
  EXPECT_EQ(x.default_value, PropertyDefault{std::int64_t{0}});
  EXPECT_EQ(x.minimum, -32768);
  EXPECT_EQ(x.maximum, 32767);
  // Integer and fractional bounds are separate columns. An Int row fills the first pair and leaves
  // this one unset, while "store_scale" below does the reverse.
  EXPECT_EQ(x.number_minimum, std::nullopt);
  EXPECT_THAT(x.choices, IsEmpty());

  const PropertyDescriptor& fit = row_of("image", "fit");
  EXPECT_EQ(fit.kind, PropertyKind::Enum);
  EXPECT_FALSE(fit.required);
  EXPECT_FALSE(fit.dynamic);
  EXPECT_EQ(fit.default_value, PropertyDefault{std::string_view{"stretch"}});
  EXPECT_THAT(fit.choices, ElementsAre("stretch", "fill", "contain", "cover", "native"));
  EXPECT_EQ(fit.minimum, std::nullopt);

  const PropertyDescriptor& store_scale = row_of("image", "store_scale");
  EXPECT_EQ(store_scale.kind, PropertyKind::Number);
  EXPECT_EQ(store_scale.number_minimum, 0.05);
  EXPECT_EQ(store_scale.number_maximum, 1.0);
  // An empty PropertyDefault means that the row has no default, which is different from a default
  // of zero.
  EXPECT_EQ(store_scale.default_value, PropertyDefault{});
  EXPECT_EQ(row_of("image", "scale").default_value, PropertyDefault{1.0});

  const PropertyDescriptor& warp = row_of("image", "warp_grid");
  EXPECT_EQ(warp.kind, PropertyKind::PointList);
  EXPECT_EQ(warp.doc,
            "Four or nine [dx, dy] pixel offsets (-128..127) in row-major order; use {points: "
            "[...]} for signed runtime control, or {preset: turn_x|turn_y|bend_x|breathe, "
            "strength: -100..100}. turn_x also accepts tilt (-32..32)");

  EXPECT_EQ(row_of("image", "video_max_decoded_bytes").maximum,
            std::numeric_limits<std::int64_t>::max());
  // This bound does not fit a signed 32-bit integer, so integer limits have to be kept in 64 bits
  // even for properties with a smaller range.
  EXPECT_EQ(row_of("image", "video_start_ms").maximum, 4294967295);
  EXPECT_EQ(row_of("rect", "parent").minimum, -1);
  EXPECT_EQ(row_of("rect", "parent").maximum, 65534);
  EXPECT_EQ(row_of("rect", "parent").default_value, PropertyDefault{std::int64_t{-1}});
  EXPECT_EQ(row_of("chart", "series").kind, PropertyKind::ChartSeries);
  EXPECT_EQ(row_of("table", "rows").kind, PropertyKind::StringMatrix);
  EXPECT_EQ(row_of("table", "col_widths").kind, PropertyKind::NumberList);
  EXPECT_EQ(row_of("rect", "events").kind, PropertyKind::ActionList);
}

TEST(WidgetRegistry, GroupVariantsDifferInOneColumn) {
  // Types that take the same group of rows can still get a variant of it. The label and the button
  // differ in the default of "fg_color" and the text of "overflow", so editing one variant must
  // not be assumed to change the other.
  EXPECT_EQ(row_of("label", "fg_color").default_value,
            PropertyDefault{std::string_view{"#FFFFFF"}});
  EXPECT_EQ(row_of("label", "overflow").doc,
            "text overflow (ellipsis applies to the last visible line when text_wrap is enabled)");
  EXPECT_EQ(row_of("button", "fg_color").default_value, PropertyDefault{});
  EXPECT_EQ(row_of("button", "overflow").doc, "single-line overflow");
  EXPECT_EQ(row_of("checkbox", "fg_color").default_value,
            PropertyDefault{std::string_view{"#50B878"}});
  EXPECT_EQ(row_of("radio", "fg_color").default_value,
            PropertyDefault{std::string_view{"#55A0E8"}});
  EXPECT_EQ(row_of("toggle", "fg_color").default_value,
            PropertyDefault{std::string_view{"#22c55e"}});
  // A list's and a wheel's rows are text: a label's white.
  for (const char* type : {"list", "wheel"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(row_of(type, "fg_color").default_value, PropertyDefault{std::string_view{"#FFFFFF"}});
    // The white default goes with the rectangle's doc text, so these rows vary in the default and
    // not in the description.
    EXPECT_EQ(row_of(type, "fg_color").doc, row_of("rect", "fg_color").doc);
  }
  EXPECT_EQ(row_of("toggle", "bg_color").default_value,
            PropertyDefault{std::string_view{"#3f3f46"}});
  EXPECT_EQ(row_of("toggle", "bg_color").doc, row_of("rect", "bg_color").doc);
  EXPECT_EQ(row_of("toggle", "track_size").doc,
            "centered track thickness; 0 preserves the legacy inset");
  EXPECT_EQ(row_of("slider", "track_size").doc, "track thickness");
  EXPECT_EQ(widget_property_lookup("toggle", "bg_opacity"), nullptr);
  EXPECT_EQ(widget_property_lookup("toggle", "border_side"), nullptr);

  // checkbox and radio differ only in that one default.
  const auto checkbox = widget_property_list(*widget_registry_entry("checkbox"));
  const auto radio = widget_property_list(*widget_registry_entry("radio"));
  ASSERT_EQ(checkbox.size(), radio.size());
  for (std::size_t i = 0; i < checkbox.size(); ++i) {
    SCOPED_TRACE(checkbox[i]->name);
    EXPECT_EQ(checkbox[i]->name, radio[i]->name);
    // Works in both directions: the rows must differ at "fg_color" and agree everywhere else. An
    // accidental difference fails, and so does a lost one.
    EXPECT_EQ(same_row(*checkbox[i], *radio[i]), checkbox[i]->name != "fg_color");
  }
}

TEST(WidgetRegistry, ChargingOrbOwnListIsDerivedFromEffect) {
  // These 14 own rows and 17 from groups make the 31 rows of the catalogue. The order is part of
  // the check, so a change to the effect's rows that carries over to this list shows up here.
  EXPECT_THAT(own_names("charging_orb"),
              ElementsAre("runtime_style", "fg_color", "bg_color", "value", "period_ms", "playing",
                          "phase", "softness", "strength", "opacity", "ripple", "style",
                          "charging", "particles"));
  EXPECT_EQ(widget_property_lookup("charging_orb", "effect"), nullptr);
  EXPECT_EQ(widget_property_lookup("charging_orb", "shimmer_style"), nullptr);
  EXPECT_EQ(widget_property_lookup("charging_orb", "ring_style"), nullptr);
  EXPECT_EQ(row_of("charging_orb", "value").doc, "liquid level or visual intensity in percent");
  EXPECT_EQ(row_of("charging_orb", "style").default_value,
            PropertyDefault{std::string_view{"halo"}});
  EXPECT_TRUE(row_of("effect", "effect").required);
  EXPECT_TRUE(row_of("carousel", "icons").required);
  EXPECT_TRUE(row_of("flip_card", "front").required);
  EXPECT_TRUE(row_of("flip_card", "back").required);
}

TEST(WidgetRegistry, InteractiveCompositesEndWithTheInteractionStateRows) {
  const PropertyDescriptor& shared = row_of("rect", "enabled");
  for (std::string_view type : {"tabview", "dropdown", "msgbox", "keyboard", "message_list"}) {
    SCOPED_TRACE(type);
    const auto names = own_names(type);
    // Guards the iterator arithmetic below, which would step before the beginning of a shorter
    // list.
    ASSERT_GE(names.size(), 3u);
    EXPECT_THAT(std::vector(names.end() - 3, names.end()),
                ElementsAre("enabled", "disabled_color", "disabled_opacity"));
    EXPECT_TRUE(same_row(row_of(type, "enabled"), shared));
    EXPECT_EQ(shared.default_value, PropertyDefault{});
    EXPECT_EQ(row_of(type, "disabled_color").default_value,
              PropertyDefault{std::string_view{"#808080"}});
    EXPECT_EQ(row_of(type, "disabled_opacity").default_value, PropertyDefault{std::int64_t{112}});
  }
  // The table is a composite too, but it lacks these rows, so being composite does not imply
  // having them.
  EXPECT_EQ(widget_property_lookup("table", "enabled"), nullptr);
  EXPECT_EQ(widget_property_lookup("table", "disabled_color"), nullptr);
}

TEST(WidgetRegistry, OwnRowsThatDifferBetweenTypes) {
  EXPECT_EQ(row_of("msgbox", "hidden").default_value, PropertyDefault{true});
  EXPECT_EQ(row_of("tabview", "hidden").default_value, PropertyDefault{false});
  EXPECT_EQ(row_of("keyboard", "hidden").default_value, PropertyDefault{false});
  EXPECT_EQ(row_of("tabview", "cyclic").default_value, PropertyDefault{true});
  EXPECT_EQ(row_of("page_flow", "cyclic").default_value, PropertyDefault{false});
  EXPECT_EQ(row_of("message_list", "scroll_snapshot").default_value, PropertyDefault{true});
  EXPECT_EQ(row_of("list", "scroll_snapshot").default_value, PropertyDefault{false});
  EXPECT_EQ(row_of("grid", "scroll_snapshot").default_value, PropertyDefault{false});
  EXPECT_EQ(row_of("carousel", "selected").maximum, 11);
  EXPECT_EQ(row_of("carousel", "image_set").maximum, 3);

  EXPECT_EQ(row_of("chart", "min").default_value, PropertyDefault{std::int64_t{0}});
  EXPECT_EQ(row_of("chart", "max").default_value, PropertyDefault{std::int64_t{100}});
  // The chart's "min" has no lower bound, whereas the slider's is limited to the signed 32-bit
  // range; equal names do not imply equal limits.
  EXPECT_EQ(row_of("chart", "min").minimum, std::nullopt);
  EXPECT_EQ(row_of("slider", "min").minimum, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(row_of("slider", "max").maximum, std::numeric_limits<std::int32_t>::max());

  EXPECT_EQ(row_of("container", "clip_children").doc,
            "clip descendants and their hit areas to the container bounds");
  EXPECT_EQ(row_of("layer", "clip_children").doc,
            "clip descendants and their hit areas to the layer bounds");
  // The arc has no default thickness, while needle and spinner default to 0. The two cases must
  // stay apart, because the schema leaves out a default that is not there.
  EXPECT_EQ(row_of("arc", "thickness").default_value, PropertyDefault{});
  EXPECT_EQ(row_of("needle", "thickness").default_value, PropertyDefault{std::int64_t{0}});
  EXPECT_EQ(row_of("spinner", "thickness").default_value, PropertyDefault{std::int64_t{0}});

  for (std::string_view type : {"effect", "charging_orb", "carousel", "flip_card"}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(row_of(type, "opacity").default_value, PropertyDefault{std::int64_t{255}});
    EXPECT_FALSE(row_of(type, "opacity").dynamic);
    for (const PropertyDescriptor& row : widget_registry_entry(type)->properties) {
      // Among the own rows of these four types, "flipped" of the flip card is the one marked
      // dynamic. Fields such as the effect's "opacity" are still written as dynamic in the schema,
      // but through the runtime style rule and not through this column.
      EXPECT_EQ(row.dynamic, type == "flip_card" && row.name == "flipped") << row.name;
    }
  }
}

TEST(WidgetRegistry, LayoutGroupIsTheSharedLayoutRows) {
  const auto layout = layout_property_group();
  ASSERT_EQ(layout.size(), 25u);
  EXPECT_EQ(layout.front().name, "min_width");
  EXPECT_EQ(layout.back().name, "scroll");
  // Equal addresses show that the container refers to the shared rows instead of holding a copy,
  // so an edit to the group reaches it.
  EXPECT_EQ(&layout[0], widget_property_lookup("container", "min_width"));
}

TEST(WidgetRegistry, BindTargetsAreWhatEachTypeBindsAndTakeTheirText) {
  // Only a type that takes "bind_target" lists targets; a shape takes the row but no bind.
  for (const WidgetSpec& widget : widget_registry().widgets) {
    SCOPED_TRACE(widget.name);
    const bool has_row = widget_property_map(widget).contains("bind_target");
    // Checks both directions at once: a type with the row must list targets, and a type with
    // targets must have the row. The shape is the exception, with the row present and the list
    // empty.
    EXPECT_EQ(!widget.bind_targets.empty(), has_row && widget.name != "shape");
    for (std::string_view target : widget.bind_targets) EXPECT_TRUE(widget_has_bind_target(widget, target));
  }
  struct Case {
    std::string_view type;
    std::vector<std::string_view> targets;
    std::string text;
  };
  // Both the order of the targets and the exact text are compared: each name in quotes, joined by
  // a comma and a space. An empty list gives an empty text.
  const Case cases[] = {
      {"label", {"visible", "color", "text"}, R"("visible", "color", "text")"},
      {"slider", {"visible", "value", "text", "resource"}, R"("visible", "value", "text", "resource")"},
      {"effect", {"visible", "value"}, R"("visible", "value")"},
      {"image", {"visible", "resource"}, R"("visible", "resource")"},
      {"chart", {"visible", "color", "text", "resource", "data"}, R"("visible", "color", "text", "resource", "data")"},
      {"clock", {"visible", "text", "resource"}, R"("visible", "text", "resource")"},
      {"grid", {"visible"}, R"("visible")"},
      {"shape", {}, ""},
      {"tabview", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const WidgetSpec* widget = widget_registry_entry(c.type);
    ASSERT_NE(widget, nullptr);
    EXPECT_THAT(widget->bind_targets, ElementsAreArray(c.targets));
    EXPECT_EQ(widget_bind_targets_text(*widget), c.text);
  }
  EXPECT_FALSE(widget_has_bind_target(*widget_registry_entry("needle"), "color"));
}

TEST(WidgetRegistry, PropertyKindNamesFollowTheEnumerators) {
  EXPECT_EQ(property_kind_name(PropertyKind::Bool), "bool");
  EXPECT_EQ(property_kind_name(PropertyKind::PointList), "point_list");
  EXPECT_EQ(property_kind_name(PropertyKind::Number), "number");
  EXPECT_EQ(property_kind_name(PropertyKind::ChartSeries), "chart_series");
}

TEST(JsonFieldGetters, ReadOnlyMembersOfTheirKind) {
  const nlohmann::json object = nlohmann::json::parse(R"({
    "big": 18446744073709551615, "max_i64": 9223372036854775807, "neg": -5, "pos": 7,
    "float": 3.0, "text": "hi", "flag": true, "null": null, "list": [1]
  })");
  // The fallbacks, -1 for signed and 99 for unsigned, occur nowhere in the object, so a fallback
  // cannot be mistaken for a value that was read.
  struct Case {
    std::string_view key;
    std::int64_t i64;
    std::uint64_t u64;
  };
  // A number must be stored as an integer and fit the asked type. 18446744073709551615 is too
  // large for the signed getter, and -5 cannot be unsigned. 3.0 is refused by both although it is
  // whole, and true does not count as 1.
  const Case cases[] = {
      {"big", -1, 18446744073709551615u},
      {"max_i64", 9223372036854775807, 9223372036854775807u},
      {"neg", -5, 99},
      {"pos", 7, 7},
      {"float", -1, 99},
      {"text", -1, 99},
      {"flag", -1, 99},
      {"null", -1, 99},
      {"list", -1, 99},
      {"absent", -1, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(json_field_i64_or(object, c.key, -1), c.i64);
    EXPECT_EQ(json_field_u64_or(object, c.key, 99), c.u64);
  }
  EXPECT_EQ(json_field_str_or(object, "text", "x"), "hi");
  EXPECT_EQ(json_field_str_or(object, "pos", "x"), "x");
  EXPECT_TRUE(json_field_bool_or(object, "flag", false));
  EXPECT_FALSE(json_field_bool_or(object, "pos", false));
  // Integers built in code are signed; they count all the same.
  const nlohmann::json built = {{"n", std::int64_t{12}}};
  EXPECT_EQ(json_field_u64_or(built, "n", 0), 12u);
  // An array has no members to look up, so the fallback is returned rather than its element 1.
  EXPECT_EQ(json_field_i64_or(nlohmann::json::array({1}), "n", 4), 4);
}

TEST(WidgetPropGetters, FallBackToRegistryDefaultsOfTheSameKind) {
  const auto object = [](std::string_view text) { return nlohmann::json::parse(text); };
  // A getter takes the object's value if it has the right kind, then the registry default if that
  // has the right kind, and last zero, false or no string. Written values are not held to the
  // row's limits: -5 and 300 come back unchanged.
  EXPECT_EQ(widget_prop_int(object("{}"), "rect", "opacity"), 255);
  EXPECT_EQ(widget_prop_int(object(R"({"opacity": 3.0})"), "rect", "opacity"), 255);
  EXPECT_EQ(widget_prop_int(object(R"({"opacity": -5})"), "rect", "opacity"), -5);
  EXPECT_EQ(widget_prop_int(object(R"({"opacity": 300})"), "rect", "opacity"), 300);
  EXPECT_EQ(widget_prop_int(object("{}"), "rect", "w"), 0);
  // The registry default here is 1.0, a fractional number, so the integer getter skips it and ends
  // at 0 instead of converting it to 1.
  EXPECT_EQ(widget_prop_int(object("{}"), "image", "scale"), 0);
  EXPECT_EQ(widget_prop_int(object("{}"), "no_such_widget", "opacity"), 0);
  // A written value needs no registry entry; an unknown type only takes away the default.
  EXPECT_EQ(widget_prop_int(object(R"({"w": 40})"), "no_such_widget", "w"), 40);

  EXPECT_TRUE(widget_prop_bool(object("{}"), "effect", "playing"));
  // The 0 is a number and not a boolean, so it is ignored and the default of true applies.
  EXPECT_TRUE(widget_prop_bool(object(R"({"playing": 0})"), "effect", "playing"));
  EXPECT_FALSE(widget_prop_bool(object(R"({"playing": false})"), "effect", "playing"));
  // This row has no default, so false is the last resort. The caller cannot tell it from a false
  // written in the object.
  EXPECT_FALSE(widget_prop_bool(object("{}"), "rect", "enabled"));

  EXPECT_EQ(widget_prop_str(object("{}"), "image", "fit"), "stretch");
  EXPECT_EQ(widget_prop_str(object(R"({"fit": 7})"), "image", "fit"), "stretch");
  EXPECT_EQ(widget_prop_str(object(R"({"fit": "cover"})"), "image", "fit"), "cover");
  EXPECT_EQ(widget_prop_str(object("{}"), "rect", "bg_color"), std::nullopt);
  EXPECT_EQ(widget_prop_str(object("{}"), "rect", "opacity"), std::nullopt);
  EXPECT_EQ(widget_prop_str(object("{}"), "label", "fg_color"), "#FFFFFF");

  // The default itself, whatever an object writes.
  EXPECT_EQ(widget_default_str("image", "fit"), "stretch");
  EXPECT_EQ(widget_default_str("list", "fg_color"), "#FFFFFF");
  EXPECT_EQ(widget_default_str("rect", "bg_color"), std::nullopt);
  EXPECT_EQ(widget_default_str("rect", "opacity"), std::nullopt);  // a number
  EXPECT_EQ(widget_default_str("no_such_widget", "fit"), std::nullopt);
}

}  // namespace
}  // namespace kav
