/*
 * Pins the JSON cards that describe widget types and their fields, by comparing what the schema
 * writers return with literal text or with the registry. property_schema_json writes a bare row,
 * widget_field_schema_json adds what depends on the widget type, and widget_schema_json gathers
 * the fields of one type into a card. The helpers at the top look up a type or row and serialise
 * the result, so that a test compares plain strings. Some tests hold hand-written examples, others
 * walk the whole registry so that a new type is covered without an edit here.
 */
#include "compiler/widget/widget.h"

#include <array>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"

namespace kav {
namespace {

// The expected texts below list object keys alphabetically, which is the order nlohmann::json's
// default object type keeps them in. A literal written in another key order would not match.
std::string compact(const nlohmann::json& value) { return write_json(value, JsonStyle::Compact); }

// The type has to be registered, since the entry is dereferenced for the caller. The check is an
// EXPECT because the ASSERT macros return without a value and so do not compile in a function that
// returns a reference.
const WidgetSpec& schema_widget(std::string_view type) {
  const WidgetSpec* widget = widget_registry_entry(type);
  EXPECT_NE(widget, nullptr) << type;
  return *widget;
}

// Looks up the row and the widget separately and hands over both: the row carries the static
// columns, while the widget type decides the dynamic part. The same "x" field therefore prints
// template "own_fill" for rect but "unsupported" for label.
std::string field_json(std::string_view type, std::string_view field) {
  const PropertyDescriptor* row = widget_property_lookup(type, field);
  EXPECT_NE(row, nullptr) << type << "." << field;
  return compact(widget_field_schema_json(schema_widget(type), *row));
}

// Compares whole texts, so a member that appears, disappears or changes its number format fails
// the test just as a wrong value does.
TEST(WidgetFieldSchemaJson, PinsEveryMemberOfTypicalFields) {
  // Filled by position from the table below, so the order type, field, json matters: the three
  // members have the same type and a swap would still compile.
  struct Case {
    std::string_view type;
    std::string_view field;
    std::string_view json;
  };
  // The raw strings use the delimiter j because some docs end in a closing parenthesis directly
  // before the quote, as in "90 right)", and that pair would end a raw string without a delimiter.
  const Case cases[] = {
      // An int geometry field with its dynamic expression.
      {"rect", "x",
       R"j({"default":0,"doc":"x relative to parent","dynamic":true,"dynamic_expression":{"max":32767,"min":-32768,"scene":"supported","template":"own_fill","template_property":"field_name"},"maximum":32767,"minimum":-32768,"required":true,"type":"int"})j"},
      {"label", "x",
       R"j({"default":0,"doc":"x relative to parent","dynamic":true,"dynamic_expression":{"max":32767,"min":-32768,"scene":"supported","template":"unsupported","template_property":"field_name"},"maximum":32767,"minimum":-32768,"required":true,"type":"int"})j"},
      {"image", "w",
       R"j({"doc":"width in px","dynamic":true,"dynamic_expression":{"max":32767,"min":1,"scene":"svg","template":"unsupported","template_property":"field_name"},"maximum":65535,"minimum":0,"required":true,"type":"int"})j"},
      {"image", "rotation",
       R"j({"default":0,"doc":"clockwise image rotation around the bounding-box center; source alpha is supported; clipped to the box","dynamic":true,"dynamic_expression":{"max":32767,"min":-32768,"scene":"image","template":"image","template_property":"field_name"},"maximum":32767,"minimum":-32768,"type":"int"})j"},
      {"arc", "start_angle",
       R"j({"default":135,"doc":"arc start angle clockwise from top (0 top, 90 right)","dynamic":true,"dynamic_expression":{"max":359,"min":0,"scene":"supported","template":"unsupported","template_property":"field_name"},"maximum":359,"minimum":0,"type":"int"})j"},
      // The widget type decides: shape's opacity row is dynamic, shape supports neither use.
      {"shape", "opacity",
       R"j({"default":255,"doc":"0-255 blend opacity","dynamic":false,"dynamic_expression":{"max":255,"min":0,"scene":"unsupported","template":"unsupported","template_property":"field_name"},"maximum":255,"minimum":0,"type":"int"})j"},
      {"glass", "opacity",
       R"j({"default":255,"doc":"overall opacity","dynamic":false,"dynamic_expression":{"max":255,"min":0,"scene":"unsupported","template":"unsupported","template_property":"field_name"},"maximum":255,"minimum":0,"type":"int"})j"},
      // Numbers with bounds print as floats, whole ones with ".0".
      {"image", "store_scale",
       R"j({"doc":"pre-scale factor applied when encoding","maximum":1.0,"minimum":0.05,"type":"number"})j"},
      {"image", "scale",
       R"j({"default":1.0,"doc":"initial runtime image scale","maximum":16.0,"minimum":0.0625,"type":"number"})j"},
      // An enum with its choices in documented order.
      {"image", "fit",
       R"j({"choices":["stretch","fill","contain","cover","native"],"default":"stretch","doc":"image fit mode (native draws 1:1 native pixels centered in the box with tight rotated dirty bounds)","type":"enum"})j"},
      {"effect", "effect",
       R"j({"choices":["pulse","ring","liquid","shimmer"],"doc":"procedural visual","required":true,"type":"enum"})j"},
      // An effect's runtime-style fields.
      {"effect", "opacity",
       R"j({"default":255,"doc":"overall effect opacity","dynamic":true,"dynamic_expression":{"max":255,"min":0,"scene":"unsupported","template":"unsupported","template_property":"field_name"},"maximum":255,"minimum":0,"runtime_update":"runtime_style","type":"int"})j"},
      {"effect", "fg_color",
       R"j({"default":"#38BDF8","doc":"effect color","dynamic":true,"runtime_update":"runtime_style","type":"color"})j"},
      {"carousel", "image_set",
       R"j({"default":0,"doc":"initial compiled image group index","dynamic":true,"maximum":3,"minimum":0,"runtime_update":"runtime_style","type":"int"})j"},
      // Not an expression field: the row's own flag stands.
      {"label", "text", R"j({"doc":"static text content (UTF-8)","dynamic":true,"type":"string"})j"},
      {"rect", "parent",
       R"j({"default":-1,"doc":"parent object index (-1 = screen root)","maximum":65534,"minimum":-1,"required":true,"type":"int"})j"},
  };
  // The checks are EXPECTs, so one wrong field does not hide the others, and the trace names the
  // type and field that a bare text comparison would not show.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "." + std::string(c.field));
    EXPECT_EQ(field_json(c.type, c.field), c.json);
  }
}

// Shows where the row's columns end and the widget's influence begins. The "x" row prints
// "dynamic":true here, although the glass card below prints false for the same field and adds a
// "dynamic_expression": that part needs the widget type, which this writer is not given.
TEST(PropertySchemaJson, WritesOnlyTheRowsOwnColumns) {
  const PropertyDescriptor* x = widget_property_lookup("glass", "x");
  // An ASSERT, as the pointer is dereferenced on the next line and the test has to stop first if
  // the lookup fails.
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(compact(property_schema_json(*x)),
            R"j({"default":0,"doc":"x relative to parent","dynamic":true,"maximum":32767,"minimum":-32768,"required":true,"type":"int"})j");
  // The opposite extreme to "x": a row without default, bounds, choices or flags. Unset columns
  // are left out instead of being written as null or false, so doc and type are all that remains.
  const PropertyDescriptor* warp = widget_property_lookup("image", "warp_grid");
  ASSERT_NE(warp, nullptr);
  EXPECT_EQ(compact(property_schema_json(*warp)),
            R"j({"doc":"Four or nine [dx, dy] pixel offsets (-128..127) in row-major order; use {points: [...]} for signed runtime control, or {preset: turn_x|turn_y|bend_x|breathe, strength: -100..100}. turn_x also accepts tilt (-32..32)","type":"point_list"})j");
}

// nlohmann::json compares numbers of different kinds by value, so a signed 5 equals an unsigned 5
// and an ordinary equality check would miss a change of kind. That is why the kinds are asked for
// directly.
TEST(WidgetFieldSchemaJson, NonNegativeIntegersAreUnsigned) {
  // Values built here hold the number kinds the JSON reader makes of the same text.
  const nlohmann::json x = widget_field_schema_json(schema_widget("rect"),
                                                    *widget_property_lookup("rect", "x"));
  EXPECT_TRUE(x["maximum"].is_number_unsigned());
  // The default of x is 0, the edge case: zero counts as non-negative and has to be stored
  // unsigned too.
  EXPECT_TRUE(x["default"].is_number_unsigned());
  // is_number_integer is true for signed and unsigned integers alike, so the two checks on -32768
  // belong together: the first rules out unsigned, the second rules out a float.
  EXPECT_FALSE(x["minimum"].is_number_unsigned());
  EXPECT_TRUE(x["minimum"].is_number_integer());
  // The rule also holds for the nested object, where "max" is 32767.
  EXPECT_TRUE(x["dynamic_expression"]["max"].is_number_unsigned());
  const nlohmann::json scale = widget_field_schema_json(schema_widget("image"),
                                                        *widget_property_lookup("image", "scale"));
  // The default scale is 1.0, a whole number; it must stay a float and not collapse to the integer
  // 1.
  EXPECT_TRUE(scale["default"].is_number_float());
  EXPECT_TRUE(scale["minimum"].is_number_float());
}

// Pins one small card completely, its two top-level members included: "fields" and "kind", with no
// "events". The 15 fields are the six own rows of glass plus nine that come from its shared
// groups. The adjacent literals join into one string, split per field so that a difference is easy
// to place.
TEST(WidgetSchemaJson, GlassCardInFull) {
  EXPECT_EQ(
      compact(widget_schema_json(schema_widget("glass"))),
      R"j({"fields":{"backdrop":{"doc":"name of a preceding static image with the same parent","required":true,"type":"string"},)j"
      R"j("blur":{"default":12,"doc":"build-time blur radius in display pixels","maximum":32,"minimum":0,"type":"int"},)j"
      R"j("h":{"doc":"height in px","dynamic":false,"dynamic_expression":{"max":32767,"min":1,"scene":"unsupported","template":"unsupported","template_property":"field_name"},"maximum":65535,"minimum":0,"required":true,"type":"int"},)j"
      R"j("hidden":{"default":false,"doc":"start hidden (show via actions or set_visible)","dynamic":true,"type":"bool"},)j"
      R"j("name":{"doc":"stable component name; generates KAV_OBJ_KEY_<NAME>","type":"identifier"},)j"
      R"j("opacity":{"default":255,"doc":"overall opacity","dynamic":false,"dynamic_expression":{"max":255,"min":0,"scene":"unsupported","template":"unsupported","template_property":"field_name"},"maximum":255,"minimum":0,"type":"int"},)j"
      R"j("parent":{"default":-1,"doc":"parent object index (-1 = screen root)","maximum":65534,"minimum":-1,"required":true,"type":"int"},)j"
      R"j("parent_name":{"doc":"parent by name instead of index","type":"string"},)j"
      R"j("radius":{"default":16,"doc":"rounded corner radius in pixels","dynamic":false,"dynamic_expression":{"max":32767,"min":0,"scene":"unsupported","template":"unsupported","template_property":"field_name"},"maximum":128,"minimum":0,"type":"int"},)j"
      R"j("tint_color":{"default":"#D8EAFF","doc":"frosted material tint","type":"color"},)j"
      R"j("tint_opacity":{"default":70,"doc":"tint strength","maximum":255,"minimum":0,"type":"int"},)j"
      R"j("type":{"doc":"widget type","required":true,"type":"string"},)j"
      R"j("w":{"doc":"width in px","dynamic":false,"dynamic_expression":{"max":32767,"min":1,"scene":"unsupported","template":"unsupported","template_property":"field_name"},"maximum":65535,"minimum":0,"required":true,"type":"int"},)j"
      R"j("x":{"default":0,"doc":"x relative to parent","dynamic":false,"dynamic_expression":{"max":32767,"min":-32768,"scene":"unsupported","template":"unsupported","template_property":"field_name"},"maximum":32767,"minimum":-32768,"required":true,"type":"int"},)j"
      R"j("y":{"default":0,"doc":"y relative to parent","dynamic":false,"dynamic_expression":{"max":32767,"min":-32768,"scene":"unsupported","template":"unsupported","template_property":"field_name"},"maximum":32767,"minimum":-32768,"required":true,"type":"int"}},)j"
      R"j("kind":"visual"})j");
}

// Guards against a card that changes when it is written and parsed again, for instance through a
// number kind or a character that does not survive the text form.
TEST(WidgetSchemaJson, EveryCardReadsBackEqual) {
  for (const WidgetSpec& widget : widget_registry().widgets) {
    SCOPED_TRACE(widget.name);
    const nlohmann::json card = widget_schema_json(widget);
    // Uses the pretty style, since the other tests here already go through the compact one.
    const auto text = write_json(card, JsonStyle::Pretty);
    const auto read = parse_json(text);
    // Stops before *read is used. In this loop it also ends the whole test, so the types after the
    // failing one are not visited.
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_TRUE(json_equal(*read, card));
    // Object keys are unique, so two rows of the same name would merge into one member and leave
    // the card with fewer fields than the property list has rows.
    EXPECT_EQ(card["fields"].size(), widget_property_list(widget).size());
  }
}

// Samples what differs between types: the events they list, their kind, and how many fields their
// groups and own rows add up to.
TEST(WidgetSchemaJson, CardsCarryEventsKindAndEveryField) {
  const nlohmann::json slider = widget_schema_json(schema_widget("slider"));
  // A slider lists the same five events as the button below plus "value", which comes last.
  EXPECT_EQ(compact(slider["events"]), R"j(["click","press","release","long","cancel","value"])j");
  EXPECT_EQ(slider["kind"], "value");
  // The totals 114 and 116 change whenever a row is added to or removed from a group these types
  // use, so an intended edit of a shared group has to update them.
  EXPECT_EQ(slider["fields"].size(), 114u);
  const nlohmann::json button = widget_schema_json(schema_widget("button"));
  EXPECT_EQ(compact(button["events"]), R"j(["click","press","release","long","cancel"])j");
  EXPECT_EQ(widget_schema_json(schema_widget("tabview"))["kind"], "composite");
  const nlohmann::json image = widget_schema_json(schema_widget("image"));
  EXPECT_EQ(image["fields"].size(), 116u);
  EXPECT_EQ(image["fields"]["morph"]["minimum"], -100);
  // A style may only use the choices of the widget's own "style" row.
  EXPECT_EQ(compact(widget_schema_json(schema_widget("charging_orb"))["fields"]["style"]["choices"]),
            R"j(["liquid","halo","plasma"])j");
}

// A field's choices are those its checks accept of the widget: "bind_target" lists the
// states the type's bind drives (none for a shape), every other field its row's choices.
TEST(WidgetSchemaJson, ABindTargetListsTheStatesOfItsWidgetOnly) {
  // Returns a string of its own, so nothing keeps pointing into the card, which is a temporary
  // that ends with the statement.
  const auto targets = [](std::string_view type) {
    return compact(widget_schema_json(schema_widget(type))["fields"]["bind_target"]["choices"]);
  };
  // The order is part of the expectation: it is that of the type's bind target list, not an
  // alphabetical one, as "visible" before "color" shows.
  EXPECT_EQ(targets("rect"), R"j(["visible","color"])j");
  EXPECT_EQ(targets("label"), R"j(["visible","color","text"])j");
  EXPECT_EQ(targets("image"), R"j(["visible","resource"])j");
  EXPECT_EQ(targets("needle"), R"j(["visible","value","text","resource"])j");
  EXPECT_EQ(targets("chart"), R"j(["visible","color","text","resource","data"])j");
  EXPECT_EQ(targets("grid"), R"j(["visible"])j");
  // For a type without targets the member is still present and holds an empty array; it is not
  // left out or null.
  EXPECT_EQ(targets("shape"), "[]");
  for (const WidgetSpec& widget : widget_registry().widgets) {
    SCOPED_TRACE(widget.name);
    const nlohmann::json fields = widget_schema_json(widget)["fields"];
    // Some types have no such field at all, as the full glass card shows, and indexing the const
    // object with a missing key is not allowed.
    if (!fields.contains("bind_target")) continue;
    // Starts as an explicit array because a default-made json value is null, and null would not
    // equal the empty list expected for a shape.
    nlohmann::json want = nlohmann::json::array();
    for (std::string_view target : widget.bind_targets) want.push_back(std::string(target));
    EXPECT_EQ(fields["bind_target"]["choices"], want);
  }
}

// Events are listed for exactly the types whose objects may carry "events".
TEST(WidgetSchemaJson, EventsAreListedWhereAnObjectMayCarryThem) {
  // Comparing the two booleans checks both directions at once: a list of events without the field
  // fails, and so does the field without a list.
  for (const WidgetSpec& widget : widget_registry().widgets) {
    SCOPED_TRACE(widget.name);
    const nlohmann::json card = widget_schema_json(widget);
    EXPECT_EQ(card.contains("events"), card["fields"].contains("events"));
  }
  // A fixed negative example beside the loop, which on its own would also accept cards that all
  // carry both members.
  EXPECT_FALSE(widget_schema_json(schema_widget("dropdown")).contains("events"));
}

// Spells out the capability table by hand for all 34 types, in groups that behave alike, and
// compares each entry for both uses. An edit that changes one type of a group fails here under
// that type's name.
TEST(WidgetDynamicCapability, FollowsTheTypeTheFieldAndTheUse) {
  using enum DynamicCapability;
  // Capabilities of x/y, w/h, opacity/radius, rotation, start_angle, image_opacity, each as
  // {scene, template}.
  using Pair = std::array<DynamicCapability, 2>;
  // The types of one row are a space-separated list that share all six pairs. Rows are filled by
  // position, so the pairs have to follow the member order, starting with xy and ending with
  // image_opacity.
  struct Case {
    std::string_view types;
    Pair xy, wh, opacity_radius, rotation, start_angle, image_opacity;
  };
  const Pair none{Unsupported, Unsupported};
  const Case cases[] = {
      {"container rect page_flow stackview drawer layer", {Supported, OwnFill}, {OwnFill, OwnFill},
       {OwnFill, OwnFill}, {Image, Unsupported}, none, none},
      {"image", {Supported, Unsupported}, {Svg, Unsupported}, none, {Image, Image}, none,
       {Svg, Unsupported}},
      {"arc", {Supported, Unsupported}, none, none, {Image, Unsupported}, {Supported, Unsupported},
       none},
      {"label button progress chart slider needle spinner toggle checkbox radio clock list wheel "
       "grid",
       {Supported, Unsupported}, none, none, {Image, Unsupported}, none, none},
      {"shape", {Supported, Unsupported}, none, none, none, none, none},
      {"effect charging_orb carousel flip_card glass tabview dropdown msgbox table keyboard "
       "message_list",
       none, none, none, none, none, none},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    std::string_view rest = c.types;
    while (!rest.empty()) {
      // For the last name find returns npos, and substr then takes all that is left, so no
      // trailing space is needed.
      const std::string_view type = rest.substr(0, rest.find(' '));
      // Drops the name and its space. The last name has no space after it, so the length is
      // capped: for "image", min(5, 6) removes 5 and leaves an empty view, where removing 6 would
      // be undefined behaviour.
      rest.remove_prefix(std::min(rest.size(), type.size() + 1));
      const WidgetSpec& widget = schema_widget(type);
      ++seen;
      // Maps each field name to its column of the case. "text" and "bg_color" are expected to
      // support neither use for any type, which covers fields outside the six columns.
      const std::pair<std::string_view, Pair> expected[] = {
          {"x", c.xy},           {"y", c.xy},
          {"w", c.wh},           {"h", c.wh},
          {"opacity", c.opacity_radius}, {"radius", c.opacity_radius},
          {"rotation", c.rotation},      {"start_angle", c.start_angle},
          {"image_opacity", c.image_opacity}, {"text", none},
          {"bg_color", none},
      };
      for (const auto& [field, want] : expected) {
        SCOPED_TRACE(std::string(type) + "." + std::string(field));
        // The last argument selects the use: false asks for the scene, true for the template,
        // matching positions 0 and 1 of a pair.
        EXPECT_EQ(widget_dynamic_capability(widget, field, false), want[0]);
        EXPECT_EQ(widget_dynamic_capability(widget, field, true), want[1]);
      }
    }
  }
  // The groups hold 6 + 1 + 1 + 14 + 1 + 11 = 34 names, the size of the catalogue, so a newly
  // registered type has to be sorted into a group and this number raised.
  EXPECT_EQ(seen, 34u);
}

// The mark depends on type and field together: "opacity" is marked for an effect, yet glass has an
// "opacity" row too and expects no marks at all.
TEST(WidgetRuntimeStyleField, MarksTheEffectTypesAppearanceFields) {
  struct Case {
    std::string_view type;
    std::vector<std::string_view> fields;  // in property-list order
  };
  const Case cases[] = {
      {"effect", {"fg_color", "period_ms", "softness", "strength", "opacity"}},
      {"charging_orb",
       {"fg_color", "period_ms", "softness", "strength", "opacity", "ripple", "particles"}},
      {"carousel", {"image_set", "depth", "spacing", "period_ms", "opacity"}},
      {"flip_card", {"image_set", "depth", "period_ms", "opacity"}},
      {"rect", {}},
      {"glass", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Walks the type's property list instead of the expected names, so a field that is marked
    // unexpectedly shows up as an extra element. The vector comparison also pins the order.
    std::vector<std::string_view> marked;
    for (const PropertyDescriptor* row : widget_property_list(schema_widget(c.type)))
      if (widget_runtime_style_field(c.type, row->name)) marked.push_back(row->name);
    EXPECT_EQ(marked, c.fields);
  }
  // An unknown type has no marked fields, even when the field name is one that other types mark.
  EXPECT_FALSE(widget_runtime_style_field("no_such_widget", "opacity"));
}

// The category is asked of a WidgetSpec built on the spot, so neither an unknown nor an empty name
// may fail; both fall back to "widget".
TEST(WidgetCategory, UnregisteredTypesAreWidgets) {
  const WidgetSpec stranger{.name = "sprite"};
  EXPECT_EQ(widget_category(stranger), "widget");
  const WidgetSpec empty{};
  EXPECT_EQ(widget_category(empty), "widget");
  // The composite flag wins over the name: "rect" is a registered plain type, yet the flag alone
  // makes this one "composite".
  const WidgetSpec composite{.name = "rect", .composite = true};
  EXPECT_EQ(widget_category(composite), "composite");
}

}  // namespace
}  // namespace kav
