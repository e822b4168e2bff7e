// The external-asset manifest: one JSON document of assets, each with its symbol name, source
// file, size, codec settings and an optional placeholder in a scene. Named keys are read with
// their types; every other key of an asset is kept with its value for the options read later
// (the video import's among them). A manifest or target with a key it does not know, a
// missing or repeated field, or a value of the wrong type or range is refused whole.

#include "compiler/assets/assets.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json_record.h"

namespace kav {

JsonResult<void> read_json_field(JsonIn& in, AssetTargetHint& out) {
  static const JsonRecord<AssetTargetHint> record = JsonRecord<AssetTargetHint>("struct TargetHint")
                                                         .required("scene", &AssetTargetHint::scene)
                                                         .required("image", &AssetTargetHint::image);
  return read_json_record(in, out, record);
}

JsonResult<void> read_json_field(JsonIn& in, ManifestAsset& out) {
  static const JsonRecord<ManifestAsset> record = JsonRecord<ManifestAsset>("struct Asset")
                                                       .required("name", &ManifestAsset::name)
                                                       .required("src", &ManifestAsset::src)
                                                       .optional("width", &ManifestAsset::width)
                                                       .optional("height", &ManifestAsset::height)
                                                       .optional("target", &ManifestAsset::target)
                                                       .defaulted("codec", &ManifestAsset::codec)
                                                       .optional("quality", &ManifestAsset::quality)
                                                       .optional("dither", &ManifestAsset::dither)
                                                       .optional("animation_codec", &ManifestAsset::animation_codec)
                                                       .optional("max_fps", &ManifestAsset::max_fps)
                                                       .other_keys(&ManifestAsset::extra)
                                                       .object_form_only();
  return read_json_record(in, out, record);
}

JsonResult<void> read_json_field(JsonIn& in, AssetManifest& out) {
  static const JsonRecord<AssetManifest> record =
      JsonRecord<AssetManifest>("struct Manifest").required("assets", &AssetManifest::assets);
  return read_json_record(in, out, record);
}

JsonResult<AssetManifest> read_asset_manifest(std::string_view text) { return read_json_text_as<AssetManifest>(text); }

}  // namespace kav
