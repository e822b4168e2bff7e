// Cases for glyph packs: DejaVu Sans at 24 px over the first N characters of
// printable Latin-1 (U+0020..U+007E, U+00A0..U+00FF; all of it is 191), the
// set a label with a run-time charset typically asks for. The size is the
// number of characters, so the per-unit column reads as time per glyph.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/font/font.h"
#include "compiler/support/text.h"
#include "tests/bench/bench.h"

namespace kav::bench {
namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Another file of the same package, rendered first where a case wants a process that has
// already rendered a pack.
constexpr const char* kWarmUpFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr std::uint16_t kPixelSize = 24;
constexpr std::uint32_t kAlignment = 16;
constexpr std::size_t kLatin1Printable = 191;

// The font is a Debian package (fonts-dejavu-core, installed by scripts/setup);
// without it the run fails with this reason rather than timing an error.
[[noreturn]] void give_up(const std::string& reason) {
  std::fprintf(stderr, "kavc_bench: %s\n", reason.c_str());
  _exit(1);
}

std::filesystem::path font_path(const char* path = kFontPath) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    give_up(std::string(path) + " is missing (scripts/setup installs fonts-dejavu-core)");
  return path;
}

// The first `count` printable Latin-1 characters as UTF-8.
std::string latin1_text(std::size_t count) {
  std::string text;
  for (char32_t c = 0x20; c <= 0xFF && count > 0; ++c) {
    if (c > 0x7E && c < 0xA0) continue;
    append_utf8(text, c);
    --count;
  }
  return text;
}

struct RegisteredPack {
  FontPackSet set;
  FontPackKey key;
};

RegisteredPack register_pack(std::size_t glyphs, const char* path = kFontPath,
                             std::uint16_t pixel_size = kPixelSize) {
  RegisteredPack pack;
  auto key = register_font_pack_text(pack.set, font_path(path), pixel_size, latin1_text(glyphs),
                                     std::nullopt, std::nullopt, false);
  if (!key) give_up(key.error().message());
  pack.key = *key;
  return pack;
}

std::uintmax_t font_file_bytes() {
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(kFontPath, error);
  return error ? 0 : bytes;
}

std::string atlas_note(const RasterizedFontPack& pack) {
  return std::to_string(pack.glyphs->size()) + " glyphs, atlas " + std::to_string(pack.atlas_width) +
         "x" + std::to_string(pack.atlas_height);
}

// Reading the font, rendering every glyph (and those shaping adds) to 8-bit
// coverage and shelf-packing the atlas. Each run is its own process, so the
// process-wide pack cache starts empty.
BenchRun rasterize(std::size_t glyphs) {
  auto registered = std::make_shared<RegisteredPack>(register_pack(glyphs));
  return {font_file_bytes(), [registered] {
            auto done = rasterize_font_packs(registered->set, 1, FileReads(), nullptr);
            if (!done) return "failed: " + done.error().message();
            return atlas_note(font_for_pack(registered->set, registered->key));
          }};
}

// The same pack in a process that has already rendered one of another font file: what is
// done once per process (loading the shaper's library, setting up the font library) is
// behind it, so the figure is what each further pack costs. Its own file is still read.
BenchRun next_pack(std::size_t glyphs) {
  RegisteredPack earlier = register_pack(glyphs, kWarmUpFontPath);
  if (auto done = rasterize_font_packs(earlier.set, 1, FileReads(), nullptr); !done) give_up(done.error().message());
  return rasterize(glyphs);
}

// The same pack after one of its own font file at another size: the font data is the
// earlier pack's (a streamed fingerprint shows the file unchanged), so the figure is what
// a further size of a font costs.
BenchRun next_size(std::size_t glyphs) {
  RegisteredPack earlier = register_pack(glyphs, kFontPath, kPixelSize / 2);
  if (auto done = rasterize_font_packs(earlier.set, 1, FileReads(), nullptr); !done) give_up(done.error().message());
  return rasterize(glyphs);
}

// Coding each glyph bitmap with the production coder for "packed_a8" pages.
BenchRun glyph_pages(std::size_t glyphs) {
  auto registered = std::make_shared<RegisteredPack>(register_pack(glyphs));
  if (auto done = rasterize_font_packs(registered->set, 1, FileReads(), nullptr); !done)
    give_up(done.error().message());
  const RasterizedFontPack& pack = font_for_pack(registered->set, registered->key);
  const std::size_t plain = std::size_t{pack.atlas_width} * pack.atlas_height;
  return {plain,
          [registered] {
            const RasterizedFontPack& pack = font_for_pack(registered->set, registered->key);
            auto pages = pack_font_atlas_pages(pack, kAlignment, true);
            if (!pages) return "failed: " + pages.error().message();
            if (!*pages) return atlas_note(pack) + ", kept a8 (packing saves too little)";
            return std::to_string(pack.glyphs->size()) + " glyphs, " +
                   std::to_string((*pages)->payload.size()) + " B coded of " +
                   std::to_string(std::size_t{pack.atlas_width} * pack.atlas_height) + " B atlas";
          },
          200};
}

// What a compile does for one pack: render, pack, code the pages and write
// the KFB member.
BenchRun whole_pack(std::size_t glyphs) {
  auto registered = std::make_shared<RegisteredPack>(register_pack(glyphs));
  return {font_file_bytes(), [registered] {
            auto done = rasterize_font_packs(registered->set, 1, FileReads(), nullptr);
            if (!done) return "failed: " + done.error().message();
            const RasterizedFontPack& pack = font_for_pack(registered->set, registered->key);
            auto pages = pack_font_atlas_pages(pack, kAlignment, true);
            if (!pages) return "failed: " + pages.error().message();
            const bool packed = pages->has_value();
            auto member = write_font_member(pack, 0, kAlignment,
                                            packed_a8_font_id(pack.identity, packed), *pages);
            if (!member) return "failed: " + member.error().message();
            return atlas_note(pack) + ", member " + std::to_string(member->size()) + " B " +
                   (packed ? "packed_a8" : "a8");
          }};
}

}  // namespace

std::vector<BenchCase> font_bench_cases() {
  const std::vector<std::size_t> sizes = {48, 96, kLatin1Printable};
  return {
      {"font-rasterize", "glyphs", sizes, rasterize},
      {"font-next-pack", "glyphs", sizes, next_pack},
      {"font-next-size", "glyphs", sizes, next_size},
      {"font-glyph-pages", "glyphs", sizes, glyph_pages},
      {"font-whole-pack", "glyphs", sizes, whole_pack},
  };
}

}  // namespace kav::bench
