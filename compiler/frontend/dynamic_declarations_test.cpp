/*
 * Runs the expansion of bounded declarations on small object arrays and compares the rewritten
 * JSON, the messages and the places of the findings. Each test goes through normalise, which
 * parses the text, expands it and flattens the diagnostics into strings, so a case is only text in
 * and text out. The cases cover a clean move, each kind of finding with whether the declaration is
 * still stored, property names shared within an object, and members or types that must stay as
 * written.
 */
#include "compiler/frontend/member_expansion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_test_support.h"

namespace kav {
namespace {

using frontend_test::canon;
using frontend_test::compact;
using frontend_test::json_of;

// What one expansion left behind; messages and places run in parallel, one entry of each per
// finding.
struct Outcome {
  std::string objects;
  std::vector<std::string> messages;
  std::vector<std::string> places;  ///< "<path> #<object index> <property>" of each finding
};

// Code and severity are the same for each finding, so they are checked here and the tests compare
// only text and place.
Outcome normalise(std::string_view objects) {
  nlohmann::json array = json_of(objects);
  std::vector<Diagnostic> diagnostics;
  expand_dynamic_declarations(array, diagnostics);
  Outcome out{compact(array), {}, {}};
  for (const Diagnostic& d : diagnostics) {
    EXPECT_EQ(d.code, "KAVC-RS-DYNAMIC");
    EXPECT_EQ(d.severity, Severity::Error);
    out.messages.push_back(d.message);
    // A "-" stands for a field that is not set, so a finding that lost its path, object or member
    // fails the comparison instead of passing unseen.
    out.places.push_back(d.path.value_or("-") + " #" + (d.object_index ? std::to_string(*d.object_index) : "-") +
                         " " + d.property.value_or("-"));
  }
  return out;
}

/// The place each message names: its path (the text before ": "), that object and member.
std::vector<std::string> places_named_by(const std::vector<std::string>& messages, std::string_view object_and_member) {
  // For "$.objects[3].w.min: expected integer" and "#3 w" this gives "$.objects[3].w.min #3 w":
  // the path reaches down to the limit, but the property is the member w.
  std::vector<std::string> places;
  for (const std::string& message : messages)
    places.push_back(message.substr(0, message.find(": ")) + " " + std::string(object_and_member));
  return places;
}

// x names its property, y does not and is stored under its own name, and h is a plain number that
// must not appear in "__kav_dynamic".
TEST(DynamicDeclarations, ADeclarationMovesIntoKavDynamic) {
  Outcome r = normalise(R"([{"type":"label","x":{"min":0,"max":200,"default":10,"property":"slide_x"},
      "y":{"min":-5,"max":5,"default":0},"h":30}])");
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.objects, canon(R"([{"type":"label","x":10,"y":0,"h":30,"__kav_dynamic":{
      "x":{"property":"slide_x","min":0,"max":200,"default":10},
      "y":{"property":"y","min":-5,"max":5,"default":0}}}])"));
}

// `stored` splits the findings in two: range, order and naming problems keep the declaration,
// while unknown keys and non-integer limits leave w untouched. The last row has no finding and
// shows that a digit is allowed in a property name.
TEST(DynamicDeclarations, Reports) {
  struct Case {
    std::string_view declaration;  // of member w in object 3
    std::vector<std::string> want;
    bool stored;
  };
  const Case cases[] = {
      {R"({"min":0,"max":200,"default":10})", {"$.objects[3].w.min: expected 1..32767, got 0"}, true},
      {R"({"min":50,"max":50,"default":50})", {"$.objects[3].w.min: min must be below max"}, true},
      {R"({"min":1,"max":200,"default":300})", {"$.objects[3].w.default: default must be inside min..max"}, true},
      {R"({"min":1,"max":2,"default":1,"step":1,"label":"x"})", {R"($.objects[3].w: unknown keys: ["label", "step"])"}, false},
      {R"({"min":1,"max":20,"default":10.5})", {"$.objects[3].w.default: expected integer"}, false},
      {R"({"max":"2","default":1})", {"$.objects[3].w.min: expected integer", "$.objects[3].w.max: expected integer"}, false},
      {R"({"min":1,"max":2,"default":1,"property":"SlideX"})",
       {R"($.objects[3].w.property: invalid property key "SlideX"; expected lower_snake_case)"}, true},
      {R"({"min":1,"max":2,"default":1,"property":"slide__x"})",
       {R"($.objects[3].w.property: invalid property key "slide__x"; expected lower_snake_case)"}, true},
      {R"({"min":1,"max":2,"default":1,"property":"slide_"})",
       {R"($.objects[3].w.property: invalid property key "slide_"; expected lower_snake_case)"}, true},
      {R"({"min":1,"max":2,"default":1,"property":"slide_x2"})", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    const std::string object = R"({"type":"label","w":)" + std::string(c.declaration) + "}";
    // The three leading elements take the early exits for an empty object, a non-object and a type
    // that is not a string. None may add a finding, and the tested object must still be reported
    // at index 3.
    Outcome r = normalise("[{},1,{\"type\":3,\"w\":{}}," + object + "]");
    EXPECT_EQ(r.messages, c.want);
    EXPECT_EQ(r.places, places_named_by(c.want, "#3 w"));
    const nlohmann::json out = json_of(r.objects)[3];
    EXPECT_EQ(out.contains("__kav_dynamic"), c.stored);
    // A stored declaration has been replaced by its integer default; a refused one is still the
    // authored JSON object.
    EXPECT_EQ(out["w"].is_object(), !c.stored);
  }
}

// The entry already in "__kav_dynamic" holds "fade", so both x and y are duplicates, not only the
// second of them.
TEST(DynamicDeclarations, PropertyNamesAreUniqueWithinOneObject) {
  Outcome r = normalise(R"([{"type":"label","__kav_dynamic":{"opacity":{"property":"fade","min":0,"max":9,"default":1}},
      "x":{"min":0,"max":9,"default":1,"property":"fade"},"y":{"min":0,"max":9,"default":1,"property":"fade"}}])");
  EXPECT_EQ(r.messages, (std::vector<std::string>{R"($.objects[0].x.property: duplicate property "fade")",
                                                  R"($.objects[0].y.property: duplicate property "fade")"}));
  EXPECT_EQ(r.places, (std::vector<std::string>{"$.objects[0].x.property #0 x", "$.objects[0].y.property #0 y"}));
}

// A label has no start_angle and "round_rect" is not a registered type, so both objects come back
// unchanged and without a finding. The arc then shows the same member being moved where the type
// has it.
TEST(DynamicDeclarations, MembersTheTypeLacksOrUnknownTypesAreLeftAlone) {
  const std::string objects = R"([{"type":"label","start_angle":{"min":0,"max":9,"default":1}},
      {"type":"round_rect","x":{"min":0,"max":9,"default":1}}])";
  Outcome r = normalise(objects);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.objects, canon(objects));
  r = normalise(R"([{"type":"arc","start_angle":{"min":0,"max":359,"default":90}}])");
  EXPECT_EQ(r.objects, canon(R"([{"type":"arc","start_angle":90,"__kav_dynamic":{"start_angle":
      {"property":"start_angle","min":0,"max":359,"default":90}}}])"));
}

}  // namespace
}  // namespace kav
