// Checks compiled resources against the codecs and alpha modes that the
// target's capability object says its runtime can draw, so that a build never
// ships a payload the device cannot decode. Vector payloads are drawn by the
// vector renderer, not a decoder, and raw a8 alpha masks by every runtime.

#include "compiler/image/image.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/codec/codec.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {
namespace {

// The names of one capability list; absent or not an array means no
// restriction (empty), and items that are not strings are ignored.
std::set<std::string, std::less<>> names_of(const nlohmann::json& capability, const char* key) {
  std::set<std::string, std::less<>> out;
  const auto found = capability.find(key);
  if (found == capability.end() || !found->is_array()) return out;
  for (const nlohmann::json& item : *found) {
    if (item.is_string()) out.insert(item.get<std::string>());
  }
  return out;
}

// The catalog's name of a code, or "unknown_" and the code for one it lacks.
std::string name_of(const catalog_detail::EnumGroupRows& group, std::uint32_t code) {
  for (const catalog_tables::EnumRow& row : group.rows) {
    if (row.code == code) return std::string(row.value);
  }
  return "unknown_" + std::to_string(code);
}

}  // namespace

ImageResult<void> check_resource_capability(
    std::span<const ResourceMemberItem> resources,
    const nlohmann::json* capability) {
  if (capability == nullptr || !capability->is_object()) return {};
  const auto codecs = names_of(*capability, "codecs");
  const auto alpha_modes = names_of(*capability, "alpha_modes");
  if (codecs.empty() && alpha_modes.empty()) return {};
  const auto board_item = capability->find("board");
  const std::string board = board_item != capability->end() && board_item->is_string()
                                ? board_item->get<std::string>()
                                : "unknown";


  for (const ResourceMemberItem& numbered : resources) {
    const CompiledResource& r = *numbered.resource;
    if (r.codec == common::codec::vector) continue;
    if (!codecs.empty()) {
      const std::string codec = name_of(common::codec::group, r.codec);
      if (!codecs.contains(codec)) {
        return std::unexpected(
            ImageError{ImageError::UnsupportedCodec{board, codec, numbered.resource_id}});
      }
      if (r.codec == common::codec::anim_qoi &&
          (anim_header_flags(r.payload).value_or(0) & krb::anim_flag::jpeg_frames) != 0) {
        const std::string required = r.alpha_mode == common::alpha_mode::opaque ? "jpeg" : "jpeg_a8";
        if (!codecs.contains(required)) {
          return std::unexpected(ImageError{
              ImageError::UnsupportedAnimationCodec{board, required, numbered.resource_id}});
        }
      }
    }
    const bool alpha_mask = r.codec == common::codec::store && r.pixel_format == common::pixel_format::a8;
    if (!alpha_modes.empty() && !alpha_mask) {
      const std::string mode = name_of(common::alpha_mode::group, r.alpha_mode);
      if (!alpha_modes.contains(mode)) {
        return std::unexpected(
            ImageError{ImageError::UnsupportedAlphaMode{board, mode, numbered.resource_id}});
      }
    }
  }
  return {};
}

}  // namespace kav
