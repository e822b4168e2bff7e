#pragma once
// Animation files and animation encodings: recognising, summarising and
// decoding the maker's Classic OXA and OXB files and OXA4 files into RGBA
// frames; writing OXA4 files; re-encoding native animations as span or
// grouped-DEFLATE animations; and the budget passes that decide, per scene,
// which animations take which encoding within the runtime memory budget.
//
// The readers report every failure as one plain text message that names the
// container or block coding; they never return part of an animation, and
// they size nothing from a header before the decoded animation is known to
// stay within kMaxDecodedAnimationBytes.
//
//   if (!is_oxa_container(bytes)) ...;
//   std::expected<OxaAnimation, std::string> animation = decode_oxa_container(bytes);
//   ImageResult<Oxa4Encoded> file = encode_oxa4(frame_views(animation->frames), w, h, options, path);

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codec/compiled_resource.h"
#include "compiler/diagnostics/image_error.h"

namespace kav {

class FileReads;

/// The most bytes of RGBA one decoded animation may hold: 256 MiB.
inline constexpr std::uint64_t kMaxDecodedAnimationBytes = 268435456;

/// The summary of one animation file.
struct OxaContainerInfo {
  std::string kind;          ///< "oxa4", "oxa" or "oxb"
  std::string pixel_format;  ///< "bgra8888", "rgb565", "rgb565a8" (OXA4); "rgb565", "palette8" (Classic)
  std::uint32_t frame_count = 0;
  std::uint64_t total_duration_ms = 0;
  std::uint32_t default_interval_ms = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  friend bool operator==(const OxaContainerInfo&, const OxaContainerInfo&) = default;
};

/// One decoded frame: width x height RGBA8 pixels, rows top to bottom, and how long it shows.
struct OxaFrame {
  std::vector<std::uint8_t> rgba;
  std::uint64_t duration_ms = 0;
  friend bool operator==(const OxaFrame&, const OxaFrame&) = default;
};

/// A decoded file: its summary and its frames in display order.
struct OxaAnimation {
  OxaContainerInfo info;
  std::vector<OxaFrame> frames;
};

/// One frame as the encoders read it; the pixels are borrowed for the call.
struct FrameView {
  std::span<const std::uint8_t> rgba;  ///< width x height x 4 bytes
  std::uint64_t duration_ms = 0;
};

/// Views of `frames`, which must outlive them.
[[nodiscard]] std::vector<FrameView> frame_views(const std::vector<OxaFrame>& frames);

// ---- Reading ---------------------------------------------------------------

/// True when the bytes start like a Classic file (0x89 "OXA" or 0x89 "OXB",
/// 16 bytes at least) or an OXA4 file ("OXA4", 64 bytes at least). Reads no
/// more than the first 64 bytes.
[[nodiscard]] bool is_oxa_container(std::span<const std::uint8_t> bytes);

/// The summary of a whole file without decoding its pixels.
[[nodiscard]] std::expected<OxaContainerInfo, std::string> summarize_oxa_container(
    std::span<const std::uint8_t> bytes);

/// Nothing for a file that is not an animation container (an unreadable file
/// included), else its summary. Reads through the workspace layer.
[[nodiscard]] std::expected<std::optional<OxaContainerInfo>, std::string> probe_oxa_file(const FileReads& reads,
    const std::filesystem::path& path);

/// Every frame of a whole file as RGBA8 with its duration.
[[nodiscard]] std::expected<OxaAnimation, std::string> decode_oxa_container(
    std::span<const std::uint8_t> bytes);

/// One frame as a decode visits it.
struct VisitedFrame {
  std::span<const std::uint8_t> rgba;  ///< the decoder's one working frame, borrowed until the visitor returns
  std::uint64_t duration_ms = 0;
  std::uint16_t width = 0;   ///< the animation's size: rgba holds width x height x 4 bytes
  std::uint16_t height = 0;
  bool repeat = false;       ///< the pixels are those of the frame before (a Classic record named again)
};

/// Called with each frame of a decode in display order; false stops the decode.
using OxaFrameVisitor = std::function<bool(const VisitedFrame& frame)>;

/// Decodes a whole file frame by frame, holding one working frame whatever the frame count; a
/// record that consecutive Classic entries share is decoded once. The checks and messages are
/// decode_oxa_container's; frames visited before a failure are the caller's to drop. Answers
/// the summary, its frame count and duration those of the frames visited.
[[nodiscard]] std::expected<OxaContainerInfo, std::string> visit_oxa_container_frames(
    std::span<const std::uint8_t> bytes, const OxaFrameVisitor& visit);
// ---- Animation files as the transcode commands read them ---------------------

/// An animation file read whole through the file gate and checked by decoding every frame;
/// the frames are not kept (a later decode visits them again, one working frame at a time).
struct OxaSourceFile {
  std::uint64_t bytes = 0;         ///< the file's length
  std::vector<std::uint8_t> file;  ///< the file's bytes
  OxaContainerInfo info;           ///< the decoded summary
};

/// Why an animation could not be converted: the message and the causes behind it, nearest first.
struct OxaConvertFailure {
  std::string message;
  std::vector<std::string> causes;
  friend bool operator==(const OxaConvertFailure&, const OxaConvertFailure&) = default;
};

/// Reads and decodes `path`. Fails with "cannot read input OXA file {path}" (the system's
/// error as its cause), "{path} is not a recognized Classic OXA/OXB or OXA4 file", or the
/// decoder's message.
[[nodiscard]] std::expected<OxaSourceFile, OxaConvertFailure> read_oxa_source(const FileReads& reads,
                                                                              const std::filesystem::path& path);

/// The file that lists an export's frames, beside them.
inline constexpr std::string_view kOxaFrameManifestName = "manifest.json";
/// The exported file of frame `index`: "frame_0000.png" .. "frame_9999.png", "frame_10000.png", ...
[[nodiscard]] std::string oxa_frame_file_name(std::size_t index);
/// Called with each file of a frame export, its name and bytes; false stops the export.
using OxaExportSink = std::function<bool(const std::string& name, std::span<const std::uint8_t> bytes)>;
/// Exports the frames as lossless PNGs of the animation's size, one at a time in display
/// order (a frame that repeats the one before reuses its PNG), then the manifest: the source's
/// summary and each frame's file and duration, pretty JSON with a final line feed; `source`
/// names the input as the user wrote it. Fails with the decoder's message, or with an empty
/// message when the sink stopped the export.
[[nodiscard]] std::expected<void, std::string> export_oxa_frames(const OxaSourceFile& source,
                                                                 std::string_view source_name,
                                                                 const OxaExportSink& sink);

// ---- Writing OXA4 ----------------------------------------------------------

/// How encode_oxa4 codes an animation.
struct Oxa4EncodeOptions {
  std::uint8_t target_format = 0;  ///< the display's pixel format: 0 rgb565, 1 rgb888, 2 argb8888
  bool bounded = false;            ///< lossy 4x4 block coding within `bound` (32-bit working format only)
  std::uint8_t bound = 0;          ///< the largest error per channel of the bounded coding
  bool allow_zopfli = false;       ///< let the exhaustive DEFLATE optimiser shorten payloads
  unsigned threads = 0;            ///< threads that code frames; 0: the machine's cores
};

/// The encoder's answer: the resource whose payload is the OXA4 file, or none
/// when the animation is outside the format's limits (1 to 10000 frames,
/// sides 1 to 1024, a file of at most 32 MiB).
using Oxa4Encoded = std::optional<CompiledResource>;

/// Encodes frames of `width` x `height` pixels (each width x height x 4 bytes)
/// into one OXA4 file. Lossless unless `bounded` applies. Frames are coded on
/// several threads; the bytes equal those of a serial run.
[[nodiscard]] ImageResult<Oxa4Encoded> encode_oxa4(std::span<const FrameView> frames, std::uint16_t width,
                                                   std::uint16_t height, const Oxa4EncodeOptions& options,
                                                   const std::filesystem::path& source_path);

/// The device's working memory for playing an OXA4 resource that encode_oxa4 made.
[[nodiscard]] std::uint64_t oxa4_runtime_buffer_bytes(const CompiledResource& resource);

// ---- Re-encoding native animations ------------------------------------------

/// The span encoding of an opaque RGB565 native animation from the frames it was made of:
/// a copy of `native` with the span payload, or none when the animation does not qualify
/// or the span payload would not be smaller. Fails only on a duration sum past 64 bits.
[[nodiscard]] ImageResult<std::optional<CompiledResource>> encode_span_animation(
    std::span<const FrameView> source_frames, const CompiledResource& native, unsigned threads = 0);

/// One grouped-DEFLATE re-encoding of an animation payload.
struct DeflateCandidate {
  std::vector<std::uint8_t> payload;
  std::uint64_t saved = 0;        ///< bytes shorter than the payload it replaces
  std::uint64_t group_limit = 0;  ///< the group byte limit that produced it
  std::uint32_t workspace = 0;    ///< the device's inflate workspace it needs
};

/// Grouping at one group byte limit; none when a frame does not fit the limit or grouping
/// saves too little (under 8192 bytes or 10 %).
[[nodiscard]] ImageResult<std::optional<DeflateCandidate>> build_deflate_groups(const CompiledResource& resource,
                                                                                std::uint64_t group_limit,
                                                                                bool allow_zopfli);
/// The grouping chosen for a runtime memory budget in bytes, or none.
[[nodiscard]] ImageResult<std::optional<DeflateCandidate>> deflate_animation_groups(
    const CompiledResource& resource, std::uint32_t budget, bool allow_zopfli);
/// The inflate workspace a grouped animation needs on the device; 0 for anything else.
[[nodiscard]] std::uint32_t deflate_workspace_bytes(const CompiledResource& resource);

// ---- Budget passes of one scene --------------------------------------------

/// One resource of the scene, in registration order; animations are those with frames.
struct AnimationEntry {
  std::uint32_t id = 0;
  CompiledResource resource;
};

/// Whether every use of an animation lets it be re-encoded, and the saving it must reach.
struct AnimationEligibility {
  bool allowed = false;
  std::uint8_t min_saving_percent = 0;
};

/// Groups the eligible animations with DEFLATE while their workspaces fit what the budget
/// leaves beside the animations' runtime bytes, the best saving per workspace byte first.
[[nodiscard]] ImageResult<void> select_deflate_animations(std::vector<AnimationEntry>& entries,
                                                          const std::map<std::uint32_t, bool>& deflate_eligible,
                                                          std::uint32_t budget, bool allow_zopfli);
/// Swaps animations for their alternatives within the budget: other encodings at once, span
/// encodings only when together they save 8192 bytes of laid-out payload (`alignment`).
/// Takes the alternatives over.
[[nodiscard]] ImageResult<void> select_span_animations(
    std::vector<AnimationEntry>& entries, std::map<std::uint32_t, std::vector<CompiledResource>> alternatives,
    const std::map<std::uint32_t, AnimationEligibility>& eligibility,
    const std::map<std::uint32_t, bool>& deflate_eligible, std::uint32_t budget, std::uint32_t alignment,
    bool allow_zopfli);
/// Why an animation keeps its encoding although it may be grouped: a frame too large for any group.
[[nodiscard]] std::optional<std::string> deflate_skip_reason(const CompiledResource& resource);

}  // namespace kav
