/*
 * Tests of how the params object of a daemon request becomes compile options, an artifact's
 * identity and a project summary. The option tests pass a json object to daemon_compile_options
 * and compare either the options or the failure flattened to one string. The identity tests carry
 * such options on into a checksum and into the members a compile context holds, and the last test
 * changes the components folder under fixed options. Where files matter, a DaemonHarness supplies
 * the directory, and a file must be written there before the call that reads it.
 */
#include "compiler/daemon/daemon_internal.h"

#include <gtest/gtest.h>

#include "compiler/binary/compatibility.h"

#include "compiler/daemon/api_error.h"
#include "compiler/daemon/daemon_response.h"
#include "compiler/daemon/daemon_test_support.h"

namespace kav {
namespace {

using daemon_test::DaemonHarness;
using json = nlohmann::json;

// Flattens the outcome to one line so that a table row can check it whole: code, message,
// parameter path and the first related path, if there is one. A missing path becomes "-". Further
// related paths are left out, so a row cannot notice them.
std::string option_failure(const json& params) {
  auto options = daemon_compile_options(FileReads(), params);
  if (options) return "accepted";
  const DaemonErrorInfo info = daemon_error_code(options.error());
  return info.code + " " + info.message + " " + info.path.value_or("-") +
         (info.related_paths.empty() ? "" : " " + info.related_paths.front());
}

// An empty params object must still give a complete set of options. No file is named, so
// read_files stays empty and profile_file unset.
TEST(DaemonCompileOptions, WithoutParametersTheHostProfileAndDefaultSlots) {
  auto options = daemon_compile_options(FileReads(), json::object());
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->profile, default_host_profile(PixelFormat::Rgb565));
  EXPECT_EQ(options->build.slot_limits.max_font_packs, 32u);
  EXPECT_EQ(options->build.slot_limits.list_max_slots, 32u);
  EXPECT_EQ(options->build.slot_limits.list_text_slots, 4u);
  EXPECT_EQ(options->build.slot_limits.instance_states_per_slot, 8u);
  EXPECT_EQ(options->build.slot_limits.max_dynamic_image_targets, 32u);
  EXPECT_EQ(options->build.passes, (PassOptions{}));
  EXPECT_EQ(options->build.project_limits, (ProjectRequirementLimits{}));
  EXPECT_FALSE(options->build.deployable);
  EXPECT_FALSE(options->inspect.has_value() || options->build.inspect);
  EXPECT_FALSE(options->scenes || options->build.components_dir || options->build.localization);
  EXPECT_EQ(options->build.read_files, std::vector<std::filesystem::path>{});
  EXPECT_EQ(options->build.profile_file, std::nullopt);
}

// The rows also fix which complaint wins. A conflict is decided by the presence of a member, not
// its value: context beside deployable is refused even though false is the default. In the second
// row profile is named and listTextSlots is not.
TEST(DaemonCompileOptions, RefusesConflictsRangesAndBadTypes) {
  struct Case {
    json params;
    std::string_view failure;
  };
  // The integer range includes both ends: 0 and 65536 fail while 65535 passes, and 3.5 or a string
  // gets the same message as a number out of range. The last row shows that a deployable of the
  // wrong type is no error.
  const Case cases[] = {
      {{{"context", "c.json"}, {"deployable", false}},
       "KAVC-DAEMON-PARAM-CONFLICT context cannot be combined with deployable $.params.context $.params.deployable"},
      {{{"context", "c.json"}, {"listTextSlots", 2}, {"profile", "p"}},
       "KAVC-DAEMON-PARAM-CONFLICT context cannot be combined with profile $.params.context $.params.profile"},
      {{{"context", 5}}, "KAVC-DAEMON-INVALID-PARAM context must be a path string $.params.context"},
      {{{"profile", "p.yaml"}, {"pixelFormat", "rgb565"}},
       "KAVC-DAEMON-PARAM-CONFLICT profile cannot be combined with pixelFormat $.params.profile $.params.pixelFormat"},
      {{{"profile", 1}}, "KAVC-DAEMON-INVALID-PARAM profile must be a path string $.params.profile"},
      {{{"pixelFormat", 565}}, "KAVC-DAEMON-INVALID-PARAM pixelFormat must be a string $.params.pixelFormat"},
      {{{"pixelFormat", "RGB565"}},
       "KAVC-DAEMON-INVALID-PARAM unsupported pixel format: RGB565; expected rgb565, rgb888 or argb8888 "
       "$.params.pixelFormat"},
      {{{"listTextSlots", 0}}, "KAVC-DAEMON-INVALID-PARAM listTextSlots must be an integer in 1..65535 $.params.listTextSlots"},
      {{{"listTextSlots", 65536}},
       "KAVC-DAEMON-INVALID-PARAM listTextSlots must be an integer in 1..65535 $.params.listTextSlots"},
      {{{"listTextSlots", 3.5}},
       "KAVC-DAEMON-INVALID-PARAM listTextSlots must be an integer in 1..65535 $.params.listTextSlots"},
      {{{"maxFontPacks", "4"}}, "KAVC-DAEMON-INVALID-PARAM maxFontPacks must be an integer in 1..65535 $.params.maxFontPacks"},
      // The font packs are read first, whatever the order of the members.
      {{{"listMaxSlots", 0}, {"maxFontPacks", 0}},
       "KAVC-DAEMON-INVALID-PARAM maxFontPacks must be an integer in 1..65535 $.params.maxFontPacks"},
      {{{"maxDynamicImageTargets", -1}, {"instanceStatesPerSlot", 0}},
       "KAVC-DAEMON-INVALID-PARAM instanceStatesPerSlot must be an integer in 1..65535 $.params.instanceStatesPerSlot"},
      {{{"inspect", 3}}, "KAVC-DAEMON-INVALID-PARAM inspect must be true, false or a selector object $.params.inspect"},
      {{{"inspect", {{"limit", 0}}}}, "KAVC-DAEMON-INVALID-PARAM inspect.limit must be in 1..100 $.params.inspect"},
      {{{"inspect", {{"limit", 5}}}}, "accepted"},
      {{{"listTextSlots", 65535}, {"deployable", "yes"}, {"inspect", false}}, "accepted"},
  };
  // Needed only for a path in the harness directory; p.yaml is never written there, so reading it
  // must fail.
  DaemonHarness daemon;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(option_failure(c.params), c.failure);
  }
  // A profile beside slot limits is no conflict: what fails here is reading the file.
  const std::string unreadable = option_failure({{"profile", daemon.path("p.yaml")}, {"listMaxSlots", 2}});
  // The code and the parameter path are fixed, the message between them is left open. A clash with
  // listMaxSlots would show KAVC-DAEMON-PARAM-CONFLICT here instead.
  EXPECT_TRUE(unreadable.starts_with("KAVC-DAEMON-INVALID-PARAM ")) << unreadable;
  EXPECT_TRUE(unreadable.ends_with(" $.params.profile")) << unreadable;
}

// Each capacity is read under its own name and the others keep their defaults.
TEST(DaemonCompileOptions, EachSlotLimitIsReadUnderItsName) {
  const struct {
    const char* name;
    std::uint32_t SlotLimits::*field;
  } cases[] = {{"listMaxSlots", &SlotLimits::list_max_slots},
               {"listTextSlots", &SlotLimits::list_text_slots},
               {"instanceStatesPerSlot", &SlotLimits::instance_states_per_slot},
               {"maxDynamicImageTargets", &SlotLimits::max_dynamic_image_targets},
               {"maxFontPacks", &SlotLimits::max_font_packs}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = daemon_compile_options(FileReads(), {{c.name, 65535}});
    ASSERT_TRUE(options.has_value());
    // Starts from the defaults and changes one field. Comparing the whole struct catches a value
    // that lands in the wrong field as well as one that is lost: for listTextSlots, list_max_slots
    // must still be 32.
    SlotLimits expected;
    expected.*c.field = 65535;
    EXPECT_EQ(options->build.slot_limits, expected);
  }
}

// A deployable that is not a JSON boolean is ignored, not refused: the string "true" and the
// number 1 leave the flag false, and options are still returned.
TEST(DaemonCompileOptions, DeployableOnlyAsABoolean) {
  for (const json& value : {json("true"), json(1)}) {
    auto options = daemon_compile_options(FileReads(), {{"deployable", value}});
    ASSERT_TRUE(options.has_value());
    EXPECT_FALSE(options->build.deployable);
  }
  EXPECT_TRUE((daemon_compile_options(FileReads(), {{"deployable", true}})->build.deployable));
}

// The profile a request names is read as the command line reads --profile: a file the build
// read, which no output of the request may replace.
TEST(DaemonCompileOptions, AProfileIsAFileTheBuildRead) {
  DaemonHarness daemon;
  const std::filesystem::path board = daemon.dir.write("board.yaml", "pixel_format: rgb888\n");
  // Both values differ from the defaults, Rgb888 from Rgb565 and 6 from 4, so the checks below
  // show that the file and the slot limit each took effect.
  auto options = daemon_compile_options(FileReads(), {{"profile", board.string()}, {"listTextSlots", 6}});
  ASSERT_TRUE(options.has_value()) << options.error().message();
  EXPECT_EQ(options->profile.pixel_format, PixelFormat::Rgb888);
  EXPECT_EQ(options->build.profile_file, board);
  EXPECT_EQ(options->build.slot_limits.list_text_slots, 6u);
  EXPECT_EQ(options->build.read_files, std::vector<std::filesystem::path>{board});
}

// A round trip: a CompileContext is filled in memory, written to disk and read back through the
// context parameter alone. The values checked differ from those of an empty request, such as
// list_text_slots 7 against 4, so a member dropped on the way shows up as its default.
TEST(DaemonCompileOptions, AContextSuppliesEveryOption) {
  DaemonHarness daemon;
  const std::filesystem::path scene = daemon.dir.write("a.json", daemon_test::kBoxScene);
  CompileContext context;
  context.scenes = {scene};
  context.profile.emplace(profile_context_object(default_host_profile(PixelFormat::Rgb888)));
  context.compiler.emplace(*build_compatibility_report("unknown"));
  context.slot_limits.list_text_slots = 7;
  context.project_limits.scene_count = 3;
  context.deployable = true;
  context.components_dir = daemon.dir / "components";
  ASSERT_TRUE(write_compile_context(context, daemon.dir / "app.context.json").has_value());
  auto options = daemon_compile_options(FileReads(), {{"context", daemon.path("app.context.json")}});
  ASSERT_TRUE(options.has_value()) << options.error().message();
  EXPECT_EQ(options->profile.pixel_format, PixelFormat::Rgb888);
  EXPECT_EQ(options->build.slot_limits.list_text_slots, 7u);
  EXPECT_EQ(options->build.project_limits.scene_count, 3u);
  EXPECT_TRUE(options->build.deployable);
  ASSERT_TRUE(options->scenes.has_value());
  EXPECT_EQ(*options->scenes, (std::vector<std::filesystem::path>{scene}));
  EXPECT_EQ(options->build.components_dir, daemon.dir / "components");
  // The context file is among the files the options were read from, which no output replaces.
  EXPECT_EQ(options->build.read_files, std::vector<std::filesystem::path>{daemon.path("app.context.json")});

  // This file is never written. A context that cannot be read has a code of its own, whereas a
  // context of the wrong type, such as 5, is an invalid parameter.
  const std::string missing = option_failure({{"context", daemon.path("none.context.json")}});
  EXPECT_TRUE(missing.starts_with("KAVC-DAEMON-CONTEXT ")) << missing;
  EXPECT_TRUE(missing.ends_with(" $.params.context")) << missing;
}

TEST(DaemonIdentity, OptionsCrcFollowsTheOptionsNotTheirOrder) {
  // Both results are dereferenced without a check, so this is only for params that
  // daemon_compile_options accepts.
  const auto crc_of = [&](const json& params) {
    auto options = daemon_compile_options(FileReads(), params);
    auto inputs = daemon_identity_inputs(FileReads(), params, *options);
    return inputs->options_crc;
  };
  // json keeps the members of an object sorted by key, so both texts parse to equal values and
  // must give one checksum.
  const json a = json::parse(R"({"pixelFormat":"rgb888","listMaxSlots":9})");
  const json b = json::parse(R"({"listMaxSlots":9,"pixelFormat":"rgb888"})");
  EXPECT_EQ(crc_of(a), crc_of(b));
  EXPECT_NE(crc_of(a), (crc_of(json::parse(R"({"pixelFormat":"rgb888","listMaxSlots":9,"maxFontPacks":31})"))));

  auto options = daemon_compile_options(FileReads(), json::object());
  auto inputs = daemon_identity_inputs(FileReads(), json::object(), *options);
  // An empty source differs from no source: a pointer to an empty string gives a size of 0 and a
  // checksum, while a null pointer gives JSON null for both members.
  const std::string empty;
  const json identity = daemon_artifact_identity(*inputs, &empty);
  EXPECT_EQ(identity["sourceBytes"], 0);
  EXPECT_EQ(identity["sourceCrc32"], "0x00000000");
  EXPECT_EQ(identity["pixelFormat"], "RGB565");
  EXPECT_EQ(identity["schemaVersion"], 1);
  const json without = daemon_artifact_identity(*inputs, nullptr);
  EXPECT_EQ(without["sourceBytes"], nullptr);
  EXPECT_EQ(without["sourceCrc32"], nullptr);
  EXPECT_EQ(write_json(identity, JsonStyle::Compact).substr(0, 22), (R"({"compileOptionsCrc32")"));
}

// The daemon names a build's options by what the compile context of the same build holds:
// read from the context pack writes, each member is the file's own; a request's own options
// are the members a pack with them would write.
TEST(DaemonIdentity, TheOptionsAreWhatTheContextOfTheSameBuildHolds) {
  // The context is written to a file, the file is read into options, and the options are turned
  // back into named members. These must equal the members of the file's raw JSON, which is parsed
  // separately as the reference.
  DaemonHarness daemon;
  CompileContext context;
  context.scenes = {daemon.dir.write("a.json", daemon_test::kBoxScene), daemon.dir / "b.json"};
  context.profile.emplace(profile_context_object(default_host_profile(PixelFormat::Rgb888)));
  context.compiler.emplace(*build_compatibility_report("unknown"));
  context.slot_limits.list_text_slots = 7;
  context.project_limits.asset_anims = 4294967295u;
  context.passes.rect_merge = false;
  context.components_dir = daemon.dir / "components";
  context.deployable = true;
  context.localization = Localization{daemon.dir / "i18n", "de", "en", false};
  context.artifacts = {daemon.dir / "app.kavb", daemon.dir / "app.api.json", daemon.dir / "app.h"};
  const std::filesystem::path file = daemon.dir / "app.context.json";
  ASSERT_TRUE(write_compile_context(context, file).has_value());
  auto options = daemon_compile_options(FileReads(), {{"context", file.string()}});
  ASSERT_TRUE(options.has_value()) << options.error().message();
  auto named = daemon_project_context_json(*options);
  ASSERT_TRUE(named.has_value()) << named.error().message();
  const json written = json::parse(*fs_read_to_string(FileReads(), file));
  // Maps the daemon's member names to those of the context file. Only project and slots are called
  // something else there.
  const std::pair<const char*, const char*> members[] = {
      {"components_dir", "components_dir"}, {"deployable", "deployable"}, {"localization", "localization"},
      {"passes", "passes"}, {"project", "project_limits"}, {"scenes", "scenes"}, {"slots", "slot_limits"}};
  for (const auto& [daemons, contexts] : members) {
    SCOPED_TRACE(daemons);
    EXPECT_EQ((*named)[daemons], written[contexts]);
  }
  EXPECT_EQ((*named)["profile"], serialize_profile(options->profile));
  // Seven pairs and the profile make eight members. A member added to the daemon's JSON without a
  // row above fails this count.
  EXPECT_EQ(named->size(), std::size(members) + 1);

  // A request's own options, as their checksum reads them.
  auto asked = daemon_compile_options(FileReads(), json::parse(R"({"pixelFormat":"rgb888","listMaxSlots":9})"));
  ASSERT_TRUE(asked.has_value());
  auto own = daemon_project_context_json(*asked);
  ASSERT_TRUE(own.has_value());
  own->erase("profile");
  // Unset options are written out, not omitted: components_dir, localization and scenes as null,
  // untouched limits with their defaults. Only list_max_slots shows the request, 9 in place of 32.
  // A changed default or a new member changes this text.
  EXPECT_EQ(write_json(*own, JsonStyle::Compact),
            R"({"components_dir":null,"deployable":false,"localization":null,)"
            R"("passes":{"occlusion_cull":true,"rect_merge":true,"redundant_fill_cull":true,"static_bake":true},)"
            R"("project":{"asset_anims":0,"component_instances":0,"dynamic_image_slots":0,"glyph_run_slots":0,)"
            R"("instance_states_per_slot":0,"list_count":0,"list_max_slots":0,"list_text_slots":0,"scene_count":0,)"
            R"("stack_view_max_depth":0,"text_slots":0},"scenes":null,)"
            R"("slots":{"instance_states_per_slot":8,"list_max_slots":9,"list_text_slots":4,)"
            R"("max_dynamic_image_targets":32,"max_font_packs":32}})");
}

TEST(DaemonIdentity, PathParametersAreJoinedAndChecked) {
  struct Case {
    json value;
    std::string_view failure;
  };
  const Case cases[] = {
      {"", "KAVC-DAEMON-INVALID-PARAM root must not be empty $.params.root"},
      {"   ", "KAVC-DAEMON-INVALID-PARAM root must not be empty $.params.root"},
      {5, "KAVC-DAEMON-INVALID-PARAM root must be a path string $.params.root"},
  };
  for (const Case& c : cases) {
    auto root = optional_path_param(FileReads(), {{"root", c.value}}, "root");
    ASSERT_FALSE(root.has_value());
    const DaemonErrorInfo info = daemon_error_code(root.error());
    EXPECT_EQ(info.code + " " + info.message + " " + info.path.value_or("-"), c.failure);
  }
  auto spaced = optional_path_param(FileReads(), {{"root", " a"}}, "root");
  ASSERT_TRUE(spaced.has_value() && spaced->has_value());
  // The leading space survives: blanks count only when deciding whether the value is empty, and
  // are not stripped. So three spaces are refused while " a" is a name.
  EXPECT_EQ((*spaced)->filename(), " a");
  EXPECT_TRUE((*spaced)->is_absolute());
}

// The scene list is empty and components_dir is set once, before the folder exists, so only the
// folder's contents can make two summaries differ. A missing folder must not be an error.
TEST(DaemonProjectSummary, OnlyComponentFilesOfTheComponentsFolderMarkAScreen) {
  DaemonHarness daemon;
  auto options = daemon_compile_options(FileReads(), json::object());
  ASSERT_TRUE(options.has_value());
  options->build.components_dir = daemon.dir / "components";
  // Builds a new summary from the folder as it stands at the call. On an error the expectation
  // records the failure and a default summary lets the test go on.
  const auto summary = [&] {
    auto built = daemon_project_summary(daemon.state, *options, std::span<const std::filesystem::path>());
    EXPECT_TRUE(built.has_value());
    return built.value_or(ProjectSummary{});
  };
  const ProjectSummary without_folder = summary();
  daemon.dir.write("components/card.json", R"({"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#FF0000"}]})");
  const ProjectSummary first = summary();
  EXPECT_FALSE(first == without_folder);
  struct Case {
    std::string name;
    std::string file;  ///< added to the folder
    bool marks;
  };
  // Each case adds to what the ones before it added.
  const Case cases[] = {
      {"a note", "components/notes.txt", false},
      {"an upper-case extension", "components/README.JSON", false},
      {"an editor's backup", "components/card.json~", false},
      {"a component", "components/badge.json", true},
  };
  // Files stay in the folder from row to row, so each summary is measured against the one just
  // before it, not against first.
  ProjectSummary before = first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The content is the same for each file, so the name alone decides: badge.json counts,
    // README.JSON and card.json~ do not.
    daemon.dir.write(c.file, "{}");
    const ProjectSummary after = summary();
    EXPECT_EQ(!(after == before), c.marks);
    before = after;
  }
  // With the folder gone the summary is the one from before the folder existed.
  std::filesystem::remove_all(daemon.dir / "components");
  // The removed components must leave no trace: the summary follows the folder's present contents,
  // not what earlier calls with daemon.state found.
  EXPECT_TRUE(summary() == without_folder);
}

}  // namespace
}  // namespace kav
