// libFuzzer harness for picture probing and decoding. Every input is asked
// whether it is animated, read for its size from the header (as a workspace
// file, so the content decides the format), decoded, converted to RGBA8 and
// scanned for its opaque box; the maker's animation containers go through the
// animation area's reader. Bad bytes must give an error, never a crash, a
// hang or an allocation beyond the decoding limit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const kav::OxaContainerReader* const containers = &kav::animation_container_reader();
  (void)kav::is_animated_image_data(bytes, containers);

  auto workspace = std::make_shared<kav::VirtualWorkspace>();
  workspace->inputs.emplace("/project/fuzz.img", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  const kav::FileReads reads(workspace);
  (void)kav::read_image_dimensions(reads, "/project/fuzz.img", containers);
  (void)kav::image_opaque_bounds(reads, "/project/fuzz.img", containers);

  auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  auto cropped = kav::materialize_raster_source(
      kav::RasterSource{kav::RasterSource::CroppedFileBytes{shared, kav::CropRect{1, 1, 7, 5}}}, "fuzz.img", containers);
  if (auto image = kav::decode_image_bytes("fuzz.img", bytes, containers)) {
    const kav::DecodedImage rgba = kav::to_rgba8(std::move(*image));
    if (rgba.samples.size() != std::size_t{rgba.width} * rgba.height * 4) __builtin_trap();
  }
  return 0;
}
