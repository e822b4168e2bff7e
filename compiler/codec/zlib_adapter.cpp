// The one door to zlib's DEFLATE encoder and decoder. A streaming deflate
// rather than compress2, because compress2's lengths are 32-bit on some
// platforms and images may pass 4 GiB; the settings (level 9, 15-bit window,
// memory level 8, default strategy) are compress2's at level 9. The inflater
// stops at the caller's limit, so a stream that claims little and inflates to
// much never costs more than the limit.

#include "compiler/codec/codec_internal.h"

#include <algorithm>
#include <climits>
#include <string>

#include <zlib.h>

namespace kav::codec_detail {

Result<ByteBuffer> zlib_level9(ByteView bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return fail(ErrorKind::Internal, "in-memory zlib encode");
  ByteBuffer out(static_cast<std::size_t>(deflateBound(&stream, bytes.size())));
  const std::uint8_t* next_in = bytes.data();
  std::size_t left_in = bytes.size();
  std::size_t produced = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    const auto take_in = static_cast<uInt>(std::min<std::size_t>(left_in, UINT_MAX));
    stream.next_in = const_cast<Bytef*>(next_in);
    stream.avail_in = take_in;
    if (produced == out.size()) out.resize(out.size() + out.size() / 2 + 64);
    const auto take_out = static_cast<uInt>(std::min<std::size_t>(out.size() - produced, UINT_MAX));
    stream.next_out = out.data() + produced;
    stream.avail_out = take_out;
    status = deflate(&stream, left_in == take_in ? Z_FINISH : Z_NO_FLUSH);
    next_in += take_in - stream.avail_in;
    left_in -= take_in - stream.avail_in;
    produced += take_out - stream.avail_out;
    if (status == Z_BUF_ERROR) status = Z_OK;  // no progress possible until more room is given
  }
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return fail(ErrorKind::Internal, "in-memory zlib encode");
  out.resize(produced);
  return out;
}

}  // namespace kav::codec_detail

namespace kav {

std::expected<ByteBuffer, std::string> zlib_inflate_bounded(ByteView stream_bytes, std::size_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::unexpected(std::string("cannot start the inflater"));
  ByteBuffer out(limit);
  const std::uint8_t* next_in = stream_bytes.data();
  std::size_t left_in = stream_bytes.size();
  std::size_t produced = 0;
  int status = Z_OK;
  while (status == Z_OK && produced < limit) {
    const auto take_in = static_cast<uInt>(std::min<std::size_t>(left_in, UINT_MAX));
    const auto take_out = static_cast<uInt>(std::min<std::size_t>(limit - produced, UINT_MAX));
    stream.next_in = const_cast<Bytef*>(next_in);
    stream.avail_in = take_in;
    stream.next_out = out.data() + produced;
    stream.avail_out = take_out;
    status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t used = take_in - stream.avail_in;
    const std::size_t made = take_out - stream.avail_out;
    next_in += used;
    left_in -= used;
    produced += made;
    // The input ran out before the stream ended: what came out is all there is.
    if (status == Z_BUF_ERROR && left_in == 0) break;
    if (status == Z_BUF_ERROR && used == 0 && made == 0) break;
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  std::string message;
  if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR || status == Z_STREAM_ERROR)
    message = stream.msg != nullptr ? stream.msg : zError(status == Z_NEED_DICT ? Z_DATA_ERROR : status);
  inflateEnd(&stream);
  if (!message.empty()) return std::unexpected(std::move(message));
  out.resize(produced);
  return out;
}

}  // namespace kav
