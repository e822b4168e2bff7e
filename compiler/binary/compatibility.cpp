// The compatibility contract of this compiler build.

#include "compiler/binary/compatibility.h"

#include <string>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/kavc_version.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/kmd.h"
#include "format/ksr.h"

namespace kav {

namespace {

using nlohmann::json;

constexpr std::uint32_t kConfigAbiVersion = 4;
constexpr std::uint32_t kContractSchemaVersion = 1;

json version_object(const FormatVersion& version) { return compat_version_object(version.major, version.minor); }

/// Every variant (feature) of a format, name to the version that introduced it.
json variant_table(const CatalogFormat& format) {
  json table = json::object();
  for (const auto& [name, version] : format.features) table[name] = version_object(version);
  return table;
}

/// The features this compiler offers, with the version of each one's contract.
json compiler_features() {
  json features = json::object();
  for (const std::string_view name :
       {"application_headers", "compile_context", "authoring_semantics", "source_component_detach",
        "source_transform_verify", "runtime_authoring_geometry", "authoring_asset_info", "font_text_metrics",
        "scene_inspection"})
    features[std::string(name)] = 1;
  features["link_feature_report"] = 2;
  for (const std::string_view name : {"bundle_inspection", "animation_deflate", "font_a8_rle", "raster_warp_grid",
                                      "image_alpha_mask", "bundle_byte_budget", "cli_resource_overrides",
                                      "media_options", "localization"})
    features[std::string(name)] = 1;
  features["runtime_link"] = common::runtime_link_abi::version;
  features["jpeg_disable_constraint"] = true;
  features["image_policy_modes"] = json::array({"auto", "speed", "size"});
  features["image_encoding_cache"] = 1;
  features["image_dither"] = 3;
  features["video_import"] = 1;
  features["timelines"] = 2;
  for (const std::string_view name : {"rigs", "smooth_rotation", "scene_swipe_target"}) features[std::string(name)] = 1;
  return features;
}

}  // namespace

json compat_version_object(std::uint16_t major, std::uint16_t minor) {
  json object = json::object();
  object["major"] = major;
  object["minor"] = minor;
  return object;
}

std::expected<json, CatalogError> build_compatibility_report(const FormatCatalog& catalog,
                                                             std::string_view build_id) {
  // The enum codes and the deployable variant are the built-in catalog's handles, checked
  // when the program is built; the format versions and variant tables come from `catalog`.
  // nlohmann's object keeps its members in byte order of their names, the
  // order the contract is written in.
  json report = json::object();
  report["schema_version"] = kContractSchemaVersion;
  report["kavc_version"] = std::string(kKavcVersion);
  report["build_commit"] = std::string(build_id);
  report["compiler_features"] = compiler_features();
  report["formats"] = json{{"ksb", version_object(catalog.ksb.version)},
                           {"krb", version_object(catalog.krb.version)},
                           {"kfb", version_object(catalog.kfb.version)},
                           {"kavb", version_object(catalog.kavb.version)},
                           {"kavb_deployable", version_object(kavb::feature::deployable)},
                           {"ksr", version_object(catalog.ksr.version)},
                           {"kmd", version_object(catalog.kmd.version)}};
  report["format_variants"] =
      json{{"ksb", variant_table(catalog.ksb)}, {"krb", variant_table(catalog.krb)}, {"kfb", variant_table(catalog.kfb)}};
  report["requirements_version"] = ksr::requirements_version::extended_capacity;
  report["config"] = json{{"abi_version", kConfigAbiVersion}, {"schema_version", kRuntimeConfigSchemaVersion}};
  report["kmd_runtime_abi"] = json{{"major", kmd::runtime_abi::major}, {"minor", kmd::runtime_abi::minor}};
  return report;
}

std::expected<json, CatalogError> build_compatibility_report(std::string_view build_id) {
  return build_compatibility_report(format_catalog(), build_id);
}

}  // namespace kav
