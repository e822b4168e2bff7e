// GIF decoding through giflib's record interface: we walk the records
// ourselves, so transparency, frame placement, disposal and the NETSCAPE2.0
// repeat count are applied here, and every frame's size is checked before its
// rows are decoded.

#include "compiler/image/decoders.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>

namespace kav {
namespace {

struct GifInput {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

int on_read(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)),
                                              in->bytes.size() - in->offset);
  if (n > 0) std::memcpy(out, in->bytes.data() + in->offset, n);
  in->offset += n;
  return static_cast<int>(n);
}

/// One image of the file as palette indices, with where it sits on the screen.
struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;
  int transparent = -1;  ///< the palette index drawn as transparent, or -1
  int disposal = DISPOSAL_UNSPECIFIED;
  int delay_cs = 0;      ///< hundredths of a second
  const ColorMapObject* colours = nullptr;
  std::vector<std::uint8_t> indices;  ///< width x height, rows top to bottom
};

constexpr std::string_view kNetscapeId = "NETSCAPE2.0";

enum class Step { Frame, End, Failed };

// Owns an open giflib decoder over bytes that outlive it.
class GifReader {
 public:
  explicit GifReader(std::span<const std::uint8_t> bytes) : input_{bytes} {
    int error = 0;
    gif_ = DGifOpen(&input_, on_read, &error);
    if (gif_ == nullptr) error_ = GifErrorString(error) ? GifErrorString(error) : "not a GIF";
  }
  ~GifReader() {
    int error = 0;
    if (gif_ != nullptr) DGifCloseFile(gif_, &error);
  }
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  [[nodiscard]] bool opened() const { return gif_ != nullptr; }
  [[nodiscard]] int screen_width() const { return gif_->SWidth; }
  [[nodiscard]] int screen_height() const { return gif_->SHeight; }
  [[nodiscard]] const std::string& error() const { return error_; }
  /// The repeat count of a NETSCAPE2.0 extension read so far (0 without one).
  [[nodiscard]] std::uint32_t loop_count() const { return loop_count_; }

  /// Reads records up to and including the next image.
  Step next(GifFrame& frame, std::uint64_t limit) {
    int transparent = -1;
    int disposal = DISPOSAL_UNSPECIFIED;
    int delay_cs = 0;
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return failed();
      if (type == TERMINATE_RECORD_TYPE) return Step::End;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return failed();
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
          GraphicsControlBlock gcb{};
          if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
            transparent = gcb.TransparentColor;
            disposal = gcb.DisposalMode;
            delay_cs = gcb.DelayTime;
          }
        }
        const bool netscape = code == APPLICATION_EXT_FUNC_CODE && block != nullptr && block[0] == 11 &&
                              std::equal(kNetscapeId.begin(), kNetscapeId.end(), block + 1);
        while (block != nullptr) {
          if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return failed();
          // The looping sub-block: 1, then the repeat count as a little-endian u16.
          if (netscape && block != nullptr && block[0] >= 3 && block[1] == 1)
            loop_count_ = static_cast<std::uint32_t>(block[2] | block[3] << 8);
        }
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) continue;
      if (DGifGetImageDesc(gif_) == GIF_ERROR) return failed();
      frame.disposal = disposal;
      frame.delay_cs = delay_cs;
      return read_image(frame, transparent, limit);
    }
  }

 private:
  Step failed() {
    const char* text = GifErrorString(gif_->Error);
    error_ = text != nullptr ? text : "corrupt GIF data";
    return Step::Failed;
  }

  Step read_image(GifFrame& frame, int transparent, std::uint64_t limit) {
    const GifImageDesc& desc = gif_->Image;
    frame.left = desc.Left;
    frame.top = desc.Top;
    frame.width = desc.Width;
    frame.height = desc.Height;
    frame.transparent = transparent;
    frame.colours = desc.ColorMap != nullptr ? desc.ColorMap : gif_->SColorMap;
    if (frame.colours == nullptr) {
      error_ = "GIF frame has no colour table";
      return Step::Failed;
    }
    if (auto refusal = decoded_size_refusal(static_cast<std::uint64_t>(frame.width),
                                            static_cast<std::uint64_t>(frame.height), 4, limit)) {
      error_ = "GIF frame: " + *refusal;
      return Step::Failed;
    }
    const auto w = static_cast<std::size_t>(frame.width);
    frame.indices.assign(w * static_cast<std::size_t>(frame.height), 0);
    auto read_row = [&](int y) {
      return DGifGetLine(gif_, frame.indices.data() + static_cast<std::size_t>(y) * w,
                         frame.width) != GIF_ERROR;
    };
    if (desc.Interlace) {
      // The four passes of an interlaced image: rows 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
      static constexpr int kStart[] = {0, 4, 2, 1};
      static constexpr int kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < frame.height; y += kStep[pass]) {
          if (!read_row(y)) return failed();
        }
      }
    } else {
      for (int y = 0; y < frame.height; ++y) {
        if (!read_row(y)) return failed();
      }
    }
    return Step::Frame;
  }

  GifInput input_;
  GifFileType* gif_ = nullptr;
  std::string error_;
  std::uint32_t loop_count_ = 0;
};

// Draws the frame's opaque pixels onto a transparent RGBA screen.
void draw_frame(const GifFrame& frame, DecodedImage& screen) {
  for (int fy = 0; fy < frame.height; ++fy) {
    const long y = static_cast<long>(frame.top) + fy;
    if (y >= static_cast<long>(screen.height)) break;
    for (int fx = 0; fx < frame.width; ++fx) {
      const long x = static_cast<long>(frame.left) + fx;
      if (x >= static_cast<long>(screen.width)) break;
      const int index = frame.indices[static_cast<std::size_t>(fy) * frame.width + fx];
      if (index == frame.transparent || index >= frame.colours->ColorCount) continue;
      const GifColorType& c = frame.colours->Colors[index];
      std::uint8_t* p = screen.samples.data() + (static_cast<std::size_t>(y) * screen.width + x) * 4;
      p[0] = c.Red;
      p[1] = c.Green;
      p[2] = c.Blue;
      p[3] = 255;
    }
  }
}

}  // namespace

CanvasWalkResult walk_gif_frames(std::span<const std::uint8_t> bytes, std::uint64_t canvas_limit,
                                 const CanvasFrameVisitor& visit) {
  GifReader reader(bytes);
  if (!reader.opened()) return std::nullopt;
  const auto fail = [](std::string message) { return CanvasWalkResult(std::unexpected(std::move(message))); };
  if (auto refusal = decoded_size_refusal(static_cast<std::uint64_t>(reader.screen_width()),
                                          static_cast<std::uint64_t>(reader.screen_height()), 4, canvas_limit)) {
    return fail(std::move(*refusal));
  }
  DecodedImage screen;
  screen.width = static_cast<std::uint32_t>(reader.screen_width());
  screen.height = static_cast<std::uint32_t>(reader.screen_height());
  screen.samples.assign(std::size_t{screen.width} * screen.height * 4, 0);
  std::vector<std::uint8_t> saved;  // the screen before a frame that restores it afterwards
  CanvasWalk walk{screen.width, screen.height, 0, false};
  GifFrame frame;
  for (;;) {
    const Step step = reader.next(frame, canvas_limit);
    if (step == Step::Failed) return fail("GIF: " + reader.error());
    if (step == Step::End) break;
    if (frame.disposal == DISPOSE_PREVIOUS) saved = screen.samples;
    draw_frame(frame, screen);
    // Delays count hundredths of a second.
    const CanvasFrame shown{screen.samples, screen.width, screen.height,
                            static_cast<std::uint64_t>(std::max(frame.delay_cs, 0)) * 10, 1};
    if (!visit(shown)) {
      walk.stopped = true;
      break;
    }
    if (frame.disposal == DISPOSE_BACKGROUND) {
      // The background of a frame's area is transparent.
      for (int fy = 0; fy < frame.height; ++fy) {
        const long y = static_cast<long>(frame.top) + fy;
        if (y >= static_cast<long>(screen.height)) break;
        const long x0 = std::min<long>(frame.left, screen.width);
        const long x1 = std::min<long>(static_cast<long>(frame.left) + frame.width, screen.width);
        std::fill(screen.samples.begin() + (y * screen.width + x0) * 4,
                  screen.samples.begin() + (y * screen.width + x1) * 4, std::uint8_t{0});
      }
    } else if (frame.disposal == DISPOSE_PREVIOUS) {
      screen.samples.swap(saved);
    }
  }
  walk.loop_count = reader.loop_count();
  return walk;
}

DecodeResult decode_gif(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  DecodedImage first;
  CanvasWalkResult walk = walk_gif_frames(bytes, limit, [&](const CanvasFrame& frame) {
    first.width = frame.width;
    first.height = frame.height;
    first.samples.assign(frame.rgba.begin(), frame.rgba.end());
    return false;
  });
  if (!walk) return std::unexpected("GIF: " + GifReader(bytes).error());
  if (!*walk) return std::unexpected(std::move(walk->error()));
  if (!(*walk)->stopped) return std::unexpected(std::string("GIF: the file holds no image"));
  return first;
}

std::optional<std::size_t> count_gif_frames(std::span<const std::uint8_t> bytes, std::size_t n) {
  GifReader reader(bytes);
  if (!reader.opened()) return std::nullopt;
  std::size_t items = 0;
  GifFrame frame;
  while (items < n) {
    const Step step = reader.next(frame, kDecodeByteLimit);
    if (step == Step::End) break;
    ++items;
    if (step == Step::Failed) break;
  }
  return items;
}

}  // namespace kav
