// The front of the animation reader: one recognition rule for the three
// containers, the summary without pixels, the file probe and the decode entry.

#include "compiler/animation/animation.h"

#include <array>

#include "compiler/animation/classic_oxa.h"
#include "compiler/animation/oxa4_format.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/path.h"
#include "format/oxa.h"

namespace kav {
namespace {

// probe_oxa_file reads just this many bytes before it decides, so this must not be less than
// kClassicHeadBytes, or looks_classic would refuse every file there.
constexpr std::size_t kOxa4HeadBytes = oxa4::header::structure.size;
constexpr std::size_t kClassicHeadBytes = classic_oxa::header::structure.size;
constexpr std::string_view kNotAContainer = "not an OXA/OXB/OXA4 container";

// The first byte differs from the one looks_oxa4 wants, so no input passes both tests and callers
// may ask in either order.
bool looks_classic(std::span<const std::uint8_t> b) {
  return b.size() >= kClassicHeadBytes && b[0] == 0x89 && b[1] == 'O' && b[2] == 'X' && (b[3] == 'A' || b[3] == 'B');
}

bool looks_oxa4(std::span<const std::uint8_t> b) {
  return b.size() >= kOxa4HeadBytes && b[0] == 'O' && b[1] == 'X' && b[2] == 'A' && b[3] == '4';
}

}  // namespace

std::vector<FrameView> frame_views(const std::vector<OxaFrame>& frames) {
  std::vector<FrameView> views;
  views.reserve(frames.size());
  for (const OxaFrame& frame : frames) views.push_back(FrameView{frame.rgba, frame.duration_ms});
  return views;
}

// True means only that the length and the first four bytes fit; a damaged file still passes and
// fails later in the summary or the decode.
bool is_oxa_container(std::span<const std::uint8_t> bytes) { return looks_classic(bytes) || looks_oxa4(bytes); }

std::expected<OxaContainerInfo, std::string> summarize_oxa_container(std::span<const std::uint8_t> bytes) {
  if (looks_oxa4(bytes)) return oxa4_detail::summarize_oxa4(bytes);
  if (looks_classic(bytes)) return classic::summarize_classic(bytes);
  return std::unexpected(std::string(kNotAContainer));
}

// Has three outcomes: an empty optional when the file does not start like a container, an error
// when it does but cannot be read or summarized, and otherwise the summary.
std::expected<std::optional<OxaContainerInfo>, std::string> probe_oxa_file(const FileReads& reads,
                                                                           const std::filesystem::path& path) {
  std::array<std::uint8_t, kOxa4HeadBytes> head{};
  // A failed read counts as 0 bytes, so a file that cannot be opened is reported as no container,
  // not as an error.
  const std::size_t got = fs_read_head(reads, path, head).value_or(0);
  // Only the bytes really read are tested. The zero fill behind them must not count, or a 20-byte
  // file starting with "OXA4" would pass the length test.
  if (!is_oxa_container(std::span<const std::uint8_t>(head).first(got))) return std::optional<OxaContainerInfo>();
  // The whole file is loaded only after its head matched, so other files cost one small read.
  Result<std::vector<std::uint8_t>> whole = fs_read(reads, path, FileKind::Picture);
  if (!whole) return std::unexpected("cannot read " + display_path(path) + ": " + whole.error().message);
  auto summary = summarize_oxa_container(*whole);
  if (!summary) return std::unexpected(std::move(summary.error()));
  return std::optional<OxaContainerInfo>(std::move(*summary));
}

// The visitor returns true to go on and false to stop.
std::expected<OxaContainerInfo, std::string> visit_oxa_container_frames(std::span<const std::uint8_t> bytes,
                                                                       const OxaFrameVisitor& visit) {
  if (looks_oxa4(bytes)) return oxa4_detail::visit_oxa4_frames(bytes, visit);
  if (!looks_classic(bytes)) return std::unexpected(std::string(kNotAContainer));
  return classic::visit_classic(bytes, visit);
}

// Keeps every frame in memory: 100 frames of 320 x 240 at 4 bytes per pixel take about 31 MB.
// Callers that need one frame at a time can use visit_oxa_container_frames directly.
std::expected<OxaAnimation, std::string> decode_oxa_container(std::span<const std::uint8_t> bytes) {
  OxaAnimation animation;
  auto info = visit_oxa_container_frames(bytes, [&](const VisitedFrame& frame) {
    // The pixels are copied because the OXA4 reader shows every frame through one working buffer,
    // which the next frame changes.
    animation.frames.push_back(OxaFrame{std::vector<std::uint8_t>(frame.rgba.begin(), frame.rgba.end()),
                                        frame.duration_ms});
    return true;
  });
  // An error in a late frame discards the frames collected before it, so a caller never gets a
  // partial animation.
  if (!info) return std::unexpected(std::move(info.error()));
  animation.info = std::move(*info);
  return animation;
}

}  // namespace kav
