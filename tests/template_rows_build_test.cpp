// Lists, grids and message lists whose recycled rows carry texts, built end to end by the
// built kavc; their template records and template states read back from the scene member.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/kavb.h"
#include "format/kmd.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kRowsDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// The sections of a scene member, read back through the catalog.
struct RowsMember {
  ByteBuffer bytes;
  std::map<std::uint16_t, ByteBuffer> sections;  ///< by type code
  std::map<std::uint16_t, std::uint32_t> counts;
};

RowsMember read_rows_member(const fs::path& path) {
  RowsMember member;
  member.bytes = read_bytes(path);
  auto sections = parse_section_directory(format_catalog().ksb, member.bytes);
  EXPECT_TRUE(sections.has_value());
  if (!sections) return member;
  for (const auto& [type, section] : *sections) {
    member.sections[type] = ByteBuffer(section.bytes.begin(), section.bytes.end());
    member.counts[type] = section.count;
  }
  return member;
}

std::uint16_t rows_u16(const ByteBuffer& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

/// The `state_kind` codes (bits 4..7 of the flags) of the states a template entry names.
std::vector<std::uint8_t> template_state_kinds(const RowsMember& member, std::size_t entry) {
  const ByteBuffer& templates = member.sections.at(ksb::section::templates.type_code);
  const ByteBuffer& states = member.sections.at(ksb::section::state_defaults.type_code);
  const std::size_t at = entry * 32;
  const std::uint16_t count = rows_u16(templates, at + 10);
  const std::uint32_t offset = rows_u16(templates, at + 12) | std::uint32_t{rows_u16(templates, at + 14)} << 16;
  std::vector<std::uint8_t> kinds;
  for (std::size_t k = 0; k < count && offset + (k + 1) * 16 <= states.size(); ++k)
    kinds.push_back(static_cast<std::uint8_t>(rows_u16(states, offset + k * 16 + 14) >> 4 & 0xF));
  return kinds;
}

RunResult build_rows_scene(const fs::path& dir, const std::string& objects) {
  write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"font":")" + kRowsDejaVu +
                                    R"(","objects":)" + objects + "}");
  return run_kavc({"build", (dir / "main.json").string(), "-o", (dir / "out").string()});
}

TEST(TemplateRowsBuild, AListWhoseRowsCarryATitle) {
  const kav::testing::TempDir temp;
  const RunResult r = build_rows_scene(temp.root(), R"([
      {"type":"list","name":"songs","x":10,"y":20,"w":200,"h":160,"item_height":40,"row_template":"song_row",
       "item_count":12},
      {"type":"rect","template":"song_row","name":"row","x":10,"y":20,"w":200,"h":40,"bg_color":"#202020",
       "max_instances":7},
      {"type":"label","parent":1,"name":"title","x":8,"y":8,"w":180,"h":24,"text":"Song","fg_color":"#FFFFFF",
       "overflow":"ellipsis","font_charset":"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz "}])");
  ASSERT_EQ(r.status, 0) << r.err;
  const RowsMember member = read_rows_member(temp.root() / "out" / "main.ksb");
  ASSERT_TRUE(member.sections.contains(ksb::section::templates.type_code));
  EXPECT_EQ(member.counts.at(ksb::section::templates.type_code), 1u);
  // The title's colour, then its text.
  EXPECT_EQ(template_state_kinds(member, 0),
            (std::vector<std::uint8_t>{ksb::state_kind::color, ksb::state_kind::text}));
  // The templates header: the list's viewport, rows and items, and the title's box.
  const std::string header = read_file(temp.root() / "out" / "main_templates.h");
  EXPECT_NE(header.find("#define KAV_TEMPLATE_SONG_ROW_VIEWPORT_X 10\n"
                        "#define KAV_TEMPLATE_SONG_ROW_VIEWPORT_Y 20\n"
                        "#define KAV_TEMPLATE_SONG_ROW_VIEWPORT_W 200\n"
                        "#define KAV_TEMPLATE_SONG_ROW_VIEWPORT_H 160\n"
                        "#define KAV_TEMPLATE_SONG_ROW_MAX_INSTANCES 7\n"
                        "#define KAV_TEMPLATE_SONG_ROW_TEXT_SLOT 1\n"
                        "#define KAV_TEMPLATE_SONG_ROW_ROW_HEIGHT 40\n"
                        "#define KAV_TEMPLATE_SONG_ROW_ITEM_COUNT 12\n"
                        "#define KAV_TEMPLATE_SONG_ROW_TITLE_FG_COLOR_SLOT 0\n"
                        "#define KAV_TEMPLATE_SONG_ROW_TITLE_TEXT_SLOT 1\n"
                        "#define KAV_TEMPLATE_SONG_ROW_TITLE_TEXT_BOX_W 180\n"
                        "#define KAV_TEMPLATE_SONG_ROW_TITLE_TEXT_BOX_H 24\n"),
            std::string::npos)
      << header;
}

TEST(TemplateRowsBuild, AMessageListCompiles) {
  const kav::testing::TempDir temp;
  const RunResult r = build_rows_scene(temp.root(), R"([
      {"type":"message_list","name":"chat","x":0,"y":0,"w":320,"h":240,"incoming_color":"#E0E0E0",
       "outgoing_color":"#2060FF","font_charset":"abcdefghijklmnopqrstuvwxyz .,!?"}])");
  ASSERT_EQ(r.status, 0) << r.err;
  const RowsMember member = read_rows_member(temp.root() / "out" / "main.ksb");
  ASSERT_TRUE(member.sections.contains(ksb::section::templates.type_code));
  const std::vector<std::uint8_t> kinds = template_state_kinds(member, 0);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ksb::state_kind::text), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ksb::state_kind::color), 2);  // bubble and text colours
}

TEST(TemplateRowsBuild, ADeployableMessageListFindsItsBubbleSlots) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "chat.json",
             R"({"screen":"chat","w":320,"h":240,"font":")" + kRowsDejaVu + R"(","objects":[
                 {"type":"message_list","name":"chat","w":320,"h":240,"font_charset":"abc"}]})");
  const fs::path bundle = temp.root() / "app.kavb";
  const RunResult r = run_kavc({"pack", (temp.root() / "chat.json").string(), "-o", bundle.string(), "--deployable"});
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer bytes = read_bytes(bundle);
  auto entries = parse_bundle_directory(bytes);
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  const BundleEntryView* kmd_entry = nullptr;
  for (const BundleEntryView& e : *entries)
    if (e.kind == kavb::member_kind::kmd) kmd_entry = &e;
  ASSERT_NE(kmd_entry, nullptr);
  auto sections = parse_section_directory(format_catalog().kmd, kmd_entry->bytes);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  ASSERT_TRUE(sections->contains(kmd::section::message_list_configs.type_code));
  const auto& records = sections->at(kmd::section::message_list_configs.type_code).bytes;
  ASSERT_GE(records.size(), 44u);
  const ByteBuffer config(records.begin(), records.end());
  // After the list's own 32 bytes: the bubble's x, w, h and colour slots, then the text's and
  // its colour's, in the generated row's slot order (colour, x, w, h, text colour, text).
  EXPECT_EQ((std::vector<std::uint16_t>{rows_u16(config, 32), rows_u16(config, 34), rows_u16(config, 36),
                                        rows_u16(config, 38), rows_u16(config, 40), rows_u16(config, 42)}),
            (std::vector<std::uint16_t>{1, 2, 3, 0, 5, 4}));
}

TEST(TemplateRowsBuild, AGridWhoseCellsCarryALabel) {
  const kav::testing::TempDir temp;
  const RunResult r = build_rows_scene(temp.root(), R"([
      {"type":"grid","name":"apps","w":300,"h":200,"cell_template":"app","column_count":3,"column_gap":6,
       "row_gap":6,"item_count":9},
      {"type":"rect","template":"app","name":"cell","w":96,"h":60,"bg_color":"#303030"},
      {"type":"label","parent":1,"name":"caption","y":40,"w":96,"h":20,"text":"App","fg_color":"#FFFFFF",
       "text_align":"center","font_charset":"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"}])");
  ASSERT_EQ(r.status, 0) << r.err;
  const RowsMember member = read_rows_member(temp.root() / "out" / "main.ksb");
  ASSERT_TRUE(member.sections.contains(ksb::section::templates.type_code));
  EXPECT_EQ(template_state_kinds(member, 0),
            (std::vector<std::uint8_t>{ksb::state_kind::color, ksb::state_kind::text}));
}


// A control the template stage cannot draw (a toggle's knob and state, a checkbox's mark) is
// refused by name inside a grid's cell template, with the member types a template takes (a
// table among them, which the same template takes), and never drawn as a bare box.
TEST(TemplateRowsBuild, AControlInACellTemplateIsRefusedByName) {
  const kav::testing::TempDir temp;
  const RunResult r = build_rows_scene(temp.root(), R"([
      {"type":"grid","name":"switches","w":300,"h":200,"cell_template":"cell","column_count":3,"item_count":6},
      {"type":"rect","template":"cell","name":"cell","w":96,"h":60,"bg_color":"#303030"},
      {"type":"toggle","parent":1,"name":"power","x":8,"y":8,"w":52,"h":24,"bg_color":"#404040"},
      {"type":"checkbox","parent":1,"name":"pick","x":64,"y":8,"w":24,"h":24,"fg_color":"#F0A020"},
      {"type":"table","parent":1,"name":"stats","x":0,"y":36,"w":96,"h":24,"columns":["A","B"],
       "rows":[["1","2"]]}])");
  EXPECT_NE(r.status, 0);
  const nlohmann::json findings = printed_findings(r.err);
  std::vector<std::string> seen;
  for (const nlohmann::json& f : findings)
    seen.push_back(f.value("code", "") + " " + f.value("path", "") + " " + f.value("message", ""));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "KAVC-RS-TEMPLATE-MEMBER $.objects[2].type $.objects[2].type: a toggle cannot be drawn in the "
                      "recycled template \"cell\"; a template member is a container, rect, label, button, image, "
                      "progress or table",
                      "KAVC-RS-TEMPLATE-MEMBER $.objects[3].type $.objects[3].type: a checkbox cannot be drawn in the "
                      "recycled template \"cell\"; a template member is a container, rect, label, button, image, "
                      "progress or table"}))
      << r.err;
}

/// "code path message" of each finding a run printed.
std::vector<std::string> rows_findings(const RunResult& r) {
  std::vector<std::string> seen;
  for (const nlohmann::json& f : printed_findings(r.err))
    seen.push_back(f.value("code", "") + " " + f.value("path", "") + " " + f.value("message", ""));
  return seen;
}

// A composite in a cell template is refused at its type as written, before it is expanded
// into parts the template would take (a keyboard's keys), lift out of it (a message box's
// modal) or name otherwise (a tab view's page flow): that refusal is the only finding, and a
// member placed on a refused tab view's page finds the page all the same.
TEST(TemplateRowsBuild, ACompositeInACellTemplateIsRefusedByTheTypeWritten) {
  const std::map<std::string, std::string> composites{
      {"keyboard", R"({"type":"keyboard","parent":1,"name":"keys","x":0,"y":0,"w":96,"h":60})"},
      {"msgbox", R"({"type":"msgbox","parent":1,"name":"ask","w":200,"h":180,"title":"Sure?","text":"Go","buttons":["OK"]})"},
      {"tabview", R"({"type":"tabview","parent":1,"name":"tv","x":0,"y":0,"w":96,"h":60,"tabs":["A","B"],
                      "bar_height":20}, {"type":"rect","parent_name":"tv_tab1","x":4,"y":4,"w":10,"h":10,
                      "bg_color":"#FF0000"})"},
      {"dropdown", R"({"type":"dropdown","parent":1,"name":"pick","x":0,"y":0,"w":96,"h":30,"options":["a","b"]})"},
      {"message_list", R"({"type":"message_list","parent":1,"name":"chat","x":0,"y":0,"w":96,"h":60})"},
  };
  for (const auto& [type, object] : composites) {
    SCOPED_TRACE(type);
    const kav::testing::TempDir temp;
    const RunResult r = build_rows_scene(temp.root(), R"([
        {"type":"grid","name":"tiles","w":300,"h":200,"cell_template":"cell","column_count":3,"item_count":6},
        {"type":"rect","template":"cell","name":"cell","w":96,"h":60,"bg_color":"#303030"},
        )" + object + "]");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(rows_findings(r),
              (std::vector<std::string>{"KAVC-RS-TEMPLATE-MEMBER $.objects[2].type $.objects[2].type: a " + type +
                                        " cannot be drawn in the recycled template \"cell\"; a template member is a "
                                        "container, rect, label, button, image, progress or table"}))
        << r.err;
    EXPECT_FALSE(fs::exists(temp.root() / "out" / "main.ksb"));
  }
}

// A keyboard in the cell template of a component used twice: the definition wrote it once, so
// it is one refusal, in the component's file, at the member's type.
TEST(TemplateRowsBuild, ACompositeInAUsedDefinitionsCellTemplateIsRefusedOnceThere) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "components" / "pad.json", R"({"objects":[
      {"type":"grid","name":"tiles","w":300,"h":100,"cell_template":"cell","column_count":3,"item_count":6},
      {"type":"rect","template":"cell","name":"cell","w":96,"h":60,"bg_color":"#303030"},
      {"type":"keyboard","parent":1,"name":"keys","x":0,"y":0,"w":96,"h":60}]})");
  write_file(temp.root() / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
      {"use":"pad","x":0,"y":0},{"use":"pad","x":0,"y":120}]})");
  RunOptions options;
  options.cwd = temp.root().string();
  const RunResult r = run_kavc({"build", "main.json", "--components-dir", "components", "-o", "out"}, options);
  EXPECT_EQ(r.status, 2);
  const nlohmann::json findings = printed_findings(r.err);
  ASSERT_EQ(findings.size(), 1u) << r.err;
  EXPECT_EQ(findings[0]["code"], "KAVC-RS-TEMPLATE-MEMBER");
  EXPECT_EQ(findings[0]["file"], "components/pad.json");
  EXPECT_EQ(findings[0]["path"], "$.objects[2].type");
  EXPECT_NE(findings[0]["message"].get<std::string>().find("a keyboard cannot be drawn in the recycled template"),
            std::string::npos)
      << r.err;
}

// A table is made of a container and labels, which a template draws: in a cell template its
// texts are the cell's own text slots.
TEST(TemplateRowsBuild, ATableInACellTemplateIsDrawnAsItsParts) {
  const kav::testing::TempDir temp;
  const RunResult r = build_rows_scene(temp.root(), R"([
      {"type":"grid","name":"tiles","w":300,"h":200,"cell_template":"cell","column_count":3,"item_count":6},
      {"type":"rect","template":"cell","name":"cell","w":96,"h":90,"bg_color":"#303030"},
      {"type":"table","parent":1,"name":"sheet","x":0,"y":0,"w":96,"columns":["a"],"rows":[["x"]]}])");
  ASSERT_EQ(r.status, 0) << r.err;
  const RowsMember member = read_rows_member(temp.root() / "out" / "main.ksb");
  ASSERT_TRUE(member.sections.contains(ksb::section::templates.type_code));
  const std::vector<std::uint8_t> kinds = template_state_kinds(member, 0);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ksb::state_kind::text), 2) << r.err;
}

// A dynamic theme in a cell template's colour: a template instance reads its own slots, never
// the screen's theme, so the rect draws the theme's default for good. The warning names the
// member and the field; the button beside the grid follows the theme through its setter.
TEST(TemplateRowsBuild, ADynamicThemeInACellTemplateIsNamedWhereItStaysFixed) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "main.json", R"({"screen":"main","w":320,"h":240,"font":")" + kRowsDejaVu + R"(",
      "themes":{"night":{"type":"color","default":"#102030","dynamic":true}},"objects":[
      {"type":"grid","name":"tiles","w":300,"h":150,"cell_template":"cell","column_count":3,"item_count":6},
      {"type":"rect","template":"cell","name":"cell","w":96,"h":60,"bg_color":{"theme":"night"}},
      {"type":"button","name":"go","x":10,"y":180,"w":80,"h":40,"text":"Go","fg_color":"#FFFFFF",
       "bg_color":{"theme":"night"},"font_charset":"Go","callback":"go"}]})");
  const RunResult r = run_kavc({"build", (temp.root() / "main.json").string(), "-o", (temp.root() / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json findings = printed_findings(r.err);
  ASSERT_EQ(findings.size(), 1u) << r.err;
  EXPECT_EQ(findings[0]["code"], "KAVC-RS-THEME-FIXED");
  EXPECT_EQ(findings[0]["severity"], "warning");
  EXPECT_EQ(findings[0]["path"], "$.objects[1].bg_color");
  EXPECT_EQ(findings[0]["property"], "bg_color");
  EXPECT_EQ(findings[0]["message"],
            "rect in the recycled template \"cell\" draws its bg_color with the default of the dynamic theme \"night\" "
            "and does not follow the theme: a template instance reads its own slots, never the screen's theme; use a "
            "static theme or a literal colour");
  const std::string objects = read_file(temp.root() / "out" / "main_objects.h");
  EXPECT_NE(objects.find("kav_main_theme_set_night_rgb888("), std::string::npos) << objects;
}

// A message list's bubbles are its row template's members: its dynamic colours are named once,
// at the colours the author wrote, never again at the fields its bubble and text were given.
TEST(TemplateRowsBuild, AMessageListsDynamicColoursAreNamedAtTheColoursWritten) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "main.json", R"({"screen":"main","w":320,"h":240,"font":")" + kRowsDejaVu + R"(",
      "themes":{"c":{"type":"color","default":"#123456","dynamic":true}},"objects":[
      {"type":"message_list","x":20,"y":20,"w":140,"h":80,"font_charset":"@ascii","incoming_color":{"theme":"c"},
       "message_text_color":{"theme":"c"}}]})");
  const RunResult r = run_kavc({"build", (temp.root() / "main.json").string(), "-o", (temp.root() / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> seen;
  for (const nlohmann::json& f : printed_findings(r.err)) seen.push_back(f.value("code", "") + " " + f.value("path", ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"KAVC-RS-THEME-FIXED $.objects[0].incoming_color",
                                            "KAVC-RS-THEME-FIXED $.objects[0].message_text_color"}))
      << r.err;
}

}  // namespace
}  // namespace kav::e2e
