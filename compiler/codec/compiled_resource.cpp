#include "compiler/codec/compiled_resource.h"

#include <array>
#include <cassert>
#include <limits>

#include "compiler/diagnostics/image_error.h"
#include "format/catalog.h"

namespace kav {
namespace {

constexpr std::array<std::string_view, 9> kCodecChoiceNames{
    "Store", "Qoi", "Png", "Rle16", "Rle16A8", "Rle32", "Jpeg", "Speed", "Size"};
static_assert(kCodecChoiceNames.size() == static_cast<std::size_t>(ImageCodecChoice::Kind::Size) + 1);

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

std::expected<std::uint8_t, ImageError> resource_code(const FormatCatalog& catalog,
                                                      ResourceCodeGroup group,
                                                      std::string_view name) {
  CatalogResult<std::uint32_t> code = std::unexpected(CatalogError{});
  switch (group) {
    case ResourceCodeGroup::Codec:
      code = catalog_common_enum_value(catalog, "codec", name);
      break;
    case ResourceCodeGroup::PixelFormat:
      code = catalog_common_enum_value(catalog, "pixel_format", name);
      break;
    case ResourceCodeGroup::AlphaMode:
      code = catalog_common_enum_value(catalog, "alpha_mode", name);
      break;
    case ResourceCodeGroup::CachePolicy:
      code = format_enum_value(catalog.krb, "cache_policy", name);
      break;
  }
  if (!code) return std::unexpected(ImageError{ImageError::Format{std::move(code.error())}});
  // The record keeps each code in one byte; the catalog's tables are ours and
  // every code of these groups is small.
  assert(*code <= std::numeric_limits<std::uint8_t>::max() && "resource codes fit one byte");
  return static_cast<std::uint8_t>(*code);
}

}  // namespace kav
