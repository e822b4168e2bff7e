// Animation files as oxa-convert reads them: the file through the gate, recognised and
// checked by a decode that holds one working frame, and the frames as a PNG sequence with
// its manifest, made one frame at a time. Export names are
// made here, never taken from the input, so every exported file stays in its folder.

#include "compiler/animation/animation.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "compiler/codec/codec.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"

namespace kav {

std::expected<OxaSourceFile, OxaConvertFailure> read_oxa_source(const FileReads& reads,
                                                                const std::filesystem::path& path) {
  auto bytes = fs_read(reads, path, FileKind::Picture);
  if (!bytes)
    return std::unexpected(OxaConvertFailure{"cannot read input OXA file " + display_path(path), {bytes.error().message}});
  if (!is_oxa_container(*bytes))
    return std::unexpected(
        OxaConvertFailure{display_path(path) + " is not a recognized Classic OXA/OXB or OXA4 file", {}});
  // Every frame is decoded to check the file; the scene compile decodes it again, and holding
  // the frames meanwhile would double the memory.
  auto info = visit_oxa_container_frames(*bytes, [](const VisitedFrame&) { return true; });
  if (!info) return std::unexpected(OxaConvertFailure{std::move(info.error()), {}});
  const std::uint64_t length = bytes->size();
  return OxaSourceFile{length, std::move(*bytes), std::move(*info)};
}

std::string oxa_frame_file_name(std::size_t index) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%04zu", index);
  return "frame_" + std::string(digits) + ".png";
}

std::expected<void, std::string> export_oxa_frames(const OxaSourceFile& source, std::string_view source_name,
                                                  const OxaExportSink& sink) {
  nlohmann::json entries = nlohmann::json::array();
  std::vector<std::uint8_t> png;
  bool stopped = false;
  auto decoded = visit_oxa_container_frames(source.file, [&](const VisitedFrame& frame) {
    const std::size_t index = entries.size();
    const std::string name = oxa_frame_file_name(index);
    if (!frame.repeat || png.empty()) png = encode_png_smallest(frame.rgba, frame.width, frame.height, 4, false);
    if (!sink(name, png)) {
      stopped = true;
      return false;
    }
    entries.push_back({{"index", index}, {"file", name}, {"duration_ms", frame.duration_ms}});
    return true;
  });
  if (stopped) return std::unexpected(std::string());
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  const nlohmann::json manifest{{"format", decoded->kind},
                                {"frame_count", decoded->frame_count},
                                {"frames", std::move(entries)},
                                {"height", decoded->height},
                                {"pixel_format", decoded->pixel_format},
                                {"source", source_name},
                                {"total_duration_ms", decoded->total_duration_ms},
                                {"width", decoded->width}};
  const std::string text = write_json(manifest, JsonStyle::Pretty) + "\n";
  if (!sink(std::string(kOxaFrameManifestName), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
    return std::unexpected(std::string());
  return {};
}

}  // namespace kav
