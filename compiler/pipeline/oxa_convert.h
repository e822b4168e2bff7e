#pragma once
// The static transcode of an animation file: a one-screen scene whose only object shows the
// animation is compiled by the ordinary scene compile with a profile made from the command's
// choices and linked by the project linker, so the device plays a native animation and needs
// no OXA decoder. The compile names the resource it made for that object; its figures are
// what the transcode reports.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/animation/animation.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/project_compile.h"

namespace kav {

/// The command's choices for one transcode.
struct OxaConvertSettings {
  std::filesystem::path input;  ///< the animation file; the scene names its canonical path
  std::string pixel_format;     ///< "rgb565", "rgb888" or "argb8888"
  std::string policy;           ///< "size", "speed", "lossless"; anything else is "auto"
  std::optional<std::uint16_t> width;   ///< the source's width when none
  std::optional<std::uint16_t> height;  ///< the source's height when none
  std::uint16_t max_fps = 0;            ///< 0 keeps every frame
  bool dither = false;
  bool animation_deflate = true;  ///< grouped DEFLATE for size-policy animations
  bool deflate_zopfli = false;
};

/// A transcoded animation: the resource member that holds it, the bundle it is linked into,
/// and the figures of the resource the compile made for it.
struct OxaConversion {
  std::vector<std::uint8_t> member;  ///< the resource member (KRB), as the bundle holds it
  std::vector<std::uint8_t> bundle;  ///< the scene member, the resource member and the requirements
  std::string codec;                 ///< "anim_qoi+deflate" for grouped-DEFLATE QOI; "unknown" without a resource
  std::string selection;             ///< why the compile chose the codec; "unknown" without a resource
  std::uint64_t resource_bytes = 0;  ///< the encoded payload; the member's length without a resource
  std::uint32_t frames = 0;
  std::uint16_t width = 0;  ///< as encoded
  std::uint16_t height = 0;
  bool spatially_compacted = false;  ///< trimmed to the strip that changes
  double delta_percent = 0.0;        ///< resource bytes against the source file's; 0 for an empty file
};

/// The transcode's one screen compiled and linked into a bundle: `text`, whose findings name
/// `path`, for `profile` with every draw-list pass and the default slot capacities; the
/// findings that refused it otherwise. The command line gives the one build every road takes,
/// so the transcode's screen is checked as any screen is.
using TranscodeScreenBuild = std::function<std::expected<LinkedBundle, std::vector<Diagnostic>>(
    std::string_view text, const std::filesystem::path& path, const TargetProfile& profile)>;

/// Compiles `source` as settings ask. Fails with "target dimensions must be positive", the
/// pixel format's finding, "profile build failed: ...", "static OXA conversion failed:" and
/// one "[code] message" line per finding of a failed compile or link, or "conversion produced
/// no image resource".
[[nodiscard]] std::expected<OxaConversion, OxaConvertFailure> convert_oxa_animation(const FileReads& reads,
                                                                                    const OxaSourceFile& source,
                                                                                    const OxaConvertSettings& settings,
                                                                                    const TranscodeScreenBuild& build);

}  // namespace kav
