// Whole scenes through the built kavc where text, styles, fonts and baked pictures meet the
// stages after them: one font at several sizes across the scenes of one bundle, style members
// that reach the field check, decomposed text in a glyph pack, font-link conflicts, the
// clipped-text advice, and baked SVGs under the target's codec policy.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/test_support.h"
#include "compiler/support/text.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/kfb.h"
#include "format/krb.h"
#include "format/record.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A scene of one label per entry of `sizes`, each in DejaVu Sans at that size.
std::string sized_labels_scene(std::string_view screen, const std::vector<int>& sizes) {
  std::string objects;
  int y = 0;
  for (int size : sizes) {
    if (!objects.empty()) objects += ',';
    objects += R"({"type":"label","text":"Size )" + std::to_string(size) + R"(","y":)" + std::to_string(y) +
               R"(,"w":200,"h":40,"fg_color":"#FFFFFF","font_size":)" + std::to_string(size) + "}";
    y += 40;
  }
  return R"({"screen":")" + std::string(screen) + R"(","w":320,"h":240,"font":")" + kFont + R"(","objects":[)" +
         objects + "]}";
}

/// The font references of a scene member, in table order: the content id each expects.
std::vector<std::uint32_t> scene_font_references(std::span<const std::uint8_t> ksb_member) {
  std::vector<std::uint32_t> fonts;
  auto sections = parse_section_directory(format_catalog().ksb, ksb_member);
  if (!sections) return fonts;
  const auto refs = sections->find(ksb::section::res_refs.type_code);
  if (refs == sections->end()) return fonts;
  for (std::uint32_t j = 0; j < refs->second.count; ++j) {
    auto record = RecordView<ksb::res_ref::Tag>::at(ksb::res_ref::structure, refs->second.bytes,
                                                    static_cast<std::size_t>(j) * ksb::res_ref::structure.size);
    if (record && record->get(ksb::res_ref::kind) == ksb::resource_kind::font)
      fonts.push_back(static_cast<std::uint32_t>(record->get(ksb::res_ref::resource_id)));
  }
  return fonts;
}

struct PackedFont {
  std::uint32_t content_id = 0;
  std::uint64_t pixel_size = 0;
};

/// The bundle's font members in member order: content id and pixel size.
std::vector<PackedFont> bundle_fonts(const std::vector<BundleEntryView>& entries) {
  std::vector<PackedFont> fonts;
  for (const BundleEntryView& e : entries) {
    if (e.kind != kavb::member_kind::kfb) continue;
    PackedFont font{static_cast<std::uint32_t>(read_record_field(e.bytes, common::file_header::content_id)), 0};
    if (auto sections = parse_section_directory(format_catalog().kfb, e.bytes))
      if (const auto meta = sections->find(kfb::section::font_meta.type_code); meta != sections->end())
        if (auto record = RecordView<kfb::font_meta::Tag>::at(kfb::font_meta::structure, meta->second.bytes, 0))
          font.pixel_size = record->get(kfb::font_meta::font_size_px);
    fonts.push_back(font);
  }
  return fonts;
}

/// The glyph indexes of every glyph run a scene member holds, run after run.
std::vector<std::vector<std::uint16_t>> scene_glyph_runs(std::span<const std::uint8_t> ksb_member) {
  std::vector<std::vector<std::uint16_t>> runs;
  auto sections = parse_section_directory(format_catalog().ksb, ksb_member);
  if (!sections) return runs;
  const auto found = sections->find(ksb::section::glyph_runs.type_code);
  if (found == sections->end()) return runs;
  const std::span<const std::uint8_t> bytes = found->second.bytes;
  namespace head = ksb::glyph_run_header;
  namespace one = ksb::glyph_run_glyph;
  for (std::size_t at = 0; at + head::structure.size <= bytes.size();) {
    auto header = RecordView<head::Tag>::at(head::structure, bytes, at);
    if (!header) break;
    at += head::structure.size;
    std::vector<std::uint16_t> run;
    for (std::uint64_t k = 0; k < header->get(head::glyph_count); ++k, at += one::structure.size) {
      auto glyph = RecordView<one::Tag>::at(one::structure, bytes, at);
      if (!glyph) return runs;
      run.push_back(static_cast<std::uint16_t>(glyph->get(one::glyph_id)));
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

/// The glyph a font member draws for characters it lacks ("?").
std::optional<std::uint64_t> font_default_glyph(std::span<const std::uint8_t> kfb_member) {
  auto sections = parse_section_directory(format_catalog().kfb, kfb_member);
  if (!sections) return std::nullopt;
  const auto meta = sections->find(kfb::section::font_meta.type_code);
  if (meta == sections->end()) return std::nullopt;
  auto record = RecordView<kfb::font_meta::Tag>::at(kfb::font_meta::structure, meta->second.bytes, 0);
  if (!record) return std::nullopt;
  return record->get(kfb::font_meta::default_glyph);
}

// Every scene of a bundle numbers the project's font packs alike, whichever size it shows
// first or at all: the bundle carries one member per pack and each scene's k-th font
// reference names the k-th member.
TEST(FontJoints, OneFontAtSeveralSizesPacksIntoOneBundle) {
  struct Case {
    std::string label;
    std::vector<std::vector<int>> scenes;  // the label sizes of each scene
    std::vector<std::uint64_t> packed;     // the pixel sizes of the bundle's font members
  };
  const std::vector<Case> cases{
      {"one size a scene", {{16}, {20}}, {16, 20}},
      {"the second scene shows both, larger first", {{16}, {20, 16}}, {16, 20}},
      {"a scene without text between", {{20}, {}, {16, 20}}, {20, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    kav::testing::TempDir temp;
    std::vector<std::string> args{"pack"};
    for (std::size_t i = 0; i < c.scenes.size(); ++i) {
      const std::string screen = "s" + std::to_string(i);
      const fs::path path = temp / (screen + ".json");
      write_file(path, sized_labels_scene(screen, c.scenes[i]));
      args.push_back(path.string());
    }
    const fs::path bundle = temp / "app.kavb";
    args.insert(args.end(), {"-o", bundle.string()});
    RunResult r = run_kavc(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const ByteBuffer bytes = read_bytes(bundle);
    auto entries = parse_bundle_directory(bytes);
    ASSERT_TRUE(entries.has_value()) << entries.error().message();
    const std::vector<PackedFont> fonts = bundle_fonts(*entries);
    std::vector<std::uint64_t> sizes;
    std::vector<std::uint32_t> ids;
    for (const PackedFont& font : fonts) {
      sizes.push_back(font.pixel_size);
      ids.push_back(font.content_id);
    }
    EXPECT_EQ(sizes, c.packed);
    for (const BundleEntryView& e : *entries) {
      if (e.kind != kavb::member_kind::ksb) continue;
      EXPECT_EQ(scene_font_references(e.bytes), ids);
    }
  }
}

/// Builds one scene text into `temp`/out and returns what kavc said.
RunResult build_scene(const kav::testing::TempDir& temp, const std::string& text,
                      const std::vector<std::string>& more = {}) {
  const fs::path scene = temp / "scene.json";
  write_file(scene, text);
  std::vector<std::string> args{"build", scene.string(), "-o", (temp / "out").string()};
  args.insert(args.end(), more.begin(), more.end());
  return run_kavc(args);
}

// A member a style brings is checked against the widget type of the object that takes it,
// as the same member written on the object is.
TEST(FontJoints, StyleMembersMeetTheFieldCheck) {
  struct Case {
    std::string label;
    std::string styles;
    std::string object;
    std::string finding;  // empty: the scene builds
  };
  const std::vector<Case> cases{
      {"a misspelt colour on a container", R"({"panel":{"bg_colr":"#FFFFFF"}})",
       R"({"type":"container","w":100,"h":100,"style":"panel"})",
       R"x("message": "container does not support bg_colr (style of $.objects[0])",)x"},
      {"a member the label type lacks", R"({"title":{"fg_color":"#FFFFFF","items":["a","b"]}})",
       R"({"type":"label","w":100,"h":30,"text":"Hi","style":"title"})",
       R"x("message": "label does not support items (style of $.objects[0])",)x"},
      {"supported members build", R"({"panel":{"bg_color":"#FFFFFF","radius":4}})",
       R"({"type":"container","w":100,"h":100,"style":"panel"})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    kav::testing::TempDir temp;
    RunResult r = build_scene(temp, R"({"screen":"s","w":320,"h":240,"font":")" + kFont + R"(","styles":)" +
                                        c.styles + R"(,"objects":[)" + c.object + "]}");
    if (c.finding.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("KAVC-RS-UNSUPPORTED-FIELD"), std::string::npos) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("\"code\": \"KAVC-RS-UNSUPPORTED-FIELD\",\n    " + c.finding), std::string::npos) << r.err;
    // The member is placed where the style wrote it.
    EXPECT_NE(r.err.find(R"("path": "$.styles.)"), std::string::npos) << r.err;
  }
}

// A text whose characters the shaper joins (a base and its combining mark composed into one
// glyph) draws that glyph: the pack renders what shaping the whole line gives, never "?".
// In a bundle the line travels with the shared font, so both scenes keep one member.
TEST(FontJoints, JoinedCharactersDrawTheirShapedGlyph) {
  struct Case {
    std::string label;
    std::string text;  // JSON-escaped
  };
  const std::vector<Case> cases{
      {"e and a combining acute", R"(e\u0301)"},
      {"n and a combining tilde beside a plain word", R"(Man\u0303ana)"},
      {"two lines, the second one joined", R"(plain\na\u0308)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    kav::testing::TempDir temp;
    const auto scene = [&](std::string_view screen, std::string_view text) {
      return R"({"screen":")" + std::string(screen) + R"(","w":320,"h":240,"font":")" + kFont +
             R"(","objects":[{"type":"label","text":")" + std::string(text) +
             R"(","w":200,"h":60,"fg_color":"#FFFFFF"}]})";
    };
    write_file(temp / "a.json", scene("a", c.text));
    write_file(temp / "b.json", scene("b", "Other"));
    const fs::path bundle = temp / "app.kavb";
    RunResult r = run_kavc({"pack", (temp / "a.json").string(), (temp / "b.json").string(), "-o", bundle.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("KAVC-RS-TEXT-MISSING"), std::string::npos) << r.err;
    const ByteBuffer bytes = read_bytes(bundle);
    auto entries = parse_bundle_directory(bytes);
    ASSERT_TRUE(entries.has_value()) << entries.error().message();
    ASSERT_EQ(entries->size(), 4u);  // two scenes, one font, the requirements
    ASSERT_EQ((*entries)[2].kind, kavb::member_kind::kfb);
    const std::optional<std::uint64_t> question = font_default_glyph((*entries)[2].bytes);
    ASSERT_TRUE(question.has_value());
    const auto runs = scene_glyph_runs((*entries)[0].bytes);
    ASSERT_FALSE(runs.empty());
    for (const std::vector<std::uint16_t>& run : runs) {
      EXPECT_FALSE(run.empty());
      for (std::uint16_t glyph : run) EXPECT_NE(glyph, *question);
    }
  }
}

// Texts of one font and size that ask for different font_link policies share one pack linked
// by the highest rank; the author is told, once per conflict.
TEST(FontJoints, FontLinkConflictsAreWarnings) {
  struct Case {
    std::string label;
    std::vector<std::string> policies;  // one label per policy, in object order
    std::vector<std::string> warnings;  // the KAVC-RS-FONT-LINK messages after the font path
  };
  const std::vector<Case> cases{
      {"external, then embedded", {"external", "embedded"},
       {" @16px: conflicting font_link policies 'external' and 'embedded'; using 'embedded'"}},
      {"auto twice, then external", {"auto", "auto", "external"},
       {" @16px: conflicting font_link policies 'auto' and 'external'; using 'auto'"}},
      {"one policy throughout", {"external", "external"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string objects;
    for (std::size_t i = 0; i < c.policies.size(); ++i) {
      if (!objects.empty()) objects += ',';
      objects += R"({"type":"label","y":)" + std::to_string(40 * i) + R"(,"w":100,"h":30,"text":"T)" +
                 std::to_string(i) + R"(","fg_color":"#FFFFFF","font_link":")" + c.policies[i] + R"("})";
    }
    kav::testing::TempDir temp;
    RunResult r = build_scene(temp, R"({"screen":"s","w":320,"h":240,"font":")" + kFont + R"(","objects":[)" +
                                        objects + "]}");
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t count = 0;
    for (std::size_t at = r.err.find("KAVC-RS-FONT-LINK"); at != std::string::npos;
         at = r.err.find("KAVC-RS-FONT-LINK", at + 1))
      ++count;
    EXPECT_EQ(count, c.warnings.size()) << r.err;
    for (const std::string& warning : c.warnings)
      EXPECT_NE(r.err.find("\"code\": \"KAVC-RS-FONT-LINK\",\n    \"message\": \"" + kFont + warning +
                           "\",\n    \"severity\": \"warning\""),
                std::string::npos)
          << r.err;
  }
}

// Only a bind that puts text at run time asks for the characters it may bring; a label whose
// bind changes its colour or its visibility shows only what was written.
TEST(FontJoints, OnlyTextBindsAskForRuntimeCharacters) {
  struct Case {
    std::string bind_target;  // empty: the widget's own target
    bool warned;
  };
  for (const Case& c : {Case{"color", false}, Case{"visible", false}, Case{"text", true}, Case{"", true}}) {
    SCOPED_TRACE(c.bind_target);
    const std::string target = c.bind_target.empty() ? "" : R"(,"bind_target":")" + c.bind_target + "\"";
    kav::testing::TempDir temp;
    RunResult r = build_scene(temp, R"({"screen":"s","w":320,"h":240,"font":")" + kFont +
                                        R"(","objects":[{"type":"label","w":100,"h":30,"text":"Hi","fg_color":"#FFFFFF","bind":"tone")" +
                                        target + "}]}");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("runtime-bound text") != std::string::npos, c.warned) << r.err;
  }
}

/// The boxes of the glyph-run commands of a scene member, as x1, y1, x2, y2.
std::vector<std::array<std::int16_t, 4>> glyph_run_boxes(std::span<const std::uint8_t> ksb_member) {
  std::vector<std::array<std::int16_t, 4>> boxes;
  auto sections = parse_section_directory(format_catalog().ksb, ksb_member);
  if (!sections) return boxes;
  const auto commands = sections->find(ksb::section::commands.type_code);
  if (commands == sections->end()) return boxes;
  namespace c = ksb::command;
  for (std::uint32_t k = 0; k < commands->second.count; ++k) {
    auto command = RecordView<c::Tag>::at(c::structure, commands->second.bytes,
                                          static_cast<std::size_t>(k) * c::structure.size);
    if (!command || command->get(c::opcode) != ksb::opcode::draw_glyph_run) continue;
    const auto at = [&](const Field<c::Tag>& field) { return static_cast<std::int16_t>(command->get(field)); };
    boxes.push_back({at(c::x1), at(c::y1), at(c::x2), at(c::y2)});
  }
  return boxes;
}

// The clipped-text advice speaks of ink that is not drawn. A line whose advance fits its box
// draws the bar of its "T" left of the pen; a line too long or too tall for its box is cut.
TEST(FontJoints, ClippedTextAdviceFollowsWhatIsDrawn) {
  struct Case {
    std::string label;
    std::string object;  // members after the type; the label sits at x 10, y 10
    bool advised;
    std::int16_t drawn_x1;  // left edge of the glyph run's box; "Tap" advances 27 px, T's bar 1 px left
  };
  const std::vector<Case> cases{
      {"left-aligned Tap in a roomy box", R"("w":100,"h":30,"text":"Tap")", false, 9},
      {"centred Tap", R"("w":100,"h":30,"text":"Tap","text_align":"center")", false, 45},
      {"right-aligned Tap", R"("w":100,"h":30,"text":"Tap","text_align":"right")", false, 82},
      {"a text longer than its box", R"("w":40,"h":30,"text":"Tap the button")", true, 10},
      {"a box lower than the line keeps the bar", R"("w":100,"h":8,"text":"Tap")", true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    kav::testing::TempDir temp;
    RunResult r = build_scene(temp, R"({"screen":"s","w":320,"h":240,"font":")" + kFont +
                                        R"(","objects":[{"type":"label","x":10,"y":10,"fg_color":"#FFFFFF",)" +
                                        c.object + "}]}");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("KAVC-TEXT-CLIPPED") != std::string::npos, c.advised) << r.err;
    const auto boxes = glyph_run_boxes(read_bytes(temp / "out" / "s.ksb"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0][0], c.drawn_x1);
  }
}

struct StoredPicture {
  std::uint64_t codec = 0;
  std::uint64_t cache_policy = 0;
  std::uint64_t pixel_format = 0;
  friend bool operator==(const StoredPicture&, const StoredPicture&) = default;
};

/// The pictures of a resource member, in table order.
std::vector<StoredPicture> stored_pictures(std::span<const std::uint8_t> krb_member) {
  std::vector<StoredPicture> pictures;
  auto sections = parse_section_directory(format_catalog().krb, krb_member);
  if (!sections) return pictures;
  const auto table = sections->find(krb::section::res_table.type_code);
  if (table == sections->end()) return pictures;
  namespace e = krb::resource_entry;
  for (std::uint32_t k = 0; k < table->second.count; ++k) {
    auto entry =
        RecordView<e::Tag>::at(e::structure, table->second.bytes, static_cast<std::size_t>(k) * e::structure.size);
    if (entry) pictures.push_back({entry->get(e::codec), entry->get(e::cache_policy), entry->get(e::pixel_format)});
  }
  return pictures;
}

// A drawing baked to pixels without a codec of its own is stored as the target's codec policy
// stores a picture: the 64 x 64 icon (transparent around its paths) under each pixel format
// and policy. A named codec still takes the requested road.
TEST(FontJoints, BakedDrawingsFollowTheTargetsCodecPolicy) {
  namespace codec = common::codec;
  namespace cache = krb::cache_policy;
  namespace format = common::pixel_format;
  struct Case {
    std::string label;
    std::string profile;  // YAML
    std::string object_codec;  // empty: none
    StoredPicture want;
  };
  const std::vector<Case> cases{
      {"RGB565, default policy storing everything", "pixel_format: rgb565\n", "",
       {codec::store, cache::mmap_direct, format::rgb565_a8}},
      {"RGB565, default policy compressing from 1024 pixels",
       "pixel_format: rgb565\nimage_compress_min_pixels: 1024\n", "", {codec::qoi, cache::decode_lru, format::rgb565_a8}},
      {"RGB565, size policy", "pixel_format: rgb565\nimage_codec: size\n", "",
       {codec::qoi, cache::decode_lru, format::rgb565_a8}},
      {"RGB888, auto policy", "pixel_format: rgb888\nimage_codec: auto\n", "",
       {codec::qoi, cache::decode_lru, format::argb8888}},
      {"ARGB8888 overlay, default policy", "pixel_format: argb8888\n", "",
       {codec::store, cache::mmap_direct, format::argb8888}},
      {"ARGB8888 overlay, size policy", "pixel_format: argb8888\nimage_codec: size\n", "",
       {codec::store, cache::mmap_direct, format::argb8888}},
      {"a named codec on the default policy", "pixel_format: rgb565\n", "qoi",
       {codec::qoi, cache::decode_lru, format::rgb565_a8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    kav::testing::TempDir temp;
    fs::copy_file(fixture_path("svg/icon.svg"), temp / "icon.svg");
    write_file(temp / "target.yaml", "name: target\n" + c.profile);
    const std::string codec = c.object_codec.empty() ? "" : R"(,"codec":")" + c.object_codec + "\"";
    RunResult r = build_scene(temp,
                              R"({"screen":"s","w":320,"h":240,"objects":[{"type":"image","x":0,"y":0,"w":64,"h":64,)"
                              R"("image":"icon.svg","svg_mode":"raster")" + codec + "}]}",
                              {"--profile", (temp / "target.yaml").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(stored_pictures(read_bytes(temp / "out" / "s.krb")), std::vector<StoredPicture>{c.want});
  }
}

// svg-info about one element reports that element's row: its own bounds and cost, or why it
// cannot stand alone; the drawing as a whole is the report without an element.
TEST(FontJoints, SvgInfoReportsTheRowOfTheElementAskedAbout) {
  struct Case {
    std::string element;
    std::vector<std::string> lines;  // of the "image" row, as pretty JSON prints them
    bool bounded;                    // the row carries "bounds_px"
  };
  const std::vector<Case> cases{
      {"hub", {R"("id": "hub",)", R"("supported": true)", R"("intrinsic_cache_bytes": {)"}, true},
      {"frame", {R"("id": "frame",)", R"("supported": true)"}, true},
      {"nowhere",
       {R"("id": "nowhere",)", R"("reason": "vector image: SVG element 'nowhere' was not found or has no visible geometry)",
        R"("supported": false)"},
       false},
  };
  const std::string whole = run_kavc({"svg-info", fixture_path("svg/icon.svg")}).out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    RunResult r = run_kavc({"svg-info", fixture_path("svg/icon.svg"), "--element", c.element});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t image = r.out.find("\"image\": {");
    ASSERT_NE(image, std::string::npos) << r.out;
    const std::string row = r.out.substr(image, r.out.find("\n  }", image) - image);
    for (const std::string& line : c.lines) EXPECT_NE(row.find(line), std::string::npos) << row;
    EXPECT_EQ(row.find("\"bounds_px\"") != std::string::npos, c.bounded) << row;
    EXPECT_EQ(row.find("\"id\": null"), std::string::npos) << row;
    EXPECT_NE(r.out, whole);
  }
  // The hub is a circle of radius 2 around (12, 12): its own 4 x 4 pixels, not the 24 x 24 drawing.
  RunResult hub = run_kavc({"svg-info", fixture_path("svg/icon.svg"), "--element", "hub"});
  EXPECT_NE(hub.out.find("\"bounds_px\": [\n      10.0,\n      10.0,\n      4.0,\n      4.0\n    ],"),
            std::string::npos)
      << hub.out;
  EXPECT_NE(hub.out.find("\"intrinsic_cache_bytes\": {\n      \"a8\": 16,\n      \"argb8888\": 64\n    },"),
            std::string::npos)
      << hub.out;
}

// DejaVu Sans's capitals and digits stand more than 127 px above the baseline from about 175
// px, its accented capitals from about 137 px: more than the glyph record's byte holds. A
// label's run carries where each glyph stands, so every glyph's foot is on the baseline.
TEST(FontJoints, EveryGlyphOfALabelStandsOnTheBaselineAtLargeSizes) {
  const std::vector<std::u32string> texts{U"Hx", U"1247", U"\u00C9\u00C5\u00D1"};
  constexpr int kRow = 300;
  for (const int size : {180, 200, 255}) {
    SCOPED_TRACE(size);
    const kav::testing::TempDir temp;
    std::string objects;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::string text;
      for (const char32_t c : texts[i]) append_utf8(text, c);
      objects += std::string(i == 0 ? "" : ",") + R"({"type":"label","text":")" + text + R"(","y":)" +
                 std::to_string(i * kRow) + R"(,"w":700,"h":)" + std::to_string(kRow) + R"(,"font_size":)" +
                 std::to_string(size) + R"(,"fg_color":"#FFFFFF"})";
    }
    const BuiltScene built =
        kav::e2e::build_scene(temp.root(),
                    R"({"screen":"main","w":700,"h":)" + std::to_string(texts.size() * kRow) + R"(,"font":")" +
                        kFont + R"(","objects":[)" + objects + "]}",
                    with_no_passes());
    ASSERT_EQ(built.run.status, 0) << built.run.err;
    const std::vector<DrawnRun> runs = drawn_runs(built.member, temp / "out");
    ASSERT_EQ(runs.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(runs[i].text, texts[i]);
      // The line from ascent to descent is centred in the label's box.
      const std::int64_t baseline =
          static_cast<std::int64_t>(i) * kRow + (kRow + runs[i].ascent + runs[i].descent) / 2;
      ASSERT_EQ(runs[i].bottoms.size(), texts[i].size());
      for (std::size_t k = 0; k < texts[i].size(); ++k)
        EXPECT_EQ(runs[i].bottoms[k], baseline) << "U+" << std::hex << static_cast<std::uint32_t>(texts[i][k]);
    }
  }
}

// From about 240 px some glyphs move the pen further than a glyph record's advance byte holds:
// DejaVu Sans's "Ш" advances 2190 of 2048 units, 273 px at 255 px. A label's run carries the
// whole advance, so the glyph after it starts where it ends, wrapped or not, and the line is
// measured so: aligned right, it ends at the box's right side.
TEST(FontJoints, AGlyphWiderThanItsRecordsAdvanceMovesThePenItsWholeWidth) {
  struct Case {
    std::string members;
    bool right = false;
  };
  const std::vector<Case> cases{{"", false},
                                {R"(,"text_align":"right")", true},
                                {R"(,"text_wrap":true)", false},
                                {R"(,"text_wrap":true,"text_align":"right")", true}};
  constexpr int kWidth = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    const kav::testing::TempDir temp;
    const BuiltScene built = kav::e2e::build_scene(
        temp.root(),
        R"({"screen":"main","w":700,"h":320,"font":")" + kFont +
            R"(","objects":[{"type":"label","text":"\u0428A","w":700,"h":320,"font_size":255,"fg_color":"#FFFFFF")" +
            c.members + "}]}",
        with_no_passes());
    ASSERT_EQ(built.run.status, 0) << built.run.err;
    const std::vector<DrawnRun> runs = drawn_runs(built.member, temp / "out");
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].text, U"\u0428A");
    ASSERT_EQ(runs[0].pens.size(), 2u);
    EXPECT_EQ(runs[0].advances[0], 255);  // the record's byte
    EXPECT_EQ(runs[0].pens[1] - runs[0].pens[0], 273);
    if (c.right) EXPECT_EQ(runs[0].pens[1] + runs[0].advances[1], kWidth);
  }
}

// The device lays a bound text out again glyph by glyph from the glyph records, whose bytes
// cannot say where a glyph stands beyond a top of 127 px or how far it moves the pen beyond an
// advance of 255 px: such a glyph is refused, naming the font, the size and the characters, at
// the size the text writes. The digits of a clock stand beyond the record from 180 px, its
// colon (0.53 em above the baseline) at 255 px; "\ua64d" stands within the bytes at 255 px but
// advances 262 px there (247 px at 240).
TEST(FontJoints, ABoundTextRefusesTheGlyphsItsRecordsCannotPlace) {
  const std::string digits = "U+0030, U+0031, U+0032, U+0033, U+0034, U+0035, U+0036, U+0037, U+0038, U+0039";
  struct Case {
    std::string text;  ///< also the text's font_charset
    int size = 0;
    std::string refused;  ///< the characters told; none when it builds
  };
  const Case cases[] = {
      {"12:47", 160, ""},
      {"12:47", 180, digits},
      {"12:47", 200, digits},
      {"12:47", 255, digits + ", U+003A"},
      {"\ua64d", 240, ""},
      {"\ua64d", 255, "U+A64D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.size));
    const kav::testing::TempDir temp;
    const std::string charset = c.text == "12:47" ? "0123456789:" : c.text;
    const BuiltScene built = kav::e2e::build_scene(
        temp.root(), R"({"screen":"main","w":800,"h":320,"font":")" + kFont +
                         R"(","objects":[{"type":"label","text":")" + c.text + R"(","bind":"clock","font_charset":")" +
                         charset + R"(","w":800,"h":320,"font_size":)" + std::to_string(c.size) + "}]}");
    std::vector<std::string> refused;
    for (const nlohmann::json& d : printed_findings(built.run.err))
      if (d.value("code", "") == "KAVC-RS-FONT") refused.push_back(d.value("path", "") + " " + d.value("message", ""));
    if (c.refused.empty()) {
      EXPECT_EQ(built.run.status, 0) << built.run.err;
      EXPECT_TRUE(refused.empty()) << built.run.err;
      continue;
    }
    EXPECT_EQ(built.run.status, 2) << built.run.err;
    ASSERT_EQ(refused.size(), 1u) << built.run.err;
    EXPECT_NE(refused[0].find("$.objects[0].font_size font " + kFont + " @" + std::to_string(c.size) +
                              "px: a text the device lays out at run time cannot show " + c.refused + ": "),
              std::string::npos)
        << refused[0];
    EXPECT_NE(refused[0].find("an advance of at most 255 px"), std::string::npos) << refused[0];
  }
}

}  // namespace
}  // namespace kav::e2e
