// The one door to Zopfli, the exhaustive DEFLATE optimiser. It is slow by
// design: only zlib_compress_best calls it, and only when the target asks.
// The library is mapped on that first call, not at start-up.

#include "compiler/codec/codec_internal.h"

#include <cstdlib>

#include <zopfli/zopfli.h>

#include "compiler/support/shared_library.h"

namespace kav::codec_detail {
namespace {

struct Zopfli {
  decltype(&ZopfliInitOptions) init_options = nullptr;
  decltype(&ZopfliCompress) compress = nullptr;
};

Result<Zopfli> load_zopfli() {
  Result<SharedLibrary> library = SharedLibrary::open("libzopfli.so.1", "Zopfli, the DEFLATE optimiser");
  if (!library) return std::unexpected(std::move(library.error()));
  Zopfli zopfli;
  SymbolBinder binder(*library);
  binder.bind(zopfli.init_options, "ZopfliInitOptions");
  binder.bind(zopfli.compress, "ZopfliCompress");
  if (Result<void> bound = binder.result(); !bound) return std::unexpected(std::move(bound.error()));
  return zopfli;
}

}  // namespace

Result<ByteBuffer> zopfli_zlib(ByteView bytes, int iterations, int block_splits) {
  // Loaded once for the process, whichever thread asks first.
  static const Result<Zopfli> zopfli = load_zopfli();
  if (!zopfli) return std::unexpected(zopfli.error());
  ZopfliOptions options;
  zopfli->init_options(&options);
  options.numiterations = iterations;
  options.blocksplitting = 1;
  options.blocksplittingmax = block_splits;
  unsigned char* data = nullptr;
  size_t size = 0;
  zopfli->compress(&options, ZOPFLI_FORMAT_ZLIB, bytes.data(), bytes.size(), &data, &size);
  if (data == nullptr && !bytes.empty()) return fail(ErrorKind::Internal, "in-memory zopfli encode");
  ByteBuffer out(data, data + size);
  std::free(data);
  return out;
}

}  // namespace kav::codec_detail
