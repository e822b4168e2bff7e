// GIF decoding through giflib's record interface: we walk the records
// ourselves, so transparency, frame placement, disposal and the NETSCAPE2.0
// repeat count are applied here, and every frame's size is checked before its
// rows are decoded.
//
// The work follows the file, not the screen size its header claims: the screen
// is made only when a frame is drawn on it, and a walk over every frame first
// reads the whole record structure (image data skipped, not decompressed), so
// a file whose records are damaged or cut short fails before any screen is
// made. Each frame then
// touches only its own rectangle: drawn, kept aside when it restores what it
// covered, cleared when it is disposed to the background; and every frame shown
// names the rectangle that changed since the one before, so that consumers redo
// only that.

#include "compiler/image/decoders.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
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

  /// Reads records up to and including the next image; with `rows` false, up to its
  /// descriptor only (its place and size, no pixel).
  Step next(GifFrame& frame, std::uint64_t limit, bool rows = true) {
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
      if (!rows) {
        frame.left = gif_->Image.Left;
        frame.top = gif_->Image.Top;
        frame.width = gif_->Image.Width;
        frame.height = gif_->Image.Height;
        return Step::Frame;
      }
      return read_image(frame, transparent, limit);
    }
  }

  /// Reads every record to the end of the file, passing over image data in its coded
  /// blocks without decompressing it; true when the structure holds.
  bool read_structure() {
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return failed_at_structure();
      if (type == TERMINATE_RECORD_TYPE) return true;
      GifByteType* block = nullptr;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return failed_at_structure();
        while (block != nullptr)
          if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return failed_at_structure();
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) continue;
      if (DGifGetImageDesc(gif_) == GIF_ERROR) return failed_at_structure();
      int code_size = 0;
      if (DGifGetCode(gif_, &code_size, &block) == GIF_ERROR) return failed_at_structure();
      while (block != nullptr)
        if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return failed_at_structure();
    }
  }

 private:
  Step failed() {
    const char* text = GifErrorString(gif_->Error);
    error_ = text != nullptr ? text : "corrupt GIF data";
    return Step::Failed;
  }
  bool failed_at_structure() {
    failed();
    return false;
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
                                            static_cast<std::uint64_t>(frame.height), limit)) {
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

// The frame's rectangle cut to a screen of width x height (a frame may reach past its edges).
CanvasRect frame_on_screen(const GifFrame& frame, std::uint32_t width, std::uint32_t height) {
  const auto x = std::min<std::uint32_t>(static_cast<std::uint32_t>(frame.left), width);
  const auto y = std::min<std::uint32_t>(static_cast<std::uint32_t>(frame.top), height);
  return CanvasRect{x, y, std::min<std::uint32_t>(static_cast<std::uint32_t>(frame.width), width - x),
                    std::min<std::uint32_t>(static_cast<std::uint32_t>(frame.height), height - y)};
}

// Draws the frame's opaque pixels inside `area` (the frame cut to the screen) with the area's
// top-left pixel at `origin` and rows `row_pixels` pixels apart; transparent ones stay as they were.
void draw_frame_pixels(const GifFrame& frame, const CanvasRect& area, std::uint8_t* origin, std::size_t row_pixels) {
  for (std::uint32_t fy = 0; fy < area.height; ++fy) {
    const std::uint8_t* index = frame.indices.data() + std::size_t{fy} * frame.width;
    std::uint8_t* p = origin + std::size_t{fy} * row_pixels * 4;
    for (std::uint32_t fx = 0; fx < area.width; ++fx, p += 4) {
      const int i = index[fx];
      if (i == frame.transparent || i >= frame.colours->ColorCount) continue;
      const GifColorType& c = frame.colours->Colors[i];
      p[0] = c.Red;
      p[1] = c.Green;
      p[2] = c.Blue;
      p[3] = 255;
    }
  }
}

/// Where the screen's pixels live: a vector the caller takes at the end, or memory that the
/// system hands out zeroed and that costs nothing until a frame is drawn on it.
enum class ScreenStore { Taken, Untouched };

// The logical screen the frames are drawn on, made when the first frame is drawn. Everything
// after that happens inside frame rectangles cut to the screen.
class GifScreen {
 public:
  GifScreen(std::uint32_t width, std::uint32_t height, ScreenStore store, CanvasWork* work)
      : width_(width), height_(height), store_(store), work_(work) {}

  /// Draws the frame's opaque pixels; returns the rectangles that changed since the frame shown
  /// before (for the first frame, the one outside which the screen is still clear).
  std::vector<CanvasRect> draw(const GifFrame& frame) {
    if (pixels_.empty()) make();
    const CanvasRect area = on_screen(frame);
    // A frame that restores the screen afterwards keeps what its rectangle covers.
    if (frame.disposal == DISPOSE_PREVIOUS) keep_area(area);
    if (!area.empty()) draw_frame_pixels(frame, area, at(area.x, area.y), width_);
    touch(area);
    std::vector<CanvasRect> changed;
    for (const CanvasRect& rect : {disposed_, area})
      if (!rect.empty()) changed.push_back(rect);
    disposed_ = {};
    return changed;
  }

  /// What the frame leaves behind once it has been shown.
  void dispose(const GifFrame& frame) {
    const CanvasRect area = on_screen(frame);
    if (frame.disposal == DISPOSE_BACKGROUND) {
      // The background of a frame's area is transparent.
      for (std::uint32_t fy = 0; fy < area.height; ++fy)
        std::fill_n(at(area.x, area.y + fy), std::size_t{area.width} * 4, std::uint8_t{0});
    } else if (frame.disposal == DISPOSE_PREVIOUS) {
      restore_area(area);
    } else {
      return;
    }
    touch(area);
    disposed_ = area;
  }

  [[nodiscard]] std::span<const std::uint8_t> pixels() const { return pixels_; }
  /// The screen of a ScreenStore::Taken screen.
  [[nodiscard]] std::vector<std::uint8_t> take() {
    pixels_ = {};
    return std::move(taken_);
  }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };

  void make() {
    const std::size_t size = std::size_t{width_} * height_ * 4;
    if (store_ == ScreenStore::Taken) {
      taken_.assign(size, 0);
      pixels_ = taken_;
    } else {
      // calloc leaves a large block as the system gave it, zero pages not yet touched, so a
      // screen far larger than its frames costs only the pages the frames reach.
      untouched_.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
      if (!untouched_) throw std::bad_alloc();
      pixels_ = std::span(untouched_.get(), size);
    }
    if (work_ != nullptr) work_->canvas_bytes += size;
  }
  [[nodiscard]] CanvasRect on_screen(const GifFrame& frame) const { return frame_on_screen(frame, width_, height_); }
  [[nodiscard]] std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
    return pixels_.data() + (std::size_t{y} * width_ + x) * 4;
  }
  // Keeps what the area covers in a buffer of just that area; restore_area puts it back.
  void keep_area(const CanvasRect& area) {
    const std::size_t row = std::size_t{area.width} * 4;
    saved_.resize(row * area.height);
    for (std::uint32_t r = 0; r < area.height; ++r) std::copy_n(at(area.x, area.y + r), row, saved_.data() + r * row);
    touch(area);
  }
  void restore_area(const CanvasRect& area) {
    const std::size_t row = std::size_t{area.width} * 4;
    for (std::uint32_t r = 0; r < area.height; ++r) std::copy_n(saved_.data() + r * row, row, at(area.x, area.y + r));
  }
  void touch(const CanvasRect& area) {
    if (work_ != nullptr) work_->pixels_touched += std::uint64_t{area.width} * area.height;
  }

  std::uint32_t width_, height_;
  ScreenStore store_;
  CanvasWork* work_;
  std::vector<std::uint8_t> taken_;
  std::unique_ptr<std::uint8_t, Free> untouched_;
  std::span<std::uint8_t> pixels_;   ///< the screen, in one of the two stores
  std::vector<std::uint8_t> saved_;  ///< the area under a frame that restores it afterwards
  CanvasRect disposed_;              ///< cleared or restored since the last frame was shown
};

std::optional<std::string> screen_refusal(const GifReader& reader, std::uint64_t limit) {
  return decoded_size_refusal(static_cast<std::uint64_t>(reader.screen_width()),
                              static_cast<std::uint64_t>(reader.screen_height()), limit);
}

}  // namespace

CanvasWalkResult walk_gif_frames(std::span<const std::uint8_t> bytes, std::uint64_t canvas_limit,
                                 const CanvasFrameVisitor& visit, CanvasWork* work) {
  GifReader reader(bytes);
  if (!reader.opened()) return std::nullopt;
  const auto fail = [](std::string message) { return CanvasWalkResult(std::unexpected(std::move(message))); };
  if (auto refusal = screen_refusal(reader, canvas_limit)) return fail(std::move(*refusal));
  {
    GifReader structure(bytes);
    if (!structure.read_structure()) return fail("GIF: " + structure.error());
  }
  const auto width = static_cast<std::uint32_t>(reader.screen_width());
  const auto height = static_cast<std::uint32_t>(reader.screen_height());
  GifScreen screen(width, height, ScreenStore::Untouched, work);
  CanvasWalk walk{width, height, 0, false};
  GifFrame frame;
  for (;;) {
    const Step step = reader.next(frame, canvas_limit);
    if (step == Step::Failed) return fail("GIF: " + reader.error());
    if (step == Step::End) break;
    std::vector<CanvasRect> changed = screen.draw(frame);
    // Delays count hundredths of a second.
    const CanvasFrame shown{screen.pixels(), width, height,
                            static_cast<std::uint64_t>(std::max(frame.delay_cs, 0)) * 10, 1, std::move(changed)};
    if (!visit(shown)) {
      walk.stopped = true;
      break;
    }
    screen.dispose(frame);
  }
  walk.loop_count = reader.loop_count();
  return walk;
}

namespace {

// The first image of the file read from an open reader; whatever follows it does not matter
// to its pixels.
std::expected<GifFrame, std::string> read_first_frame(GifReader& reader, std::uint64_t limit) {
  if (!reader.opened()) return std::unexpected("GIF: " + reader.error());
  if (auto refusal = screen_refusal(reader, limit)) return std::unexpected(std::move(*refusal));
  GifFrame frame;
  const Step step = reader.next(frame, limit);
  if (step == Step::Failed) return std::unexpected("GIF: " + reader.error());
  if (step == Step::End) return std::unexpected(std::string("GIF: the file holds no image"));
  return frame;
}

}  // namespace

DecodeResult decode_gif(std::span<const std::uint8_t> bytes, std::uint64_t limit, CanvasWork* work) {
  GifReader reader(bytes);
  std::expected<GifFrame, std::string> frame = read_first_frame(reader, limit);
  if (!frame) return std::unexpected(std::move(frame.error()));
  DecodedImage first;
  first.width = static_cast<std::uint32_t>(reader.screen_width());
  first.height = static_cast<std::uint32_t>(reader.screen_height());
  GifScreen screen(first.width, first.height, ScreenStore::Taken, work);
  (void)screen.draw(*frame);
  first.samples = screen.take();
  return first;
}

std::expected<ScreenPatch, std::string> decode_gif_patch(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  GifReader reader(bytes);
  std::expected<GifFrame, std::string> frame = read_first_frame(reader, limit);
  if (!frame) return std::unexpected(std::move(frame.error()));
  ScreenPatch patch;
  patch.width = static_cast<std::uint32_t>(reader.screen_width());
  patch.height = static_cast<std::uint32_t>(reader.screen_height());
  patch.area = frame_on_screen(*frame, patch.width, patch.height);
  if (patch.area.empty()) return patch;
  patch.rgba.assign(std::size_t{patch.area.width} * patch.area.height * 4, 0);
  draw_frame_pixels(*frame, patch.area, patch.rgba.data(), patch.area.width);
  return patch;
}

std::optional<CanvasRect> gif_first_frame_area(std::span<const std::uint8_t> bytes) {
  GifReader reader(bytes);
  if (!reader.opened()) return std::nullopt;
  GifFrame frame;
  if (reader.next(frame, kDecodeByteLimit, false) != Step::Frame) return std::nullopt;
  return frame_on_screen(frame, static_cast<std::uint32_t>(reader.screen_width()),
                         static_cast<std::uint32_t>(reader.screen_height()));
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
