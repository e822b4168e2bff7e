// Reads a ProfileBuilder from the JSON object a compile context stores: the
// 32 profile keys, unknown keys refused, null taken as absent.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/project/profile.h"
#include "compiler/support/json_record.h"

namespace kav {

namespace {

// The position of each text is what ties it to the enum: "a8" sits at index 0 like FontCodec::A8
// and "a8_rle" at index 1 like FontCodec::A8Rle. A new codec has to take the same place here as
// its number in FontCodec.
inline constexpr std::array<std::string_view, 2> kFontCodecNames{"a8", "a8_rle"};

// capability and calibration take any JSON value; null means absent.
JsonResult<void> read_optional_json(JsonIn& in, OptionalJson& out) {
  // Reading goes into a temporary first, so a failed read returns before the caller's slot is
  // touched.
  std::optional<nlohmann::json> value;
  if (auto read = read_json_field(in, value); !read) return read;
  // The else branch clears a value the slot may already hold, so after a successful read it
  // reflects this JSON alone.
  if (value) out.emplace(std::move(*value));
  else out.reset();
  return {};
}

}  // namespace

// The codec becomes an enum while the JSON is read, unlike pixel_format and image_codec, which
// stay texts in the builder until validate_profile resolves them.
JsonResult<void> read_json_field(JsonIn& in, FontCodec& out) {
  return read_json_enum(in, out, kFontCodecNames);
}

JsonResult<void> read_json_field(JsonIn& in, ProfileBuilder& out) {
  using B = ProfileBuilder;
  // Built once, on the first call, and shared by later ones. A new profile key needs an entry
  // here, a ProfileBuilder member, and, for profile files, an entry in kProfileKeys and a read in
  // load_profile. The last two entries name their own reader because their slots hold arbitrary
  // JSON instead of a fixed type.
  static const JsonRecord<B> record = JsonRecord<B>("struct ProfileBuilder")
      .optional("name", &B::name)
      .optional("pixel_format", &B::pixel_format)
      .optional("resource_alignment", &B::resource_alignment)
      .optional("stride_alignment", &B::stride_alignment)
      .optional("tile_width", &B::tile_width)
      .optional("tile_height", &B::tile_height)
      .optional("tile_index_min_commands", &B::tile_index_min_commands)
      .optional("static_bake_min_commands", &B::static_bake_min_commands)
      .optional("static_bake_max_bytes", &B::static_bake_max_bytes)
      .optional("bundle_max_bytes", &B::bundle_max_bytes)
      .optional("font_codec", &B::font_codec)
      .optional("image_compress_min_pixels", &B::image_compress_min_pixels)
      .optional("image_codec", &B::image_codec)
      .optional("image_dither", &B::image_dither)
      .optional("image_auto_min_pixels", &B::image_auto_min_pixels)
      .optional("image_auto_min_savings_percent", &B::image_auto_min_savings_percent)
      .optional("image_cache_budget_bytes", &B::image_cache_budget_bytes)
      .optional("image_cache_enabled", &B::image_cache_enabled)
      .optional("image_auto_allow_lossy", &B::image_auto_allow_lossy)
      .optional("hardware_jpeg", &B::hardware_jpeg)
      .optional("jpeg_quality", &B::jpeg_quality)
      .optional("animation_max_players", &B::animation_max_players)
      .optional("animation_frame_budget_bytes", &B::animation_frame_budget_bytes)
      .optional("animation_speed_hardware_jpeg", &B::animation_speed_hardware_jpeg)
      .optional("animation_deflate", &B::animation_deflate)
      .optional("animation_oxa4", &B::animation_oxa4)
      .optional("image_png", &B::image_png)
      .optional("image_png8", &B::image_png8)
      .optional("image_alpha_trim", &B::image_alpha_trim)
      .optional("deflate_zopfli", &B::deflate_zopfli)
      .optional("capability", &B::capability, read_optional_json)
      .optional("calibration", &B::calibration, read_optional_json);
  return read_json_record(in, out, record);
}

// No defaults are applied here: absent keys stay empty in the builder and are left for
// validate_profile. The reader's JsonError is wrapped whole, so ProfileError can still show its
// position and text.
ProfileResult<ProfileBuilder> profile_builder_from_json(const nlohmann::json& value) {
  auto read = read_json_as<ProfileBuilder>(value);
  if (!read) return std::unexpected(ProfileError{ProfileError::Json{std::move(read.error())}});
  return std::move(*read);
}

}  // namespace kav
