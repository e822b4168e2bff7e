// A list whose row template draws a picture, built by the built kavc: the template's blit
// reads its picture from the row's resource slot, and bad pictures end the build with their
// finding and no scene member.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/codec/codec.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

/// A PNG whose header claims `side` x `side` pixels over a few bytes of image data.
void template_picture_hostile_png(const fs::path& path, std::uint32_t side) {
  ByteBuffer png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one PNG chunk: data length, four-letter type, data, then the checksum. A valid
  // checksum keeps the chunk from being rejected as corrupt before the claimed size is looked at.
  const auto chunk = [&](std::string_view type, const ByteBuffer& data) {
    const auto u32 = [&](std::uint32_t v) {
      // PNG integers are big-endian, so the highest byte goes first: 60000 is 0xEA60 and becomes
      // 00 00 EA 60.
      for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    // The length counts the data alone, without the type or the checksum.
    u32(static_cast<std::uint32_t>(data.size()));
    ByteBuffer typed(type.begin(), type.end());
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    // The checksum covers type and data but not the length, which is why those two are joined in a
    // buffer of their own.
    u32(crc32(typed));
  };
  ByteBuffer header;
  // Two passes write the same value, first as the width and then as the height.
  for (int k = 0; k < 2; ++k)
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(side >> shift));
  // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter methods
  // and no interlacing. With the two sizes this makes the 13 bytes an IHDR must have.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", header);
  chunk("IDAT", ByteBuffer{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  chunk("IEND", {});
  // An output stream does not create missing folders, so they are made first.
  fs::create_directories(path.parent_path());
  // Binary mode keeps the newline bytes of the signature from being translated. The temporary
  // stream closes at the end of the statement, so the file is complete when the function returns.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
}

// Wraps one member in a scene with a list and its row template. The member lands at index 2, so
// findings name $.objects[2], and it must say "parent":1 to sit in the row container. The text is
// pasted in unchecked, so it has to be valid JSON, without a trailing comma.
std::string template_picture_scene(const std::string& member) {
  return R"({"screen":"main","w":120,"h":200,"objects":[
      {"type":"list","name":"contacts","x":0,"y":0,"w":100,"h":160,"item_height":40,"row_template":"row"},
      {"type":"container","template":"row","x":0,"y":0,"w":100,"h":40,"bg_color":"#202020"},
      )" + member + "]}";
}

TEST(TemplatePictureBuild, ARowTemplateDrawsItsPictureFromTheRowsSlot) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // The scene says art/avatar.png and lies in ui, so the picture goes under ui/art although kavc
  // runs one folder higher.
  write_opaque_png(dir / "ui" / "art" / "avatar.png", 24, 24, 0x40, 0x20);
  write_file(dir / "ui" / "main.json",
             template_picture_scene(
                 R"({"type":"image","parent":1,"name":"AVATAR","x":8,"y":8,"w":24,"h":24,"image":"art/avatar.png"})"));
  RunOptions options;
  options.cwd = dir.string();
  std::vector<std::string> args{"build", "ui/main.json", "-o", "out"};
  // The draw-list passes are switched off so that the command count below reflects the template as
  // written.
  args.insert(args.end(), kNoDrawListPasses.begin(), kNoDrawListPasses.end());
  RunResult r = run_kavc(args, options);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const ByteBuffer member = read_bytes(dir / "out" / "main.ksb");
  auto sections = parse_section_directory(format_catalog().ksb, member);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  EXPECT_EQ(sections->at(ksb::section::res_refs.type_code).count, 1u);
  // One template: its row fill and its blit, and one state slot whose default is the
  // picture's reference.
  const auto& templates = sections->at(ksb::section::templates.type_code);
  // A fatal check, since the record at offset 0 is read next.
  ASSERT_EQ(templates.count, 1u);
  namespace t = ksb::template_entry;
  const auto entry = RecordView<t::Tag>::at(t::structure, templates.bytes, 0);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->get(t::cmd_count), 2u);
  EXPECT_EQ(entry->get(t::state_count), 1u);
  namespace s = ksb::state_default;
  const auto& states = sections->at(ksb::section::state_defaults.type_code);
  // The entry gives a byte offset into the state defaults section, not an index, so it is passed
  // on unchanged.
  const auto picture = RecordView<s::Tag>::at(s::structure, states.bytes, entry->get(t::state_defaults_off));
  ASSERT_TRUE(picture.has_value());
  // The slot holds an index into the resource references. There is one reference, so the index
  // must be 0.
  EXPECT_EQ(picture->get(s::res_ref), 0u);
  // The picture is the scene's one stored image.
  auto budget = parse_json(read_file(dir / "out" / "main.execution.json"));
  ASSERT_TRUE(budget.has_value());
  const nlohmann::json& rows = (*budget)["resources"];
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  // The source is reported by file name, without the art folder.
  EXPECT_EQ(rows[0]["source"], "avatar.png") << rows[0].dump();
  EXPECT_EQ(rows[0]["dimensions"], nlohmann::json::array({24, 24}));
}

// With the draw-list passes on, a scene picture hidden under an opaque fill is culled and its
// reference dropped: the template's slot must follow its picture to its new place.
TEST(TemplatePictureBuild, TheRowsSlotFollowsItsPictureWhenTheSceneDropsAReference) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_opaque_png(dir / "ui" / "art" / "avatar.png", 24, 24, 0x40, 0x20);
  write_opaque_png(dir / "ui" / "art" / "logo.png", 8, 8, 0x40, 0x20);
  // The rect covers the whole 120 x 200 screen and comes after the logo, which hides it. The two
  // extra objects move the row container to index 3, hence the avatar's parent.
  write_file(dir / "ui" / "main.json", R"({"screen":"main","w":120,"h":200,"bg_color":"#000000","objects":[
      {"type":"image","x":0,"y":0,"w":8,"h":8,"image":"art/logo.png"},
      {"type":"rect","x":0,"y":0,"w":120,"h":200,"bg_color":"#304050"},
      {"type":"list","name":"contacts","x":0,"y":0,"w":100,"h":160,"item_height":40,"row_template":"row"},
      {"type":"container","template":"row","x":0,"y":0,"w":100,"h":40,"bg_color":"#202020"},
      {"type":"image","parent":3,"x":8,"y":8,"w":24,"h":24,"image":"art/avatar.png"}]})");
  RunOptions options;
  options.cwd = dir.string();
  // No pass options are given here, so the passes run and the logo's reference can be dropped.
  RunResult r = run_kavc({"build", "ui/main.json", "-o", "out"}, options);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const ByteBuffer member = read_bytes(dir / "out" / "main.ksb");
  auto sections = parse_section_directory(format_catalog().ksb, member);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  const auto& refs = sections->at(ksb::section::res_refs.type_code);
  const auto& templates = sections->at(ksb::section::templates.type_code);
  ASSERT_EQ(templates.count, 1u);
  namespace t = ksb::template_entry;
  const auto entry = RecordView<t::Tag>::at(t::structure, templates.bytes, 0);
  ASSERT_TRUE(entry.has_value());
  // With a single state in the template, the first state default must be the picture's.
  ASSERT_EQ(entry->get(t::state_count), 1u);
  namespace s = ksb::state_default;
  const auto& states = sections->at(ksb::section::state_defaults.type_code);
  const auto picture = RecordView<s::Tag>::at(s::structure, states.bytes, entry->get(t::state_defaults_off));
  ASSERT_TRUE(picture.has_value());
  // The slot must be in range before it is used as an index. Its exact value is left open, because
  // what matters is the picture it leads to.
  ASSERT_LT(picture->get(s::res_ref), refs.count);
  namespace rr = ksb::res_ref;
  // Records are addressed by byte offset, so the index is multiplied by the record size.
  const auto ref = RecordView<rr::Tag>::at(rr::structure, refs.bytes, picture->get(s::res_ref) * rr::structure.size);
  ASSERT_TRUE(ref.has_value());
  // Image ids follow registration: the logo is 1, the avatar 2.
  EXPECT_EQ(ref->get(rr::resource_id), 2u);
}

TEST(TemplatePictureBuild, BadPicturesInATemplateEndTheBuildWithTheirFinding) {
  struct Case {
    std::string name;
    std::string image;
    std::string code;
    std::string keys{};     ///< more keys of the member
    std::string message{};  ///< a text the finding must hold, when given
  };
  // Extra keys start with a comma because they are pasted straight after the image value. Rows
  // that leave out keys and message get empty strings.
  const Case cases[] = {
      {"a missing picture", "art/none.png", "KAVC-RS-IMAGE"},
      {"a file that is no picture", "art/notes.png", "KAVC-RS-IMAGE"},
      {"a file that is no picture, placed by the runtime", "art/notes.png", "KAVC-RS-IMAGE", R"(,"fit":"cover")"},
      // Placed by the runtime, the picture would be stored at the size its header claims: the
      // working-copy limit refuses it before any pixel buffer exists.
      {"a header claiming 60000 x 60000 pixels", "art/huge.png", "KAVC-RS-IMAGE", R"(,"fit":"contain")",
       "a working copy of 60000x60000 pixels exceeds the limit of 67108864 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    write_opaque_png(dir / "project" / "ui" / "art" / "avatar.png", 24, 24, 0x40, 0x20);
    // The name ends in .png but the content is text, so the refusal has to come from reading the
    // file, not from its extension.
    write_file(dir / "project" / "ui" / "art" / "notes.png", "plain text");
    // 60000 x 60000 is 3,600,000,000 pixels, far above the limit of 67,108,864, while the file
    // itself stays tiny.
    template_picture_hostile_png(dir / "project" / "ui" / "art" / "huge.png", 60000);
    // For the cover case the member ends in "image":"art/notes.png","fit":"cover"}.
    write_file(dir / "project" / "ui" / "main.json",
               template_picture_scene(R"({"type":"image","parent":1,"x":8,"y":8,"w":24,"h":24,"image":")" + c.image +
                                      "\"" + c.keys + "}"));
    RunOptions options;
    options.cwd = (dir / "project").string();
    RunResult r = run_kavc({"build", "ui/main.json", "-o", "out"}, options);
    EXPECT_NE(r.status, 0);
    const std::string said = r.out + r.err;
    // The closing quote belongs to the search, so a longer code such as KAVC-RS-IMAGE-FIT-ALPHA
    // would not pass for KAVC-RS-IMAGE.
    EXPECT_NE(said.find("\"code\": \"" + c.code + "\""), std::string::npos) << said;
    EXPECT_NE(said.find("$.objects[2].image"), std::string::npos) << said;
    if (!c.message.empty()) {
      EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
    // A refused build must not leave a scene member behind.
    EXPECT_FALSE(fs::exists(dir / "project" / "out" / "main.ksb"));
  }
}

TEST(TemplatePictureBuild, APictureOutsideTheProjectFolderIsReadFromWhereTheSceneNamesIt) {
  // kavc runs in a folder of its own; the member's picture lies beside the project.
  for (const std::string image : {"../../outside.png", "art/../../../outside.png"}) {
    SCOPED_TRACE(image);
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    // Writing this picture also creates ui/art, which the second path steps into and out of again;
    // without that folder the system could not walk art/.. at all.
    write_opaque_png(dir / "project" / "ui" / "art" / "avatar.png", 24, 24, 0x40, 0x20);
    // From project/ui both spellings climb two levels and arrive here.
    write_opaque_png(dir / "outside.png", 24, 24, 0x40, 0x20);
    write_file(dir / "project" / "ui" / "main.json",
               template_picture_scene(R"({"type":"image","parent":1,"x":8,"y":8,"w":24,"h":24,"image":")" + image +
                                      "\"}"));
    fs::create_directories(dir / "build");
    RunOptions options;
    // Taken from this folder, ../../outside.png would point above the temporary folder, so the
    // build succeeds only if the path is resolved from the scene's location.
    options.cwd = (dir / "build").string();
    const RunResult r = run_kavc({"build", (dir / "project" / "ui" / "main.json").string(), "-o", "out"}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    // The output path is relative too, but it follows the working folder rather than the scene.
    EXPECT_TRUE(fs::is_regular_file(dir / "build" / "out" / "main.ksb"));
  }
}

TEST(TemplatePictureBuild, ATranslucentPictureTheRuntimePlacesIsRefused) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // At 24 x 12 the picture does not have the shape of its 24 x 24 box, so contain has real fitting
  // to do.
  write_opaque_png(dir / "ui" / "art" / "avatar.png", 24, 12, 0x40, 0x20);
  write_file(dir / "ui" / "main.json",
             template_picture_scene(R"({"type":"image","parent":1,"x":8,"y":8,"w":24,"h":24,"image":"art/avatar.png",
                                        "fit":"contain","opacity":128})"));
  RunOptions options;
  options.cwd = dir.string();
  RunResult r = run_kavc({"build", "ui/main.json", "-o", "out"}, options);
  EXPECT_NE(r.status, 0);
  const std::string said = r.out + r.err;
  EXPECT_NE(said.find("KAVC-RS-IMAGE-FIT-ALPHA"), std::string::npos) << said;
  EXPECT_NE(said.find("this image cannot combine opacity with runtime fit, scaling or rotation"), std::string::npos)
      << said;
  // The finding points at the opacity key, not at the image or the fit.
  EXPECT_NE(said.find("$.objects[2].opacity"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(dir / "out" / "main.ksb"));
}

// A grid whose cells show a picture, in a component used twice, needs more dynamic image
// targets than the runtime has: the refusal keeps its form (no place), and its suggestion
// names the grids that need the targets, what each needs and the option that raises the limit.
TEST(TemplatePictureBuild, TooFewImageTargetsNamesTheGridsThatNeedThem) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // The picture lies beside main.json, not in the components folder, even though the component's
  // definition is what names it.
  write_opaque_png(dir / "pic.png", 30, 30, 0x40, 0x20);
  write_file(dir / "components" / "gallery.json", R"({"objects":[
      {"type":"grid","name":"g","w":200,"h":100,"cell_template":"cell","column_count":3,"item_count":9},
      {"type":"container","template":"cell","name":"cell","w":60,"h":40,"bg_color":"#202020"},
      {"type":"image","parent":1,"name":"pic","x":0,"y":0,"w":30,"h":30,"image":"pic.png"}]})");
  // The second use gets its grid renamed, which is why the suggestion speaks of both g and g_2.
  write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
      {"use":"gallery","x":0,"y":0},{"use":"gallery","x":0,"y":120}]})");
  RunOptions options;
  options.cwd = dir.string();
  const RunResult r = run_kavc({"build", "main.json", "--components-dir", "components", "-o", "out"}, options);
  EXPECT_EQ(r.status, 2);
  const nlohmann::json findings = printed_findings(r.err);
  // Exactly one finding is expected for the screen, not one per grid; the check is fatal because
  // the entry is indexed below.
  ASSERT_EQ(findings.size(), 1u) << r.err;
  EXPECT_EQ(findings[0]["code"], "KAVC-RS-DYNAMIC-IMAGE-CAPACITY");
  // Each grid needs 18 targets and would fit within 32 alone; together they need 36.
  EXPECT_EQ(findings[0]["message"], "dynamic image targets exceed runtime capacity: required=36 max=32");
  EXPECT_TRUE(findings[0]["path"].is_null());
  ASSERT_EQ(findings[0]["suggestions"].size(), 1u) << r.err;
  // The whole title is compared, so the grid names, their shares and the suggested option value
  // must all agree with the message above.
  EXPECT_EQ(findings[0]["suggestions"][0]["title"],
            "grid \"g\" needs 18 and grid \"g_2\" needs 18 of the 36 targets (a grid keeps a picture in each cell it "
            "recycles): raise --max-dynamic-image-targets to 36 if the runtime has that many, or keep fewer pictures "
            "on the screen");
  EXPECT_TRUE(findings[0]["suggestions"][0]["replacement"].is_null());
  // At the figure it names, the same screen builds.
  EXPECT_EQ(run_kavc({"build", "main.json", "--components-dir", "components", "-o", "out",
                      "--max-dynamic-image-targets", "36"},
                     options)
                .status,
            0);
}

}  // namespace
}  // namespace kav::e2e
