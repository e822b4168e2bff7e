// The frames of an animated PNG. libpng reads still pictures only, so our chunk walker cuts
// every frame out into a one-frame PNG (the file's header with the frame's size, the chunks
// that describe the pixels, the frame's image data) that libpng decodes; blending and
// disposal onto the canvas are applied here. The canvas is checked against the byte limit
// from the header, and every frame rectangle against the canvas, before anything is drawn.

#include "compiler/image/decoders.h"

#include <algorithm>
#include <array>

#include "compiler/image/png_chunks.h"
#include "compiler/support/hash.h"

namespace kav {
namespace {

constexpr std::array<std::uint8_t, 8> kApngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t apng_u32(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint32_t>(data[at]) << 24 | static_cast<std::uint32_t>(data[at + 1]) << 16 |
         static_cast<std::uint32_t>(data[at + 2]) << 8 | data[at + 3];
}

std::uint16_t apng_u16(std::span<const std::uint8_t> data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

void apng_put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void apng_put_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  apng_put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  apng_put_u32(out, crc32(std::span<const std::uint8_t>(out).subspan(start)));
}

/// One fcTL chunk.
struct FrameControl {
  std::uint32_t width = 0, height = 0, x = 0, y = 0;
  std::uint16_t delay_num = 0, delay_den = 0;
  std::uint8_t dispose = 0;  ///< 0 none, 1 background, 2 previous
  std::uint8_t blend = 0;    ///< 0 source, 1 over
};

constexpr std::uint8_t kDisposeBackground = 1;
constexpr std::uint8_t kDisposePrevious = 2;
constexpr std::uint8_t kBlendOver = 1;

// Straight-alpha "over": the frame's pixel drawn over the canvas pixel.
void blend_over(const std::uint8_t* src, std::uint8_t* dst) {
  const std::uint32_t sa = src[3];
  if (sa == 255) {
    std::copy_n(src, 4, dst);
    return;
  }
  if (sa == 0) return;
  const std::uint32_t da = dst[3] * (255 - sa) / 255;
  const std::uint32_t a = sa + da;
  for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * sa + dst[c] * da + a / 2) / a);
  dst[3] = static_cast<std::uint8_t>(a);
}

class ApngWalker {
 public:
  ApngWalker(std::span<const std::uint8_t> ihdr, std::uint64_t limit) : ihdr_(ihdr.begin(), ihdr.end()), limit_(limit) {}

  void add_shared(const PngChunk& chunk) {
    shared_.emplace_back(std::string(chunk.type), std::vector<std::uint8_t>(chunk.data.begin(), chunk.data.end()));
  }

  // A frame's pixels as RGBA8 at its own size, decoded from a one-frame PNG.
  std::expected<DecodedImage, std::string> decode_frame(const FrameControl& control,
                                                        std::span<const std::uint8_t> data) const {
    std::vector<std::uint8_t> header = ihdr_;
    for (int i = 0; i < 4; ++i) {
      header[i] = static_cast<std::uint8_t>(control.width >> (24 - 8 * i));
      header[4 + i] = static_cast<std::uint8_t>(control.height >> (24 - 8 * i));
    }
    std::vector<std::uint8_t> png(kApngSignature.begin(), kApngSignature.end());
    apng_put_chunk(png, "IHDR", header);
    for (const auto& [type, bytes] : shared_) apng_put_chunk(png, type, bytes);
    apng_put_chunk(png, "IDAT", data);
    apng_put_chunk(png, "IEND", {});
    auto decoded = decode_png(png, limit_);
    if (!decoded) return std::unexpected("APNG frame: " + decoded.error());
    return to_rgba8(std::move(*decoded));
  }

 private:
  std::vector<std::uint8_t> ihdr_;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> shared_;
  std::uint64_t limit_;
};

std::expected<FrameControl, std::string> read_frame_control(const PngChunk& chunk, std::uint32_t canvas_w,
                                                            std::uint32_t canvas_h) {
  if (chunk.data.size() != 26) return std::unexpected(std::string("APNG: malformed fcTL chunk"));
  FrameControl control;
  control.width = apng_u32(chunk.data, 4);
  control.height = apng_u32(chunk.data, 8);
  control.x = apng_u32(chunk.data, 12);
  control.y = apng_u32(chunk.data, 16);
  control.delay_num = apng_u16(chunk.data, 20);
  control.delay_den = apng_u16(chunk.data, 22);
  control.dispose = chunk.data[24];
  control.blend = chunk.data[25];
  const bool inside = control.width > 0 && control.height > 0 && control.x <= canvas_w &&
                      control.width <= canvas_w - control.x && control.y <= canvas_h &&
                      control.height <= canvas_h - control.y;
  if (!inside) return std::unexpected(std::string("APNG: a frame lies outside the canvas"));
  return control;
}

}  // namespace

CanvasWalkResult walk_apng_frames(std::span<const std::uint8_t> bytes, std::uint64_t canvas_limit,
                                  const CanvasFrameVisitor& visit) {
  if (!png_has_animation_control(bytes)) return std::nullopt;
  const auto fail = [](std::string message) { return CanvasWalkResult(std::unexpected(std::move(message))); };
  PngChunkCursor cursor(bytes);
  const std::optional<PngChunk> ihdr = cursor.next();  // checked by png_has_animation_control
  const std::uint32_t canvas_w = apng_u32(ihdr->data, 0), canvas_h = apng_u32(ihdr->data, 4);
  if (auto refusal = decoded_size_refusal(canvas_w, canvas_h, canvas_limit)) return fail(std::move(*refusal));

  ApngWalker walker(ihdr->data, canvas_limit);
  CanvasWalk walk{canvas_w, canvas_h, 0, false};
  DecodedImage canvas{canvas_w, canvas_h, ChannelLayout::Rgba, {}};
  canvas.samples.assign(std::size_t{canvas_w} * canvas_h * 4, 0);
  std::vector<std::uint8_t> saved;
  std::optional<FrameControl> control;
  std::vector<std::uint8_t> data;  // the current frame's image data
  bool seen_image_data = false, first_frame = true;

  // Draws the frame collected so far, shows the canvas, then disposes of the frame.
  const auto finish_frame = [&]() -> std::expected<bool, std::string> {
    if (!control) return true;
    auto pixels = walker.decode_frame(*control, data);
    if (!pixels) return std::unexpected(std::move(pixels.error()));
    if (pixels->width != control->width || pixels->height != control->height)
      return std::unexpected(std::string("APNG: a frame's pixels do not match its size"));
    // The first frame's "previous" is the cleared canvas.
    const std::uint8_t dispose =
        first_frame && control->dispose == kDisposePrevious ? kDisposeBackground : control->dispose;
    if (dispose == kDisposePrevious) saved = canvas.samples;
    for (std::uint32_t row = 0; row < control->height; ++row) {
      const std::uint8_t* src = pixels->samples.data() + std::size_t{row} * control->width * 4;
      std::uint8_t* dst = canvas.samples.data() + ((std::size_t{control->y} + row) * canvas_w + control->x) * 4;
      if (control->blend == kBlendOver) {
        for (std::uint32_t x = 0; x < control->width; ++x) blend_over(src + x * 4, dst + x * 4);
      } else {
        std::copy_n(src, std::size_t{control->width} * 4, dst);
      }
    }
    if (!visit(CanvasFrame{canvas.samples, canvas_w, canvas_h, std::uint64_t{control->delay_num} * 1000,
                           control->delay_den, std::nullopt}))
      return false;
    if (dispose == kDisposeBackground) {
      for (std::uint32_t row = 0; row < control->height; ++row) {
        auto at = canvas.samples.begin() + static_cast<std::ptrdiff_t>(((std::size_t{control->y} + row) * canvas_w +
                                                                        control->x) * 4);
        std::fill(at, at + static_cast<std::ptrdiff_t>(std::size_t{control->width} * 4), std::uint8_t{0});
      }
    } else if (dispose == kDisposePrevious) {
      canvas.samples.swap(saved);
    }
    first_frame = false;
    control.reset();
    data.clear();
    return true;
  };

  bool ended = false;
  while (const std::optional<PngChunk> chunk = cursor.next()) {
    const std::string_view type = chunk->type;
    const bool animation_chunk = type == "acTL" || type == "fcTL" || type == "fdAT" || type == "IDAT";
    if (animation_chunk && !chunk->crc_ok) return fail("APNG: " + std::string(type) + " chunk CRC mismatch");
    if (type == "IEND") {
      ended = true;
      break;
    }
    if (type == "acTL") {
      if (chunk->data.size() != 8) return fail("APNG: malformed acTL chunk");
      walk.loop_count = apng_u32(chunk->data, 4);
    } else if (type == "fcTL") {
      auto finished = finish_frame();
      if (!finished) return fail(std::move(finished.error()));
      if (!*finished) {
        walk.stopped = true;
        return walk;
      }
      auto read = read_frame_control(*chunk, canvas_w, canvas_h);
      if (!read) return fail(std::move(read.error()));
      control = *read;
    } else if (type == "IDAT") {
      seen_image_data = true;
      // Image data before any fcTL is a default picture that is not part of the animation.
      if (control) data.insert(data.end(), chunk->data.begin(), chunk->data.end());
    } else if (type == "fdAT") {
      if (!control || chunk->data.size() < 4) return fail("APNG: frame data without a frame control chunk");
      data.insert(data.end(), chunk->data.begin() + 4, chunk->data.end());
    } else if (!seen_image_data) {
      walker.add_shared(*chunk);  // palette, transparency, colour space: shared by every frame
    }
  }
  // A file cut short would otherwise play the frames before the cut as if they were all.
  if (!ended) return fail("APNG: the file ends before its IEND chunk");
  auto finished = finish_frame();
  if (!finished) return fail(std::move(finished.error()));
  walk.stopped = !*finished;
  return walk;
}

}  // namespace kav
