// Whole scenes through the built kavc where two stages meet: the object walk and the
// visibility groups, the static bake and the image member, the merge pass and gradients,
// timeline names and actions, the addressable objects and the rigs and timelines that read
// them, and the smaller joints of image opacity, themed press colours, opaque fills and
// rig constraints. Each scene here failed, or built a wrong member, before its joint was
// mended.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/font/font_test_support.h"
#include "compiler/support/hash.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/krb.h"
#include "format/ksb.h"
#include "format/record.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// ---- One bind and one visibility group per visibility-bound box ------------------------

TEST(StageJointsBuild, AVisibilityBoundBoxWithAFillHasOneBindAndOneGroup) {
  // Both types must give the same result: the bind on visibility counts once whether the fill
  // belongs to a plain rectangle or to a container.
  for (const std::string type : {"rect", "container"}) {
    SCOPED_TRACE(type);
    const kav::testing::TempDir temp;
    const BuiltScene built = build_scene(temp.root(), R"({"screen":"main","w":320,"h":240,"objects":[
        {"type":")" + type + R"(","x":100,"y":100,"w":40,"h":40,"bg_color":"#FF0000",
         "bind":"show_panel","bind_target":"visible"}]})",
                                         with_no_passes());
    ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
    EXPECT_EQ(built.run.err.find("KAVC-RS-BIND-ID-DUPLICATE"), std::string::npos) << built.run.err;
    // One bind, one visibility group over the fill at command 0.
    EXPECT_EQ(built.sections.at(ksb::section::bind_index.type_code).count, 1u);
    const auto groups = records_of(built.section(ksb::section::vis_groups), ksb::vis_group::structure);
    ASSERT_EQ(groups.size(), 1u);
    // The box has no children and draws only its fill, so the group must start at command 0 and
    // span one command.
    EXPECT_EQ(groups[0].get(ksb::vis_group::cmd_first), 0u);
    EXPECT_EQ(groups[0].get(ksb::vis_group::cmd_count), 1u);
    const auto binds = records_of(built.section(ksb::section::bind_index), ksb::bind_index_entry::structure);
    ASSERT_EQ(binds.size(), 1u);
    // The bind and the group have to share a state slot: that is what makes a change of
    // "show_panel" reach this group's command.
    EXPECT_EQ(binds[0].get(ksb::bind_index_entry::state_slot), groups[0].get(ksb::vis_group::state_slot));
  }
}

// ---- The static bake writes its tile with the scene's pictures ----------------------------

/// The resource entries of an image member and its data section.
struct ImageMember {
  // Kept beside the sections parsed from it, so that the raw member and its directory live and
  // move together.
  ByteBuffer bytes;
  SectionMap sections;
};

std::optional<ImageMember> read_image_member(const fs::path& path) {
  // The bytes are stored in the result first and parsed from there, not from a temporary buffer
  // that would be gone on return.
  ImageMember member{read_bytes(path), {}};
  auto sections = parse_section_directory(format_catalog().krb, member.bytes);
  // A directory that does not parse gives no value, so the test reports it with its own assertion
  // before it touches a section.
  if (!sections) return std::nullopt;
  member.sections = std::move(*sections);
  return member;
}

// Follows the baked tile from the scene's one command through its resource reference to the stored
// pixels, then samples those pixels. Checking the command alone would not show that the image
// member holds the tile.
TEST(StageJointsBuild, TheStaticBakeStoresItsTileWithTextAndPicturesPaintedIn) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // The limit of 2 lets the scene's run of three commands be baked, and rgb565 fixes the two bytes
  // a pixel that the sampling below relies on.
  write_file(dir / "board.yaml", "pixel_format: rgb565\nstatic_bake_min_commands: 2\n");
  // The picture is 8 x 6, the same as the image object's box.
  write_opaque_png(dir / "ui" / "logo.png", 8, 6, 0x20, 0x80);
  // A background, a static label and a stored picture: a run of three never-changing commands.
  const std::string scene = R"({"screen":"main","w":64,"h":48,"font":")" + kav::testing::kDejaVuSans.string() +
                            R"(","objects":[
      {"type":"rect","x":0,"y":0,"w":64,"h":48,"bg_color":"#203040"},
      {"type":"label","x":2,"y":2,"w":40,"h":20,"text":"Hi","fg_color":"#FFFFFF","font_size":16},
      {"type":"image","x":40,"y":30,"w":8,"h":6,"image":"logo.png","codec":"store"}]})";
  // This build gets the board profile and no with_no_passes(), which the tests that inspect
  // unmerged commands use; here the run has to collapse into a tile.
  const BuiltScene built = build_scene(dir, scene, {"--profile", (dir / "board.yaml").string()});
  ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;

  // The whole run became one tile over the screen.
  const std::vector<CommandView> commands = commands_of(built);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].get(ksb::command::opcode), ksb::opcode::draw_static_tile);
  // The box is given as x1, y1, x2, y2 with the far edges excluded, so a tile over the 64 x 48
  // screen reads 0, 0, 64, 48.
  EXPECT_EQ(command_box(commands[0]), (std::vector<std::int64_t>{0, 0, 64, 48}));
  // The command holds an index into the scene's reference table, not the resource's id. The row at
  // that index gives the kind and the id under which the pixels are stored in the image member.
  const std::uint64_t ref = param_of(commands[0], ksb::draw_static_tile_params::res_ref);
  const auto refs = records_of(built.section(ksb::section::res_refs), ksb::res_ref::structure);
  ASSERT_LT(ref, refs.size());
  EXPECT_EQ(refs[ref].get(ksb::res_ref::kind), ksb::resource_kind::baked_tile);
  const std::uint64_t tile_id = refs[ref].get(ksb::res_ref::resource_id);

  // The image member holds the tile's pixels: an opaque stored RGB565 picture of the screen.
  const std::optional<ImageMember> images = read_image_member(dir / "out" / "main.krb");
  ASSERT_TRUE(images.has_value());
  const auto entries = records_of(images->sections.at(krb::section::res_table.type_code).bytes,
                                  krb::resource_entry::structure);
  // The lookup goes by id and not by position, because the member may also list the scene's own
  // picture.
  const auto tile = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) {
    return entry.get(krb::resource_entry::resource_id) == tile_id;
  });
  // Fatal, since the checks below read through the iterator.
  ASSERT_NE(tile, entries.end()) << "no member holds the tile's pixels";
  EXPECT_EQ(tile->get(krb::resource_entry::width), 64u);
  EXPECT_EQ(tile->get(krb::resource_entry::height), 48u);
  EXPECT_EQ(tile->get(krb::resource_entry::codec), common::codec::store);
  const std::span<const std::uint8_t> data = images->sections.at(krb::section::res_data.type_code).bytes;
  const std::uint64_t offset = tile->get(krb::resource_entry::data_off);
  const std::uint64_t stride = tile->get(krb::resource_entry::stride);
  // All 48 rows must lie inside the data section before the sampling below indexes into it.
  ASSERT_LE(offset + stride * 48, data.size());
  // Rows are `stride` bytes apart and a pixel takes two bytes, low byte first: 0x88 followed by
  // 0x21 reads as 0x2188.
  const auto pixel = [&](int x, int y) {
    const std::size_t at = offset + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 2;
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
  };
  // #203040 in RGB565 is 0x2188: the background where nothing else paints.
  EXPECT_EQ(pixel(60, 2), 0x2188);
  // The label's white ink lies in its box, and the picture covers its own: both were painted.
  bool ink = false;
  // Scans the label's whole box, x 2 to 41 and y 2 to 21, and is content with one pixel that
  // differs, so the test does not depend on the exact shape of the glyphs.
  for (int y = 2; y < 22; ++y)
    for (int x = 2; x < 42; ++x) ink = ink || pixel(x, y) != 0x2188;
  EXPECT_TRUE(ink) << "the label was not painted into the tile";
  // The point lies one pixel inside the picture's corner at (40, 30). Only a difference from the
  // background is asked for, not a certain colour.
  EXPECT_NE(pixel(41, 31), 0x2188) << "the picture was not painted into the tile";
}

// Two scenes of the same size and background differ only in their label. Each must refer to its
// own tile, and the bundle must hold the pixels of both.
TEST(StageJointsBuild, APackedBundleHoldsTheTilesOfEveryBakedScene) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "board.yaml", "pixel_format: rgb565\nstatic_bake_min_commands: 2\n");
  // The argument list grows as the scenes are written: the command, the two scene files in order,
  // then the output and the profile.
  std::vector<std::string> args{"pack"};
  for (const std::string screen : {"home", "about"}) {
    write_file(dir / (screen + ".json"),
               R"({"screen":")" + screen + R"(","w":64,"h":48,"font":")" + kav::testing::kDejaVuSans.string() +
                   R"(","objects":[{"type":"rect","x":0,"y":0,"w":64,"h":48,"bg_color":"#203040"},
                     {"type":"label","x":2,"y":2,"w":60,"h":20,"text":")" + screen + R"(","fg_color":"#FFFFFF"}]})");
    args.push_back((dir / (screen + ".json")).string());
  }
  args.insert(args.end(), {"-o", (dir / "app.kavb").string(), "--profile", (dir / "board.yaml").string()});
  const RunResult r = run_kavc(args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const ByteBuffer bundle = read_bytes(dir / "app.kavb");
  auto entries = parse_bundle_directory(bundle);
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  // Ids that scenes refer to and ids that image members store are gathered apart and compared
  // after the loop, so the order of the members in the bundle does not matter.
  std::vector<std::uint64_t> tiles;
  std::vector<std::uint64_t> stored;
  for (const BundleEntryView& entry : *entries) {
    if (entry.kind == kavb::member_kind::krb) {
      auto sections = parse_section_directory(format_catalog().krb, entry.bytes);
      ASSERT_TRUE(sections.has_value()) << sections.error().message();
      for (const auto& row : records_of(sections->at(krb::section::res_table.type_code).bytes,
                                        krb::resource_entry::structure))
        stored.push_back(row.get(krb::resource_entry::resource_id));
    }
    // Members of other kinds are skipped; an image member has already been handled above and stops
    // here too.
    if (entry.kind != kavb::member_kind::ksb) continue;
    auto sections = parse_section_directory(format_catalog().ksb, entry.bytes);
    ASSERT_TRUE(sections.has_value()) << sections.error().message();
    // A reference index has a meaning only in its own scene's table, so it is turned into a
    // resource id here, before the next member is read.
    const auto refs = records_of(sections->at(ksb::section::res_refs.type_code).bytes, ksb::res_ref::structure);
    for (const auto& command :
         records_of(sections->at(ksb::section::commands.type_code).bytes, ksb::command::structure))
      if (command.get(ksb::command::opcode) == ksb::opcode::draw_static_tile) {
        const std::uint64_t ref = param_of(command, ksb::draw_static_tile_params::res_ref);
        ASSERT_LT(ref, refs.size());
        tiles.push_back(refs[ref].get(ksb::res_ref::resource_id));
      }
  }
  ASSERT_EQ(tiles.size(), 2u) << "each scene bakes its background and label";
  // The labels read "home" and "about", so the tiles differ; one shared id would make a scene draw
  // the other's text.
  EXPECT_NE(tiles[0], tiles[1]);
  for (std::uint64_t tile : tiles)
    EXPECT_NE(std::find(stored.begin(), stored.end(), tile), stored.end()) << "tile " << tile << " has no pixels";
}

// ---- Gradients merge only across their ramp --------------------------------------------------

TEST(StageJointsBuild, GradientFillsMergeOnlyAcrossTheirRamp) {
  struct Case {
    const char* name;
    const char* direction;
    // Offset of the second 10 x 10 fill from the first, which sits at the origin. One of the two
    // is always 10, so the fills share an edge.
    int dx, dy;  // where the second fill sits
    std::vector<std::vector<std::int64_t>> boxes;
  };
  // A ramp may be widened across its direction but not lengthened along it. Side by side, two
  // vertical ramps have the same colour in each row, so {0, 0, 20, 10} looks the same; stacked,
  // one box would spread a single ramp over 20 rows where there were two of 10.
  const Case cases[] = {
      {"vertical ramps stacked stay two ramps", "vertical", 0, 10, {{0, 0, 10, 10}, {0, 10, 10, 20}}},
      {"vertical ramps side by side share one ramp", "vertical", 10, 0, {{0, 0, 20, 10}}},
      {"horizontal ramps side by side stay two ramps", "horizontal", 10, 0, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
      {"horizontal ramps stacked share one ramp", "horizontal", 0, 10, {{0, 0, 10, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    // The tail shared by both rectangles: it starts with a comma because it follows the "y" value,
    // and it closes the object.
    const std::string fill = R"(,"w":10,"h":10,"bg_color":"#FF0000","bg_gradient":"#0000FF","gradient_dir":")" +
                             std::string(c.direction) + "\"}";
    // Built without with_no_passes(), because whether the two fills are merged is the very thing
    // under test.
    const BuiltScene built =
        build_scene(temp.root(), R"({"screen":"main","w":64,"h":48,"objects":[{"type":"rect","x":0,"y":0)" + fill +
                                     R"(,{"type":"rect","x":)" + std::to_string(c.dx) + R"(,"y":)" +
                                     std::to_string(c.dy) + fill + "]}");
    ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
    std::vector<std::vector<std::int64_t>> boxes;
    for (const CommandView& command : commands_of(built)) {
      EXPECT_EQ(command.get(ksb::command::opcode), ksb::opcode::fill_rect);
      boxes.push_back(command_box(command));
    }
    // Both the number of commands and their order count: a merged pair gives one box, an unmerged
    // pair gives the two in the order they were written.
    EXPECT_EQ(boxes, c.boxes);
  }
}

// ---- Timeline actions name clips by the scene's timeline table ----------------------------

TEST(StageJointsBuild, TimelineActionsReachTheirClips) {
  // The scene writes "fade" before "pulse" while the clip table is sorted by hash, so an action
  // that used the order of writing would reach the wrong clip.
  const kav::testing::TempDir temp;
  // FNV-1a orders "pulse" (0x550BFE9E) before "fade" (0xF16D8413): pulse is clip 0, fade clip 1.
  const std::string track = R"({"duration_ms":500,"tracks":[{"target":"box","property":"x",
      "keyframes":[{"time_ms":0,"value":0},{"time_ms":500,"value":50}]}]})";
  // The container's x is written with a default and a range, which makes it a property the tracks
  // can move. The button holds one event for each of the five timeline actions, two of them on the
  // same click.
  const std::string scene = R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"container","name":"box","x":{"default":10,"min":0,"max":100},"y":20,"w":40,"h":30,
       "bg_color":"#FF0000"},
      {"type":"button","x":10,"y":100,"w":60,"h":30,"bg_color":"#202020","events":[
        {"event":"click","action":"timeline_play","timeline":"fade"},
        {"event":"press","action":"timeline_pause","timeline":"pulse"},
        {"event":"release","action":"timeline_resume","timeline":"pulse"},
        {"event":"long","action":"timeline_stop","timeline":"fade"},
        {"event":"click","action":"timeline_seek","timeline":"fade","position_ms":250}]}],
    "timelines":{"fade":)" + track + R"(,"pulse":)" + track + "}}";
  const BuiltScene built = build_scene(temp.root(), scene, with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;

  struct Seen {
    std::uint64_t action;
    std::uint64_t arg;
    // Lets the vectors be compared whole, so the order and number of the actions are checked along
    // with their values.
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const auto& entry : records_of(built.section(ksb::section::action_table), ksb::action_entry::structure)) {
    const std::uint64_t action = entry.get(ksb::action_entry::action);
    // Keeps only the timeline actions. This counts on their codes forming one range, with play at
    // its low end and seek at its high end.
    if (action >= ksb::action::timeline_play && action <= ksb::action::timeline_seek)
      seen.push_back({action, entry.get(ksb::action_entry::arg)});
  }
  // Play carries its clip (no loop override); seek carries its position, its clip rides in
  // the action's parameters.
  const std::vector<Seen> expected{{ksb::action::timeline_play, 1},
                                   {ksb::action::timeline_pause, 0},
                                   {ksb::action::timeline_resume, 0},
                                   {ksb::action::timeline_stop, 1},
                                   {ksb::action::timeline_seek, 250}};
  // The rows follow the order of the events in the scene. "fade" is clip 1, so play and stop carry
  // 1; "pulse" is clip 0, so pause and resume carry 0; seek carries its 250 ms.
  EXPECT_EQ(seen, expected);
  // The clip records are in the same order: clip 1 is "fade".
  const auto clips = records_of(built.section(ksb::section::timeline_clips), ksb::timeline_clip::structure);
  ASSERT_EQ(clips.size(), 2u);
  // Ties the numbers above to names: the ids are the hashes of the names, and the lower hash, that
  // of "pulse", comes first.
  EXPECT_EQ(clips[0].get(ksb::timeline_clip::id), fnv1a32("pulse"));
  EXPECT_EQ(clips[1].get(ksb::timeline_clip::id), fnv1a32("fade"));
}

// The scene has no timelines at all, so "slide" cannot be found and the action must be refused,
// not given a clip index.
TEST(StageJointsBuild, AnActionOnAnUnknownTimelineIsStillRefused) {
  const kav::testing::TempDir temp;
  const BuiltScene built = build_scene(temp.root(), R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"button","x":10,"y":100,"w":60,"h":30,"bg_color":"#202020","events":[
        {"event":"click","action":"timeline_play","timeline":"slide"}]}]})");
  EXPECT_NE(built.run.status, 0);
  // Both streams are searched, so the test does not depend on which one the finding is printed to.
  const std::string said = built.run.out + built.run.err;
  EXPECT_NE(said.find("KAVC-RS-ACTION-TIMELINE"), std::string::npos) << said;
  EXPECT_NE(said.find("unknown timeline"), std::string::npos) << said;
}

// ---- Rigs and timelines address what the component table lists -------------------------

/// A scene around one picture "pic" with the given extra keys, rigs and timelines.
std::string picture_scene(const std::string& picture_keys, const std::string& rest) {
  // Both arguments are spliced in after a finished member, so each is either empty or starts with
  // a comma. `picture_keys` goes inside the image object, `rest` beside the "objects" array at the
  // root.
  return R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"image","name":"pic","x":40,"y":40,"w":32,"h":32,"image":"pic.png")" +
         picture_keys + "}]" + rest + "}";
}

// Begins with a comma to suit picture_scene. It is given to the cases that drive the picture's
// morph.
const std::string kWarp = R"(,"warp_grid":[[0,0],[1,0],[0,1],[1,1]])";

// Covers rotation and morph, each reached once through a rig and once through a timeline. The main
// demand is that the scenes build, with no refusal of the picture as a target.
TEST(StageJointsBuild, RigsAndTimelinesReachAnImagesRotationAndMorph) {
  struct Case {
    const char* name;
    std::string scene;
  };
  const Case cases[] = {
      {"a joint turns its target picture",
       picture_scene("", R"(,"rigs":{"body":{"joints":[{"name":"arm","target":"pic","rotation":{"min":-30,"max":30}}]}})")},
      {"a look_at_x constraint drives the morph of a warped picture",
       picture_scene(kWarp, R"(,"rigs":{"body":{"joints":[{"name":"head","target":"pic"}],
          "constraints":[{"kind":"look_at_x","target":"head","property":"morph","weight":1,"min":-50,"max":50}]}})")},
      {"a timeline turns a picture",
       picture_scene(R"(,"rotation":0)", R"(,"timelines":{"spin":{"duration_ms":400,"tracks":[
          {"target":"pic","property":"rotation","keyframes":[[0,0,null,null],[400,90,null,null]]}]}})")},
      {"a timeline morphs a warped picture",
       picture_scene(kWarp, R"(,"timelines":{"bend":{"duration_ms":400,"tracks":[
          {"target":"pic","property":"morph","keyframes":[[0,0,null,null],[400,80,null,null]]}]}})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    // The file has to lie under ui/, beside the scene that names it, and be there before the build
    // starts.
    write_opaque_png(temp.root() / "ui" / "pic.png", 32, 32, 0x40, 0x40);
    const BuiltScene built = build_scene(temp.root(), c.scene, with_no_passes());
    ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
    // Each case has either a rig or a timeline, so one of the two sections must be present. This
    // catches a build that succeeds by dropping the joint or the track.
    EXPECT_TRUE(built.sections.contains(ksb::section::rig_joints.type_code) ||
                built.sections.contains(ksb::section::timeline_tracks.type_code));
  }
}

// The picture is written without a rotation of its own, so the slot has to come from the joint
// that targets it.
TEST(StageJointsBuild, AJointGivesItsTargetPictureARotationSlot) {
  const kav::testing::TempDir temp;
  write_opaque_png(temp.root() / "ui" / "pic.png", 32, 32, 0x40, 0x40);
  const BuiltScene built = build_scene(
      temp.root(),
      picture_scene("", R"(,"rigs":{"body":{"joints":[{"name":"arm","target":"pic","rotation":{"min":-30,"max":30}}]}})"),
      with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
  const auto joints = records_of(built.section(ksb::section::rig_joints), ksb::rig_joint::structure);
  ASSERT_EQ(joints.size(), 1u);
  const std::uint64_t rotation = joints[0].get(ksb::rig_joint::target_rot_slot);
  // 0xFFFF in a slot field stands for no slot, so this asks that the joint's target really got
  // one.
  EXPECT_NE(rotation, 0xFFFFu);
  // The slot is the picture's own: the fitted blit turns with it.
  bool drives_the_picture = false;
  // Looks through all the commands for a fitted blit, wherever in the list it stands.
  for (const CommandView& command : commands_of(built))
    drives_the_picture = drives_the_picture || command.get(ksb::command::opcode) == ksb::opcode::blit_image_fit;
  EXPECT_TRUE(drives_the_picture);
  // A slot is an index into the state defaults, so it must be lower than their count.
  EXPECT_LT(rotation, built.sections.at(ksb::section::state_defaults.type_code).count);
}

// ---- Smaller joints ----------------------------------------------------------------------

TEST(StageJointsBuild, AVectorPicturesOwnOpacityStartsItsBindAndTheObjectOpacityRidesTheEffect) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "ui" / "icon.svg", read_file(fixture_path("svg/icon.svg")));
  const BuiltScene built = build_scene(temp.root(), R"({"screen":"main","w":64,"h":48,"objects":[
      {"type":"image","x":4,"y":4,"w":24,"h":24,"image":"icon.svg","opacity":200,"image_opacity":128}]})",
                                       with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
  const auto effects = records_of(built.section(ksb::section::render_effects), ksb::render_effect::structure);
  // The effect is found by its kind, so others may stand before it in the table.
  const auto opacity = std::find_if(effects.begin(), effects.end(), [](const auto& effect) {
    return effect.get(ksb::render_effect::kind) == ksb::render_effect_kind::opacity_u8;
  });
  ASSERT_NE(opacity, effects.end());
  EXPECT_EQ(opacity->get(ksb::render_effect::min_value), 0u);
  EXPECT_EQ(opacity->get(ksb::render_effect::max_value), 200u);
  const auto defaults = records_of(built.section(ksb::section::state_defaults), ksb::state_default::structure);
  // For this effect the property field holds a state slot. It is checked against the table's size
  // before it is used as an index.
  const std::uint64_t slot = opacity->get(ksb::render_effect::property);
  ASSERT_LT(slot, defaults.size());
  EXPECT_EQ(defaults[slot].get(ksb::state_default::value), 128u);
}

// Has no comma at either end, so each scene that splices it in must add its own. "dynamic" makes
// the token changeable at run time, which is why commands that use it read a state slot.
const std::string kAccentTheme = R"("themes":{"accent":{"type":"color","default":"#00FF00","dynamic":true}})";

// Only the pressed colour comes from the theme: the released fill must stay fixed while the
// pressed one reads the token's slot.
TEST(StageJointsBuild, AThemedPressedColourFollowsItsTokensSlot) {
  const kav::testing::TempDir temp;
  const BuiltScene built = build_scene(temp.root(), R"({"screen":"main","w":320,"h":240,)" + kAccentTheme +
                                                        R"(,"objects":[
      {"type":"button","x":10,"y":10,"w":80,"h":30,"bg_color":"#202020","pressed_color":{"theme":"accent"},
       "events":[{"event":"click","action":"call","callback":"go"}]}]})",
                                       with_no_passes());
  ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
  // Other commands are filtered out, so the two entries are the button's faces in drawing order.
  std::vector<CommandView> fills;
  for (const CommandView& command : commands_of(built))
    if (command.get(ksb::command::opcode) == ksb::opcode::fill_rect) fills.push_back(command);
  ASSERT_EQ(fills.size(), 2u);  // released and pressed
  // The released face has the literal colour #202020, hence no slot.
  EXPECT_EQ(fills[0].get(ksb::command::state_slot), 0xFFFFu);
  const std::uint64_t slot = fills[1].get(ksb::command::state_slot);
  const auto defaults = records_of(built.section(ksb::section::state_defaults), ksb::state_default::structure);
  // Also stops a pressed fill without a slot: 0xFFFF is far beyond the few defaults this scene
  // has.
  ASSERT_LT(slot, defaults.size());
  // The token's colour, #00FF00, in the default target's RGB565.
  EXPECT_EQ(defaults[slot].get(ksb::state_default::color), 0x07E0u);
}

// Contrasts one fill at a fixed width with the same fill at a width that can change. When the
// width may shrink from 40 to 10, the fill no longer surely covers the box it is drawn with, so it
// must not be marked opaque.
TEST(StageJointsBuild, AThemedFillThatAPropertyEffectDrivesIsNotOpaque) {
  struct Case {
    const char* name;
    const char* extra;
    bool opaque;
  };
  const Case cases[] = {
      {"a themed fill keeps its opaque statement", "", true},
      {"a themed fill with a runtime width loses it", R"(,"w":{"default":40,"min":10,"max":80})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    // The extra text comes at the end of the object, so the second case writes "w" twice, first as
    // 40 and then with a range. The case expects the ranged one to count.
    const BuiltScene built = build_scene(temp.root(), R"({"screen":"main","w":320,"h":240,)" + kAccentTheme +
                                                          R"(,"objects":[
        {"type":"rect","name":"panel","x":10,"y":10,"w":40,"h":30,"bg_color":{"theme":"accent"})" +
                                                          std::string(c.extra) + "}]}",
                                         with_no_passes());
    ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
    const std::vector<CommandView> commands = commands_of(built);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].get(ksb::command::opcode), ksb::opcode::fill_rect);
    // Masks out the one flag under test, so other flags on the command do not affect the result.
    EXPECT_EQ((commands[0].get(ksb::command::flags) & ksb::command_flag::opaque) != 0, c.opaque);
  }
}

// The names count the positions after the kind: hand, arm, rotation, 0.5, -45 and 45 are six, and
// the reference angle 10 is the seventh. Only that last one may be left off here.
TEST(StageJointsBuild, ACoupleConstraintInArrayFormMayLeaveOffItsReferenceAngle) {
  struct Case {
    const char* name;
    const char* constraint;
    bool builds;
  };
  const Case cases[] = {
      {"six positions", R"(["couple","hand","arm","rotation",0.5,-45,45])", true},
      {"seven positions", R"(["couple","hand","arm","rotation",0.5,-45,45,10])", true},
      {"without its weight", R"(["couple","hand","arm"])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const BuiltScene built = build_scene(temp.root(), R"({"screen":"main","w":320,"h":240,"objects":[
        {"type":"rect","name":"panel","x":10,"y":10,"w":40,"h":30,"bg_color":"#FF0000"}],
      "rigs":{"body":{"joints":[{"name":"arm","target":"panel"},{"name":"hand","parent":"arm","offset":[4,0]}],
        "constraints":[)" + std::string(c.constraint) + "]}}}",
                                         with_no_passes());
    // The expected outcome is part of the case, so the same line checks both the scenes that build
    // and the one that is refused.
    EXPECT_EQ(built.run.status == 0, c.builds) << built.run.out << built.run.err;
    // The sections are read only where a build was expected. Otherwise the message is checked:
    // counted from zero, hand, arm and the property take positions 0 to 2, and the missing weight
    // is position 3.
    if (c.builds)
      EXPECT_EQ(built.sections.at(ksb::section::rig_constraints.type_code).count, 1u);
    else
      // The count is the position of the missing weight; the property before it has a default.
      EXPECT_NE((built.run.out + built.run.err)
                    .find("invalid length 3, expected struct variant ConstraintDef::Couple with 7 elements"),
                std::string::npos)
          << built.run.out << built.run.err;
  }
}

// ---- A themed background follows its token like the border beside it ---------------------

TEST(StageJointsBuild, AThemedBackgroundFollowsItsTokenLikeItsBorder) {
  // The same three members, with one token for face and border, are put on a button, a label and a
  // rectangle, so a type that fixes the background's colour at build time stands out from its own
  // border.
  struct Case {
    const char* name;
    std::string object;
  };
  const std::string themed = R"("bg_color":{"theme":"accent"},"border_color":{"theme":"accent"},"border_width":2)";
  const Case cases[] = {
      {"a button", R"({"type":"button","x":10,"y":10,"w":80,"h":30,)" + themed +
                       R"(,"events":[{"event":"click","action":"call","callback":"go"}]})"},
      {"a label", R"({"type":"label","x":10,"y":50,"w":80,"h":30,"text":"Hi","fg_color":"#FFFFFF",)" + themed + "}"},
      {"a rect", R"({"type":"rect","x":10,"y":90,"w":80,"h":30,)" + themed + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    // The font is there for the label's text; the button and the rectangle have none. The scene's
    // head is shared by all three cases.
    const BuiltScene built =
        build_scene(temp.root(), R"({"screen":"main","w":320,"h":240,"font":")" + kav::testing::kDejaVuSans.string() +
                                     "\"," + kAccentTheme + R"(,"objects":[)" + c.object + "]}",
                    with_no_passes());
    ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
    const std::vector<CommandView> commands = commands_of(built);
    // At least two and not exactly two, because the label also draws its text after the face and
    // the border.
    ASSERT_GE(commands.size(), 2u);
    // The face, then the ring of the border: both read the token's slot.
    EXPECT_EQ(commands[0].get(ksb::command::opcode), ksb::opcode::fill_rect);
    EXPECT_EQ(commands[1].get(ksb::command::opcode), ksb::opcode::fill_round_rect);
    // The slot is taken from the border's command and the face is measured against it; a face with
    // a fixed colour would carry 0xFFFF and fail.
    const std::uint64_t slot = commands[1].get(ksb::command::state_slot);
    ASSERT_NE(slot, 0xFFFFu);
    EXPECT_EQ(commands[0].get(ksb::command::state_slot), slot);
    const auto defaults = records_of(built.section(ksb::section::state_defaults), ksb::state_default::structure);
    ASSERT_LT(slot, defaults.size());
    EXPECT_EQ(defaults[slot].get(ksb::state_default::color), 0x07E0u);
    // The token's bind drives both commands at run time.
    const auto binds = records_of(built.section(ksb::section::bind_index), ksb::bind_index_entry::structure);
    // The bind is found through its slot, so the test needs no knowledge of where the token stands
    // in the table.
    const auto theme = std::find_if(binds.begin(), binds.end(), [&](const auto& bind) {
      return bind.get(ksb::bind_index_entry::state_slot) == slot;
    });
    ASSERT_NE(theme, binds.end());
    // The two commands are the face and the border. With a count of 1, a change of the token would
    // reach only one of them.
    EXPECT_EQ(theme->get(ksb::bind_index_entry::cmd_count), 2u);
  }
}

// ---- A gradient without a direction ramps vertically --------------------------------------

TEST(StageJointsBuild, AGradientWithoutADirectionRampsVertically) {
  // The first two cases leave out the direction and must come out vertical; the third names
  // horizontal, which shows that the field is really read and not always vertical.
  struct Case {
    const char* name;
    std::string object;
    std::uint64_t direction;
  };
  const std::string fill = R"("x":0,"y":0,"w":40,"h":20,"bg_color":"#FF0000","bg_gradient":"#0000FF")";
  const Case cases[] = {
      {"a rect", R"({"type":"rect",)" + fill + "}", ksb::grad_dir::vertical},
      {"a button", R"({"type":"button",)" + fill + R"(,"events":[{"event":"click","action":"call","callback":"go"}]})",
       ksb::grad_dir::vertical},
      {"a rect that names its direction", R"({"type":"rect",)" + fill + R"(,"gradient_dir":"horizontal"})",
       ksb::grad_dir::horizontal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const BuiltScene built =
        build_scene(temp.root(), R"({"screen":"main","w":64,"h":48,"objects":[)" + c.object + "]}", with_no_passes());
    ASSERT_EQ(built.run.status, 0) << built.run.out << built.run.err;
    const std::vector<CommandView> commands = commands_of(built);
    ASSERT_FALSE(commands.empty());
    // Fatal, because the parameters below are read with the layout of a plain rectangle fill and
    // would mean something else for another opcode.
    ASSERT_EQ(commands[0].get(ksb::command::opcode), ksb::opcode::fill_rect);
    EXPECT_EQ(param_of(commands[0], ksb::fill_rect_params::grad_dir), c.direction);
    // 0x001F is blue alone: 0xFF >> 3 is 31. It is the colour from bg_gradient, where the ramp
    // ends, not the red it starts with.
    EXPECT_EQ(param_of(commands[0], ksb::fill_rect_params::grad_color), 0x001Fu);  // #0000FF in RGB565
  }
}

// ---- A bound text without a colour is refused by every road -------------------------------

/// Whether a list of findings (JSON) holds an error with this code, message and path.
bool holds_error(const nlohmann::json& findings, const std::string& code, const std::string& message,
                 const std::string& path) {
  // One finding has to match in all four fields at once; other findings may stand beside it.
  for (const nlohmann::json& d : findings)
    if (d["code"] == code && d["severity"] == "error" && d["message"] == message && d["path"] == path) return true;
  return false;
}

// The scene goes through the build, diagnose and the runtime-property query, and each has to give
// the same error, since a host that binds this text would otherwise wait for a caption that is
// never drawn.
TEST(StageJointsBuild, ABoundTextWithoutAColourIsRefusedByEveryRoad) {
  struct Case {
    const char* name;
    std::string object;
    std::string message;
  };
  // A label has a colour in the registry, white, and draws in it bound or not; a button
  // has none for its caption.
  const Case cases[] = {
      {"a button's caption", R"({"type":"button","name":"status","x":0,"y":0,"w":100,"h":24,"bg_color":"#202020",)"
                             R"("text":"Ready","bind":"status_text","callback":"go"})",
       R"(button has no fg_color; its text is bound at run time to "status_text" and would never be drawn)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const std::string scene = R"({"screen":"main","w":320,"h":240,"font":")" + kav::testing::kDejaVuSans.string() +
                              R"(","objects":[)" + c.object + "]}";
    const std::string code = "KAVC-RS-MISSING-VISUAL-COLOR", path = "$.objects[0].fg_color";
    const BuiltScene built = build_scene(temp.root(), scene);
    // The exit status differs by command: a refused build gives 2, while diagnose and the query
    // below give 1.
    EXPECT_EQ(built.run.status, 2);
    EXPECT_TRUE(holds_error(nlohmann::json::parse(built.run.err), code, c.message, path)) << built.run.err;
    // A refused build must not leave the header of binds behind, where a host could compile
    // against it.
    EXPECT_FALSE(fs::exists(temp.root() / "out" / "main_binds.h"));

    RunOptions options;
    options.cwd = temp.root().string();
    // Reads the ui/main.json that build_scene wrote, so the roads judge the same file.
    const RunResult diagnose = run_kavc({"diagnose", "ui/main.json"}, options);
    EXPECT_EQ(diagnose.status, 1);
    EXPECT_TRUE(holds_error(nlohmann::json::parse(diagnose.out), code, c.message, path)) << diagnose.out;

    // The runtime-property query compiles the same scene and says the same.
    const RunResult query =
        run_kavc({"authoring", "ui/main.json", "--object", "status", "--runtime-property", "text"}, options);
    EXPECT_EQ(query.status, 1);
    const nlohmann::json reply = nlohmann::json::parse(query.out);
    // The query prints a JSON reply even when it fails: the status tells that the scene did not
    // compile, and the findings are in a list of their own.
    EXPECT_EQ(reply["status"], "compile_error");
    EXPECT_TRUE(holds_error(reply["diagnostics"], code, c.message, path)) << query.out;
  }
  // Unbound, the text only warns that it draws nothing; named after its owner.
  const kav::testing::TempDir temp;
  // The same button without its bind: the build succeeds with status 0 and the message only warns.
  // The scene gives the button no name, so the message speaks of it by its type.
  const BuiltScene plain = build_scene(
      temp.root(), R"({"screen":"main","w":320,"h":240,"font":")" + kav::testing::kDejaVuSans.string() +
                       R"(","objects":[{"type":"button","x":0,"y":0,"w":100,"h":24,"bg_color":"#202020",)"
                       R"("text":"Ready","callback":"go"}]})");
  EXPECT_EQ(plain.run.status, 0) << plain.run.err;
  EXPECT_NE((plain.run.out + plain.run.err).find("button has no fg_color; its visual will not be rendered"),
            std::string::npos)
      << plain.run.out << plain.run.err;
}

// ---- -0 is the integer 0 in a field and in a timeline ------------------------------------

TEST(StageJointsBuild, MinusZeroIsTheIntegerZeroInFieldsAndTimelines) {
  // Puts the given text in five places: the lower bound of a ranged x, a y, a plain x, a radius
  // and the value of a keyframe. The text goes in unquoted, so "-0" reaches the compiler as a
  // number.
  const auto scene = [](const std::string& zero) {
    return R"({"screen":"main","w":320,"h":240,"objects":[
        {"type":"rect","name":"box","x":{"default":10,"min":)" + zero + R"(,"max":100},"y":)" + zero +
           R"(,"w":40,"h":30,"bg_color":"#FF0000"},
        {"type":"rect","x":)" + zero + R"(,"y":50,"w":8,"h":8,"radius":)" + zero + R"(,"bg_color":"#00FF00"}],
      "timelines":{"slide":{"duration_ms":500,"tracks":[{"target":"box","property":"x",
        "keyframes":[{"time_ms":0,"value":)" + zero + R"(},{"time_ms":500,"value":50}]}]}}})";
  };
  const kav::testing::TempDir plain_dir, minus_dir;
  const BuiltScene plain = build_scene(plain_dir.root(), scene("0"), with_no_passes());
  ASSERT_EQ(plain.run.status, 0) << plain.run.out << plain.run.err;
  // Some JSON parsers read -0 as a floating-point number, which a field that takes only integers
  // would then refuse. So the first thing asked is that this scene builds at all.
  const BuiltScene minus = build_scene(minus_dir.root(), scene("-0"), with_no_passes());
  ASSERT_EQ(minus.run.status, 0) << minus.run.out << minus.run.err;
  // The sections where the five values can end up. They must match the scene written with a plain
  // 0 byte for byte.
  for (const SectionSpec& section : {ksb::section::commands, ksb::section::state_defaults,
                                     ksb::section::timeline_tracks, ksb::section::timeline_keys}) {
    SCOPED_TRACE(section.type_code);
    const std::span<const std::uint8_t> a = plain.section(section), b = minus.section(section);
    // Without this, two empty sections would count as equal and the comparison would show nothing.
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
  }
  // A fraction is still no integer.
  const kav::testing::TempDir fraction_dir;
  const BuiltScene fraction = build_scene(fraction_dir.root(), scene("0.5"));
  EXPECT_EQ(fraction.run.status, 2);
  // 0.5 stands in several places of this scene; the check looks for one of them, the plain x of
  // object 1, and leaves open what else is reported.
  EXPECT_NE(fraction.run.err.find("$.objects[1].x: invalid int value"), std::string::npos) << fraction.run.err;
}

// ---- Findings the author can place: once each, in the scene's file ------------------------

TEST(StageJointsBuild, FrontEndFindingsComeOnceAndInTheScenesFile) {
  const kav::testing::TempDir temp;
  // Three faults in one file: an unknown component at object 0, a style whose opacity is above 255
  // and that object 2 uses, and an unknown parent name at object 3. The known use at object 1
  // shows that a good one beside a bad one adds no finding.
  write_file(temp.root() / "ui" / "main.json", R"({"screen":"main","w":64,"h":64,
      "components":{"card":{"objects":[{"type":"rect","w":8,"h":8,"bg_color":"#FF0000"}]}},
      "styles":{"big":{"bg_opacity":999}},
      "objects":[{"use":"nope","x":0,"y":0},{"use":"card","x":10,"y":0},
                 {"type":"rect","x":0,"y":20,"w":8,"h":8,"bg_color":"#FF0000","style":"big"},
                 {"type":"rect","x":0,"y":40,"w":8,"h":8,"bg_color":"#FF0000","parent_name":"nobody"}]})");
  RunOptions options;
  options.cwd = temp.root().string();
  const RunResult r = run_kavc({"diagnose", "ui/main.json"}, options);
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> found;
  // Each finding becomes one string of code, message and file, and the full list is compared in
  // order. A repeated finding or another file name therefore fails. The file is named as it was on
  // the command line.
  for (const nlohmann::json& d : nlohmann::json::parse(r.out))
    found.push_back(d["code"].get<std::string>() + " " + d["message"].get<std::string>() + " @" +
                    d["file"].get<std::string>());
  // The unknown use before a known one once; the style's bad value where the style wrote it,
  // naming the object it reached, and the unknown parent name, all in the scene's file.
  EXPECT_EQ(found, (std::vector<std::string>{
                       R"(KAVC-RS-COMPONENTS $.objects[0].use: unknown component "nope" (defined: ["card"]) @ui/main.json)",
                       R"(KAVC-RS-PARENT-NAME $.objects[3].parent_name: unknown object name "nobody" (no object is named) @ui/main.json)",
                       "KAVC-RS-SCHEMA-FIELD $.styles.big.bg_opacity: invalid int value; expected an integer in 0..=255, "
                       "got 999 (style of $.objects[2]) @ui/main.json"}))
      << r.out;
}

// ---- The field check lets through what the front end expands --------------------------------

// A container's scroll shorthand passes the field check and is expanded by the front end: its
// children are laid out along the shorthand's axis, and the scene builds without a finding.
TEST(StageJointsBuild, AScrollShorthandLaysOutItsChildrenAlongItsAxis) {
  struct Case {
    std::string scroll;
    std::int64_t second_x;  // where the second child starts
    std::int64_t second_y;
  };
  // The first child is 120 x 40 at (10, 10). Along x the second starts at 10 + 120 = 130 with y
  // unchanged; along y it starts at 10 + 40 = 50 with x unchanged. A plain true and "both" are
  // expected to lay out downwards like "y".
  const Case cases[] = {
      {R"("x")", 130, 10}, {R"("horizontal")", 130, 10},
      {R"("y")", 10, 50},  {"true", 10, 50},
      {R"("both")", 10, 50}, {R"("vertical")", 10, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scroll);
    const kav::testing::TempDir temp;
    const BuiltScene built = build_scene(temp.root(), R"({"screen":"main","w":320,"h":240,"objects":[
        {"type":"container","name":"strip","x":10,"y":10,"w":200,"h":60,"bg_color":"#202020","scroll":)" +
                                                          c.scroll + R"(},
        {"type":"container","name":"a","parent":0,"w":120,"h":40,"bg_color":"#FF0000"},
        {"type":"container","name":"b","parent":0,"w":120,"h":40,"bg_color":"#00FF00"}]})");
    ASSERT_EQ(built.run.status, 0) << built.run.err;
    // Every finding's code starts with "KAVC-", so this also rules out warnings, which a status of
    // 0 would let through.
    EXPECT_EQ(built.run.err.find("KAVC-"), std::string::npos) << built.run.err;
    const nlohmann::json api = nlohmann::json::parse(read_file(temp.root() / "out" / "main.api.json"));
    std::optional<nlohmann::json> second;
    // The child is looked up by its name in the exported objects, so its index does not matter.
    for (const nlohmann::json& object : api.at("scenes").at(0).at("objects"))
      if (object.at("name") == "b") second = object.at("bounds");
    // Fatal, because the value is read right after; without it, a child missing from the export
    // would not be reported as such.
    ASSERT_TRUE(second.has_value()) << api.dump();
    EXPECT_EQ(second->at("x1"), c.second_x);
    EXPECT_EQ(second->at("y1"), c.second_y);
  }
}

// A table's and a message box's own font reaches every text they expand to: in a scene
// without a font of its own they build without a finding, each text in its composite's font
// and size.
TEST(StageJointsBuild, ATableAndAMessageBoxLendTheirFontToEveryText) {
  const kav::testing::TempDir temp;
  // The test needs this font file to be installed on the machine at this path.
  const std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  // The scene names no font at its root, so a text that did not take the font of its table or
  // message box would have nothing to fall back on.
  const BuiltScene built = build_scene(temp.root(), R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"table","name":"hours","x":0,"y":0,"w":200,"columns":["A","B"],"rows":[["1","2"]],
       "font":")" + mono + R"(","font_size":13},
      {"type":"msgbox","name":"ask","w":300,"h":220,"title":"Sure?","text":"Go","buttons":["No","Yes"],
       "font":")" + mono + R"(","font_size":16}]})");
  ASSERT_EQ(built.run.status, 0) << built.run.err;
  EXPECT_EQ(built.run.err.find("KAVC-"), std::string::npos) << built.run.err;
  const nlohmann::json fonts =
      nlohmann::json::parse(read_file(temp.root() / "out" / "main.execution.json")).at("fonts");
  std::vector<std::string> seen;
  // Source, size and character set are joined into one string, so each font of the scene is
  // compared as a whole and an additional font shows as an extra entry.
  for (const nlohmann::json& font : fonts)
    seen.push_back(font.at("source").get<std::string>() + " " + std::to_string(font.at("size_px").get<int>()) + " " +
                   font.at("charset").get<std::string>());
  // The cells in one size; the title, the text and the button captions in the other.
  EXPECT_EQ(seen, (std::vector<std::string>{"DejaVuSansMono.ttf 13 12?AB", "DejaVuSansMono.ttf 16 ?GNSYeorsu"}));
}

// ---- A component used twice: each use links its own members ------------------------------

/// A screen that uses the component `name` twice, at (10, 10) and (160, 110), packed with the
/// components folder: the run, the screen's member and the headers written beside it.
struct PackedUses {
  // After a failed run only `run` is filled in, so a test must check the status before it reads
  // the member or its sections.
  BuiltScene built;
  std::string headers;
};

// Writes the component to a file of its own and a screen that uses it twice, then packs them. The
// scene only names the component, so the definition must reach the build through --components-dir.
PackedUses pack_two_uses(const fs::path& dir, const std::string& name, const std::string& definition) {
  // Written for every component, though only one that names "sky.png" needs it.
  write_opaque_png(dir / "ui" / "sky.png", 16, 16, 0x20, 0x80);
  write_file(dir / "ui" / "components" / (name + ".json"), definition);
  write_file(dir / "ui" / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
      {"use":")" + name + R"(","x":10,"y":10},{"use":")" + name + R"(","x":160,"y":110}]})");
  RunOptions options;
  options.cwd = dir.string();
  std::vector<std::string> args{"pack", "ui/main.json", "--components-dir", "ui/components", "-o", "out/app.kavb"};
  // The plain pack arguments are handed to with_no_passes, so the tests can tie single commands to
  // the objects that drew them.
  args = with_no_passes(args);
  PackedUses packed;
  packed.built.run = run_kavc(args, options);
  if (packed.built.run.status != 0) return packed;
  // Beside the bundle, pack leaves the members of its first scene under out/scene0, so the screen
  // is read from there without opening app.kavb.
  packed.built.member = read_bytes(dir / "out" / "scene0" / "main.ksb");
  auto sections = parse_section_directory(format_catalog().ksb, packed.built.member);
  // The function returns a value, so the check cannot be fatal; the if below keeps a failed parse
  // from being read.
  EXPECT_TRUE(sections.has_value());
  if (sections) packed.built.sections = std::move(*sections);
  packed.headers = headers_below(dir / "out");
  return packed;
}

/// How many of the commands lie inside the box x1, y1, x2, y2; every command must lie inside
/// one of `boxes`.
std::vector<std::size_t> commands_per_box(const std::vector<CommandView>& commands,
                                          const std::vector<std::vector<std::int64_t>>& boxes) {
  // One counter for each box, starting at zero, so a box in which nothing is drawn still has an
  // entry.
  std::vector<std::size_t> counts(boxes.size(), 0);
  for (const CommandView& command : commands) {
    const std::vector<std::int64_t> at = command_box(command);
    // The first box that holds the command wins and touching the edge counts as inside, so the
    // boxes must not overlap if the counts are to tell the uses apart.
    const auto inside = std::find_if(boxes.begin(), boxes.end(), [&](const std::vector<std::int64_t>& box) {
      return at[0] >= box[0] && at[1] >= box[1] && at[2] <= box[2] && at[3] <= box[3];
    });
    EXPECT_NE(inside, boxes.end()) << ::testing::PrintToString(at);
    // A command outside every box has already failed the check above; the guard keeps it from
    // indexing past the counters.
    if (inside != boxes.end()) ++counts[static_cast<std::size_t>(inside - boxes.begin())];
  }
  return counts;
}

// The glass names its backdrop "sky", and both uses bring an object of that name. Each pane must
// be linked to the picture of its own use, which shows in where the commands land.
TEST(StageJointsBuild, AGlassAndItsBackdropInAComponentUsedTwiceDrawInEachUse) {
  const kav::testing::TempDir temp;
  const PackedUses packed = pack_two_uses(temp.root(), "pane", R"({"objects":[
      {"type":"image","name":"sky","x":0,"y":0,"w":60,"h":40,"image":"sky.png","fit":"stretch"},
      {"type":"glass","x":0,"y":20,"w":60,"h":20,"backdrop":"sky","blur":4,"tint_color":"#D8EAFF",
       "tint_opacity":80}]})");
  ASSERT_EQ(packed.built.run.status, 0) << packed.built.run.out << packed.built.run.err;
  const std::vector<CommandView> commands = commands_of(packed.built);
  // Each use draws its picture and its pane over the lower half of it, inside its own box.
  const std::vector<std::size_t> counts = commands_per_box(commands, {{10, 10, 70, 50}, {160, 110, 220, 150}});
  // At least the picture and its pane. The exact number is left open, but both uses must draw
  // equally many commands.
  EXPECT_GE(counts[0], 2u);
  EXPECT_EQ(counts[0], counts[1]);
  // Commands that start at 10 or 110 begin at the top of a use and are left out. The pane sits 20
  // below that, so tops of 30 and 130 must be among the rest.
  std::vector<std::int64_t> pane_tops;
  for (const CommandView& command : commands)
    if (command_box(command)[1] != 10 && command_box(command)[1] != 110) pane_tops.push_back(command_box(command)[1]);
  EXPECT_NE(std::find(pane_tops.begin(), pane_tops.end(), 30), pane_tops.end());
  EXPECT_NE(std::find(pane_tops.begin(), pane_tops.end(), 130), pane_tops.end());
}

// Both uses declare a template called "cell" and a grid that asks for it, so the names have to be
// kept apart while each grid still finds the template of its own use.
TEST(StageJointsBuild, AGridAndItsCellTemplateInAComponentUsedTwiceEachHaveTheirOwn) {
  const kav::testing::TempDir temp;
  const PackedUses packed = pack_two_uses(temp.root(), "cells", R"({"objects":[
      {"type":"rect","template":"cell","w":40,"h":20,"bg_color":"#2A3A4A"},
      {"type":"grid","x":0,"y":0,"w":100,"h":60,"cell_template":"cell","column_count":2,"item_count":2}]})");
  ASSERT_EQ(packed.built.run.status, 0) << packed.built.run.out << packed.built.run.err;
  // Two templates, one per use, each with its own C names.
  const auto templates = packed.built.sections.find(ksb::section::templates.type_code);
  // Looked up with find, so a build without a template section is reported as a failed check and
  // not as an exception.
  ASSERT_NE(templates, packed.built.sections.end());
  EXPECT_EQ(templates->second.count, 2u);
  // The space at the end of the searched text matters: without it, the line for
  // KAV_TEMPLATE_CELL_2 would match as well and hide a missing first name.
  EXPECT_NE(packed.headers.find("#define KAV_TEMPLATE_CELL "), std::string::npos) << packed.headers;
  EXPECT_NE(packed.headers.find("#define KAV_TEMPLATE_CELL_2 "), std::string::npos) << packed.headers;
  // Each grid stands in its use's box, beside its template (inside it, it would be part of the
  // cell and draw nothing), and each use's template draws its own cell where the cell is: its
  // commands count from the cell's corner, wherever the use stands.
  const std::vector<CommandView> commands = commands_of(packed.built);
  std::vector<std::vector<std::int64_t>> grids, cells;
  for (const CommandView& command : commands) {
    EXPECT_EQ(command.get(ksb::command::opcode), ksb::opcode::fill_rect);
    // The flag marks commands whose coordinates count from the cell's corner. They are kept apart
    // from the grids' own, which are in screen coordinates.
    const bool cell = (command.get(ksb::command::flags) & ksb::command_flag::template_local) != 0;
    (cell ? cells : grids).push_back(command_box(command));
  }
  // The grid is 100 x 60 at the corner of each use: 10 + 100 = 110 and 10 + 60 = 70, then 160 +
  // 100 = 260 and 110 + 60 = 170.
  EXPECT_EQ(grids, (std::vector<std::vector<std::int64_t>>{{10, 10, 110, 70}, {160, 110, 260, 170}}));
  // Both cells are the 40 x 20 template counted from its own corner, so the position of the use
  // must not show in them.
  EXPECT_EQ(cells, (std::vector<std::vector<std::int64_t>>{{0, 0, 40, 20}, {0, 0, 40, 20}}));
  // One list for each use: a grid that lost its template or was folded into the other would change
  // this count.
  EXPECT_EQ(read_json(temp.root() / "out" / "scene0" / "main.execution.json")["requirements"]["list_count"], 2);
}

}  // namespace
}  // namespace kav::e2e
