// The one door to Zopfli, the exhaustive DEFLATE optimiser. It is slow by
// design: only zlib_compress_best calls it, and only when the target asks.

#include "compiler/codec/codec_internal.h"

#include <cstdlib>

#include <zopfli/zopfli.h>

namespace kav::codec_detail {

Result<ByteBuffer> zopfli_zlib(ByteView bytes, int iterations, int block_splits) {
  ZopfliOptions options;
  ZopfliInitOptions(&options);
  options.numiterations = iterations;
  options.blocksplitting = 1;
  options.blocksplittingmax = block_splits;
  unsigned char* data = nullptr;
  size_t size = 0;
  ZopfliCompress(&options, ZOPFLI_FORMAT_ZLIB, bytes.data(), bytes.size(), &data, &size);
  if (data == nullptr && !bytes.empty()) return fail(ErrorKind::Internal, "in-memory zopfli encode");
  ByteBuffer out(data, data + size);
  std::free(data);
  return out;
}

}  // namespace kav::codec_detail
