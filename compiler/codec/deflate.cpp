// zlib streams for PNG and animation payloads: level 9 always, then Zopfli on
// the same bytes when the target allows it. Zopfli's effort falls as the input
// grows, and large, very compressible inputs skip it: it could win little
// there and would cost the most.

#include "compiler/codec/codec.h"

#include "compiler/codec/codec_internal.h"

namespace kav {
namespace {

constexpr std::size_t kSkipOptimiserAbove = 65536;
constexpr std::size_t kSkipRatio = 32;

struct OptimiserEffort {
  std::size_t up_to;  ///< input length, inclusive
  int iterations;
  int block_splits;
};
constexpr OptimiserEffort kEffort[] = {
    {32768, 10, 8},
    {131072, 5, 4},
    {SIZE_MAX, 3, 2},
};

}  // namespace

Result<ByteBuffer> zlib_compress_best(ByteView bytes, bool allow_optimiser) {
  auto level9 = codec_detail::zlib_level9(bytes);
  if (!level9 || !allow_optimiser || bytes.empty()) return level9;
  if (bytes.size() > kSkipOptimiserAbove &&
      std::uint64_t{level9->size()} * kSkipRatio < std::uint64_t{bytes.size()})
    return level9;
  const OptimiserEffort* effort = kEffort;
  while (bytes.size() > effort->up_to) ++effort;
  auto optimised = codec_detail::zopfli_zlib(bytes, effort->iterations, effort->block_splits);
  if (!optimised) return std::unexpected(std::move(optimised.error()));
  if (optimised->size() < level9->size()) return optimised;
  return level9;
}

namespace codec_detail {

ByteBuffer compress_or_stop(ByteView bytes, bool allow_optimiser) {
  auto stream = zlib_compress_best(bytes, allow_optimiser);
  if (!stream) internal_error(stream.error().message);
  return std::move(*stream);
}

}  // namespace codec_detail
}  // namespace kav
