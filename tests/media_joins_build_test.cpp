// Pictures and containers where two stages meet, packed by the built kavc: a clipping
// container and the static bake, a GIF whose screen is far larger than its frame, one
// picture shown twice with different cache policies, and the findings about pictures, fonts
// and actions that must name the place the author wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/codec/codec.h"
#include "compiler/font/font_test_support.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/kavb.h"
#include "format/krb.h"
#include "format/ksb.h"
#include "format/record.h"
#include "tests/e2e_support.h"

// Named, so that in a unity build these helpers never meet their namesakes in other tests.
namespace kav::e2e::media_joins {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void write_bytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// The members of a packed bundle, read back through the catalog: each scene's sections
/// and each image member's sections, in bundle order.
struct Packed {
  RunResult run;
  ByteBuffer bundle;
  std::vector<SectionMap> scenes;
  std::vector<SectionMap> images;
};

Packed pack(const fs::path& dir, const std::vector<std::string>& scenes, std::vector<std::string> extra = {}) {
  std::vector<std::string> args{"pack"};
  args.insert(args.end(), scenes.begin(), scenes.end());
  args.insert(args.end(), {"-o", "app.kavb"});
  args.insert(args.end(), extra.begin(), extra.end());
  RunOptions options;
  options.cwd = dir.string();
  Packed packed;
  packed.run = run_kavc(args, options);
  if (packed.run.status != 0) return packed;
  packed.bundle = read_bytes(dir / "app.kavb");
  auto entries = parse_bundle_directory(packed.bundle);
  EXPECT_TRUE(entries.has_value()) << entries.error().message();
  if (!entries) return packed;
  for (const BundleEntryView& entry : *entries) {
    if (entry.kind == kavb::member_kind::ksb) {
      auto sections = parse_section_directory(format_catalog().ksb, entry.bytes);
      EXPECT_TRUE(sections.has_value()) << sections.error().message();
      if (sections) packed.scenes.push_back(std::move(*sections));
    } else if (entry.kind == kavb::member_kind::krb) {
      auto sections = parse_section_directory(format_catalog().krb, entry.bytes);
      EXPECT_TRUE(sections.has_value()) << sections.error().message();
      if (sections) packed.images.push_back(std::move(*sections));
    }
  }
  return packed;
}

std::span<const std::uint8_t> section(const SectionMap& sections, SectionSpec spec) {
  const auto found = sections.find(spec.type_code);
  return found == sections.end() ? std::span<const std::uint8_t>() : found->second.bytes;
}

using CommandView = RecordView<ksb::command::Tag>;

std::vector<std::int64_t> box_of(const CommandView& command) {
  const auto i16 = [&](const auto& field) {
    return static_cast<std::int64_t>(static_cast<std::int16_t>(command.get(field)));
  };
  return {i16(ksb::command::x1), i16(ksb::command::y1), i16(ksb::command::x2), i16(ksb::command::y2)};
}

std::uint64_t param_of(const CommandView& command, const FieldSpec& field) {
  return read_record_field(command.get_bytes(ksb::command::params), field);
}

struct GifFrame {
  int left = 0, top = 0, width = 1, height = 1;
  Bytes indices;  ///< width x height palette indices
};

/// A GIF of the frames (100 ms each) on a screen of screen_w x screen_h; the palette of
/// 2^palette_bits colours holds black, red, green and blue, then shades. Palette index
/// `transparent` (-1: none) is not drawn.
Bytes gif_of(int screen_w, int screen_h, const std::vector<GifFrame>& frames, int transparent,
             const fs::path& scratch, int palette_bits = 2) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(scratch.c_str(), false, &error);
  EXPECT_NE(gif, nullptr);
  if (gif == nullptr) return {};
  GifColorType colours[256] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Shades spread over the colour cube, so that neighbouring indices differ in every channel.
  for (int i = 4; i < 256; ++i)
    colours[i] = {static_cast<GifByteType>(i * 37), static_cast<GifByteType>(i * 101), static_cast<GifByteType>(i * 173)};
  ColorMapObject* map = GifMakeMapObject(1 << palette_bits, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, screen_w, screen_h, palette_bits, 0, map);
  for (const GifFrame& frame : frames) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = 10;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const std::size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, false, nullptr);
    std::vector<GifPixelType> row(static_cast<std::size_t>(frame.width));
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x)
        row[static_cast<std::size_t>(x)] = frame.indices[static_cast<std::size_t>(y * frame.width + x)];
      EGifPutLine(gif, row.data(), frame.width);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return read_bytes(scratch);
}

// ---- A clipping container is a runtime object -----------------------------------------------

TEST(MediaJoinsBuild, TheStaticBakeStopsAtAClippingContainer) {
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "a named container" : "a container without a name");
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    write_file(dir / "board.yaml", "pixel_format: rgb565\nstatic_bake_min_commands: 2\n");
    // Two static panels that may be baked, then a clipping container (100,100)-(200,200) whose
    // child reaches out to (240,240): the device clips the child, so no tile may hold it.
    write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
        {"type":"rect","x":0,"y":0,"w":40,"h":40,"bg_color":"#FF0000"},
        {"type":"rect","x":40,"y":0,"w":40,"h":40,"bg_color":"#00FF00"},
        {"type":"container",)" + std::string(named ? R"("name":"viewport",)" : "") +
                                      R"("x":100,"y":100,"w":100,"h":100,"bg_color":"#203040","clip_children":true},
        {"type":"rect","parent":2,"x":20,"y":20,"w":120,"h":120,"bg_color":"#FFFF00"}]})");
    const Packed packed = pack(dir, {"main.json"}, {"--profile", "board.yaml"});
    ASSERT_EQ(packed.run.status, 0) << packed.run.out << packed.run.err;
    ASSERT_EQ(packed.scenes.size(), 1u);
    const SectionMap& scene = packed.scenes[0];
    const auto commands = records_of(section(scene, ksb::section::commands), ksb::command::structure);
    std::vector<std::vector<std::int64_t>> tiles, fills;
    for (const CommandView& command : commands) {
      if (command.get(ksb::command::opcode) == ksb::opcode::draw_static_tile) tiles.push_back(box_of(command));
      if (command.get(ksb::command::opcode) == ksb::opcode::fill_rect) fills.push_back(box_of(command));
    }
    // The panels are baked; the container and its child are drawn by the device, the child whole.
    EXPECT_EQ(tiles, (std::vector<std::vector<std::int64_t>>{{0, 0, 80, 40}}));
    EXPECT_NE(std::find(fills.begin(), fills.end(), std::vector<std::int64_t>{100, 100, 200, 200}), fills.end());
    EXPECT_NE(std::find(fills.begin(), fills.end(), std::vector<std::int64_t>{120, 120, 240, 240}), fills.end());
    // A named container has its visibility group over its own and its child's commands.
    const auto groups = records_of(section(scene, ksb::section::vis_groups), ksb::vis_group::structure);
    ASSERT_EQ(groups.size(), named ? 1u : 0u);
    if (!named) continue;
    EXPECT_EQ(groups[0].get(ksb::vis_group::cmd_count), 2u);
    const std::uint64_t first = groups[0].get(ksb::vis_group::cmd_first);
    ASSERT_LT(first + 1, commands.size());
    EXPECT_EQ(box_of(commands[first]), (std::vector<std::int64_t>{100, 100, 200, 200}));
    EXPECT_EQ(box_of(commands[first + 1]), (std::vector<std::int64_t>{120, 120, 240, 240}));
  }
}

// ---- A GIF whose screen is far larger than its frame ------------------------------------------

/// The stored bytes of every resource of the image members, in member order.
std::vector<Bytes> resource_payloads(const Packed& packed) {
  std::vector<Bytes> out;
  for (const SectionMap& images : packed.images) {
    const std::span<const std::uint8_t> data = section(images, krb::section::res_data);
    for (const auto& entry : records_of(section(images, krb::section::res_table), krb::resource_entry::structure)) {
      const std::uint64_t at = entry.get(krb::resource_entry::data_off);
      const std::uint64_t size = entry.get(krb::resource_entry::data_size);
      EXPECT_LE(at + size, data.size());
      if (at + size <= data.size()) out.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                                                     data.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
  }
  return out;
}

TEST(MediaJoinsBuild, AGifResizedFromItsFrameAloneStoresTheWholeScreensPixels) {
  // A 300 x 200 screen with one 9 x 7 frame, partly transparent, against the same screen as an
  // RGBA PNG: both pictures in the same box store the same pixels.
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  Bytes indices(9 * 7);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>((i * 5 + i / 3) % 4);
  write_bytes(dir / "frame.gif", gif_of(300, 200, {{140, 90, 9, 7, indices}}, 0, dir / "scratch.gif"));
  const std::uint8_t palette[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  Bytes screen(std::size_t{300} * 200 * 4, 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) {
      const std::uint8_t index = indices[static_cast<std::size_t>(y * 9 + x)];
      if (index == 0) continue;  // the transparent index
      std::uint8_t* p = screen.data() + ((std::size_t{90} + y) * 300 + 140 + x) * 4;
      std::copy_n(palette[index], 3, p);
      p[3] = 255;
    }
  write_bytes(dir / "frame.png", encode_png_smallest(screen, 300, 200, 4, false));
  for (const std::string picture : {"frame.gif", "frame.png"})
    write_file(dir / (picture + ".json"), R"({"screen":")" + picture.substr(6, 3) + R"(","w":320,"h":240,"objects":[
        {"type":"image","x":10,"y":10,"w":60,"h":40,"image":")" + picture + R"(","codec":"store"}]})");
  const Packed gif = pack(dir, {"frame.gif.json"});
  ASSERT_EQ(gif.run.status, 0) << gif.run.out << gif.run.err;
  const Packed png = pack(dir, {"frame.png.json"});
  ASSERT_EQ(png.run.status, 0) << png.run.out << png.run.err;
  const std::vector<Bytes> from_gif = resource_payloads(gif);
  ASSERT_EQ(from_gif.size(), 1u);
  EXPECT_EQ(from_gif, resource_payloads(png));
  // The frame is there: some pixel of the stored picture is not clear.
  EXPECT_NE(std::count(from_gif[0].begin(), from_gif[0].end(), 0), static_cast<std::ptrdiff_t>(from_gif[0].size()));
}

TEST(MediaJoinsBuild, TwoGifsDeclaringHugeScreensPackWithinASmallMemory) {
  // Two GIFs of a few hundred bytes that declare a 9,344 x 11,776 screen (420 MiB of RGBA) and
  // hold one 400 x 300 frame of red: the pack never makes either screen, not even to find the
  // opaque box of a trimmed use.
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  const Bytes red(400 * 300, 1);
  write_bytes(dir / "a.gif", gif_of(9344, 11776, {{4000, 6000, 400, 300, red}}, -1, dir / "scratch.gif"));
  write_bytes(dir / "b.gif", gif_of(9344, 11776, {{0, 0, 400, 300, red}}, -1, dir / "scratch.gif"));
  ASSERT_LT(read_bytes(dir / "a.gif").size(), 2000u);
  write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"image","x":0,"y":0,"w":73,"h":92,"image":"a.gif"},
      {"type":"image","x":100,"y":0,"w":73,"h":92,"image":"b.gif"},
      {"type":"image","x":200,"y":0,"w":40,"h":30,"image":"a.gif","trim_transparent":true}]})");
  const Packed packed = pack(dir, {"main.json"});
  ASSERT_EQ(packed.run.status, 0) << packed.run.out << packed.run.err;
  expect_peak_memory_below(packed.run, 64);
  ASSERT_EQ(packed.images.size(), 1u);
  // The two screens resized, and the trimmed use: the frame alone.
  EXPECT_EQ(records_of(section(packed.images[0], krb::section::res_table), krb::resource_entry::structure).size(), 3u);
}

TEST(MediaJoinsBuild, AnEffectIconDeclaringAHugeScreenPacksWithinASmallMemory) {
  // A carousel's icons are fitted from their first frame: the 9,344 x 11,776 screen one GIF
  // declares is never made.
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  const Bytes red(40 * 30, 1);
  write_bytes(dir / "huge.gif", gif_of(9344, 11776, {{4000, 6000, 40, 30, red}}, -1, dir / "scratch.gif"));
  write_opaque_png(dir / "plain.png", 16, 16, 0x20, 0x80);
  write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"carousel","x":10,"y":10,"w":64,"h":64,"icons":["huge.gif","plain.png","huge.gif"]}]})");
  const Packed packed = pack(dir, {"main.json"});
  ASSERT_EQ(packed.run.status, 0) << packed.run.out << packed.run.err;
  expect_peak_memory_below(packed.run, 64);
  ASSERT_EQ(packed.images.size(), 1u);
}

/// A lossless WebP of 33 bytes whose header declares 12,802 x 13,617 pixels without alpha
/// (499 MiB as RGB, 665 MiB as RGBA) and whose data is no image.
Bytes huge_canvas_webp() {
  constexpr std::uint32_t kSides = (12802 - 1) | ((13617 - 1) << 14);
  Bytes webp{'R', 'I', 'F', 'F', 25, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 13, 0, 0, 0, 0x2F};
  for (int i = 0; i < 4; ++i) webp.push_back(static_cast<std::uint8_t>(kSides >> (8 * i)));
  webp.resize(33, 0);
  return webp;
}

TEST(MediaJoinsBuild, ATinyPictureDeclaringAHugeCanvasIsRefusedFromItsHeaderInEveryUse) {
  // Every use reads the picture as RGBA8, which would take 665 MiB: each is refused from the
  // header, before a buffer is made, quickly and in a small memory.
  const std::string objects[] = {
      R"({"type":"image","x":0,"y":0,"w":100,"h":100,"image":"huge.webp"})",
      R"({"type":"image","x":0,"y":0,"w":100,"h":100,"image":"huge.webp","trim_transparent":true})",
      R"({"type":"image","x":0,"y":0,"w":100,"h":100,"image":"huge.webp","codec":"store"})",
      R"({"type":"carousel","x":10,"y":10,"w":64,"h":64,"icons":["huge.webp","huge.webp","huge.webp"]})",
  };
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_bytes(dir / "huge.webp", huge_canvas_webp());
  ASSERT_EQ(read_bytes(dir / "huge.webp").size(), 33u);
  for (const std::string& object : objects) {
    SCOPED_TRACE(object);
    write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[)" + object + "]}");
    RunOptions options;
    options.cwd = dir.string();
    options.timeout_seconds = 60;
    const RunResult built = run_kavc({"build", "main.json", "-o", "out"}, options);
    EXPECT_FALSE(built.timed_out);
    EXPECT_EQ(built.status, 2) << built.err;
    EXPECT_NE(built.err.find("huge.webp: image of 12802x13617 pixels exceeds the decoding limit of 536870912 bytes"),
              std::string::npos)
        << built.err;
    expect_peak_memory_below(built, 64, "the canvas is never made");
  }
}

// ---- One picture, two uses ---------------------------------------------------------------------

TEST(MediaJoinsBuild, EveryUseOfAPictureKeepsTheCachePolicyItsObjectWrote) {
  // A small picture is stored as its pixels; the object asking for "preload" gets a resource
  // that says so, whether the other use comes before it or after it.
  const std::string plain = R"({"type":"image","x":0,"y":0,"w":8,"h":6,"image":"logo.png"})";
  const std::string preload = R"({"type":"image","x":20,"y":0,"w":8,"h":6,"image":"logo.png","cache_policy":"preload"})";
  for (const bool preload_first : {false, true}) {
    SCOPED_TRACE(preload_first ? "the preload first" : "the preload second");
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    write_opaque_png(dir / "logo.png", 8, 6, 0x20, 0x80);
    write_file(dir / "main.json", R"({"screen":"main","w":64,"h":48,"objects":[)" +
                                      (preload_first ? preload + "," + plain : plain + "," + preload) + "]}");
    const Packed packed = pack(dir, {"main.json"}, kNoDrawListPasses);
    ASSERT_EQ(packed.run.status, 0) << packed.run.out << packed.run.err;
    ASSERT_EQ(packed.scenes.size(), 1u);
    ASSERT_EQ(packed.images.size(), 1u);
    std::map<std::uint64_t, std::uint64_t> policy_of;  // resource id -> cache policy
    for (const auto& entry : records_of(section(packed.images[0], krb::section::res_table),
                                        krb::resource_entry::structure))
      policy_of[entry.get(krb::resource_entry::resource_id)] = entry.get(krb::resource_entry::cache_policy);
    const auto refs = records_of(section(packed.scenes[0], ksb::section::res_refs), ksb::res_ref::structure);
    // The blits in paint order, by their x: the preload object is at x 20.
    std::map<std::int64_t, std::uint64_t> policy_at_x;
    for (const CommandView& command :
         records_of(section(packed.scenes[0], ksb::section::commands), ksb::command::structure)) {
      if (command.get(ksb::command::opcode) != ksb::opcode::blit_opaque) continue;
      const std::uint64_t ref = param_of(command, ksb::blit_opaque_params::res_ref);
      ASSERT_LT(ref, refs.size());
      policy_at_x[box_of(command)[0]] = policy_of.at(refs[ref].get(ksb::res_ref::resource_id));
    }
    ASSERT_EQ(policy_at_x.size(), 2u);
    EXPECT_EQ(policy_at_x.at(20), krb::cache_policy::preload);
    EXPECT_NE(policy_at_x.at(0), krb::cache_policy::preload);
  }
}

// ---- Findings that name the place the author wrote ---------------------------------------------

/// The findings a failed or noted run printed (a JSON array on one of its outputs).
nlohmann::json findings_of(const RunResult& run) {
  for (const std::string* text : {&run.out, &run.err}) {
    const std::size_t open = text->find('[');
    if (open == std::string::npos) continue;
    const nlohmann::json parsed = nlohmann::json::parse(text->substr(open), nullptr, false);
    if (parsed.is_array()) return parsed;
  }
  return nlohmann::json::array();
}

/// The first finding of `code`, or null.
nlohmann::json finding(const RunResult& run, std::string_view code) {
  for (const nlohmann::json& item : findings_of(run))
    if (item.value("code", "") == code) return item;
  return nullptr;
}

TEST(MediaJoinsBuild, APlayGlowFindingNamesTheFileTheObjectAndTheKey) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json", R"({"screen":"main","w":64,"h":48,"font":")" + kav::testing::kDejaVuSans.string() +
                                    R"(","objects":[
      {"type":"button","x":0,"y":0,"w":40,"h":20,"text":"Go","bg_color":"#203040","fg_color":"#FFFFFF",
       "events":[{"action":"play_glow","target_name":"glow","arg":99}]},
      {"type":"effect","name":"glow","effect":"pulse","x":0,"y":24,"w":20,"h":20,"playing":false,"value":0}]})");
  const Packed packed = pack(dir, {"main.json"});
  EXPECT_NE(packed.run.status, 0);
  const nlohmann::json glow = finding(packed.run, "KAVC-PLAY-GLOW");
  ASSERT_TRUE(glow.is_object()) << packed.run.out << packed.run.err;
  EXPECT_EQ(glow.value("file", ""), "main.json");
  EXPECT_EQ(glow.value("path", ""), "$.objects[0].events[0].arg");
  EXPECT_EQ(glow.value("objectIndex", -1), 0);
  EXPECT_EQ(glow.value("property", ""), "events");
}

TEST(MediaJoinsBuild, ACapabilityRefusalPointsAtTheUseItNamesAndAdvisesWhatApplies) {
  const std::string capability = R"({"schema_version":1,"board":"tiny","target":"host","panel":"p",
      "qiv_revision":"r","pixel_formats":["rgb565"],"codecs":CODECS,"alpha_modes":["opaque","a8_plane"],
      "acceleration":{"jpeg":"unavailable","kba":"unavailable","dma2d":"unavailable","memory":"internal"}})";
  struct Case {
    std::string name;
    std::string codecs;
    std::string objects;
    std::string path;
    std::string hint;
  };
  const Case cases[] = {
      // Two uses of one picture; the first asks for JPEG, which the target cannot decode.
      {"the use that asked for the codec", R"(["store","qoi"])",
       R"({"type":"image","x":0,"y":0,"w":64,"h":48,"image":"pic.png","codec":"jpeg"},
          {"type":"image","x":100,"y":0,"w":32,"h":24,"image":"pic.png"})",
       "$.objects[0].codec", "use codec: auto for target-compatible encoding"},
      // A small picture stored as pixels, on a target that lists no stored pixels.
      {"a codec no one asked for", R"(["qoi"])", R"({"type":"image","x":0,"y":0,"w":8,"h":6,"image":"pic.png"})",
       "$.objects[0].image", "the profile's automatic codec policy chose it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    std::string text = capability;
    text.replace(text.find("CODECS"), 6, c.codecs);
    write_file(dir / "cap.json", text);
    write_file(dir / "board.yaml", "pixel_format: rgb565\ncapability: cap.json\n");
    write_opaque_png(dir / "pic.png", 64, 48, 0x20, 0x80);
    write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"objects":[)" + c.objects + "]}");
    const Packed packed = pack(dir, {"main.json"}, {"--profile", "board.yaml"});
    EXPECT_NE(packed.run.status, 0);
    const nlohmann::json refused = finding(packed.run, "KAVC-RS-CAPABILITY");
    ASSERT_TRUE(refused.is_object()) << packed.run.out << packed.run.err;
    const std::string message = refused.value("message", "");
    EXPECT_EQ(refused.value("path", ""), c.path);
    EXPECT_NE(message.find(c.hint), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with("; image pic.png")) << message;
  }
}

TEST(MediaJoinsBuild, AMissingFontInATwoScenePackShowsAsItsAuthorWroteIt) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  for (const std::string screen : {"a", "b"})
    write_file(dir / (screen + ".json"), R"({"screen":")" + screen + R"(","w":64,"h":48,"font":"./gone.ttf",
        "objects":[{"type":"label","x":0,"y":0,"w":40,"h":20,"text":"Hi","fg_color":"#FFFFFF"}]})");
  const Packed packed = pack(dir, {"a.json", "b.json"});
  EXPECT_NE(packed.run.status, 0);
  const nlohmann::json font = finding(packed.run, "KAVC-RS-FONT");
  ASSERT_TRUE(font.is_object()) << packed.run.out << packed.run.err;
  EXPECT_TRUE(font.value("message", "").starts_with("cannot read font gone.ttf: ")) << font.dump();
}

TEST(MediaJoinsBuild, EveryRoadNotesTheDeflateSkipAtTheSceneAndTheObjectThatNamesThePicture) {
  // Frames of noise whose lossless coding passes the group limit: no group can hold them.
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  std::vector<GifFrame> frames;
  std::uint32_t seed = 7;
  for (int f = 0; f < 3; ++f) {
    GifFrame frame{0, 0, 256, 256, Bytes(256 * 256)};
    for (std::uint8_t& index : frame.indices) {
      seed = seed * 1664525u + 1013904223u;
      index = static_cast<std::uint8_t>(seed >> 24);
    }
    frames.push_back(std::move(frame));
  }
  write_bytes(dir / "art" / "noise.gif", gif_of(256, 256, frames, -1, dir / "scratch.gif", 8));
  write_file(dir / "board.yaml", "pixel_format: rgb565\nanimation_deflate: true\n");
  // The scene sits in a folder of its own and is named by its absolute path: the note still
  // names the picture as the object does, relative to the scene's folder.
  const fs::path scene = dir / "screens" / "main.json";
  write_file(scene, R"({"screen":"main","w":320,"h":240,"objects":[
      {"type":"rect","x":0,"y":0,"w":8,"h":8,"bg_color":"#102030"},
      {"type":"image","x":0,"y":0,"w":256,"h":256,"image":"../art/noise.gif","codec":"size"}]})");
  RunOptions options;
  options.cwd = dir.string();
  // The daemon reads the target through a compile context, which a pack writes.
  const RunResult context = run_kavc({"pack", scene.string(), "-o", "ctx/app.kavb", "--api-header", "ctx/app.h",
                                      "--profile", "board.yaml"},
                                     options);
  ASSERT_EQ(context.status, 0) << context.err;
  const auto daemon_road = [&](std::string_view method, nlohmann::json params) {
    params["context"] = (dir / "ctx" / "app.context.json").string();
    const auto replies = daemon_replies({{{"method", method}, {"params", params}}}, options);
    const auto reply = replies.find(1);
    if (reply == replies.end() || !reply->second.value("ok", false)) return nlohmann::json::array();
    return reply->second["result"].value("diagnostics", nlohmann::json::array());
  };
  const std::vector<std::string> profile{"--profile", "board.yaml"};
  const auto command_road = [&](std::vector<std::string> args, bool report) {
    args.insert(args.end(), profile.begin(), profile.end());
    const RunResult run = run_kavc(args, options);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    if (!report) return findings_of(run);
    const nlohmann::json printed = nlohmann::json::parse(run.out, nullptr, false);
    return printed.is_object() ? printed.value("diagnostics", nlohmann::json::array()) : nlohmann::json::array();
  };
  struct Road {
    std::string name;
    std::function<nlohmann::json()> findings;
  };
  const Road roads[] = {
      {"build", [&] { return command_road({"build", scene.string(), "-o", "out"}, false); }},
      {"pack", [&] { return command_road({"pack", scene.string(), "-o", "app.kavb"}, false); }},
      {"compile", [&] { return command_road({"compile", scene.string(), "-o", "compiled"}, false); }},
      {"diagnose", [&] { return command_road({"diagnose", scene.string()}, false); }},
      {"verify", [&] { return command_road({"verify", scene.string()}, true); }},
      {"daemon compile/pack", [&] { return daemon_road("compile/pack", {{"scenes", {scene.string()}}}); }},
      {"daemon compile/preview", [&] { return daemon_road("compile/preview", {{"path", scene.string()}}); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const nlohmann::json findings = road.findings();
    const auto note = std::find_if(findings.begin(), findings.end(), [](const nlohmann::json& d) {
      return d.value("code", "") == "KAVC-ANIMATION-DEFLATE-SKIPPED";
    });
    ASSERT_NE(note, findings.end()) << findings.dump(1);
    EXPECT_EQ(note->value("severity", ""), "information");
    const std::string message = note->value("message", "");
    EXPECT_TRUE(message.starts_with("Grouped animation DEFLATE skipped: frame 0 needs ")) << message;
    EXPECT_TRUE(message.ends_with("; the existing lossless encoding is retained; image ../art/noise.gif")) << message;
    ASSERT_TRUE((*note)["file"].is_string()) << note->dump();
    EXPECT_TRUE(fs::equivalent(dir / (*note)["file"].get<std::string>(), scene)) << note->dump();
    EXPECT_EQ(note->value("path", ""), "$.objects[1].image");
    EXPECT_EQ((*note)["objectIndex"], 1);
    EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                            [](const nlohmann::json& d) { return d.value("code", "") == "KAVC-ANIMATION-DEFLATE-SKIPPED"; }),
              1);
  }
}

}  // namespace
}  // namespace kav::e2e::media_joins
