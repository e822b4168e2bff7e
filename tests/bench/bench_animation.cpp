// Cases for the animation readers and encodings on a generated 240 x 240
// animation with a still area, a strip that scrolls 4 pixels a frame and a
// square that moves, at 16, 32 and 64 frames, so the per-frame column reads as
// time per frame. Decoding is timed on OXA4 and Classic files; encoding as
// OXA4 (lossless for RGB565 and RGB888 displays, and the bounded block
// coder), as spans (from patches, and from whole frames, where the scroll
// search runs) and as spans grouped with DEFLATE. The span cases start from a
// stand-in native payload (the first frame whole, then the changed row runs of
// each frame as QOI patches), since the native encoder is not part of this
// build; their notes give the sizes.

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compiler/animation/animation.h"
#include "compiler/animation/animation_test_support.h"
#include "compiler/codec/codec.h"
#include "format/common.h"
#include "tests/bench/bench.h"

namespace kav::bench {
namespace {

constexpr std::uint16_t kSide = 240;
const std::vector<std::size_t> kFrameCounts = {16, 32, 64};

/// Frame f: a still gradient, rows 150..199 a strip scrolling left, and a 24-pixel square.
std::vector<OxaFrame> scene_frames(std::size_t count) {
  std::vector<OxaFrame> frames;
  for (std::size_t f = 0; f < count; ++f) {
    OxaFrame frame{std::vector<std::uint8_t>(std::size_t{kSide} * kSide * 4), 40};
    for (std::size_t y = 0; y < kSide; ++y)
      for (std::size_t x = 0; x < kSide; ++x) {
        std::uint8_t* px = frame.rgba.data() + (y * kSide + x) * 4;
        std::uint8_t r = static_cast<std::uint8_t>(x), g = static_cast<std::uint8_t>(y), b = 96;
        if (y >= 150 && y < 200) {
          const std::size_t u = x + 4 * f;
          r = static_cast<std::uint8_t>((u * 37) % 251), g = static_cast<std::uint8_t>((u / 8) * 29), b = 200;
        }
        if (x >= 10 + 3 * f % 200 && x < 34 + 3 * f % 200 && y >= 40 && y < 64) r = 250, g = 30, b = 30;
        px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
      }
    frames.push_back(std::move(frame));
  }
  return frames;
}

struct Animation {
  std::vector<OxaFrame> frames;
  std::vector<FrameView> views;
  std::size_t input_bytes = 0;
};

std::shared_ptr<const Animation> make_animation(std::size_t count) {
  auto a = std::make_shared<Animation>();
  a->frames = scene_frames(count);
  a->views = frame_views(a->frames);
  a->input_bytes = count * std::size_t{kSide} * kSide * 4;
  return a;
}

std::string bytes_note(std::size_t bytes, std::size_t input) {
  char text[64];
  std::snprintf(text, sizeof text, "%zu B, %.2f%% of RGBA", bytes, 100.0 * static_cast<double>(bytes) / static_cast<double>(input));
  return text;
}

/// The changed rows of a frame against the one before, as runs of rows, each with the
/// columns that changed in it: the patches a native encoder would store.
std::vector<std::array<std::uint16_t, 4>> changed_patches(const OxaFrame& before, const OxaFrame& now) {
  std::vector<std::array<std::uint16_t, 4>> patches;
  std::size_t y = 0;
  while (y < kSide) {
    const auto row_changes = [&](std::size_t row, std::size_t& x0, std::size_t& x1) {
      x0 = kSide, x1 = 0;
      for (std::size_t x = 0; x < kSide; ++x)
        for (int c = 0; c < 3; ++c)
          if (before.rgba[(row * kSide + x) * 4 + c] != now.rgba[(row * kSide + x) * 4 + c]) {
            x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
          }
      return x1 > x0;
    };
    std::size_t x0 = 0, x1 = 0;
    if (!row_changes(y, x0, x1)) {
      ++y;
      continue;
    }
    const std::size_t top = y;
    std::size_t left = x0, right = x1;
    while (++y < kSide && row_changes(y, x0, x1)) left = std::min(left, x0), right = std::max(right, x1);
    patches.push_back({static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(top),
                       static_cast<std::uint16_t>(right - left), static_cast<std::uint16_t>(y - top)});
  }
  return patches;
}

/// A rectangle of a frame as QOI.
std::vector<std::uint8_t> qoi_of(const OxaFrame& frame, const std::array<std::uint16_t, 4>& r) {
  std::vector<std::uint8_t> cut;
  for (std::size_t y = r[1]; y < std::size_t{r[1]} + r[3]; ++y)
    cut.insert(cut.end(), frame.rgba.begin() + static_cast<std::ptrdiff_t>((y * kSide + r[0]) * 4),
               frame.rgba.begin() + static_cast<std::ptrdiff_t>((y * kSide + r[0] + r[2]) * 4));
  return qoi_encode_rgba(cut, r[2], r[3], 3);
}

/// The stand-in native animation: frame 0 whole, every later frame its changed row runs as
/// QOI patches, or with `whole_frames` every frame whole (which lets the span encoder look
/// for scrolls).
CompiledResource native_stand_in(const Animation& a, bool whole_frames = false) {
  std::vector<testing::NativeFrameSpec> table;
  for (std::size_t f = 0; f < a.frames.size(); ++f) {
    testing::NativeFrameSpec spec{40, {0, 0, kSide, kSide}, {}, {}};
    if (f == 0 || whole_frames) {
      spec.data = qoi_of(a.frames[0], {0, 0, kSide, kSide});
    } else {
      spec.patches = changed_patches(a.frames[f - 1], a.frames[f]);
      spec.rect = {0, 0, 0, 0};
      for (const auto& patch : spec.patches) {
        const std::vector<std::uint8_t> qoi = qoi_of(a.frames[f], patch);
        spec.data.insert(spec.data.end(), qoi.begin(), qoi.end());
      }
    }
    table.push_back(std::move(spec));
  }
  CompiledResource native;
  native.source_path = "bench.gif";
  native.payload = testing::native_payload(table);
  native.frame_count = static_cast<std::uint32_t>(table.size());
  native.width = native.height = kSide;
  native.raw_size = 2u * kSide * kSide;
  native.pixel_format = static_cast<std::uint8_t>(common::pixel_format::rgb565);
  native.alpha_mode = static_cast<std::uint8_t>(common::alpha_mode::opaque);
  native.codec = static_cast<std::uint8_t>(common::codec::anim_qoi);
  return native;
}

BenchCase encode_case(const char* name, Oxa4EncodeOptions options) {
  return {name, "frames", kFrameCounts, [options](std::size_t count) {
            std::shared_ptr<const Animation> a = make_animation(count);
            return BenchRun{a->input_bytes, [a, options] {
                              auto file = encode_oxa4(a->views, kSide, kSide, options, "bench.gif");
                              return file && *file ? bytes_note((*file)->payload.size(), a->input_bytes)
                                                   : std::string("refused");
                            }};
          }};
}

BenchCase decode_case(const char* name, bool classic) {
  return {name, "frames", kFrameCounts, [classic](std::size_t count) {
            std::shared_ptr<const Animation> a = make_animation(count);
            auto file = std::make_shared<std::vector<std::uint8_t>>();
            if (classic) {
              std::vector<testing::ClassicFrameSpec> specs;
              for (const OxaFrame& frame : a->frames) {
                testing::ClassicFrameSpec spec;
                spec.width = spec.height = kSide;
                spec.block_height = 16;
                for (std::size_t band = 0; band < kSide / 16; ++band) {
                  std::vector<std::uint8_t> raw;
                  for (std::size_t i = band * 16 * kSide; i < (band + 1) * 16 * kSide; ++i)
                    testing::put565(raw, static_cast<std::uint16_t>((frame.rgba[i * 4] >> 3) << 11 |
                                                                    (frame.rgba[i * 4 + 1] >> 2) << 5 |
                                                                    frame.rgba[i * 4 + 2] >> 3));
                  spec.blocks.push_back({5, raw});
                }
                specs.push_back(std::move(spec));
              }
              *file = testing::classic_file(specs);
            } else {
              *file = (*encode_oxa4(a->views, kSide, kSide, Oxa4EncodeOptions{0}, "bench.gif"))->payload;
            }
            return BenchRun{file->size(), [file] {
                              auto decoded = decode_oxa_container(*file);
                              return decoded ? std::to_string(decoded->frames.size()) + " frames" : decoded.error();
                            }};
          }};
}

}  // namespace

std::vector<BenchCase> animation_bench_cases() {
  std::vector<BenchCase> cases;
  cases.push_back(decode_case("anim-decode-oxa4", false));
  cases.push_back(decode_case("anim-decode-classic", true));
  cases.push_back(encode_case("anim-encode-oxa4-rgb565", Oxa4EncodeOptions{0}));
  cases.push_back(encode_case("anim-encode-oxa4-rgb888", Oxa4EncodeOptions{1}));
  cases.push_back(encode_case("anim-encode-oxa4-bounded", Oxa4EncodeOptions{1, true, 4}));
  for (const bool whole : {false, true}) {
    cases.push_back({whole ? "anim-encode-spans-scroll" : "anim-encode-spans", "frames", kFrameCounts,
                     [whole](std::size_t count) {
                       std::shared_ptr<const Animation> a = make_animation(count);
                       auto native = std::make_shared<const CompiledResource>(native_stand_in(*a, whole));
                       return BenchRun{a->input_bytes, [a, native] {
                                         auto spans = encode_span_animation(a->views, *native);
                                         if (!spans || !*spans) return std::string("no alternative");
                                         return bytes_note((*spans)->payload.size(), a->input_bytes) + "; native " +
                                                std::to_string(native->payload.size()) + " B";
                                       }};
                     }});
  }
  // Grouping works on the span payload: the stand-in's QOI blocks pass a group's byte limit.
  cases.push_back({"anim-encode-deflate-spans", "frames", kFrameCounts, [](std::size_t count) {
                     std::shared_ptr<const Animation> a = make_animation(count);
                     auto spans = std::make_shared<CompiledResource>(native_stand_in(*a));
                     if (auto encoded = encode_span_animation(a->views, *spans); encoded && *encoded)
                       *spans = std::move(**encoded);
                     return BenchRun{a->input_bytes, [a, spans] {
                                       auto grouped = deflate_animation_groups(*spans, 1u << 20, false);
                                       if (!grouped || !*grouped) return std::string("not grouped");
                                       return bytes_note((*grouped)->payload.size(), a->input_bytes) + "; workspace " +
                                              std::to_string((*grouped)->workspace) + " B; spans " +
                                              std::to_string(spans->payload.size()) + " B";
                                     }};
                   }});
  return cases;
}

}  // namespace kav::bench
