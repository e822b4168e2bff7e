#pragma once
// The nine optional runtime modules, in the order the link contract
// references their providers. Private to compiler/bundle/.

#include <array>
#include <cstdint>
#include <string_view>

#include "format/common.h"

namespace kav::bundle_detail {

struct RuntimeFeatureRow {
  std::string_view name;
  std::uint32_t mask;             ///< its bit of the link contract's feature mask
  std::string_view provider;      ///< the symbol the link contract makes a link root
  std::string_view config_key;    ///< its build switch; empty: the module has none
};

inline constexpr std::array<RuntimeFeatureRow, 9> kRuntimeFeatures{{
    {"jpeg", common::runtime_feature::jpeg, "kav_codec_jpeg_provider", "MUB_KAV_ENABLE_JPEG"},
    {"png", common::runtime_feature::png, "kav_codec_png_provider", "MUB_KAV_ENABLE_PNG"},
    {"oxa", common::runtime_feature::oxa, "kav_anim_oxa_provider", "MUB_KAV_ENABLE_OXA"},
    {"reference", common::runtime_feature::reference, "kav_reference_provider", "MUB_KAV_ENABLE_REFERENCE_RENDERER"},
    {"vector", common::runtime_feature::vector, "kav_vector_provider", "MUB_KAV_ENABLE_VECTOR"},
    {"procedural", common::runtime_feature::procedural, "kav_procedural_provider", "MUB_KAV_ENABLE_PROCEDURAL"},
    {"anim_deflate", common::runtime_feature::anim_deflate, "kav_anim_deflate_provider", "MUB_KAV_ENABLE_ANIM_DEFLATE"},
    {"anim_spans", common::runtime_feature::anim_spans, "kav_anim_spans_provider", ""},
    {"image_warp", common::runtime_feature::image_warp, "kav_image_warp_draw", "MUB_KAV_ENABLE_IMAGE_WARP"},
}};

}  // namespace kav::bundle_detail
