// Animated pictures, video clips, spinners and external asset packages through the built kavc:
// three-frame GIF, APNG and WebP files and a short clip made by ffmpeg become native animation
// resources whose frames and timings decode back; a spinner scene stores its rendered frames;
// the assets command writes a package, its header and its dependency list; and bad media ends
// a run with one finding and nothing written.

#include <gtest/gtest.h>

#include <gif_lib.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/codec/codec_test_support.h"
#include "compiler/support/hash.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/krb.h"
#include "format/record.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kSide = 8;

// ---- Pictures written by the tests -----------------------------------------------------------

/// Three opaque frames of 8 x 8 in colours the RGB565 grid keeps exactly: a quarter of the
/// picture changes colour in each.
std::vector<Bytes> three_frames() {
  const std::uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<Bytes> frames;
  for (int f = 0; f < 3; ++f) {
    Bytes rgba;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const bool spot = x < 4 && y < 4;
        const std::uint8_t* c = colours[spot ? f : 0];
        const std::uint8_t grey = spot ? 0 : 255;
        rgba.insert(rgba.end(), {spot ? c[0] : grey, spot ? c[1] : grey, spot ? c[2] : grey, 255});
      }
    frames.push_back(std::move(rgba));
  }
  return frames;
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

/// An animated GIF of the frames (palette: white, red, green, blue), delays in hundredths.
void write_gif(const fs::path& path, const std::vector<Bytes>& frames, const std::vector<int>& delays_cs,
               int width = kSide, int height = kSide) {
  fs::create_directories(path.parent_path());
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  GifColorType colours[4] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  ASSERT_EQ(EGifPutScreenDesc(gif, width, height, 2, 0, map), GIF_OK);
  unsigned char loop_app[] = "NETSCAPE2.0";
  unsigned char loop_data[] = {1, 1, 0};  // one repeat
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, 11, loop_app);
  EGifPutExtensionBlock(gif, 3, loop_data);
  EGifPutExtensionTrailer(gif);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = delays_cs[f];
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const std::size_t n = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, kSide, kSide, false, nullptr), GIF_OK);
    for (int y = 0; y < kSide; ++y) {
      GifPixelType row[kSide];
      for (int x = 0; x < kSide; ++x) {
        const std::uint8_t* p = &frames[f][static_cast<std::size_t>((y * kSide + x) * 4)];
        row[x] = p[0] == 255 && p[1] == 255 ? 0 : p[0] == 255 ? 1 : p[1] == 255 ? 2 : 3;
      }
      ASSERT_EQ(EGifPutLine(gif, row, kSide), GIF_OK);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
}

void put_be32(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}
void put_be16(Bytes& out, std::uint16_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void png_chunk(Bytes& out, const char* type, const Bytes& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_be32(out, static_cast<std::uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

Bytes zlib_rows(const Bytes& rgba, int width, int height) {
  Bytes raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + y * width * 4, rgba.begin() + (y + 1) * width * 4);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(size);
  return packed;
}

/// An APNG of RGBA frames; each delay is (numerator, denominator) of a second.
Bytes apng_file(const std::vector<Bytes>& frames, const std::vector<std::pair<int, int>>& delays, std::uint32_t plays) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  put_be32(ihdr, kSide);
  put_be32(ihdr, kSide);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  png_chunk(out, "IHDR", ihdr);
  Bytes actl;
  put_be32(actl, static_cast<std::uint32_t>(frames.size()));
  put_be32(actl, plays);
  png_chunk(out, "acTL", actl);
  std::uint32_t sequence = 0;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    Bytes fctl;
    put_be32(fctl, sequence++);
    put_be32(fctl, kSide);
    put_be32(fctl, kSide);
    put_be32(fctl, 0);
    put_be32(fctl, 0);
    put_be16(fctl, static_cast<std::uint16_t>(delays[f].first));
    put_be16(fctl, static_cast<std::uint16_t>(delays[f].second));
    fctl.insert(fctl.end(), {0, 0});
    png_chunk(out, "fcTL", fctl);
    const Bytes data = zlib_rows(frames[f], kSide, kSide);
    if (f == 0) {
      png_chunk(out, "IDAT", data);
    } else {
      Bytes fdat;
      put_be32(fdat, sequence++);
      fdat.insert(fdat.end(), data.begin(), data.end());
      png_chunk(out, "fdAT", fdat);
    }
  }
  png_chunk(out, "IEND", {});
  return out;
}

void put_le24(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16)});
}

void riff_chunk(Bytes& out, const char* type, const Bytes& data) {
  out.insert(out.end(), type, type + 4);
  const auto size = static_cast<std::uint32_t>(data.size());
  out.insert(out.end(), {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                         static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)});
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2 != 0) out.push_back(0);
}

/// An animated WebP of lossless frames with the given durations (ms) and loop count.
Bytes webp_animation(const std::vector<Bytes>& frames, const std::vector<std::uint32_t>& durations, std::uint16_t loops) {
  Bytes body{'W', 'E', 'B', 'P'};
  Bytes vp8x{0x02, 0, 0, 0};
  put_le24(vp8x, kSide - 1);
  put_le24(vp8x, kSide - 1);
  riff_chunk(body, "VP8X", vp8x);
  riff_chunk(body, "ANIM", {255, 255, 255, 255, static_cast<std::uint8_t>(loops), static_cast<std::uint8_t>(loops >> 8)});
  for (std::size_t f = 0; f < frames.size(); ++f) {
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(frames[f].data(), kSide, kSide, kSide * 4, &encoded);
    EXPECT_GT(size, 20u);
    Bytes anmf;
    put_le24(anmf, 0);
    put_le24(anmf, 0);
    put_le24(anmf, kSide - 1);
    put_le24(anmf, kSide - 1);
    put_le24(anmf, durations[f]);
    anmf.push_back(0x02);  // no blending, no disposal
    anmf.insert(anmf.end(), encoded + 12, encoded + size);  // the VP8L chunk of the still file
    WebPFree(encoded);
    riff_chunk(body, "ANMF", anmf);
  }
  Bytes out{'R', 'I', 'F', 'F'};
  const auto size = static_cast<std::uint32_t>(body.size());
  out.insert(out.end(), {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                         static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)});
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

/// A short clip made by ffmpeg from its test source, in the format ffmpeg picks for the file's
/// extension unless `encoding` names one; false when ffmpeg cannot make it.
bool make_clip(const fs::path& path, const std::string& size, int rate, const std::string& seconds,
               const std::string& encoding = "-pix_fmt yuv420p") {
  fs::create_directories(path.parent_path());
  const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
                              " -t " + seconds + " " + encoding + " '" + path.string() + "' </dev/null";
  return std::system(command.c_str()) == 0 && fs::exists(path);
}

// ---- Reading a native animation back --------------------------------------------------------

struct Animation {
  std::uint64_t codec = 0;
  std::uint64_t width = 0, height = 0;
  std::uint64_t loop_count = 0;
  std::uint64_t flags = 0;
  std::vector<std::uint64_t> durations;
  std::vector<Bytes> frames;  ///< RGBA of the whole animation after each entry
};

/// Plays a native animation payload: each entry's patches are QOI pictures drawn into one
/// frame buffer.
Animation play(std::span<const std::uint8_t> payload, std::uint64_t width, std::uint64_t height) {
  namespace ah = krb::anim_header;
  namespace af = krb::anim_frame;
  namespace ap = krb::anim_patch;
  Animation out;
  out.width = width;
  out.height = height;
  const auto header = RecordView<ah::Tag>::at(ah::structure, payload);
  EXPECT_TRUE(header.has_value());
  if (!header) return out;
  out.loop_count = header->get(ah::loop_count);
  out.flags = header->get(ah::flags);
  Bytes canvas(width * height * 4, 0);
  const auto draw = [&](std::span<const std::uint8_t> qoi, std::uint64_t x0, std::uint64_t y0) {
    const kav::testing::DecodedQoi picture = kav::testing::decode_qoi(qoi);
    for (std::uint64_t y = 0; y < picture.height; ++y)
      for (std::uint64_t x = 0; x < picture.width; ++x)
        std::copy_n(picture.rgba.begin() + static_cast<std::ptrdiff_t>((y * picture.width + x) * 4), 4,
                    canvas.begin() + static_cast<std::ptrdiff_t>(((y0 + y) * width + x0 + x) * 4));
  };
  for (std::uint64_t i = 0; i < header->get(ah::frame_count); ++i) {
    const auto entry = RecordView<af::Tag>::at(af::structure, payload, ah::structure.size + af::structure.size * i);
    EXPECT_TRUE(entry.has_value());
    if (!entry) return out;
    const std::uint64_t offset = entry->get(af::qoi_off), size = entry->get(af::qoi_size);
    const std::uint64_t patches = entry->get(af::reserved);
    EXPECT_LE(offset + size, payload.size());
    if (patches == 0) {
      draw(payload.subspan(offset, size), entry->get(af::x), entry->get(af::y));
    } else {
      for (std::uint64_t k = 0; k < patches; ++k) {
        const auto patch = RecordView<ap::Tag>::at(ap::structure, payload, offset + ap::structure.size * k);
        draw(payload.subspan(patch->get(ap::qoi_off), patch->get(ap::qoi_size)), patch->get(ap::x), patch->get(ap::y));
      }
    }
    out.durations.push_back(entry->get(af::duration_ms));
    out.frames.push_back(canvas);
  }
  return out;
}

/// The animation resources of a KRB member, in table order.
std::vector<Animation> animations_in(const Bytes& member) {
  std::vector<Animation> out;
  auto sections = parse_section_directory(format_catalog().krb, member);
  EXPECT_TRUE(sections.has_value());
  if (!sections) return out;
  const auto table = sections->find(krb::section::res_table.type_code);
  const auto data = sections->find(krb::section::res_data.type_code);
  if (table == sections->end() || data == sections->end()) return out;
  const std::span<const std::uint8_t> rows = table->second.bytes;
  for (std::size_t at = 0; at + krb::resource_entry::structure.size <= rows.size(); at += krb::resource_entry::structure.size) {
    const auto entry = RecordView<krb::resource_entry::Tag>::at(krb::resource_entry::structure, rows, at);
    if (entry->get(krb::resource_entry::codec) != common::codec::anim_qoi) continue;
    const std::span<const std::uint8_t> payload = std::span<const std::uint8_t>(data->second.bytes)
                                                      .subspan(entry->get(krb::resource_entry::data_off),
                                                               entry->get(krb::resource_entry::data_size));
    Animation animation = play(payload, entry->get(krb::resource_entry::width), entry->get(krb::resource_entry::height));
    animation.codec = entry->get(krb::resource_entry::codec);
    out.push_back(std::move(animation));
  }
  return out;
}

RunResult build(const fs::path& dir, const std::string& objects, const std::vector<std::string>& extra = {}) {
  write_file(dir / "ui" / "main.json", R"({"screen":"main","w":64,"h":48,"objects":[)" + objects + "]}");
  RunOptions options;
  options.cwd = dir.string();
  std::vector<std::string> args{"build", "ui/main.json", "-o", "out"};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_kavc(args, options);
}

// ---- Animated pictures ----------------------------------------------------------------------

TEST(MediaBuild, ThreeFrameGifApngAndWebpBecomeNativeAnimationsWithTheirTimings) {
  const std::vector<Bytes> frames = three_frames();
  struct Case {
    std::string file;
    std::vector<std::uint64_t> durations;
    std::uint64_t loop_count;
  };
  const Case cases[] = {
      // GIF delays are hundredths of a second; a delay of 0 lasts 1 ms. One repeat is kept.
      {"anim.gif", {100, 200, 1}, 1},
      // APNG delays are fractions of a second; a zero denominator counts as 100 ms.
      {"anim.png", {100, 250, 100}, 3},
      // WebP durations are milliseconds; loop 0 plays forever.
      {"anim.webp", {40, 60, 80}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    if (c.file == "anim.gif") write_gif(dir / "ui" / c.file, frames, {10, 20, 0});
    if (c.file == "anim.png") write_bytes(dir / "ui" / c.file, apng_file(frames, {{1, 10}, {1, 4}, {7, 0}}, 3));
    if (c.file == "anim.webp") write_bytes(dir / "ui" / c.file, webp_animation(frames, {40, 60, 80}, 0));
    const RunResult r = build(dir, R"({"type":"image","x":4,"y":4,"w":8,"h":8,"image":")" + c.file + R"("})");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<Animation> found = animations_in(read_bytes(dir / "out" / "main.krb"));
    ASSERT_EQ(found.size(), 1u);
    const Animation& animation = found[0];
    EXPECT_EQ(animation.width, 8u);
    EXPECT_EQ(animation.height, 8u);
    EXPECT_EQ(animation.loop_count, c.loop_count);
    EXPECT_EQ(animation.durations, c.durations);
    ASSERT_EQ(animation.frames.size(), 3u);
    for (std::size_t f = 0; f < 3; ++f) EXPECT_EQ(animation.frames[f], frames[f]) << "frame " << f;
  }
}

TEST(MediaBuild, AFrameRateCapFoldsFramesIntoTheOneBefore) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  const std::vector<Bytes> frames = three_frames();
  write_gif(dir / "ui" / "anim.gif", frames, {5, 5, 5});
  // max_fps 10: a frame lasts at least 100 ms, so the first absorbs the second and the
  // third is kept.
  const RunResult r = build(dir, R"({"type":"image","x":4,"y":4,"w":8,"h":8,"image":"anim.gif","max_fps":10})");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<Animation> found = animations_in(read_bytes(dir / "out" / "main.krb"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].durations, (std::vector<std::uint64_t>{100, 50}));
  ASSERT_EQ(found[0].frames.size(), 2u);
  EXPECT_EQ(found[0].frames[0], frames[0]);
  EXPECT_EQ(found[0].frames[1], frames[2]);
}

TEST(MediaBuild, BadAnimatedPicturesEndTheBuildWithOneFindingAndNothingWritten) {
  struct Case {
    std::string name;
    std::string file;
    Bytes bytes;
  };
  // A GIF header whose logical screen is 65535 x 65535, with a global palette and one frame.
  Bytes huge{'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
             0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
  Bytes truncated = apng_file(three_frames(), {{1, 10}, {1, 10}, {1, 10}}, 0);
  truncated.resize(truncated.size() / 2);
  const Case cases[] = {
      {"a 65535 x 65535 GIF canvas", "huge.gif", huge},
      {"an APNG cut in half", "cut.png", truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    write_bytes(dir / "ui" / c.file, c.bytes);
    const RunResult r = build(dir, R"({"type":"image","x":4,"y":4,"w":8,"h":8,"image":")" + c.file + R"("})");
    EXPECT_NE(r.status, 0);
    EXPECT_NE((r.out + r.err).find("KAVC-RS-IMAGE"), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(fs::exists(dir / "out" / "main.ksb"));
    EXPECT_FALSE(fs::exists(dir / "out" / "main.krb"));
  }
}

// ---- Spinners -------------------------------------------------------------------------------

TEST(MediaBuild, ASpinnerSceneStoresItsRenderedFramesAsOneAnimation) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  const RunResult r = build(dir, R"({"type":"spinner","x":8,"y":8,"w":32,"h":32,"fg_color":"#00FF00","speed":800})");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("FEATURE-UNAVAILABLE"), std::string::npos) << r.err;
  const std::vector<Animation> found = animations_in(read_bytes(dir / "out" / "main.krb"));
  ASSERT_EQ(found.size(), 1u);
  const Animation& spinner = found[0];
  EXPECT_EQ(spinner.width, 32u);
  EXPECT_EQ(spinner.height, 32u);
  EXPECT_EQ(spinner.loop_count, 0u);
  ASSERT_GE(spinner.frames.size(), 2u);
  std::uint64_t period = 0;
  for (std::uint64_t d : spinner.durations) period += d;
  // Every frame shows for an equal share of the period, rounded down.
  EXPECT_EQ(period, 800 / spinner.frames.size() * spinner.frames.size());
  // The arc moves: consecutive frames differ, and every frame holds green ink.
  for (std::size_t f = 0; f < spinner.frames.size(); ++f) {
    const Bytes& frame = spinner.frames[f];
    bool green = false;
    for (std::size_t i = 0; i < frame.size(); i += 4) green = green || (frame[i + 1] > 200 && frame[i] < 50);
    EXPECT_TRUE(green) << "frame " << f;
    if (f > 0) {
      EXPECT_NE(frame, spinner.frames[f - 1]) << "frame " << f;
    }
  }
}

// The registry's ranges hold for a spinner as for every widget: a speed or thickness outside
// them is refused, never quietly clamped, whether the spinner is written in the scene or comes
// from a component.
TEST(MediaBuild, ASpinnerSpeedOrThicknessOutsideItsRangeIsRefused) {
  struct Case {
    std::string member;
    std::string message;  ///< empty when the scene builds
  };
  const Case cases[] = {
      {R"("speed":50)", "$.objects[0].speed: invalid int value"},
      {R"("speed":60001)", "$.objects[0].speed: invalid int value"},
      {R"("thickness":-1)", "$.objects[0].thickness: invalid int value"},
      {R"("thickness":65536)", "$.objects[0].thickness: invalid int value"},
      {R"("speed":100,"thickness":0)", ""},
      {R"("speed":60000,"thickness":100)", ""},  // a ring thicker than half the side is drawn at half
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const std::string spinner = R"({"type":"spinner","x":8,"y":8,"w":32,"h":32,"fg_color":"#00FF00",)" + c.member + "}";
    const kav::testing::TempDir temp;
    const RunResult direct = build(temp.root(), spinner);
    // A finding in the scene ends the build with status 2 and the findings on standard error.
    EXPECT_EQ(direct.status, c.message.empty() ? 0 : 2) << direct.out << direct.err;
    if (!c.message.empty()) {
      EXPECT_NE(direct.err.find(c.message), std::string::npos) << direct.err;
      EXPECT_FALSE(fs::exists(temp.root() / "out"));
    }
    const kav::testing::TempDir component_dir;
    write_file(component_dir.root() / "ui" / "main.json",
               R"({"screen":"main","w":64,"h":48,"components":{"busy":{"objects":[)" + spinner +
                   R"(]}},"objects":[{"use":"busy","x":0,"y":0}]})");
    RunOptions options;
    options.cwd = component_dir.root().string();
    const RunResult used = run_kavc({"build", "ui/main.json", "-o", "out"}, options);
    EXPECT_EQ(used.status, c.message.empty() ? 0 : 2) << used.out << used.err;
    if (!c.message.empty()) {
      const std::string in_component = "$.components.busy." + c.message.substr(2);
      EXPECT_NE(used.err.find(in_component), std::string::npos) << used.err;
    }
  }
}

// ---- Video ----------------------------------------------------------------------------------

// A pack of several scenes places every spinner of the project in front of each scene so that
// all of them share its animation: the spinner and the scene beside it both pack.
TEST(MediaBuild, ASpinnerPacksBesideAnotherScene) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "a.json", R"({"screen":"a","w":64,"h":64,"objects":[
    {"type":"label","x":0,"y":0,"w":60,"h":20,"text":"Wait","font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","font_size":12},
    {"type":"spinner","x":8,"y":24,"w":32,"h":32,"fg_color":"#00FF00"}]})");
  write_file(dir / "b.json", R"({"screen":"b","w":64,"h":64,"objects":[
    {"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000"}]})");
  const RunResult r =
      run_kavc({"pack", (dir / "a.json").string(), (dir / "b.json").string(), "-o", (dir / "out/app.kavb").string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("FEATURE-UNAVAILABLE"), std::string::npos) << r.err;
  const RunResult info = run_kavc({"bundle-info", (dir / "out/app.kavb").string()});
  EXPECT_EQ(info.status, 0) << info.out << info.err;
}

TEST(MediaBuild, AShortClipIsImportedThroughFfmpegWithItsFrameTimings) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  ASSERT_TRUE(make_clip(dir / "ui" / "clip.mp4", "32x24", 10, "0.5"));
  const RunResult r =
      build(dir, R"({"type":"image","x":0,"y":0,"w":16,"h":12,"image":"clip.mp4","fit":"stretch"})");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<Animation> found = animations_in(read_bytes(dir / "out" / "main.krb"));
  ASSERT_EQ(found.size(), 1u);
  const Animation& clip = found[0];
  EXPECT_EQ(clip.width, 16u);
  EXPECT_EQ(clip.height, 12u);
  EXPECT_EQ(clip.loop_count, 1u);
  std::uint64_t total = 0;
  for (std::uint64_t d : clip.durations) {
    EXPECT_EQ(d % 100, 0u) << "a frame of a 10 fps clip lasts whole tenths";
    total += d;
  }
  EXPECT_EQ(total, 500u);
  EXPECT_GE(clip.frames.size(), 2u);
}

// Every extension that names a video, with each container or raw stream ffmpeg writes under
// it, is probed by asset-info and imported by a build with all its frames.
TEST(MediaBuild, EveryVideoExtensionIsProbedAndImportedWithAllItsFrames) {
  struct Case {
    std::string file;
    std::string encoding;
    bool length_stated;  // false: ffprobe only guesses it, and the clip is decoded to its end
  };
  const Case cases[] = {
      {"clip.mp4", "-pix_fmt yuv420p", true},
      {"clip.m4v", "-pix_fmt yuv420p", true},                   // an MPEG-4 container
      {"raw.m4v", "-c:v mpeg4 -f m4v", false},                  // a raw MPEG-4 stream
      {"clip.mov", "-pix_fmt yuv420p", true},
      {"clip.avi", "-pix_fmt yuv420p", true},
      {"clip.webm", "-pix_fmt yuv420p", true},
      {"clip.mkv", "-pix_fmt yuv420p", true},
      {"clip.mpg", "-pix_fmt yuv420p", false},                  // an MPEG-1 program stream
      {"clip.mpeg", "-c:v mpeg2video -pix_fmt yuv420p", false}, // an MPEG-2 program stream
      {"raw.mpg", "-c:v mpeg1video -f mpeg1video", false},      // a raw MPEG-1 stream
      {"raw.mpeg", "-c:v mpeg2video -f mpeg2video", false},     // a raw MPEG-2 stream
      {"clip.MP4", "-pix_fmt yuv420p -f mp4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    ASSERT_TRUE(make_clip(dir / "ui" / c.file, "32x24", 25, "2", c.encoding));
    RunOptions options;
    options.cwd = dir.string();
    const RunResult info = run_kavc({"asset-info", "ui/" + c.file, "--validate"}, options);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\"kind\": \"video\""), std::string::npos) << info.out;
    // Five frames a second of a two-second clip: ten frames of 200 ms, where a frame like the
    // one before it lengthens that one.
    const RunResult r = build(dir, R"({"type":"image","x":0,"y":0,"w":16,"h":12,"image":")" + c.file +
                                       R"(","fit":"stretch","max_fps":5})");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<Animation> found = animations_in(read_bytes(dir / "out" / "main.krb"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].width, 16u);
    EXPECT_EQ(found[0].height, 12u);
    std::uint64_t total = 0;
    for (std::uint64_t d : found[0].durations) {
      EXPECT_EQ(d % 200, 0u) << d;
      total += d;
    }
    // Decoded to its end, the picture shown from 1.96 s may also take the place at 2.0 s.
    if (c.length_stated) {
      EXPECT_EQ(total, 2000u);
    } else {
      EXPECT_TRUE(total == 2000u || total == 2200u) << total;
    }
    EXPECT_GE(found[0].durations.size(), 5u);
  }
}

TEST(MediaBuild, BadVideoInputEndsTheBuildWithAVideoFinding) {
  struct Case {
    std::string name;
    std::string object;
    std::map<std::string, std::string> env;
    std::string want;
  };
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // A video is named as its scene names it, whatever folder the build runs in.
  const std::string notes = "notes.mp4";
  const std::string clip = "clip.mp4";
  const Case cases[] = {
      {"a text file named .mp4", R"({"type":"image","w":16,"h":12,"image":"notes.mp4"})", {},
       "video " + notes + ": ffprobe could not inspect the video"},
      {"a missing ffmpeg", R"({"type":"image","w":16,"h":12,"image":"clip.mp4"})",
       {{"KAVC_FFMPEG", "/nonexistent/ffmpeg"}}, "video " + clip + ": cannot start ffmpeg"},
      {"a tool that prints garbage", R"({"type":"image","w":16,"h":12,"image":"clip.mp4"})",
       {{"KAVC_FFPROBE", "/bin/echo"}}, "video " + clip + ": invalid ffprobe output"},
      {"video options on a picture", R"({"type":"image","w":8,"h":8,"image":"pic.png","video_start_ms":5})", {},
       "video_* options require a video input"},

  };
  ASSERT_TRUE(make_clip(dir / "ui" / "clip.mp4", "32x24", 10, "0.3"));
  write_file(dir / "ui" / "notes.mp4", "plain text, not a video");
  write_opaque_png(dir / "ui" / "pic.png", 8, 8, 10, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "out");
    write_file(dir / "ui" / "main.json", R"({"screen":"main","w":64,"h":48,"objects":[)" + c.object + "]}");
    RunOptions options;
    options.cwd = dir.string();
    options.set_env = c.env;
    const RunResult r = run_kavc({"build", "ui/main.json", "-o", "out"}, options);
    EXPECT_NE(r.status, 0);
    EXPECT_NE((r.out + r.err).find(c.want), std::string::npos) << r.out << r.err;
    EXPECT_FALSE(fs::exists(dir / "out" / "main.krb"));
  }
}

// ---- Clips shared by the scenes of a pack ----------------------------------------------------

/// Stand-ins for ffmpeg and ffprobe in a folder of their own: each adds a line to
/// "<tool>.runs" beside it and runs the real tool found through PATH.
struct CountedVideoTools {
  fs::path dir;

  explicit CountedVideoTools(fs::path folder) : dir(std::move(folder)) {
    for (const std::string tool : {"ffmpeg", "ffprobe"}) {
      const fs::path script = dir / tool;
      write_file(script, "#!/bin/sh\necho run >> '" + (dir / (tool + ".runs")).string() + "'\nexec " + tool +
                             " \"$@\"\n");
      fs::permissions(script, fs::perms::owner_all);
    }
  }
  [[nodiscard]] std::map<std::string, std::string> env(int jobs) const {
    return {{"KAVC_FFMPEG", (dir / "ffmpeg").string()},
            {"KAVC_FFPROBE", (dir / "ffprobe").string()},
            {"KAVC_JOBS", std::to_string(jobs)}};
  }
  /// The runs of `tool` since the last call, which starts the count again.
  std::size_t take_runs(const std::string& tool) const {
    const std::string text = read_file(dir / (tool + ".runs"));
    fs::remove(dir / (tool + ".runs"));
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
};

/// The animation resources of every resource member of a bundle, in member order.
std::vector<Animation> bundle_animations(const Bytes& bundle) {
  std::vector<Animation> out;
  auto entries = parse_bundle_directory(bundle);
  EXPECT_TRUE(entries.has_value());
  if (!entries) return out;
  for (const BundleEntryView& entry : *entries) {
    if (entry.kind != kavb::member_kind::krb) continue;
    for (Animation& animation : animations_in(Bytes(entry.bytes.begin(), entry.bytes.end())))
      out.push_back(std::move(animation));
  }
  return out;
}

bool same_animation(const Animation& a, const Animation& b) {
  return a.width == b.width && a.height == b.height && a.loop_count == b.loop_count && a.durations == b.durations &&
         a.frames == b.frames;
}

// However many scenes show a clip, a pack runs ffprobe and ffmpeg once for it: the scenes share
// what the first decoded. The bundle is the same on one job and on several, and each clip in it
// plays exactly as the single build of its scene stores it.
TEST(MediaBuild, APackDecodesEachClipOnceWhateverNumberOfScenesShowIt) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  if (!make_clip(dir / "ui" / "clip0.mp4", "32x24", 10, "0.5"))
    GTEST_SKIP() << "ffmpeg cannot make a clip here";
  // Clips of different lengths, so that no two decode alike.
  for (int i = 1; i < 4; ++i)
    ASSERT_TRUE(make_clip(dir / "ui" / ("clip" + std::to_string(i) + ".mp4"), "32x24", 10, "0." + std::to_string(i + 5)));
  const CountedVideoTools tools(dir / "tools");
  struct Case {
    std::string name;
    bool one_clip;  ///< every scene shows clip0; else scene i shows clip i
    std::string fit;
    std::size_t runs;  ///< of ffmpeg and of ffprobe alike
  };
  const Case cases[] = {
      {"four scenes, one stretched clip", true, R"("fit":"stretch")", 1},
      {"four scenes, one contained clip", true, R"("fit":"contain")", 1},
      {"four scenes, four clips", false, R"("fit":"stretch")", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"pack"};
    for (int i = 0; i < 4; ++i) {
      const std::string clip = "clip" + std::to_string(c.one_clip ? 0 : i) + ".mp4";
      const fs::path scene = dir / "ui" / ("s" + std::to_string(i) + ".json");
      write_file(scene, R"({"screen":"s)" + std::to_string(i) + R"(","w":64,"h":48,"objects":[)"
                        R"({"type":"image","x":0,"y":0,"w":16,"h":12,"image":")" + clip + R"(",)" + c.fit + "}]}");
      args.push_back(scene.string());
    }
    tools.take_runs("ffmpeg");
    tools.take_runs("ffprobe");
    std::map<std::string, Bytes> bundles;
    for (const int jobs : {1, 4}) {
      SCOPED_TRACE(jobs);
      const fs::path bundle = dir / "out" / ("app-" + std::to_string(jobs) + ".kavb");
      std::vector<std::string> pack = args;
      pack.insert(pack.end(), {"-o", bundle.string()});
      RunOptions options;
      options.set_env = tools.env(jobs);
      const RunResult r = run_kavc(pack, options);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(tools.take_runs("ffmpeg"), c.runs);
      EXPECT_EQ(tools.take_runs("ffprobe"), c.runs);
      bundles[std::to_string(jobs)] = read_bytes(bundle);
    }
    EXPECT_EQ(bundles["1"], bundles["4"]);
    const std::vector<Animation> packed = bundle_animations(bundles["1"]);
    std::vector<Animation> distinct;
    for (const Animation& a : packed)
      if (std::none_of(distinct.begin(), distinct.end(), [&](const Animation& d) { return same_animation(a, d); }))
        distinct.push_back(a);
    EXPECT_EQ(distinct.size(), c.runs);
    for (int i = 0; i < (c.one_clip ? 1 : 4); ++i) {
      SCOPED_TRACE(i);
      RunOptions options;
      options.set_env = tools.env(1);
      const fs::path out = dir / "single" / std::to_string(i);
      const RunResult r = run_kavc({"build", (dir / "ui" / ("s" + std::to_string(i) + ".json")).string(), "-o", out.string()}, options);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      const std::vector<Animation> single = animations_in(read_bytes(out / ("s" + std::to_string(i) + ".krb")));
      ASSERT_EQ(single.size(), 1u);
      EXPECT_TRUE(std::any_of(packed.begin(), packed.end(),
                              [&](const Animation& a) { return same_animation(a, single[0]); }));
    }
    tools.take_runs("ffmpeg");
    tools.take_runs("ffprobe");
  }
}

// ---- asset-info --validate ------------------------------------------------------------------

TEST(MediaBuild, AssetInfoValidatesAnimatedPicturesAndVideosBySampling) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_gif(dir / "anim.gif", three_frames(), {10, 10, 10});
  ASSERT_TRUE(make_clip(dir / "clip.mp4", "32x24", 10, "0.3"));
  write_file(dir / "broken.mp4", "plain text, not a video");
  RunOptions options;
  options.cwd = dir.string();
  const RunResult gif = run_kavc({"asset-info", "anim.gif", "--validate"}, options);
  ASSERT_EQ(gif.status, 0) << gif.err;
  EXPECT_NE(gif.out.find("\"animated\": true"), std::string::npos) << gif.out;
  const RunResult video = run_kavc({"asset-info", "clip.mp4", "--validate"}, options);
  ASSERT_EQ(video.status, 0) << video.err;
  EXPECT_NE(video.out.find("\"kind\": \"video\""), std::string::npos) << video.out;
  const RunResult broken = run_kavc({"asset-info", "broken.mp4", "--validate"}, options);
  EXPECT_EQ(broken.status, 1);
  EXPECT_TRUE(broken.err.starts_with("Error: video broken.mp4: ")) << broken.err;
}

// ---- The assets command ---------------------------------------------------------------------

TEST(AssetsCommand, APackageHoldsOneMemberPerFrameWithItsHeaderAndDependencies) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_gif(dir / "assets" / "anim.gif", three_frames(), {10, 20, 30});
  write_opaque_png(dir / "assets" / "logo.png", 8, 6, 0x20, 0x80);
  write_file(dir / "assets" / "manifest.json", R"({"assets":[
      {"name":"spin","src":"anim.gif","codec":"lossless","note":"kept aside"},
      {"name":"logo","src":"logo.png","width":8,"height":6}]})");
  RunOptions options;
  options.cwd = dir.string();
  const RunResult r = run_kavc({"assets", "assets/manifest.json", "-o", "out/pkg.kavb", "--symbol", "ui"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes bundle = read_bytes(dir / "out" / "pkg.kavb");
  EXPECT_EQ(r.out, "kavc: external assets: " + std::to_string(bundle.size()) +
                       " bytes; copy out/pkg.kavb to the mounted filesystem\n");

  auto entries = parse_bundle_directory(bundle);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 4u);
  const std::uint32_t spin = crc32(std::string_view("spin")), logo = crc32(std::string_view("logo"));
  const std::uint32_t want_hashes[] = {spin, spin, spin, logo};
  std::vector<std::uint64_t> durations;
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const BundleEntryView& entry = (*entries)[i];
    EXPECT_EQ(entry.kind, kavb::member_kind::krb);
    EXPECT_EQ(entry.id, i);
    EXPECT_EQ(entry.name_hash, want_hashes[i]);
    EXPECT_EQ(entry.content_id, want_hashes[i]);
    if (i < 3) {
      const std::vector<Animation> frame = animations_in(Bytes(entry.bytes.begin(), entry.bytes.end()));
      ASSERT_EQ(frame.size(), 1u);
      ASSERT_EQ(frame[0].durations.size(), 1u);
      durations.push_back(frame[0].durations[0]);
      // Frames after the first are deltas over the one before.
      EXPECT_EQ((frame[0].flags & krb::anim_flag::external_delta) != 0, true);
    }
  }
  EXPECT_EQ(durations, (std::vector<std::uint64_t>{100, 200, 300}));
  // The bundle announces external delta frames with the feature's version.
  const auto head = RecordView<common::file_header::Tag>::at(common::file_header::structure, bundle);
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->get(common::file_header::version_minor), kavb::feature::external_animation.minor);

  const std::string header = read_file(dir / "out" / "pkg.h");
  char package_id[9];
  std::snprintf(package_id, sizeof package_id, "%08x",
                crc32(std::span<const std::uint8_t>(bundle.data(), 32 + 24 * 4)));
  char spin_hex[9], logo_hex[9];
  std::snprintf(spin_hex, sizeof spin_hex, "%08x", spin);
  std::snprintf(logo_hex, sizeof logo_hex, "%08x", logo);
  EXPECT_EQ(header, std::string("/* Generated by kavc assets. Do not edit. */\n#pragma once\n#include \"mub_kav_assets.h\"\n\n"
                                "static inline mub_kav_err_t kav_ui_open(const char *path, const mub_kav_assets_config_t "
                                "*config, mub_kav_assets_t **out)\n{\n    return mub_kav_assets_open(path, UINT32_C(0x") +
                        package_id + "), config, out);\n}\n\nstatic const mub_kav_asset_ref_t kav_ui_spin = { UINT32_C(0x" +
                        spin_hex + "), 0, 3 };\n\nstatic const mub_kav_asset_ref_t kav_ui_logo = { UINT32_C(0x" +
                        logo_hex + "), 3, 1 };\n");
  const nlohmann::json deps = nlohmann::json::parse(read_file(dir / "out" / "pkg.deps.json"));
  EXPECT_EQ(deps, nlohmann::json({"assets/anim.gif", "assets/logo.png"}));
}

TEST(AssetsCommand, APlaceholderInASceneDecidesTheSize) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_gif(dir / "anim.gif", three_frames(), {10, 10, 10});
  write_opaque_png(dir / "ui" / "hole.png", 4, 4, 1, 2);
  write_file(dir / "ui" / "main.json",
             R"({"screen":"main","w":64,"h":48,"objects":[{"type":"Image","name":"slot","w":4,"h":4,"image":"hole.png"}]})");
  write_file(dir / "manifest.json", R"({"assets":[{"name":"anim","src":"anim.gif","target":{"scene":"ui/main.json","image":"slot"}}]})");
  RunOptions options;
  options.cwd = dir.string();
  const RunResult r = run_kavc({"assets", "manifest.json", "-o", "pkg.kavb", "--depfile", "pkg.d"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::uint8_t> bundle = read_bytes(dir / "pkg.kavb");  // the entries are views into it
  auto entries = parse_bundle_directory(bundle);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 3u);
  const std::vector<Animation> first = animations_in(Bytes((*entries)[0].bytes.begin(), (*entries)[0].bytes.end()));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].width, 4u);
  EXPECT_EQ(first[0].height, 4u);
  EXPECT_EQ(nlohmann::json::parse(read_file(dir / "pkg.deps.json")),
            nlohmann::json({"./anim.gif", "./ui/main.json", "./ui/hole.png"}));
  EXPECT_EQ(read_file(dir / "pkg.d"), "pkg.kavb: ./anim.gif ./ui/hole.png ./ui/main.json manifest.json\n");
  // Written in their order, the bundle last: a build that sees the bundle sees the rest.
  const fs::path order[] = {dir / "pkg.h", dir / "pkg.deps.json", dir / "pkg.d", dir / "pkg.kavb"};
  for (std::size_t i = 1; i < std::size(order); ++i)
    EXPECT_LE(fs::last_write_time(order[i - 1]), fs::last_write_time(order[i])) << order[i];
}

TEST(AssetsCommand, DitherRefusesJpegOnlyForFramesDitheredBeforeTheyAreEncoded) {
  struct Case {
    std::string name;
    std::string asset;
    std::string error;  ///< empty when the package is written
  };
  const Case cases[] = {
      // The device dithers a still JPEG while it decodes it.
      {"a still picture", R"({"name":"logo","src":"logo.png","codec":"jpeg","dither":true})", ""},
      {"an animation", R"({"name":"spin","src":"anim.gif","codec":"jpeg","dither":true})",
       "Error: asset spin: dither requires lossless/auto encoding; JPEG cannot retain the pattern\n"},
      {"an animation with lossless frames", R"({"name":"spin","src":"anim.gif","codec":"jpeg","dither":true,)"
                                            R"("animation_codec":"lossless"})",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    write_gif(dir / "anim.gif", three_frames(), {10, 10, 10});
    write_opaque_png(dir / "logo.png", 16, 16, 0x20, 0x80);
    write_file(dir / "manifest.json", R"({"assets":[)" + c.asset + "]}");
    RunOptions options;
    options.cwd = dir.string();
    const RunResult r = run_kavc({"assets", "manifest.json", "-o", "pkg.kavb"}, options);
    EXPECT_EQ(r.status, c.error.empty() ? 0 : 1);
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(fs::exists(dir / "pkg.kavb"), c.error.empty());
  }
}

TEST(AssetsCommand, AVideoWithoutACapKeepsEveryFrameLikeAnAnimation) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // Half a second of the game of life at 60 frames a second: every frame differs from the last.
  const std::string command = "ffmpeg -v error -y -f lavfi -i life=s=32x24:rate=60:ratio=0.5:seed=7 -t 0.5 "
                              "-pix_fmt yuv420p '" + (dir / "clip.mp4").string() + "' </dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  struct Case {
    std::string name;
    std::string cap;
    std::size_t frames;
  };
  const Case cases[] = {
      {"no cap: the clip's own 60 frames a second", "", 30},
      {"max_fps 0: the same", R"(,"max_fps":0)", 30},
      {"max_fps 30", R"(,"max_fps":30)", 15},
      {"max_fps 10", R"(,"max_fps":10)", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "manifest.json",
               R"({"assets":[{"name":"clip","src":"clip.mp4","width":32,"height":24,"codec":"lossless")" + c.cap +
                   "}]}");
    RunOptions options;
    options.cwd = dir.string();
    const RunResult r = run_kavc({"assets", "manifest.json", "-o", "pkg.kavb"}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::uint8_t> bundle = read_bytes(dir / "pkg.kavb");
    auto entries = parse_bundle_directory(bundle);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->size(), c.frames);
  }
}

TEST(AssetsCommand, BadManifestsAreRefusedWithNothingWritten) {
  struct Case {
    std::string name;
    std::string manifest;
    std::vector<std::string> extra;
    std::string want;
  };
  const Case cases[] = {
      {"no assets", R"({"assets":[]})", {}, "Error: assets must not be empty\n"},
      {"a reserved name", R"({"assets":[{"name":"open","src":"logo.png"}]})", {},
       "Error: invalid, duplicate or colliding asset name (open is reserved): open\n"},
      {"a repeated name", R"({"assets":[{"name":"a","src":"logo.png"},{"name":"a","src":"logo.png"}]})", {},
       "Error: invalid, duplicate or colliding asset name (open is reserved): a\n"},
      {"an OXA4 frame codec", R"({"assets":[{"name":"a","src":"logo.png","animation_codec":"oxa4"}]})", {},
       "Error: asset a: animation_codec oxa4 is unavailable for external asset packages; use lossless or export a "
       "standalone file with kavc oxa4-export\n"},
      {"a cap above 120", R"({"assets":[{"name":"a","src":"logo.png","max_fps":121}]})", {},
       "Error: max_fps must be 0 (uncapped) or 1..120\n"},
      {"quality 0", R"({"assets":[{"name":"a","src":"logo.png","quality":0}]})", {}, "Error: quality must be 1..100\n"},
      {"a source that does not exist", R"({"assets":[{"name":"a","src":"none.png"}]})", {}, "Error: "},
      {"an ARGB8888 profile", R"({"assets":[{"name":"a","src":"logo.png"}]})", {"--pixel-format", "argb8888"},
       "Error: external assets require an RGB565 or RGB888 scene profile\n"},
      {"a symbol that is no C name", R"({"assets":[{"name":"a","src":"logo.png"}]})", {"--symbol", "9x"},
       "Error: asset symbol must be a C identifier\n"},
      {"a video option on a picture", R"({"assets":[{"name":"a","src":"logo.png","video_loop_count":"2"}]})", {},
       "Error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir temp;
    const fs::path dir = temp.root() / "project";
    write_opaque_png(dir / "logo.png", 8, 6, 0x20, 0x80);
    write_file(dir / "manifest.json", c.manifest);
    RunOptions options;
    options.cwd = dir.string();
    std::vector<std::string> args{"assets", "manifest.json", "-o", "out/pkg.kavb"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = run_kavc(args, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with(c.want)) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
  // The extension is compared byte for byte, as pack compares it.
  const kav::testing::TempDir temp;
  for (const char* name : {"pkg.bin", "pkg.KAVB", "pkg.Kavb", "pkg.kavb.h"}) {
    SCOPED_TRACE(name);
    const RunResult wrong = run_kavc({"assets", "manifest.json", "-o", (temp.root() / name).string()});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "Error: external asset output must end in .kavb\n");
  }
  EXPECT_TRUE(fs::is_empty(temp.root()));
}

}  // namespace
}  // namespace kav::e2e
