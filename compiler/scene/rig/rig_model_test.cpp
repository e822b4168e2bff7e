/*
 * Checks how a rig's JSON text becomes a RigDef: which short and array forms are accepted, what
 * fills the gaps, and the exact text of a refusal. Literals are parsed with json_of and passed to
 * read_rig_def or read_angle_def, and the result is compared as values or as a whole message.
 * Small builders wrap a fragment in a minimal rig, and failure_of turns the outcome into one
 * string so that tables can drive the refusals. The messages contain record names, key order and
 * array lengths, so changing a record in the reader changes them.
 */
#include "compiler/scene/rig/rig_model.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using testing::json_of;

// Gives "(read)" when the text is accepted, so a case that should fail but doesn't shows up as an
// ordinary mismatch instead of the test reading an error that isn't there.
std::string failure_of(std::string_view text) {
  auto rig = read_rig_def(json_of(text));
  return rig ? std::string("(read)") : rig.error();
}

/// A rig of one joint with `fields` added to it.
std::string joint(std::string_view fields) { return R"({"joints": [{"name": "arm")" + std::string(fields) + "}]}"; }
// The joint "a" has no bearing on the outcome: the reader checks only forms, so a target such as
// "t" that names no joint still reads.
std::string constraint(std::string_view body) {
  return R"({"joints": [{"name": "a"}], "constraints": [)" + std::string(body) + "]}";
}
// `body` goes in as raw JSON for the chain "c", so a case can pass either an object or an array.
std::string chain(std::string_view body) {
  return R"({"joints": [{"name": "a"}], "ik_chains": {"c": )" + std::string(body) + "}}";
}

// A couple's array form needs its target, source and weight; the optional positions after
// them, the reference angle last among them, may be left off or given as null.
TEST(RigModel, ACoupleInArrayFormNeedsOnlyItsRequiredPositions) {
  struct Case {
    const char* constraint;
    std::optional<double> ref_deg;
  };
  // A couple has seven places after the tag, with the reference angle at position 6. The last row
  // stops at weight, position 3, so both limits are left to their defaults as well.
  const Case cases[] = {
      {R"(["couple", "hand", "arm", "rotation", 1, -10, 10])", std::nullopt},
      {R"(["couple", "hand", "arm", "rotation", 1, -10, 10, null])", std::nullopt},
      {R"(["couple", "hand", "arm", "rotation", 1, -10, 10, 5])", 5.0},
      {R"(["couple", "hand", "arm", "rotation", 1])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraint);
    const auto rig = read_rig_def(json_of(std::string(R"({"joints": [{"name": "arm"}], "constraints": [)") +
                                          c.constraint + "]}"));
    ASSERT_TRUE(rig) << rig.error();
    // Stops the test on a wrong count, since indexing an empty vector below would be undefined.
    ASSERT_EQ(rig->constraints.size(), 1u);
    EXPECT_EQ(rig->constraints[0].ref_deg, c.ref_deg);
  }
  const auto short_form = read_rig_def(json_of(R"({"joints": [{"name": "arm"}], "constraints": [["couple", "hand", "arm"]]})"));
  ASSERT_FALSE(short_form);
  // The count is the position of the missing weight (property before it has a default).
  EXPECT_EQ(short_form.error(), "invalid length 3, expected struct variant ConstraintDef::Couple with 7 elements");
}

// One rig mixes the forms: object and array joints, each constraint kind, and a chain in each
// form. The second joint's array has rotation at position 5 and spring at 6, with nulls holding
// the places of target, offset and pivot.
TEST(RigModel, ReadsDefaultsAndAlternativeForms) {
  const auto rig = read_rig_def(json_of(R"({"joints": [
      {"name": "arm", "parent": null, "target": "img", "offset": [1, -2], "pivot": [1.5, 0], "rotation": 30,
       "spring": {"stiffness": 120, "damping": 9}, "x": {"default": 0, "min": -5, "max": 5}, "y": null},
      ["hand", "arm", null, null, null, {"min": -45, "colour": 1}, {"freq_hz": 4, "damping_ratio": 0.7, "stiffness": 1, "damping": 1}]],
      "constraints": [{"kind": "couple", "target": "hand", "source": "arm", "weight": 1, "min": -10},
                      {"kind": "aim", "target": "hand", "weight": 0.5},
                      ["look_at_x", "hand", "x", 0.5],
                      {"kind": "look_at_y", "target": "hand", "property": {"morph": null}, "weight": 1}],
      "ik_chains": {"walk": {"upper": "arm", "lower": "hand", "end": [10, 0], "bend": 1},
                    "reach": ["arm", "hand", [0, 5], -1]}})"));
  ASSERT_TRUE(rig) << rig.error();
  ASSERT_EQ(rig->joints.size(), 2u);
  const JointDef& arm = rig->joints[0];
  // Compares the whole joint at once: the null parent and null y both come out empty, and the
  // whole number 30 lands in the double alternative of AngleDef.
  EXPECT_EQ(arm, (JointDef{"arm", std::nullopt, "img", std::array<std::int64_t, 2>{1, -2}, std::array<double, 2>{1.5, 0.0},
                           AngleDef{30.0}, JointSpringDef{RawJointSpring{120, 9, 0.0}}, ScalarRangeDef{0, -5, 5},
                           std::nullopt}));
  const JointDef& hand = rig->joints[1];
  EXPECT_EQ(hand.parent, "arm");
  // Only min was given, so default and max come from AngleRange's initialisers, and the stray
  // "colour" key is passed over.
  EXPECT_EQ(hand.rotation, (AngleDef{AngleRange{0.0, -45.0, 180.0}}));
  // The object also has stiffness and damping, but the physical form is tried first and wins.
  EXPECT_EQ(hand.spring, (JointSpringDef{PhysicalJointSpring{4.0, 0.7, 0.0}}));
  ASSERT_EQ(rig->constraints.size(), 4u);
  // The short key "min" lands in min_deg while max_deg keeps its 90.
  EXPECT_EQ(rig->constraints[0], (ConstraintDef{ConstraintKind::Couple, "hand", "arm", ConstraintProperty::Rotation, 1.0,
                                                -10.0, 90.0, std::nullopt}));
  // Unlike the couple above, an aim with no reference angle comes back with 0.0 rather than empty.
  // The source, which an aim can't give, stays an empty string.
  EXPECT_EQ(rig->constraints[1], (ConstraintDef{ConstraintKind::Aim, "hand", "", ConstraintProperty::Rotation, 0.5,
                                                -90.0, 90.0, 0.0}));
  EXPECT_EQ(rig->constraints[2], (ConstraintDef{ConstraintKind::LookAtX, "hand", "", ConstraintProperty::X, 0.5, -90.0,
                                                90.0, std::nullopt}));
  EXPECT_EQ(rig->constraints[3].property, ConstraintProperty::Morph);
  ASSERT_EQ(rig->ik_chains.size(), 2u);
  // The text has "walk" first; the map orders chains by name, so code that iterates over it gets
  // the same order however the scene lists them.
  EXPECT_EQ(rig->ik_chains.begin()->first, "reach");
  EXPECT_EQ(rig->ik_chains.at("walk"), (IkChainDef{"arm", "hand", {10, 0}, 1, 180, 260, 6.0, 0.96}));
  EXPECT_EQ(rig->ik_chains.at("reach").end, (std::array<std::int16_t, 2>{0, 5}));

  const auto empty = read_rig_def(json_of(R"({"joints": []})"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->joints.empty() && empty->constraints.empty() && empty->ik_chains.empty());
  // An empty object is a range with everything defaulted: 0 within -180 to 180.
  EXPECT_EQ(read_angle_def(json_of("{}")), (AngleDef{AngleRange{}}));
  // The range has no array form, so even three numbers in the right order are refused.
  EXPECT_EQ(read_angle_def(json_of("[0, -45, 45]")).error(), "data did not match any variant of untagged enum AngleDef");
}

// A positional record that ends early is refused at the position of its first missing
// required field, counted after the tag for a constraint; one that runs long is refused with
// its length, a constraint (read whole before its kind is known) counting what it expected.
TEST(RigModel, CountsThePositionsOfArrayForms) {
  // For a short array the number is where the missing place lies, not how many values were given:
  // ["look_at_x", "j"] has one value after its tag, property at 1 may default, and weight at 2 is
  // missing, hence length 2. For ["aim", "j"] weight is at 1, hence 1. A long array gives its full
  // length: the aim with six values after the tag reports 6 against 5, while the joint with ten
  // reports 10.
  const std::vector<std::pair<std::string, std::string>> cases{
      {constraint(R"(["look_at_x", "j"])"), "invalid length 2, expected struct variant ConstraintDef::LookAtX with 5 elements"},
      {constraint(R"(["look_at_y"])"), "invalid length 0, expected struct variant ConstraintDef::LookAtY with 5 elements"},
      {constraint(R"(["couple", "j", "k"])"), "invalid length 3, expected struct variant ConstraintDef::Couple with 7 elements"},
      {constraint(R"(["couple", "j"])"), "invalid length 1, expected struct variant ConstraintDef::Couple with 7 elements"},
      {constraint(R"(["aim", "j"])"), "invalid length 1, expected struct variant ConstraintDef::Aim with 5 elements"},
      {constraint(R"(["aim", "j", 1, -10, 10, 0, 1])"), "invalid length 6, expected 5 elements in sequence"},
      {constraint(R"(["look_at_x", "j", "x", 1, -10, 10, 1])"), "invalid length 6, expected 5 elements in sequence"},
      {constraint(R"(["couple", "j", "k", "x", 1, -10, 10, 0, 1])"), "invalid length 8, expected 7 elements in sequence"},
      {constraint(R"(["look_at_x", "j", "x", null])"), "invalid type: unit value, expected f64"},
      {R"({"joints": [["arm", null]]})", "invalid length 2, expected struct JointDef with 9 elements"},
      {R"({"joints": [["arm", null, null, null, null, null, null, null, null, 1]]})",
       "invalid length 10, expected fewer elements in array"},
      {R"({"joints": [{"name": "a", "x": [0, -1]}]})", "invalid length 2, expected struct ScalarRangeDef with 3 elements"},
      {chain(R"(["a", "b", [1, 0]])"), "invalid length 3, expected struct IkChainDef with 8 elements"},
      {chain(R"(["a", "b", 5, 1])"), "invalid type: integer `5`, expected an array of length 2"},
      {R"([[], [], {}, 1])", "invalid length 4, expected fewer elements in array"},
      {"null", "invalid type: unit value, expected struct RigDef"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure_of(text), message);
  }
  // In a constraint a unit property may also be written as an empty object.
  const auto morph = read_rig_def(json_of(constraint(R"({"kind": "look_at_y", "target": "t", "property": {"morph": {}}, "weight": 1})")));
  // Ends the test with the reader's message before `morph` is dereferenced.
  ASSERT_TRUE(morph) << morph.error();
  EXPECT_EQ(morph->constraints[0].property, ConstraintProperty::Morph);
}

// Names are matched with their case, so "Name", "Couple" and "Rotation" are each refused as
// unknown.
TEST(RigModel, FailsWithTheReadersTexts) {
  // The keys appear in the order in which the joint record registers them, so reordering that
  // record changes this text as well as the array form.
  const std::string kJointKeys = "one of `name`, `parent`, `target`, `offset`, `pivot`, `rotation`, `spring`, `x`, `y`";
  // The rig with kind "spin" has a broken joint too, yet the constraint's failure is expected:
  // nlohmann::json keeps object keys sorted, and "constraints" comes before "joints". The number
  // cases tell width from type: a bend of 200 is a whole number too big for 8 signed bits, while
  // 1.0 has the wrong type. With both min and min_deg given, the message uses the main name.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"{}", "missing field `joints`"},
      {R"({"joints": [], "joint": 1})", "unknown field `joint`, expected one of `joints`, `constraints`, `ik_chains`"},
      {R"({"joints": [{"x": 1}], "constraints": [{"kind": "spin"}]})",
       "unknown variant `spin`, expected one of `couple`, `aim`, `look_at_x`, `look_at_y`"},
      {joint(R"(, "offset": [1.5, 0])"), "invalid type: floating point `1.5`, expected i64"},
      {joint(R"(, "offset": [1, 2, 3])"), "invalid length 3, expected fewer elements in array"},
      {joint(R"(, "offset": [1])"), "invalid length 1, expected an array of length 2"},
      {joint(R"(, "rotation": {"min": "a"})"), "data did not match any variant of untagged enum AngleDef"},
      {joint(R"(, "spring": {"stiffness": 70000, "damping": 9})"),
       "data did not match any variant of untagged enum JointSpringDef"},
      {joint(R"(, "spring": {"stiffness": 300.5, "damping": 20})"),
       "data did not match any variant of untagged enum JointSpringDef"},
      {joint(R"(, "spring": {"freq_hz": 4, "stiffness": 20})"),
       "data did not match any variant of untagged enum JointSpringDef"},
      {joint(R"(, "colour": 1)"), "unknown field `colour`, expected " + kJointKeys},
      {R"({"joints": [{"Name": "arm"}]})", "unknown field `Name`, expected " + kJointKeys},
      {joint(R"(, "x": {"default": 0, "min": -10})"), "missing field `max`"},
      {R"({"joints": [["arm"]]})", "invalid length 1, expected struct JointDef with 9 elements"},
      {chain(R"({"upper": "a", "lower": "b", "end": [1, 0], "bend": 1, "smooth_freq_hz": null})"),
       "invalid type: unit value, expected f64"},
      {chain(R"({"upper": "a", "lower": "b", "end": [1, 0], "bend": 200})"), "invalid value: integer `200`, expected i8"},
      {chain(R"({"upper": "a", "lower": "b", "end": [1, 0], "bend": 1.0})"), "invalid type: floating point `1.0`, expected i8"},
      {chain(R"({"upper": "a", "lower": "b", "end": [40000, 0], "bend": 1})"),
       "invalid value: integer `40000`, expected i16"},
      {chain(R"({"upper": "a", "lower": "b", "end": [1, 0], "bend": 1, "blend_ms": 70000})"),
       "invalid value: integer `70000`, expected u16"},
      {constraint(R"({"kind": "couple", "target": "a", "source": "b", "weight": 1, "min": -10, "min_deg": -20})"),
       "duplicate field `min_deg`"},
      {constraint(R"({"kind": "aim", "target": "a", "weight": 1, "property": "x"})"),
       "unknown field `property`, expected one of `target`, `weight`, `min`, `min_deg`, `max`, `max_deg`, `ref_deg`"},
      {constraint(R"({"kind": "aim", "target": "t", "weight": 1, "source": "s"})"),
       "unknown field `source`, expected one of `target`, `weight`, `min`, `min_deg`, `max`, `max_deg`, `ref_deg`"},
      {constraint(R"({"kind": "aim", "target": "t", "weight": 1, "ref_deg": null})"),
       "invalid type: unit value, expected f64"},
      {constraint(R"({"kind": "Couple"})"), "unknown variant `Couple`, expected one of `couple`, `aim`, `look_at_x`, `look_at_y`"},
      {constraint(R"({"target": "a"})"), "missing field `kind`"},
      {constraint(R"({"kind": 3})"), "invalid type: integer `3`, expected variant identifier"},
      {constraint("[]"), "missing field `kind`"},
      {constraint(R"(["look_at_x", "t"])"), "invalid length 2, expected struct variant ConstraintDef::LookAtX with 5 elements"},
      {constraint(R"("couple")"), "invalid type: string \"couple\", expected internally tagged enum ConstraintDef"},
      {constraint(R"({"kind": "couple", "target": "a", "source": "b", "weight": 1, "property": {"morph": 1}})"),
       "invalid type: integer `1`, expected unit"},
      {constraint(R"({"kind": "couple", "target": "a", "source": "b", "weight": 1, "property": 3})"),
       "invalid type: integer `3`, expected string or map"},
      {constraint(R"({"kind": "couple", "target": "a", "source": "b", "weight": 1, "property": "Rotation"})"),
       "unknown variant `Rotation`, expected one of `rotation`, `x`, `y`, `morph`"},
      {R"({"joints": [], "constraints": {}})", "invalid type: map, expected a sequence"},
      {R"({"joints": [], "ik_chains": []})", "invalid type: sequence, expected a map"},
      {R"([])", "invalid length 0, expected struct RigDef with 3 elements"},
      {R"(5)", "invalid type: integer `5`, expected struct RigDef"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    // No expected message equals "(read)", so a row whose text is wrongly accepted fails here.
    EXPECT_EQ(failure_of(text), message);
  }
}

}  // namespace
}  // namespace kav
