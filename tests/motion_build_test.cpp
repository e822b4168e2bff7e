// Timelines and rigs through the built kavc: the scene member that `kavc build` writes carries
// the timeline sections exactly as the timeline compiler encodes them, and a broken timeline
// stops the build with its path.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/hash.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// A box whose x a looping, auto-playing timeline slides from 0 to 100 and back to 0.
const std::string kLoopingSlide = R"({"screen":"main","w":320,"h":240,"objects":[
    {"type":"container","name":"box","x":{"default":10,"min":0,"max":100},"y":20,"w":40,"h":30,
     "bg_color":"#FF0000"}],
  "timelines":{"slide":{"duration_ms":1000,"loop":true,"auto_play":true,"tracks":[
    {"target":"box","property":"x","keyframes":[{"time_ms":0,"value":0},{"time_ms":1000,"value":100}]}]}}})";

std::string motion_hex(std::span<const std::uint8_t> bytes) {
  return testing::spaced_hex(bytes);
}

/// The directory flags of one section type, read from the member's section directory.
std::optional<std::uint16_t> motion_section_flags(const ByteBuffer& member, std::uint16_t type) {
  const std::size_t header = common::file_header::structure.size;
  if (member.size() < header) return std::nullopt;
  const std::size_t count = member[16] | member[17] << 8;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = header + 16 * i;
    if (member.size() < at + 16) return std::nullopt;
    if ((member[at] | member[at + 1] << 8) == type) return static_cast<std::uint16_t>(member[at + 2] | member[at + 3] << 8);
  }
  return std::nullopt;
}

TEST(MotionBuild, ALoopingTimelineReachesTheSceneMember) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json", kLoopingSlide);
  const RunResult r = run_kavc({"build", (dir / "main.json").string(), "-o", (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const ByteBuffer member = read_bytes(dir / "out" / "main.ksb");
  auto sections = parse_section_directory(format_catalog().ksb, member);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  namespace sec = ksb::section;
  ASSERT_TRUE(sections->contains(sec::timeline_clips.type_code));
  ASSERT_TRUE(sections->contains(sec::timeline_tracks.type_code));
  ASSERT_TRUE(sections->contains(sec::timeline_keys.type_code));
  EXPECT_FALSE(sections->contains(sec::rig_joints.type_code));

  // The clip: id FNV-1a("slide"), 1000 ms, tracks 0..1, flags auto_play | loop, no blend or delay.
  const SectionData& clips = sections->at(sec::timeline_clips.type_code);
  EXPECT_EQ(clips.count, 1u);
  const std::uint32_t id = fnv1a32("slide");
  char id_text[16];
  std::snprintf(id_text, sizeof id_text, "%02X %02X %02X %02X", id & 0xFF, id >> 8 & 0xFF, id >> 16 & 0xFF, id >> 24);
  EXPECT_EQ(motion_hex(clips.bytes), std::string(id_text) + " E8 03 00 00 00 00 01 00 03 00 00 00 00 00 00 00");

  // The track: the x slot (the scene's only state slot), signed, linear, keys 0..2, no spring.
  const SectionData& tracks = sections->at(sec::timeline_tracks.type_code);
  EXPECT_EQ(tracks.count, 1u);
  EXPECT_EQ(motion_hex(tracks.bytes), "00 00 00 01 00 00 02 00 00 00 00 00");

  // The keys in time order: 0 at 0 ms, 100 at 1000 ms, both linear.
  const SectionData& keys = sections->at(sec::timeline_keys.type_code);
  EXPECT_EQ(keys.count, 2u);
  EXPECT_EQ(motion_hex(keys.bytes),
            "00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 "
            "E8 03 00 00 64 00 00 00 01 00 00 00 00 00 00 00");

  // Timeline sections are written with the required bit: a runtime that cannot play them
  // must refuse the scene rather than show it frozen.
  for (const std::uint16_t type : {sec::timeline_clips.type_code, sec::timeline_tracks.type_code,
                                   sec::timeline_keys.type_code}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(motion_section_flags(member, type), std::optional<std::uint16_t>{1});
  }
}

TEST(MotionBuild, ARigAndATimelineOnItsJointReachTheSceneMember) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"container","name":"arm","x":40,"y":50,"w":60,"h":20,"bg_color":"#00FF00"}],
    "rigs":{"body":{"joints":[{"name":"shoulder","target":"arm","rotation":{"min":-45,"max":45}}]}},
    "timelines":{"wave":{"duration_ms":600,"loop":true,"alternate":true,"tracks":[
      {"target":"shoulder","property":"rotation","keyframes":[{"time_ms":0,"value":-30},{"time_ms":600,"value":30}]}]}}})");
  const RunResult r = run_kavc({"build", (dir / "main.json").string(), "-o", (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer member = read_bytes(dir / "out" / "main.ksb");
  auto sections = parse_section_directory(format_catalog().ksb, member);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  namespace sec = ksb::section;
  ASSERT_TRUE(sections->contains(sec::rig_joints.type_code));
  EXPECT_EQ(sections->at(sec::rig_joints.type_code).count, 1u);
  EXPECT_EQ(sections->at(sec::rig_joints.type_code).bytes.size(), 44u);
  EXPECT_FALSE(sections->contains(sec::rig_constraints.type_code));
  EXPECT_EQ(motion_section_flags(member, sec::rig_joints.type_code), std::optional<std::uint16_t>{1});
  // The joint record starts with the joint id, FNV-1a("shoulder").
  const std::span<const std::uint8_t> joint = sections->at(sec::rig_joints.type_code).bytes;
  EXPECT_EQ(joint[0] | joint[1] << 8 | joint[2] << 16 | static_cast<std::uint32_t>(joint[3]) << 24,
            fnv1a32("shoulder"));
  // The clip loops and alternates (flags 2 | 4); its keys hold tenths of a degree.
  const SectionData& clips = sections->at(sec::timeline_clips.type_code);
  ASSERT_EQ(clips.bytes.size(), 20u);
  EXPECT_EQ(clips.bytes[12], 6);
  const SectionData& keys = sections->at(sec::timeline_keys.type_code);
  ASSERT_EQ(keys.bytes.size(), 32u);
  EXPECT_EQ(motion_hex(keys.bytes.subspan(4, 4)), "D4 FE FF FF");  // -300
  EXPECT_EQ(motion_hex(keys.bytes.subspan(20, 4)), "2C 01 00 00");  // 300
}

// The timeline sections of a built scene, by section type.
std::map<std::uint16_t, ByteBuffer> built_timeline_sections(const fs::path& dir, const std::string& scene) {
  write_file(dir / "main.json", scene);
  const RunResult r = run_kavc({"build", (dir / "main.json").string(), "-o", (dir / "out").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const ByteBuffer member = read_bytes(dir / "out" / "main.ksb");
  auto sections = parse_section_directory(format_catalog().ksb, member);
  std::map<std::uint16_t, ByteBuffer> out;
  if (!sections.has_value()) return out;
  namespace sec = ksb::section;
  for (const std::uint16_t type : {sec::timeline_clips.type_code, sec::timeline_tracks.type_code,
                                   sec::timeline_keys.type_code})
    if (sections->contains(type)) {
      const auto bytes = sections->at(type).bytes;
      out.emplace(type, ByteBuffer(bytes.begin(), bytes.end()));
    }
  return out;
}

// A clip, its tracks and its keys may each be written as the array of their fields in
// declared order; the scene builds to the sections of the same timeline written with keys.
TEST(MotionBuild, APositionalClipBuildsLikeItsKeyedForm) {
  const kav::testing::TempDir temp;
  std::string positional = kLoopingSlide;
  const std::size_t clip = positional.find(R"("slide":{)");
  ASSERT_NE(clip, std::string::npos);
  positional.replace(clip, positional.size() - clip,
                     R"("slide":[1000,true,true,false,false,0,null,)"
                     R"([["box","x",null,null,null,null,[[0,0,null,null],[1000,100,null,null]]]]]}})");
  const auto keyed = built_timeline_sections(temp / "keyed", kLoopingSlide);
  const auto array = built_timeline_sections(temp / "array", positional);
  EXPECT_EQ(keyed.size(), 3u);
  EXPECT_EQ(array, keyed);
}

// What the timeline and rig readers refuse stops the build at the entry's path, with the
// reader's own text.
TEST(MotionBuild, ReaderFailuresStopTheBuildAtTheirEntry) {
  struct Case {
    std::string member;  // the scene's "timelines" or "rigs" member
    std::string code;
    std::string message;
    std::string path;
  };
  const std::string rig = R"("rigs":{"body":{"joints":[{"name":"shoulder","target":"box"},{"name":"elbow"}],)"
                          R"("constraints":[)";
  const Case cases[] = {
      {R"("timelines":{"slide":{"duration_ms":1000,"tracks":[{"target":"box","property":"x",)"
       R"("keyframes":[[0,10]]}]}})",
       "KAVC-RS-TIMELINE", "invalid length 2, expected struct Keyframe with 4 elements", "$.timelines.slide"},
      {R"("timelines":{"slide":[1000]})", "KAVC-RS-TIMELINE",
       "invalid length 7, expected struct Clip with 8 elements", "$.timelines.slide"},
      {R"("timelines":{"slide":{"loop":null,"tracks":[{"target":"box","property":"x","value":1}]}})",
       "KAVC-RS-TIMELINE", "invalid type: unit value, expected a boolean", "$.timelines.slide"},
      {rig + R"(["look_at_x","shoulder"]]}})", "KAVC-RS-RIG",
       "invalid length 2, expected struct variant ConstraintDef::LookAtX with 5 elements", "$.rigs.body"},
      {rig + R"(["couple","shoulder","elbow"]]}})", "KAVC-RS-RIG",
       "invalid length 3, expected struct variant ConstraintDef::Couple with 7 elements", "$.rigs.body"},
      {rig + R"(["aim","shoulder",1,-10,10,0,1]]}})", "KAVC-RS-RIG", "invalid length 6, expected 5 elements in sequence",
       "$.rigs.body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const kav::testing::TempDir temp;
    write_file(temp / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
        {"type":"container","name":"box","x":{"default":10,"min":0,"max":100},"y":20,"w":40,"h":30,
         "bg_color":"#FF0000"}],)" + c.member + "}");
    const RunResult r = run_kavc({"build", (temp / "main.json").string(), "-o", (temp / "out").string()});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("\"code\": \"" + c.code + "\",\n    \"message\": \"" + c.message + "\","), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\"path\": \"" + c.path + "\","), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(temp / "out" / "main.ksb"));
  }
}

/// What build and diagnose say of a scene of one movable box whose "timelines" member is
/// `timelines`, which both must refuse: each road's findings as (code, path, message).
std::vector<std::vector<std::vector<std::string>>> refused_timeline_findings(const std::string& timelines) {
  const kav::testing::TempDir temp;
  write_file(temp / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"container","name":"box","x":{"default":10,"min":0,"max":100},"y":20,"w":40,"h":30,
       "bg_color":"#FF0000"}],"timelines":)" + timelines + "}");
  // A build prints its findings on standard error, diagnose its report on standard output.
  const RunResult built = run_kavc({"build", (temp / "main.json").string(), "-o", (temp / "out").string()});
  EXPECT_EQ(built.status, 2) << built.err;
  const RunResult diagnosed = run_kavc({"diagnose", (temp / "main.json").string()});
  EXPECT_EQ(diagnosed.status, 1) << diagnosed.err;
  EXPECT_FALSE(fs::exists(temp / "out" / "main.ksb"));
  std::vector<std::vector<std::vector<std::string>>> roads;
  for (const std::string& printed : {built.err, diagnosed.out}) {
    std::vector<std::vector<std::string>> found;
    for (const nlohmann::json& finding : nlohmann::json::parse(printed))
      found.push_back({finding.at("code").get<std::string>(), finding.at("path").get<std::string>(),
                       finding.at("message").get<std::string>()});
    roads.push_back(std::move(found));
  }
  return roads;
}

// The timeline reader alone judges what a clip holds: the root checks, which run first, leave
// clips to it, so each fault gets the reader's one text at the timeline's path, and no
// second finding of their own about the same entry.
TEST(MotionBuild, TheTimelineReaderSpeaksForEveryClip) {
  struct Case {
    std::string timelines;  // the scene's "timelines" member
    std::string message;
    std::string path;
  };
  const Case cases[] = {
      {R"({"t":{}})", "missing field `tracks`", "$.timelines.t"},
      {R"({"t":{"tracks":null}})", "invalid type: unit value, expected a sequence", "$.timelines.t"},
      {R"({"t":{"aaa":1}})",
       "unknown field `aaa`, expected one of `duration_ms`, `auto_play`, `loop`, `alternate`, `additive`, "
       "`blend_ms`, `loop_delay_ms`, `tracks`",
       "$.timelines.t"},
      {R"({"t":{"auto_play":null,"tracks":[]}})", "invalid type: unit value, expected a boolean", "$.timelines.t"},
      {"5", "invalid type: integer `5`, expected a map", "$.timelines"},
      {R"({"t":"x"})", "invalid type: string \"x\", expected struct Clip", "$.timelines.t"},
      {R"({"t":{"tracks":[]}})", "tracks must be nonempty", "$.timelines.t"},
      {R"({"t":[0,false,false,false,false,0,null]})", "invalid length 7, expected struct Clip with 8 elements",
       "$.timelines.t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timelines);
    for (const auto& found : refused_timeline_findings(c.timelines))
      EXPECT_EQ(found, (std::vector<std::vector<std::string>>{{"KAVC-RS-TIMELINE", c.path, c.message}}));
  }
}

// A clip written as an array is read position by position; every position before `tracks`
// has a default, so an array of any length up to seven is refused at `tracks`, the eighth.
TEST(MotionBuild, AShortArrayClipIsRefusedAtItsTracks) {
  const std::vector<std::string> positions{"1000", "true", "false", "false", "false", "0", "null"};
  for (std::size_t length = 0; length <= positions.size(); ++length) {
    std::string clip = "[";
    for (std::size_t i = 0; i < length; ++i) clip += (i == 0 ? "" : ",") + positions[i];
    clip += "]";
    SCOPED_TRACE(clip);
    for (const auto& found : refused_timeline_findings(R"({"t":)" + clip + "}"))
      EXPECT_EQ(found, (std::vector<std::vector<std::string>>{
                           {"KAVC-RS-TIMELINE", "$.timelines.t", "invalid length 7, expected struct Clip with 8 elements"}}));
  }
}

// Every broken timeline has its own finding, in the order of the names, each with its own
// text (a short array refused at its tracks); a timeline that compiles beside them is not
// refused for their sake.
TEST(MotionBuild, EveryBrokenTimelineHasItsOwnFinding) {
  const std::vector<std::vector<std::string>> expected{
      {"KAVC-RS-TIMELINE", "$.timelines.t1", "tracks must be nonempty"},
      {"KAVC-RS-TIMELINE", "$.timelines.t2", "invalid length 7, expected struct Clip with 8 elements"},
      {"KAVC-RS-TIMELINE", "$.timelines.t3", "invalid type: integer `5`, expected struct Clip"},
      {"KAVC-RS-TIMELINE", "$.timelines.t4", "missing field `tracks`"},
  };
  for (const auto& found : refused_timeline_findings(
           R"({"t1":{"tracks":[]},"t2":[1],"t3":5,"t4":{},
               "fine":{"duration_ms":100,"tracks":[{"target":"box","property":"x","value":5}]}})"))
    EXPECT_EQ(found, expected);
}

TEST(MotionBuild, ATimelineOnAMissingObjectStopsTheBuildWithItsPath) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  std::string scene = kLoopingSlide;
  scene.replace(scene.find(R"("target":"box")"), 14, R"("target":"nope")");
  write_file(dir / "main.json", scene);
  const RunResult r = run_kavc({"build", (dir / "main.json").string(), "-o", (dir / "out").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(R"x("code": "KAVC-RS-TIMELINE",
    "message": "nope.x is not a writable named property (named: [\"box\"])",
    "severity": "error",)x"),
            std::string::npos)
      << r.err;
  // The target names nothing: the finding stands on it, with the names there are.
  EXPECT_NE(r.err.find(R"("path": "$.timelines.slide.tracks[0].target",)"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out" / "main.ksb"));
}

}  // namespace
}  // namespace kav::e2e
