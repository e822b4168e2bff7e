#pragma once
// Questions an authoring agent asks about its sources before it edits them: what a scene
// source means (each expanded object, where each value was declared, which cross-references
// it holds, which files it depends on), whether an edited candidate still expands to the same
// scene, a component instance detached into plain objects, what an asset file is, and how
// large a text renders in a font. Nothing here writes a file; failures are message texts.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/diagnostics/error_kinds.h"

namespace kav {

class AnimationCompiler;
class OxaContainerReader;
struct InspectionRecord;

using AuthoringResult = std::expected<nlohmann::json, std::string>;
using OptionalPath = std::optional<std::filesystem::path>;

// ---- Source semantics and dependencies ------------------------------------------------------

/// "crc32:" + the CRC-32 of the bytes as eight lower-case hex digits + ":" + the byte count.
[[nodiscard]] std::string source_version_string(std::string_view bytes);
/// The inspection of the scene source with every value, cross-reference, dependency and
/// diagnostic, and whether it is complete enough to rewrite the source safely.
[[nodiscard]] AuthoringResult authoring_source_semantics(std::string_view text, const OptionalPath& path,
                                                         const OptionalPath& components_dir);
/// Every file the scene depends on, sorted by bytes, each once. Never fails.
[[nodiscard]] std::vector<std::string> authoring_asset_dependencies(std::string_view text, const OptionalPath& path,
                                                                    const OptionalPath& components_dir);
/// Appends {"kind", "pointer", "value"} for every reference member below `value`.
void collect_source_references(const nlohmann::json& value, std::string_view prefix, nlohmann::json& references);
/// The document each file entry of the record's inspection points into (null when unknown).
[[nodiscard]] std::vector<nlohmann::json> inspection_file_documents(std::span<const nlohmann::json> files,
                                                                    const InspectionRecord& record);

// ---- Candidate verification and component detach ---------------------------------------------

/// The scene as the front end expands it, without "components" and component marks.
[[nodiscard]] AuthoringResult preprocessed_scene_form(std::string_view text, const OptionalPath& path,
                                                      const OptionalPath& components_dir);
/// Removes "__kav_component_source" from every object at every depth.
void strip_component_source_marks(nlohmann::json& value);
/// The message of the first diagnostic (empty for none).
[[nodiscard]] std::string first_diagnostic_message(std::span<const Diagnostic> diagnostics);
/// Succeeds when the candidate expands to the same scene as the source of `source_version`.
[[nodiscard]] AuthoringResult authoring_verify_candidate(std::string_view source, std::string_view candidate,
                                                         std::string_view source_version, const OptionalPath& path,
                                                         const OptionalPath& components_dir);
/// The source with the first component instance (at `index`) replaced by its objects.
[[nodiscard]] AuthoringResult authoring_detach_component(std::string_view source, std::string_view source_version,
                                                         std::uint64_t index, const OptionalPath& path,
                                                         const OptionalPath& components_dir);

// ---- Assets and fonts -----------------------------------------------------------------------

/// Decodes the first second of a video into small frames to prove that it imports.
class VideoSampleDecoder {
 public:
  virtual ~VideoSampleDecoder() = default;
  [[nodiscard]] virtual std::expected<void, VideoError> decode_sample(const std::filesystem::path& path) const = 0;
};

/// The video import's sample decoder (ffmpeg through the video area).
[[nodiscard]] const VideoSampleDecoder& video_import_sample_decoder();

/// What the asset probe uses of other areas (null: that kind of check is not available to
/// the caller and is reported as such) and the project whose files ffprobe may be run on.
struct AssetProbeServices {
  const OxaContainerReader* containers = nullptr;
  const AnimationCompiler* animations = nullptr;
  const VideoSampleDecoder* videos = nullptr;
  /// A video outside this folder is refused before ffprobe starts; none admits any file.
  OptionalPath project_root;
};

/// What an asset file is (video, font, drawing, animation, picture) with its size and MIME
/// type; `validate` also decodes its content.
[[nodiscard]] AuthoringResult probe_asset_info(const std::filesystem::path& path, bool validate,
                                               const AssetProbeServices& services);
/// The size of an unwrapped text in the font at `font_size` pixels (1..255), per line.
[[nodiscard]] AuthoringResult authoring_font_text_metrics(const std::filesystem::path& font, std::string_view text,
                                                          std::uint16_t font_size);

}  // namespace kav
