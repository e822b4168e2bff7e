/*
 * Turns codec and cache policy choices into text, and names into the one-byte codes that a
 * compiled resource carries. The texts come from constant tables indexed by the enum's numeric
 * value, so table order and enum order must agree. resource_code works the other way: it picks the
 * catalog rows of one group and searches them by name. No state is kept between calls.
 */
#include "compiler/codec/compiled_resource.h"

#include <array>
#include <cassert>
#include <limits>

#include "compiler/diagnostics/image_error.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/krb.h"

namespace kav {
namespace {

constexpr std::array<std::string_view, 9> kCodecChoiceNames{
    "Store", "Qoi", "Png", "Rle16", "Rle16A8", "Rle32", "Jpeg", "Speed", "Size"};
// Catches a kind added before Size without its name; it compares only counts, so swapped names
// would still compile.
static_assert(kCodecChoiceNames.size() == static_cast<std::size_t>(ImageCodecChoice::Kind::Size) + 1);

// Both spellings of a policy sit in one row: `debug` for the debug text, `code` for a lookup
// through resource_code.
struct CachePolicyNames {
  std::string_view debug;
  std::string_view code;
};
constexpr std::array<CachePolicyNames, 3> kCachePolicyNames{{
    {"MmapDirect", "mmap_direct"},
    {"DecodeLru", "decode_lru"},
    {"Preload", "preload"},
}};
static_assert(kCachePolicyNames.size() == static_cast<std::size_t>(CachePolicyChoice::Preload) + 1);

}  // namespace

std::string codec_choice_debug_text(const ImageCodecChoice& choice) {
  std::string text(kCodecChoiceNames[static_cast<std::size_t>(choice.kind)]);
  if (choice.kind == ImageCodecChoice::Kind::Jpeg)
    text += " { quality: " + std::to_string(choice.quality) + " }";
  return text;
}

std::string_view cache_policy_choice_name(CachePolicyChoice choice) {
  return kCachePolicyNames[static_cast<std::size_t>(choice)].debug;
}

std::string cache_policy_choice_debug_text(std::optional<CachePolicyChoice> choice) {
  if (!choice) return "None";
  return "Some(" + std::string(cache_policy_choice_name(*choice)) + ")";
}

std::string_view cache_policy_code_name(CachePolicyChoice choice) {
  return kCachePolicyNames[static_cast<std::size_t>(choice)].code;
}

std::expected<std::uint8_t, ImageError> resource_code(ResourceCodeGroup group,
                                                      std::string_view name) {
  catalog_detail::EnumGroupRows rows;
  switch (group) {
    case ResourceCodeGroup::Codec:
      rows = common::codec::group;
      break;
    case ResourceCodeGroup::PixelFormat:
      rows = common::pixel_format::group;
      break;
    case ResourceCodeGroup::AlphaMode:
      rows = common::alpha_mode::group;
      break;
    case ResourceCodeGroup::CachePolicy:
      rows = krb::cache_policy::group;
      break;
  }
  // The match is exact and case-sensitive: "png" is found, "Png" is not.
  for (const catalog_tables::EnumRow& row : rows.rows) {
    if (row.value != name) continue;
    // The record keeps each code in one byte; the catalog's tables are ours and
    // every code of these groups is small.
    assert(row.code <= std::numeric_limits<std::uint8_t>::max() && "resource codes fit one byte");
    return static_cast<std::uint8_t>(row.code);
  }
  // The error takes its group name from the first row, so a group's table must not be empty.
  return std::unexpected(ImageError{ImageError::Format{CatalogError{
      CatalogError::UnknownEnumValue{std::string(rows.rows.front().group), std::string(name)}}}});
}

}  // namespace kav
