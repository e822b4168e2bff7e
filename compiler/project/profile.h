#pragma once
// The target profile: the one device a compile is for. Every source of target
// information (host defaults, chip synthesis, profile files, compile contexts)
// fills a ProfileBuilder and resolves it through validate_profile, where all
// defaults and checks live.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/optional_json.h"
#include "compiler/project/yaml_document.h"
#include "compiler/support/json.h"
#include "compiler/support/result.h"

namespace kav {

enum class PixelFormat : std::uint8_t { Rgb565 = 0, Rgb888 = 1, Argb8888 = 2 };
enum class ImageCodecPolicy : std::uint8_t { Default = 0, Auto = 1, Speed = 2, Size = 3 };
enum class FontCodec : std::uint8_t { A8 = 0, A8Rle = 1 };

/// "rgb565", "rgb888" or "argb8888": the name used in files.
[[nodiscard]] std::string_view pixel_format_file_name(PixelFormat format);
/// "Rgb565", "Rgb888" or "Argb8888": the name written by serialize_profile.
[[nodiscard]] std::string_view pixel_format_debug_name(PixelFormat format);
/// "RGB565", "RGB888" or "ARGB8888".
[[nodiscard]] std::string_view pixel_format_upper_name(PixelFormat format);
/// "default", "auto", "speed" or "size".
[[nodiscard]] std::string_view image_codec_policy_name(ImageCodecPolicy policy);
/// "a8" or "a8_rle".
[[nodiscard]] std::string_view font_codec_name(FontCodec codec);

/// "rgb565", "rgb888" or "argb8888", compared exactly; any other text gives
/// the KAVC-RS-PIXEL-FORMAT diagnostic.
[[nodiscard]] std::expected<PixelFormat, Diagnostic> parse_pixel_format(std::string_view text);

/// How a profile failed to load or resolve, in the order of ProfileError's variants.
enum class ProfileErrorKind : std::uint8_t { Io, Yaml, Json, Validation };

/// The error of reading a profile file and of resolving a profile
/// description. Io, Yaml and Json carry the reader's own error and show its
/// message; Validation shows its text.
struct ProfileError {
  struct Io {
    Error error;
    friend bool operator==(const Io&, const Io&) = default;
  };
  struct Yaml {
    YamlError error;
    friend bool operator==(const Yaml&, const Yaml&) = default;
  };
  struct Json {
    JsonError error;
    friend bool operator==(const Json&, const Json&) = default;
  };
  struct Validation {
    std::string text;
    friend bool operator==(const Validation&, const Validation&) = default;
  };

  std::variant<Io, Yaml, Json, Validation> detail;

  [[nodiscard]] static ProfileError validation(std::string text) { return {Validation{std::move(text)}}; }

  [[nodiscard]] ProfileErrorKind kind() const { return static_cast<ProfileErrorKind>(detail.index()); }
  [[nodiscard]] std::string message() const;
  /// Io(Os { code: 2, ... }), Yaml(Error("...", line: 1, column: 3)), Validation("...").
  [[nodiscard]] std::string developer_form() const;
  /// Underlying causes, nearest first; every variant shows its reader's own.
  [[nodiscard]] std::vector<std::string> causes() const;
  friend bool operator==(const ProfileError&, const ProfileError&) = default;
};

template <typename T>
using ProfileResult = std::expected<T, ProfileError>;

/// The resolved target; only validate_profile creates one.
struct TargetProfile {
  std::string name;
  PixelFormat pixel_format = PixelFormat::Rgb565;
  std::string pixel_format_name;
  std::uint32_t resource_alignment = 64;
  std::uint32_t stride_alignment = 64;
  std::uint32_t tile_width = 64;
  std::uint32_t tile_height = 64;
  std::uint32_t tile_index_min_commands = 16;
  std::uint32_t static_bake_min_commands = 0;
  std::uint32_t static_bake_max_bytes = 0;
  std::uint32_t bundle_max_bytes = 0;
  FontCodec font_codec = FontCodec::A8;
  std::uint32_t image_compress_min_pixels = 0;
  ImageCodecPolicy image_codec = ImageCodecPolicy::Default;
  bool image_dither = false;
  std::uint32_t image_auto_min_pixels = 0;
  std::uint32_t image_auto_min_savings_percent = 0;
  std::uint32_t image_cache_budget_bytes = 0;
  bool image_cache_enabled = true;
  bool image_auto_allow_lossy = true;
  bool hardware_jpeg = false;
  std::uint32_t jpeg_quality = 85;
  std::uint32_t animation_max_players = 4;
  std::uint32_t animation_frame_budget_bytes = 2097152;
  bool animation_speed_hardware_jpeg = false;
  bool animation_deflate = false;
  bool animation_oxa4 = false;
  bool image_png = false;
  bool image_png8 = false;
  bool image_alpha_trim = false;
  bool deflate_zopfli = false;
  std::uint32_t profile_id = 0;
  OptionalJson capability;
  OptionalJson calibration;

  friend bool operator==(const TargetProfile&, const TargetProfile&) = default;
};

/// The unresolved form: every key optional; name, pixel_format and
/// image_codec still as texts.
struct ProfileBuilder {
  std::optional<std::string> name;
  std::optional<std::string> pixel_format;
  std::optional<std::uint32_t> resource_alignment;
  std::optional<std::uint32_t> stride_alignment;
  std::optional<std::uint32_t> tile_width;
  std::optional<std::uint32_t> tile_height;
  std::optional<std::uint32_t> tile_index_min_commands;
  std::optional<std::uint32_t> static_bake_min_commands;
  std::optional<std::uint32_t> static_bake_max_bytes;
  std::optional<std::uint32_t> bundle_max_bytes;
  std::optional<FontCodec> font_codec;
  std::optional<std::uint32_t> image_compress_min_pixels;
  std::optional<std::string> image_codec;
  std::optional<bool> image_dither;
  std::optional<std::uint32_t> image_auto_min_pixels;
  std::optional<std::uint32_t> image_auto_min_savings_percent;
  std::optional<std::uint32_t> image_cache_budget_bytes;
  std::optional<bool> image_cache_enabled;
  std::optional<bool> image_auto_allow_lossy;
  std::optional<bool> hardware_jpeg;
  std::optional<std::uint32_t> jpeg_quality;
  std::optional<std::uint32_t> animation_max_players;
  std::optional<std::uint32_t> animation_frame_budget_bytes;
  std::optional<bool> animation_speed_hardware_jpeg;
  std::optional<bool> animation_deflate;
  std::optional<bool> animation_oxa4;
  std::optional<bool> image_png;
  std::optional<bool> image_png8;
  std::optional<bool> image_alpha_trim;
  std::optional<bool> deflate_zopfli;
  OptionalJson capability;
  OptionalJson calibration;
};

/// Applies the defaults, checks every key in a fixed order and derives the
/// upper-case format name, the default name and profile_id.
[[nodiscard]] ProfileResult<TargetProfile> validate_profile(ProfileBuilder builder);

/// The profile used when the user names no target.
[[nodiscard]] TargetProfile default_host_profile(PixelFormat format);

/// Switches on the OXA4 animation encoding and lists "oxa_oxb" among the
/// capability's codecs when it lists any; applying it twice changes nothing.
void profile_enable_animation_oxa4(TargetProfile& profile);

/// Takes JPEG decoding away from the profile and its capability: no hardware JPEG, the JPEG
/// codecs dropped from the capability's codecs (which list kNonJpegCodecs when they listed
/// none), JPEG acceleration unavailable. Fails, changing nothing, when no codec would be left.
[[nodiscard]] std::expected<void, std::string> profile_disable_jpeg(TargetProfile& profile);

/// The profile as a JSON object (keys in byte order).
[[nodiscard]] nlohmann::json serialize_profile(const TargetProfile& profile);

/// The copy a compile context stores: serialize_profile without profile_id
/// and pixel_format_name, with the lower-case pixel format.
[[nodiscard]] nlohmann::json profile_context_object(const TargetProfile& profile);

/// Reads a ProfileBuilder from a JSON object, refusing unknown keys; errors
/// are of kind Json.
[[nodiscard]] ProfileResult<ProfileBuilder> profile_builder_from_json(const nlohmann::json& value);

/// The image codecs every synthesised capability lists, in this order; "jpeg"
/// and "jpeg_a8" follow only when the board decodes JPEG. Also what is left
/// when JPEG is turned off on a profile that lists no codecs.
inline constexpr std::array<std::string_view, 7> kNonJpegCodecs{
    "store", "qoi", "rle16", "rle16_a8", "rle32", "png", "anim_qoi"};

/// What the board has, besides its chip name and pixel format.
struct PlatformFlags {
  bool psram = false;
  bool software_jpeg = false;
  bool hardware_jpeg = false;
  bool kba = false;
  bool dma2d = false;
  std::optional<std::uint32_t> image_cache_bytes;  ///< absent or 0: the memory kind's default
};

/// Synthesises a complete profile for a chip of the kelt family.
[[nodiscard]] ProfileResult<TargetProfile> platform_profile(std::string_view target,
                                                            std::string_view pixel_format,
                                                            const PlatformFlags& flags);

/// Reads, checks and resolves a YAML (or JSON) profile file; the file (from the disk) and the
/// artifacts it names are recorded in `reads`.
[[nodiscard]] ProfileResult<TargetProfile> load_profile(std::string_view path, const FileReads& reads = FileReads());

/// Rebuilds the profile stored in a compile context's "profile" member.
[[nodiscard]] ProfileResult<TargetProfile> profile_from_context_value(nlohmann::json value);

/// The same operation under the name the compile-context loader uses.
[[nodiscard]] ProfileResult<TargetProfile> resolve_profile_value(nlohmann::json value);

}  // namespace kav
