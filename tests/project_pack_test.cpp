// kavc pack of a project of several scenes, run as the built kavc: the bundle's members in
// link order (scene members, component members of a deployable build, fonts, the image
// member, requirements), the component members paired with their scene members, and the
// project-level findings.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "compiler/binary/binary.h"
#include "compiler/support/hash.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/kmd.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// The path is pasted into scene JSON as it stands, and the font must exist on the machine that
// runs the tests. It is a std::string so that a raw literal can be joined to it with +, which two
// character pointers do not allow.
const std::string kPackFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A scene with one label; `goto_scene`, when given, adds a button that goes to that scene.
std::string pack_label_scene(std::string_view screen, std::string_view text,
                             std::optional<int> goto_scene = std::nullopt) {
  // Stays empty when no target is given. Otherwise it begins with a comma, because it continues
  // the objects array right after the label.
  std::string button;
  // Tests whether a target was given, not its value, so a goto to scene 0 would still add the
  // button.
  if (goto_scene)
    button = R"(,{"type":"rect","x":0,"y":80,"w":50,"h":20,"bg_color":"#333333","events":[{"action":"goto","scene":)" +
             std::to_string(*goto_scene) + "}]}";
  // Screen and text go in without JSON escaping, so callers must pass strings free of quotes and
  // backslashes.
  return R"({"screen":")" + std::string(screen) + R"(","w":320,"h":240,"font":")" + kPackFont +
         R"(","objects":[{"type":"label","text":")" + std::string(text) + R"(","w":100,"h":20,"fg_color":"#FFFFFF"})" +
         button + "]}";
}

// Gathers scene files in a temporary directory and runs pack over them. The order of the add calls
// is the order of the scenes on the command line, and the tests rely on it for scene ids: the
// first scene added is 0, the next 1.
struct PackProject {
  kav::testing::TempDir temp;
  std::vector<std::string> args{"pack"};

  // The name is only the file's stem; the screen's own name comes from the text, so the two may
  // differ.
  void add(std::string_view name, const std::string& text) {
    const fs::path path = temp / (std::string(name) + ".json");
    write_file(path, text);
    args.push_back(path.string());
  }
  // Works on a copy of the arguments, so one project can be packed several times with other
  // options or another environment without one run's options leaking into the next.
  RunResult pack(const std::vector<std::string>& more, const std::map<std::string, std::string>& env = {}) const {
    std::vector<std::string> all = args;
    all.insert(all.end(), more.begin(), more.end());
    RunOptions options;
    options.set_env = env;
    return run_kavc(all, options);
  }
};

// Reads a little-endian 32-bit value, so bytes 78 56 34 12 (hex) give 0x12345678. Nothing checks
// the range: four bytes must exist from the given offset. The last byte is cast before its shift
// because it would otherwise be promoted to a signed int, and a value of 0x80 or more would reach
// the sign bit.
std::uint32_t pack_header_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

TEST(ProjectPack, DeployableBundleHoldsEveryMemberInLinkOrder) {
  PackProject p;
  p.add("home", pack_label_scene("home", "Home", 1));
  p.add("settings", pack_label_scene("settings", "Settings"));
  p.add("about", pack_label_scene("about", "About"));
  const fs::path bundle = p.temp / "out" / "app.kavb";
  RunResult r = p.pack({"-o", bundle.string(), "--deployable"});
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer bytes = read_bytes(bundle);
  // The major version is in bytes 4 and 5 and the minor in bytes 6 and 7, low byte first. A
  // deployable bundle carries the versions of that feature.
  EXPECT_EQ(bytes[4] | bytes[5] << 8, kavb::feature::deployable.major);
  EXPECT_EQ(bytes[6] | bytes[7] << 8, kavb::feature::deployable.minor);
  auto entries = parse_bundle_directory(bytes);
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  std::vector<std::pair<std::uint16_t, std::uint16_t>> kinds;
  for (const BundleEntryView& e : *entries) kinds.emplace_back(e.kind, e.id);
  // Pairs of kind and id, with ids starting again at 0 for each kind. The three scenes use one
  // font at one size, so they share a single font member, and with no picture in the project there
  // is no image member.
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected{
      {kavb::member_kind::ksb, 0}, {kavb::member_kind::ksb, 1}, {kavb::member_kind::ksb, 2},
      {kavb::member_kind::kmd, 0}, {kavb::member_kind::kmd, 1}, {kavb::member_kind::kmd, 2},
      {kavb::member_kind::kfb, 0}, {kavb::member_kind::requirements, 0}};
  EXPECT_EQ(kinds, expected);
  // With three scene members first, entry 3 is the first component member and entry 6 follows the
  // last one. The stored hash is the CRC-32 of the member's file name, extension included.
  EXPECT_EQ((*entries)[3].name_hash, crc32(std::string_view("home.kmd")));
  EXPECT_EQ((*entries)[6].name_hash, crc32(std::string_view("font0.kfb")));
  // Each component member carries the scene id and content id of its scene member.
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Scene members fill entries 0 to 2 and component members 3 to 5 in the same scene order, so
    // scene 1 pairs entry 1 with entry 4.
    const auto ksb = (*entries)[i].bytes;
    const auto kmd = (*entries)[3 + i].bytes;
    EXPECT_EQ(pack_header_u32(kmd, 24), pack_header_u32(ksb, 24));
    auto sections = parse_section_directory(format_catalog().kmd, kmd);
    ASSERT_TRUE(sections.has_value());
    const auto manifest = sections->at(kmd::section::manifest.type_code).bytes;
    // The manifest opens with the scene id as a 16-bit little-endian value; on the scene side,
    // comparing the first byte is enough for ids this small.
    EXPECT_EQ(manifest[0] | manifest[1] << 8, static_cast<int>(i));
    auto ksb_sections = parse_section_directory(format_catalog().ksb, ksb);
    ASSERT_TRUE(ksb_sections.has_value());
    EXPECT_EQ(ksb_sections->at(ksb::section::scene_meta.type_code).bytes[0], i);
  }
}

TEST(ProjectPack, DeployableComponentMemberHoldsAListConfiguration) {
  PackProject p;
  // Four items of 20 pixels need 80, but the viewport is 60 high, so the list overflows it.
  p.add("menu", R"({"screen":"menu","w":320,"h":240,"font":")" + kPackFont +
                    R"(","objects":[{"type":"list","name":"choices","x":10,"y":20,"w":100,"h":60,"item_height":20,
                       "items":["one","two","three","four"]}]})");
  const fs::path bundle = p.temp / "app.kavb";
  RunResult r = p.pack({"-o", bundle.string(), "--deployable"});
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer bytes = read_bytes(bundle);
  auto entries = parse_bundle_directory(bytes);
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  const BundleEntryView* kmd_entry = nullptr;
  for (const BundleEntryView& e : *entries)
    if (e.kind == kavb::member_kind::kmd) kmd_entry = &e;
  // Guards the dereference below: the pointer stays null if the bundle has no component member.
  ASSERT_NE(kmd_entry, nullptr);
  auto sections = parse_section_directory(format_catalog().kmd, kmd_entry->bytes);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  // The list: template 0 at (10, 20), 100 x 60, rows of 20, no visibility slot or group,
  // four rows whose texts start at item 0.
  const auto lists = sections->at(kmd::section::list_configs.type_code).bytes;
  // Numbers are stored low byte first, so 100, 0 is the width 100. The comparison covers the whole
  // section, so an extra record would fail it as well as a wrong field.
  const std::vector<std::uint8_t> expected{0, 0, 10, 0, 20, 0, 100, 0, 60, 0, 20, 0, 0xFF, 0xFF, 0, 0,
                                           4, 0, 0, 0,  0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(lists.begin(), lists.end()), expected);
  const auto strings = sections->at(kmd::section::string_data.type_code).bytes;
  // The length is given because the text holds zero bytes; without it the string would end after
  // "one". Each item counts its terminator: 4 + 4 + 6 + 5 = 19.
  EXPECT_EQ(std::string(strings.begin(), strings.end()), std::string("one\0two\0three\0four\0", 19));
  // Its component descriptor names it by hash and points at the first list record.
  const auto components = sections->at(kmd::section::components.type_code).bytes;
  bool found = false;
  namespace d = kmd::component_descriptor;
  // Steps through fixed-size records and stops before an incomplete one, which is why the result
  // of at() can be dereferenced directly.
  for (std::size_t at = 0; at + d::structure.size <= components.size(); at += d::structure.size) {
    const auto descriptor = *RecordView<d::Tag>::at(d::structure, components, at);
    if (descriptor.get(d::key) != fnv1a32("choices")) continue;
    found = true;
    EXPECT_EQ(descriptor.get(d::kind), 2u);        // a list
    // The reference counts from one: 1 means the first record.
    EXPECT_EQ(descriptor.get(d::config_ref), 1u);  // its first list record
  }
  // Without this check, a section that lacks the list's descriptor would pass, since the loop
  // would compare nothing.
  EXPECT_TRUE(found);
}

TEST(ProjectPack, PlainPackHasNoComponentMembers) {
  PackProject p;
  p.add("home", pack_label_scene("home", "Home"));
  p.add("about", pack_label_scene("about", "About"));
  const fs::path bundle = p.temp / "app.kavb";
  RunResult r = p.pack({"-o", bundle.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const ByteBuffer bytes = read_bytes(bundle);
  // Without --deployable the header keeps the format's base minor version, not the one of the
  // deployable feature.
  EXPECT_EQ(bytes[6] | bytes[7] << 8, kavb::version.minor);
  auto entries = parse_bundle_directory(bytes);
  ASSERT_TRUE(entries.has_value());
  std::vector<std::uint16_t> kinds;
  for (const BundleEntryView& e : *entries) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<std::uint16_t>{kavb::member_kind::ksb, kavb::member_kind::ksb, kavb::member_kind::kfb,
                                               kavb::member_kind::requirements}));
}

TEST(ProjectPack, ParallelAndSerialPacksAreByteIdentical) {
  PackProject p;
  // Five scenes outnumber the four jobs used below, and each text needs a digit the others do not,
  // so the shared font depends on all of them.
  for (int i = 0; i < 5; ++i) p.add("s" + std::to_string(i), pack_label_scene("s" + std::to_string(i), "Text " + std::to_string(i)));
  const fs::path serial = p.temp / "serial" / "app.kavb";
  const fs::path parallel = p.temp / "parallel" / "app.kavb";
  ASSERT_EQ(p.pack({"-o", serial.string(), "--deployable"}, {{"KAVC_JOBS", "1"}}).status, 0);
  ASSERT_EQ(p.pack({"-o", parallel.string(), "--deployable"}, {{"KAVC_JOBS", "4"}}).status, 0);
  // Holds only if the order in which scenes finish leaves no trace in the bundle.
  EXPECT_EQ(read_bytes(serial), read_bytes(parallel));
}

TEST(ProjectPack, GotoOutsideTheCompileWarnsAndStillPacks) {
  PackProject p;
  // Two scenes have ids 0 and 1, so target 5 lies outside the project. The finding is a warning:
  // it is printed while the status stays 0 and the bundle is written.
  p.add("home", pack_label_scene("home", "Home", 5));
  p.add("about", pack_label_scene("about", "About"));
  const fs::path bundle = p.temp / "app.kavb";
  RunResult r = p.pack({"-o", bundle.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\"code\": \"KAVC-RS-GOTO-SCENE-UNKNOWN\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("goto target 5 does not exist in this compile (valid scene ids: 0..1)"), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(bundle));
}

TEST(ProjectPack, ProjectFailuresWriteNothing) {
  struct Case {
    std::string label;
    std::vector<std::pair<std::string, std::string>> scenes;
    std::vector<std::string> options;
    std::string expected;
  };
  // The first pair of screen names differs only in case and separator. In the second case the
  // scenes share a font file but not a size, the default against 30, which makes two packs where
  // one is allowed. The expected text is searched for as a substring, so the first entry can stop
  // at its parenthesis.
  const std::vector<Case> cases{
      {"screen names",
       {{"a", pack_label_scene("Main Menu", "A")}, {"b", pack_label_scene("main-menu", "B")}},
       {},
       "scene main-menu and Main Menu ("},
      {"font packs",
       {{"a", pack_label_scene("a", "A")},
        {"b", R"({"screen":"b","w":320,"h":240,"font":")" + kPackFont +
                  R"(","objects":[{"type":"label","text":"B","font_size":30,"w":100,"h":40}]})"}},
       {"--max-font-packs", "1"},
       "bundle requires 2 distinct (font, size) packs across 2 scenes; --max-font-packs is 1. Reuse font sizes or "
       "raise the limit to match the target runtime capacity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PackProject p;
    for (const auto& [name, text] : c.scenes) p.add(name, text);
    const fs::path bundle = p.temp / "app.kavb";
    std::vector<std::string> options{"-o", bundle.string()};
    options.insert(options.end(), c.options.begin(), c.options.end());
    RunResult r = p.pack(options);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(bundle));
    // The per-scene directory would stand beside the bundle, so it is checked too: a refusal must
    // not leave part of the output behind.
    EXPECT_FALSE(fs::exists(p.temp / "scene0"));
  }
}

TEST(ProjectPack, NoScenesIsAnError) {
  const kav::testing::TempDir temp;
  RunResult r = run_kavc({"pack", "-o", (temp / "app.kavb").string()});
  // Any nonzero status is accepted here, unlike the refusals above, which must give 2.
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(fs::exists(temp / "app.kavb"));
}

TEST(ProjectPack, FindingsOnAWidgetsGeneratedPartsNameTheWidgetTheAuthorWrote) {
  const kav::testing::TempDir temp;
  // A dropdown without a font: its generated labels cannot draw their text.
  write_file(temp.root() / "menu.json",
             R"({"screen":"menu","w":320,"h":240,"objects":[
               {"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000"},
               {"type":"dropdown","x":10,"y":10,"w":100,"h":30,"options":["x","y"]}]})");
  const std::string scene = (temp.root() / "menu.json").string();
  const RunResult diagnosed = run_kavc({"diagnose", scene});
  const RunResult packed = run_kavc({"pack", scene, "-o", (temp.root() / "out/app.kavb").string()});
  // diagnose reports errors with status 1, a refused pack with 2; the findings are the same.
  EXPECT_EQ(diagnosed.status, 1);
  EXPECT_EQ(packed.status, 2);
  for (const RunResult* r : {&diagnosed, &packed}) {
    // diagnose prints its findings on standard output, a refused pack on standard error.
    const nlohmann::json found = nlohmann::json::parse(r->out.empty() ? r->err : r->out);
    // One finding is expected for the whole dropdown, not one for each generated label.
    ASSERT_EQ(found.size(), 1u) << found.dump(2);
    EXPECT_EQ(found[0]["code"], "KAVC-RS-LABEL-FONT");
    EXPECT_EQ(found[0]["path"], "$.objects[1].font");
    // The rect placed first gives the dropdown index 1, so a finding that fell back to index 0
    // would be noticed.
    EXPECT_EQ(found[0]["objectIndex"], 1);
  }
}

}  // namespace
}  // namespace kav::e2e
