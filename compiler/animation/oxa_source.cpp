// Animation files as oxa-convert reads them: the file through the gate, recognised and
// decoded whole, and the decoded frames as a PNG sequence with its manifest. Export names are
// made here, never taken from the input, so every exported file stays in its folder.

#include "compiler/animation/animation.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "compiler/codec/codec.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"

namespace kav {

std::expected<OxaSourceFile, OxaConvertFailure> read_oxa_source(const std::filesystem::path& path) {
  auto bytes = fs_read(path, FileKind::Picture);
  if (!bytes)
    return std::unexpected(OxaConvertFailure{"cannot read input OXA file " + display_path(path), {bytes.error().message}});
  if (!is_oxa_container(*bytes))
    return std::unexpected(
        OxaConvertFailure{display_path(path) + " is not a recognized Classic OXA/OXB or OXA4 file", {}});
  auto animation = decode_oxa_container(*bytes);
  if (!animation) return std::unexpected(OxaConvertFailure{std::move(animation.error()), {}});
  return OxaSourceFile{bytes->size(), std::move(*animation)};
}

std::string oxa_frame_file_name(std::size_t index) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%04zu", index);
  return "frame_" + std::string(digits) + ".png";
}

std::vector<std::uint8_t> oxa_frame_png(const OxaAnimation& animation, std::size_t index) {
  return encode_png_smallest(animation.frames[index].rgba, animation.info.width, animation.info.height, 4, false);
}

std::string oxa_frame_manifest(const OxaAnimation& animation, std::string_view source) {
  nlohmann::json entries = nlohmann::json::array();
  for (std::size_t i = 0; i < animation.frames.size(); ++i)
    entries.push_back({{"index", i}, {"file", oxa_frame_file_name(i)}, {"duration_ms", animation.frames[i].duration_ms}});
  const nlohmann::json manifest{{"format", animation.info.kind},
                                {"frame_count", animation.frames.size()},
                                {"frames", std::move(entries)},
                                {"height", animation.info.height},
                                {"pixel_format", animation.info.pixel_format},
                                {"source", source},
                                {"total_duration_ms", animation.info.total_duration_ms},
                                {"width", animation.info.width}};
  return write_json(manifest, JsonStyle::Pretty) + "\n";
}

}  // namespace kav
