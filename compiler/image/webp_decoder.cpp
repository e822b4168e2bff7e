// WebP decoding through libwebp; animated files through its demuxer's
// animation decoder, which composes each frame onto the canvas for us. The
// canvas size comes from the header and is checked before either decoder
// allocates anything.

#include "compiler/image/decoders.h"

#include <algorithm>

#include <webp/decode.h>
#include <webp/demux.h>

namespace kav {
namespace {

// Any status but OK gives none, so truncated and invalid headers look alike here.
// read_webp_dimensions needs to tell them apart and asks libwebp itself.
std::optional<WebPBitstreamFeatures> features_of(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures out{};
  if (WebPGetFeatures(bytes.data(), bytes.size(), &out) != VP8_STATUS_OK) return std::nullopt;
  return out;
}

// Owns a WebPAnimDecoder.
class AnimDecoder {
 public:
  // A constructor cannot return an error, so a failure leaves decoder_ null and opened() reports
  // it; callers test that before asking for frames. libwebp does not copy the input, so `bytes`
  // must outlive this object.
  explicit AnimDecoder(std::span<const std::uint8_t> bytes) {
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return;
    // Straight alpha, not premultiplied, in the four-channel order that the callers label Rgba.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    decoder_ = WebPAnimDecoderNew(&data, &options);
  }
  // libwebp accepts null here, so an object that failed to open is destroyed the same way.
  ~AnimDecoder() { WebPAnimDecoderDelete(decoder_); }
  // A copy would hold the same pointer and free it a second time.
  AnimDecoder(const AnimDecoder&) = delete;
  AnimDecoder& operator=(const AnimDecoder&) = delete;

  [[nodiscard]] bool opened() const { return decoder_ != nullptr; }
  [[nodiscard]] bool has_more() const { return WebPAnimDecoderHasMoreFrames(decoder_) != 0; }
  /// The next frame composed on the canvas (borrowed until the next call), or null.
  [[nodiscard]] const std::uint8_t* next() {
    std::uint8_t* canvas = nullptr;
    if (!WebPAnimDecoderGetNext(decoder_, &canvas, &timestamp_)) return nullptr;
    return canvas;
  }
  /// The end time of the frame last returned, in ms from the start.
  [[nodiscard]] int timestamp() const { return timestamp_; }
  [[nodiscard]] std::optional<WebPAnimInfo> info() const {
    WebPAnimInfo out{};
    if (!WebPAnimDecoderGetInfo(decoder_, &out)) return std::nullopt;
    return out;
  }

 private:
  WebPAnimDecoder* decoder_ = nullptr;
  int timestamp_ = 0;
};

}  // namespace

// Decodes a still picture whole, and an animation's first composed frame only. The samples are
// rows packed without padding, three bytes a pixel or four with alpha.
DecodeResult decode_webp(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
  const auto features = features_of(bytes);
  if (!features) return std::unexpected(std::string("WebP: invalid or truncated header"));
  const WebPBitstreamFeatures& f = *features;
  // The animation decoder hands out RGBA canvases whether or not the file uses alpha, so an
  // animation must count as four channels or the copy below would be cut to the wrong length.
  const bool alpha = f.has_alpha != 0 || f.has_animation != 0;
  const unsigned channels = alpha ? 4 : 3;
  if (auto refusal = decoded_size_refusal(static_cast<std::uint64_t>(f.width),
                                          static_cast<std::uint64_t>(f.height), limit)) {
    return std::unexpected(std::move(*refusal));
  }
  DecodedImage out;
  out.width = static_cast<std::uint32_t>(f.width);
  out.height = static_cast<std::uint32_t>(f.height);
  out.layout = alpha ? ChannelLayout::Rgba : ChannelLayout::Rgb;
  const std::size_t row_bytes = std::size_t{out.width} * channels;
  if (f.has_animation) {
    AnimDecoder decoder(bytes);
    if (!decoder.opened()) return std::unexpected(std::string("WebP: invalid animation"));
    const std::uint8_t* canvas = decoder.next();
    if (canvas == nullptr) return std::unexpected(std::string("WebP: cannot decode the first frame"));
    // Copied because the canvas belongs to the decoder, which is destroyed on return.
    out.samples.assign(canvas, canvas + row_bytes * out.height);
    return out;
  }
  // The decoder writes straight into this buffer, so it must have its full size first: a 5x2
  // picture without alpha has rows of 15 bytes and needs 30.
  out.samples.resize(row_bytes * out.height);
  const auto* done =
      alpha ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.samples.data(), out.samples.size(),
                                 static_cast<int>(row_bytes))
            : WebPDecodeRGBInto(bytes.data(), bytes.size(), out.samples.data(), out.samples.size(),
                                static_cast<int>(row_bytes));
  if (done == nullptr) return std::unexpected(std::string("WebP: corrupt or truncated image data"));
  return out;
}

// Reads the size from a possibly partial file. None means that more bytes are needed; once
// `complete` says there are no more, the same shortage becomes an error.
std::expected<std::optional<ImageDimensions>, std::string> read_webp_dimensions(
    std::span<const std::uint8_t> bytes, bool complete) {
  WebPBitstreamFeatures f{};
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &f);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA && !complete) return std::nullopt;
  if (status != VP8_STATUS_OK) return std::unexpected(std::string("WebP: invalid or truncated header"));
  if (f.width <= 0 || f.height <= 0) return std::unexpected(std::string("WebP: image has zero width or height"));
  return ImageDimensions{static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height)};
}

// Shows each composed frame to `visit` in order, until the frames end or it returns false. An
// unreadable header gives none; failures after that give an error, even if some frames were
// already visited.
CanvasWalkResult walk_webp_frames(std::span<const std::uint8_t> bytes, std::uint64_t canvas_limit,
                                  const CanvasFrameVisitor& visit) {
  const auto features = features_of(bytes);
  if (!features) return std::nullopt;
  const auto fail = [](std::string message) { return CanvasWalkResult(std::unexpected(std::move(message))); };
  if (auto refusal = decoded_size_refusal(static_cast<std::uint64_t>(features->width),
                                          static_cast<std::uint64_t>(features->height), canvas_limit)) {
    return fail(std::move(*refusal));
  }
  const auto width = static_cast<std::uint32_t>(features->width), height = static_cast<std::uint32_t>(features->height);
  CanvasWalk walk{width, height, 0, false};
  if (!features->has_animation) {
    auto still = decode_webp(bytes, canvas_limit);
    if (!still) return fail(std::move(still.error()));
    // A still picture may decode to three channels, but visitors get four for both kinds of file.
    // The frame refers to this local, so its samples last only for the visit.
    const DecodedImage rgba = to_rgba8(std::move(*still));
    walk.stopped = !visit(CanvasFrame{rgba.samples, width, height, 0, 1, std::nullopt});
    return walk;
  }
  AnimDecoder decoder(bytes);
  if (!decoder.opened()) return fail("WebP: invalid animation");
  const std::optional<WebPAnimInfo> info = decoder.info();
  // The frame spans below take their length from the header's size, so a canvas of another size
  // would be read past its end or with the wrong row length.
  if (!info || info->canvas_width != width || info->canvas_height != height) return fail("WebP: invalid animation");
  walk.loop_count = info->loop_count;
  int previous_end = 0;
  while (decoder.has_more()) {
    const std::uint8_t* canvas = decoder.next();
    if (canvas == nullptr) return fail("WebP: cannot decode a frame");
    // Timestamps are the frames' end times.
    const int end = decoder.timestamp();
    // Ends of 100, 80 and 130 ms give delays of 100, 0 and 30: an end that goes backwards yields 0
    // instead of wrapping to a huge unsigned value, and the maximum below keeps 100 as the base
    // for the next frame.
    const std::uint64_t delay = end > previous_end ? static_cast<std::uint64_t>(end - previous_end) : 0;
    previous_end = std::max(previous_end, end);
    // Stopping early is not an error: the walk is returned as usual with `stopped` set. The span
    // points into the decoder's canvas, so a visitor that keeps the pixels must copy them.
    if (!visit(CanvasFrame{std::span(canvas, std::size_t{width} * height * 4), width, height, delay, 1, std::nullopt})) {
      walk.stopped = true;
      break;
    }
  }
  return walk;
}

// Counts frames by decoding them, but no more than `n`, so a caller that only wants to know
// whether there are two can pass 2 and skip the rest. The size check comes before the decoder is
// created, because that allocates the canvas.
std::optional<std::size_t> count_webp_frames(std::span<const std::uint8_t> bytes, std::size_t n) {
  const auto features = features_of(bytes);
  if (!features || features->width <= 0 || features->height <= 0) return std::nullopt;
  if (decoded_size_refusal(static_cast<std::uint64_t>(features->width),
                           static_cast<std::uint64_t>(features->height), kDecodeByteLimit)) {
    return std::nullopt;
  }
  AnimDecoder decoder(bytes);
  if (!decoder.opened()) return std::nullopt;
  std::size_t items = 0;
  while (items < n && decoder.has_more()) {
    // Counted before decoding, so a frame that fails still counts and then ends the loop: if the
    // second of five is broken, the result is 2 for any larger `n`.
    ++items;
    if (decoder.next() == nullptr) break;
  }
  return items;
}

}  // namespace kav
