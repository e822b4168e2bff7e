#pragma once
// Test helpers for resource members: compiled resources built from catalog
// names, and little-endian reads and patches of finished members.

#include <cstdint>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/codec/codec.h"
#include "compiler/codec/codec_test_support.h"
#include "compiler/support/hash.h"

namespace kav::testing {

inline std::uint8_t code_of(ResourceCodeGroup group, std::string_view name) {
  auto code = resource_code(group, name);
  EXPECT_TRUE(code.has_value()) << name;
  return code.value_or(0);
}

/// A still resource with the given codec and payload, opaque RGB565, decoded caching.
inline CompiledResource make_resource(std::string_view codec, ByteBuffer payload) {
  CompiledResource resource;
  resource.source_path = "images/a.png";
  resource.codec = code_of(ResourceCodeGroup::Codec, codec);
  resource.pixel_format = code_of(ResourceCodeGroup::PixelFormat, "rgb565");
  resource.alpha_mode = code_of(ResourceCodeGroup::AlphaMode, "opaque");
  resource.cache_policy = code_of(ResourceCodeGroup::CachePolicy, "decode_lru");
  resource.width = 3;
  resource.height = 2;
  resource.stride = 8;
  resource.raw_size = 12;
  resource.content_hash = kav::crc32(payload);
  resource.payload = std::move(payload);
  return resource;
}

/// A JPEG that asks the device to dither while decoding.
inline CompiledResource dithered_jpeg(ByteBuffer payload) {
  CompiledResource resource = make_resource("jpeg", std::move(payload));
  resource.decode_dither = true;
  return resource;
}

inline std::uint64_t le(ByteView bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

inline void put(ByteBuffer& bytes, std::size_t at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

/// Writes a member of the given resources at data alignment 4.
inline ByteBuffer member_of(std::vector<std::pair<std::uint32_t, CompiledResource>> resources,
                            std::uint32_t alignment = 4, std::uint32_t target = 0) {
  auto member = write_resource_member(resources, 0, target, alignment);
  EXPECT_TRUE(member.has_value()) << (member ? "" : member.error().message());
  return member.value_or(ByteBuffer{});
}

/// The directory entry (type, offset, size, count) of the section of `type`.
struct SectionAt {
  std::size_t entry = 0;  ///< where its directory entry starts
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t count = 0;
};
inline std::optional<SectionAt> find_section(ByteView member, std::uint16_t type) {
  const std::size_t count = le(member, 16, 2);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 32 + 16 * i;
    if (le(member, at, 2) == type)
      return SectionAt{at, static_cast<std::uint32_t>(le(member, at + 4, 4)),
                       static_cast<std::uint32_t>(le(member, at + 8, 4)),
                       static_cast<std::uint32_t>(le(member, at + 12, 4))};
  }
  return std::nullopt;
}

inline constexpr std::uint16_t kResTable = 0x0101;
inline constexpr std::uint16_t kResData = 0x0102;
inline constexpr std::uint16_t kDither = 0x0103;
inline constexpr std::uint16_t kMedia = 0x0104;

}  // namespace kav::testing
