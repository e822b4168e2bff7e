/*
 * Checks what the lowering makes of rig constraints and IK chains, and which faults it refuses.
 * The lowering tests build a rigs object as JSON text, turn it into a scene with scene_with, run
 * lower() and look at either the output or the error's path and message. Accepted input is
 * compared byte for byte for constraint records and field by field for chain summaries. Refused
 * input is table driven with one expected fault per scene, so a change in wording or in the order
 * of the checks shows up here. The last test calls collect_rig_entries directly on hand-made maps.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/scene/rig/rig_lower.h"
#include "compiler/scene/rig/rig_test_support.h"

namespace kav {
namespace {

using rig_test::hex;
using rig_test::scene_with;

// Parents are written before their children, so a, b, c and d get record indices 0 to 3, which the
// expected bytes below use for target and source. Joint c moves pic, which has a morph; d moves
// img, which has none; a and b have no target at all. The morph cases rely on those differences.
constexpr std::string_view kJoints = R"("joints": [{"name": "a", "rotation": 30}, {"name": "b", "parent": "a", "offset": [5, 0]},
    {"name": "c", "parent": "b", "target": "pic", "offset": [0, 3]}, {"name": "d", "target": "img"}])";

// Wraps the list as the constraints of one rig r, so a fault in the first one is reported under
// $.rigs.r.constraints[0]. The views are turned into std::string because the concatenation needs
// string operands.
std::string with_constraints(std::string_view constraints) {
  return "{\"r\": {" + std::string(kJoints) + ", \"constraints\": [" + std::string(constraints) + "]}}";
}
// The chain is stored under the name k, which gives the path $.rigs.r.ik_chains.k that the refusal
// cases expect.
std::string with_chain(std::string_view chain) {
  return "{\"r\": {" + std::string(kJoints) + ", \"ik_chains\": {\"k\": " + std::string(chain) + "}}}";
}

// The targets are written as c, b, b, c and come out as b, b, c, c: records are grouped by target
// index, and the two of one target keep their written order here. A record is 16 bytes,
// little-endian: one byte each for kind and property, then 16-bit target, source, weight, minimum,
// maximum, reference and reserved.
TEST(RigConstraints, RecordsInTargetOrderWithMorphDrivers) {
  auto scene = scene_with(with_constraints(R"(
      {"kind": "aim", "target": "c", "weight": 0.5},
      {"kind": "couple", "target": "b", "source": "a", "weight": 1},
      {"kind": "look_at_x", "target": "b", "property": "x", "weight": -1},
      {"kind": "couple", "target": "c", "source": "a", "property": "morph", "weight": 120, "min_deg": 0, "max_deg": 50})"));
  const auto out = scene.lower();
  // The streamed operands are evaluated only when the assertion fails, so error() is not called on
  // a result that holds a value.
  ASSERT_TRUE(out) << out.error().path.value_or("") << ": " << out.error().message;
  // Joint records come first and constraint records second; a section is left out when it has no
  // records.
  ASSERT_EQ(out->sections.size(), 2u);
  const ContainerSection& constraints = out->sections[1];
  EXPECT_EQ(constraints.section_type, 31);
  EXPECT_EQ(constraints.count, 4u);
  // Weights are stored times 256 and angles times 10: 0.5 becomes 128 (80 00) and 120 becomes
  // 30720 (00 78). Negative numbers are two's complement, so the default minimum of -90 degrees is
  // -900, or FC7C, written 7C FC. FF FF as source means that there is no source joint.
  EXPECT_EQ(hex(constraints.data),
            // couple b <- a: weight 256, -900..900, the source's default angle 300 as reference.
            "00 00 01 00 00 00 00 01 7C FC 84 03 2C 01 00 00 "
            // look_at_x b on x: weight -256, no source, reference 0.
            "02 01 01 00 FF FF 00 FF 7C FC 84 03 00 00 00 00 "
            // aim c: weight 128.
            "01 00 02 00 FF FF 80 00 7C FC 84 03 00 00 00 00 "
            // couple c <- a on morph: weight 30720, 0..500, morph slot 33 in reserved.
            "00 03 02 00 00 00 00 78 00 00 F4 01 2C 01 21 00");
  EXPECT_TRUE(out->summaries[0].has_look_at);
  // Lowering appends the joints' own entries at the end of compiled, so index 1 still names the
  // same scene object as before. It is the one joint c moves, hence c is the expected driver.
  for (const AddressableProperty& property : scene.compiled[1].properties) EXPECT_EQ(property.rig_joint, "c");
}

// The chain reach leaves out the blend and smoothing keys and must get the defaults 180, 260, 1536
// and 246. The chain snap writes zeros for three of them, and those must stay zero instead of
// turning into defaults.
TEST(RigConstraints, IkChainDefaultsAndSummaries) {
  // The x range of b is pinned to 0, so the chain is accepted on the strength of the nonzero
  // offset [5, 3]. The single couple constraint is there to show that it does not set has_look_at.
  auto scene = scene_with(R"({"r": {"joints": [{"name": "a"}, {"name": "b", "parent": "a", "offset": [5, 3], "x": {"default": 0, "min": 0, "max": 0}}],
      "constraints": [{"kind": "couple", "target": "b", "source": "a", "weight": 1}],
      "ik_chains": {"reach": {"upper": "a", "lower": "b", "end": [10, 0], "bend": -1},
                    "snap": {"upper": "a", "lower": "b", "end": [0, -4], "bend": 1, "blend_ms": 0, "release_blend_ms": 9,
                             "smooth_freq_hz": 0, "smooth_damping_ratio": 0}}}})");
  const auto out = scene.lower();
  ASSERT_TRUE(out) << out.error().path.value_or("") << ": " << out.error().message;
  ASSERT_EQ(out->summaries.size(), 1u);
  EXPECT_FALSE(out->summaries[0].has_look_at);
  // The two hexadecimal values are the 32-bit FNV-1a hashes of the names "a" and "b", the same ids
  // the joint records carry.
  EXPECT_EQ(out->summaries[0].ik_chains,
            (std::vector<RigIkChain>{{"reach", "a", "b", 0xE40C292Cu, 0xE70C2DE5u, 10, 0, 180, 260, 1536, 246, -1},
                                     {"snap", "a", "b", 0xE40C292Cu, 0xE70C2DE5u, 0, -4, 0, 9, 0, 0, 1}}));
}

// Each scene must be refused with exactly this path and message. Several contain more than one
// fault, such as an unknown upper and an unknown lower joint, so they also pin down which one is
// reported first.
TEST(RigConstraints, RefusesBrokenConstraintsAndChains) {
  std::string many;
  // One constraint more than the limit of 128; the condition on i keeps a comma from leading the
  // list.
  for (int i = 0; i < 129; ++i) many += std::string(i ? "," : "") + R"({"kind": "aim", "target": "a", "weight": 1})";
  struct Case {
    std::string rigs;
    std::string path;
    std::string message;
  };
  // Faults in a single field add its name to this prefix, while faults between fields, such as
  // min_deg above max_deg, are reported on the constraint itself.
  const std::string c0 = "$.rigs.r.constraints[0]";
  const std::string k = "$.rigs.r.ik_chains.k";
  // The short keys min and max are accepted beside min_deg and max_deg, but a fault is still
  // reported under the long name: "max": -361 gives .max_deg.
  const std::vector<Case> cases{
      {with_constraints(many), "$.rigs", "a scene may contain at most 128 rig constraints"},
      {with_constraints(R"({"kind": "couple", "target": "b", "source": "zz", "weight": 1})"), c0 + ".source",
       "unknown constraint source joint zz (defined: [\"a\", \"b\", \"c\", \"d\"])"},
      {with_constraints(R"({"kind": "couple", "target": "b", "source": "a", "weight": 1, "ref_deg": 400})"), c0 + ".ref_deg",
       "constraint angle must be in -360..=360 degrees"},
      {with_constraints(R"({"kind": "aim", "target": "zz", "weight": 1})"), c0 + ".target", "unknown constraint target joint zz (defined: [\"a\", \"b\", \"c\", \"d\"])"},
      {with_constraints(R"({"kind": "couple", "target": "a", "source": "a", "weight": 1})"), c0,
       "couple constraint targeting rotation cannot use the same source and target a"},
      {with_constraints(R"({"kind": "aim", "target": "a", "weight": 120.5})"), c0 + ".weight",
       "constraint weight must be in -120.0..=120.0"},
      {with_constraints(R"({"kind": "aim", "target": "a", "weight": 1, "min_deg": 400})"), c0 + ".min_deg",
       "constraint angle must be in -360..=360 degrees"},
      {with_constraints(R"({"kind": "aim", "target": "a", "weight": 1, "max": -361})"), c0 + ".max_deg",
       "constraint angle must be in -360..=360 degrees"},
      {with_constraints(R"({"kind": "aim", "target": "a", "weight": 1, "min_deg": 10, "max_deg": -10})"), c0,
       "constraint min_deg must be <= max_deg"},
      {with_constraints(R"({"kind": "look_at_y", "target": "a", "property": "morph", "weight": 1})"), c0,
       "morph constraint target joint a has no target image"},
      {with_constraints(R"({"kind": "look_at_y", "target": "d", "property": "morph", "weight": 1})"), c0,
       "morph constraint target img must declare warp_grid or morph_to"},
      {with_constraints(R"({"kind": "look_at_y", "target": "c", "property": "morph", "weight": 1, "min": 0, "max": 100})"), c0,
       "morph constraint range 0..=100 exceeds target range 0..=50"},
      // A joint name that names no joint lists the joints the checks after the lookup accept
      // there: the lower joint's parent for the upper one, the moving joints under the upper
      // joint for the lower one, and for the target of a morph constraint the joints whose
      // target has a morph.
      {with_chain(R"({"upper": "zz", "lower": "b", "end": [1, 0], "bend": 1})"), k + ".upper", "unknown IK chain upper joint zz (the lower joint's parent: [\"a\"])"},
      {with_chain(R"({"upper": "zz", "lower": "yy", "end": [1, 0], "bend": 1})"), k + ".upper", "unknown IK chain upper joint zz (defined: [\"a\", \"b\", \"c\", \"d\"])"},
      {with_chain(R"({"upper": "zz", "lower": "a", "end": [1, 0], "bend": 1})"), k + ".upper", "unknown IK chain upper joint zz (the lower joint has no parent joint)"},
      {with_chain(R"({"upper": "a", "lower": "zz", "end": [1, 0], "bend": 1})"), k + ".lower", "unknown IK chain lower joint zz (moving joints under the upper joint: [\"b\"])"},
      {with_chain(R"({"upper": "d", "lower": "zz", "end": [1, 0], "bend": 1})"), k + ".lower", "unknown IK chain lower joint zz (no moving joint is under the upper joint)"},
      {with_constraints(R"({"kind": "look_at_y", "target": "zz", "property": "morph", "weight": 1})"), c0 + ".target",
       "unknown constraint target joint zz (joints whose target has a morph: [\"c\"])"},
      {with_chain(R"({"upper": "a", "lower": "c", "end": [1, 0], "bend": 1})"), k,
       "IK chain lower joint c must have direct parent a"},
      {with_chain(R"({"upper": "a", "lower": "b", "end": [0, 0], "bend": 1})"), k + ".end",
       "IK chain end must be a nonzero offset from the lower joint"},
      {with_chain(R"({"upper": "d", "lower": "a", "end": [1, 0], "bend": 1})"), k,
       "IK chain lower joint a must have direct parent d"},
      {with_chain(R"({"upper": "a", "lower": "b", "end": [1, 0], "bend": 0})"), k + ".bend", "IK chain bend must be 1 or -1"},
      {with_chain(R"({"upper": "a", "lower": "b", "end": [1, 0], "bend": 2})"), k + ".bend", "IK chain bend must be 1 or -1"},
      {with_chain(R"({"upper": "a", "lower": "b", "end": [1, 0], "bend": 1, "smooth_freq_hz": 0.1})"), k + ".smooth_freq_hz",
       "IK chain smooth_freq_hz must be 0 (instant) or in 0.2..=25 Hz"},
      {with_chain(R"({"upper": "a", "lower": "b", "end": [1, 0], "bend": 1, "smooth_damping_ratio": 0.05})"),
       k + ".smooth_damping_ratio", "IK chain smooth_damping_ratio must be 0 (runtime default) or in 0.1..=4"},
      {R"({"r": {"joints": [{"name": "a"}, {"name": "b", "parent": "a"}], "ik_chains": {"k": {"upper": "a", "lower": "b", "end": [1, 0], "bend": 1}}}})",
       k + ".lower", "IK chain lower joint needs a nonzero offset from its parent or a movable x/y range"},
      {R"({"r": {"joints": [{"name": "a"}, {"name": "b", "parent": "a", "offset": [5, 0], "x": {"default": 0, "min": 0, "max": 0}}],
          "ik_chains": {"k": {"upper": "a", "lower": "b", "end": [1, 0], "bend": 1}}}})",
       k + ".lower", "IK chain lower joint needs a nonzero offset from its parent or a movable x/y range"},
      {R"({"r": {"joints": [{"name": "a"}], "ik_chains": {"__k": {"upper": "a", "lower": "b", "end": [1, 0], "bend": 1}}}})",
       "$.rigs.r.ik_chains.__k",
       "ik_chains names must contain 1\u201363 ASCII letters, digits or underscores and not start with __"},
      {R"({"p": {"joints": [{"name": "a"}], "ik_chains": {"walk": {"upper": "a", "lower": "b", "end": [1, 0], "bend": 1}}},
          "q": {"joints": [{"name": "b"}], "ik_chains": {"walk": {"upper": "a", "lower": "b", "end": [1, 0], "bend": 1}}}})",
       "$.rigs.q.ik_chains.walk", "duplicate IK chain identifier walk"},
  };
  for (const Case& c : cases) {
    // The text is cut to 200 characters because the scene with 129 constraints would flood the
    // failure output.
    SCOPED_TRACE(c.rigs.substr(0, 200));
    auto scene = scene_with(c.rigs);
    const auto out = scene.lower();
    // ASSERT rather than EXPECT, since the next lines read error(), which must not be called on a
    // success.
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().path, c.path);
    EXPECT_EQ(out.error().message, c.message);
  }
}

// A near joint name is offered only when the check after the lookup takes it there: "elbow"
// moves under "shoulder" and the hand it turns has a morph; "elbows" is neither.
TEST(RigConstraints, AMisspeltJointIsOfferedOnlyAJointTheChecksAccept) {
  // The misspelling elbowss is one letter away from elbows and two from elbow. Choosing by
  // distance alone would offer elbows, so the first two cases prove that the filter comes before
  // the choice, and the third that elbows wins without one.
  const std::string joints = R"("joints": [{"name": "shoulder"}, {"name": "elbow", "parent": "shoulder", "offset": [5, 0], "target": "pic"},
      {"name": "elbows", "target": "img"}])";
  const struct {
    std::string what;
    std::string rest;
    std::string path;
    std::string message;
    std::vector<Suggestion> offered;
  } cases[] = {
      {"an IK chain's lower joint", R"("ik_chains": {"k": {"upper": "shoulder", "lower": "elbowss", "end": [1, 0], "bend": 1}})",
       "$.rigs.r.ik_chains.k.lower",
       "unknown IK chain lower joint elbowss (moving joints under the upper joint: [\"elbow\"])",
       {suggestion_replace("Use joint `elbow`", "\"elbow\"")}},
      {"a morph constraint's target", R"("constraints": [{"kind": "look_at_y", "target": "elbowss", "property": "morph", "weight": 1}])",
       "$.rigs.r.constraints[0].target",
       "unknown constraint target joint elbowss (joints whose target has a morph: [\"elbow\"])",
       {suggestion_replace("Use joint `elbow`", "\"elbow\"")}},
      {"a constraint's target of any property, as before",
       R"("constraints": [{"kind": "aim", "target": "elbowss", "weight": 1}])", "$.rigs.r.constraints[0].target",
       "unknown constraint target joint elbowss (defined: [\"elbow\", \"elbows\", \"shoulder\"])",
       {suggestion_replace("Use joint `elbows`", "\"elbows\"")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto scene = scene_with("{\"r\": {" + joints + ", " + c.rest + "}}");
    const auto out = scene.lower();
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().path, c.path);
    EXPECT_EQ(out.error().message, c.message);
    // Comparing the whole list also checks that no second suggestion slips in.
    EXPECT_EQ(out.error().suggestions, c.offered);
  }
}

// Counterpart of the refusals: exactly 128 constraints, a weight of exactly 120, a smoothing
// frequency of 0 and a damping ratio of 4 must pass. The couple from a to itself is accepted
// because it drives x; the same pair is refused on rotation.
TEST(RigConstraints, AcceptsTheEdgesOfTheirRanges) {
  std::string many;
  for (int i = 0; i < 128; ++i) many += std::string(i ? "," : "") + R"({"kind": "aim", "target": "a", "weight": 1})";
  for (const std::string& rigs :
       {with_constraints(many), with_constraints(R"({"kind": "couple", "target": "a", "source": "a", "property": "x", "weight": 120})"),
        with_chain(R"({"upper": "a", "lower": "b", "end": [1, 0], "bend": 1, "smooth_freq_hz": 0, "smooth_damping_ratio": 4})")}) {
    SCOPED_TRACE(rigs.substr(0, 200));
    auto scene = scene_with(rigs);
    const auto out = scene.lower();
    EXPECT_TRUE(out) << out.error().message;
  }
}

TEST(RigEntries, OrderedByRigWithMovedChains) {
  // The map literal lists b first, yet the entries must come out as a, then b, because std::map
  // iterates in key order.
  std::map<std::string, std::vector<RigJointInfo>> joints{{"b", {RigJointInfo{"j2", {}, {}, 0, 0, 2}}},
                                                          {"a", {RigJointInfo{"j1", {}, {}, 0, 0, 1}}}};
  RigIkChain walk;
  walk.name = "walk";
  RigIkChain left;
  left.name = "left";
  std::map<std::string, std::vector<RigIkChain>> chains{{"a", {walk}}, {"zz", {left}}};
  // joints is passed by value and stays usable here, whereas chains is passed by reference and
  // loses the entries that are handed over.
  const auto entries = collect_rig_entries(joints, {"b"}, chains);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "a");
  EXPECT_EQ(entries[0].ik_chains.size(), 1u);
  EXPECT_FALSE(entries[0].has_look_at);
  EXPECT_EQ(entries[1].name, "b");
  EXPECT_TRUE(entries[1].ik_chains.empty());
  EXPECT_TRUE(entries[1].has_look_at);
  EXPECT_EQ(chains.size(), 1u);  // names only in the chain map stay there
  // Chains alone do not make an entry: zz is still in the map, but without joints the result is
  // empty.
  EXPECT_TRUE(collect_rig_entries({}, {}, chains).empty());
}

}  // namespace
}  // namespace kav
