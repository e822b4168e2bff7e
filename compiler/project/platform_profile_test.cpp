/*
 * Checks which inputs platform_profile accepts, and which numbers, names and capability entries
 * follow from the target, the pixel format and the board flags. One test spells out a whole
 * profile, another loops over the flag combinations and recomputes the expected values, and the
 * rest fix single rules such as the identifiers, the cache fallback and the refusals. Since
 * platform_profile ends in validate_profile, defaults and the profile_id set there are covered as
 * well. The tests share only two constant codec lists and can run in any order.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/project/profile.h"
#include "compiler/project/profile_test_support.h"

namespace kav {

namespace {

using nlohmann::json;

// JSON arrays compare element by element, so these lists fix the order of the codecs as well as
// their names.
const json kBaseCodecs = {"store", "qoi", "rle16", "rle16_a8", "rle32", "png", "anim_qoi"};
const json kJpegCodecs = {"store", "qoi", "rle16", "rle16_a8", "rle32", "png", "anim_qoi", "jpeg", "jpeg_a8"};

TEST(PlatformProfile, PsramRgb565WithNothingElse) {
  PlatformFlags flags;
  flags.psram = true;
  // The padded, upper-case input must come out as plain "keltra" and "rgb565" in the name below.
  auto got = platform_profile(" KELTRA ", "RGB565", flags);
  ASSERT_TRUE(got.has_value()) << got.error().message();
  const TargetProfile& p = *got;
  EXPECT_EQ(p.name, "keltra_rgb565_psram");
  EXPECT_EQ(p.pixel_format, PixelFormat::Rgb565);
  EXPECT_EQ(p.resource_alignment, 64u);
  EXPECT_EQ(p.stride_alignment, 64u);
  EXPECT_EQ(p.tile_width, 0u);
  EXPECT_EQ(p.tile_height, 0u);
  EXPECT_EQ(p.image_auto_min_pixels, 4096u);
  EXPECT_EQ(p.image_auto_min_savings_percent, 25u);
  EXPECT_EQ(p.image_cache_budget_bytes, 2097152u);
  EXPECT_EQ(p.animation_frame_budget_bytes, 2097152u);
  EXPECT_EQ(p.image_codec, ImageCodecPolicy::Auto);
  EXPECT_FALSE(p.hardware_jpeg);
  EXPECT_TRUE(p.image_auto_allow_lossy);
  // platform_profile leaves the fields from here to font_codec unset, so these are the defaults of
  // validate_profile.
  EXPECT_TRUE(p.image_cache_enabled);
  EXPECT_EQ(p.tile_index_min_commands, 16u);
  EXPECT_EQ(p.jpeg_quality, 85u);
  EXPECT_EQ(p.animation_max_players, 4u);
  EXPECT_EQ(p.font_codec, FontCodec::A8);
  EXPECT_EQ(p.profile_id, 3532828721u);  // CRC-32 of "RGB565:64:64:auto"
  ASSERT_TRUE(p.capability.has_value());
  // Compares the whole object, so a missing, extra or changed entry fails; key order does not
  // matter.
  EXPECT_EQ(*p.capability, json::parse(R"({
    "schema_version": 1, "board": "keltra-effective-build", "target": "keltra",
    "panel": "application-defined", "qiv_revision": "effective-build",
    "pixel_formats": ["rgb565"],
    "codecs": ["store", "qoi", "rle16", "rle16_a8", "rle32", "png", "anim_qoi"],
    "alpha_modes": ["opaque", "a8_plane"],
    "acceleration": {"jpeg": "unavailable", "kba": "unavailable", "dma2d": "unavailable", "memory": "psram"}
  })"));
}

// Every combination of the five board flags on both memory kinds: the
// numbers follow the memory kind and hardware JPEG, the capability records
// the rest.
TEST(PlatformProfile, EveryFlagCombination) {
  // Five bits give 32 flag sets; with three targets and two formats that makes 192 profiles.
  for (int bits = 0; bits < 32; ++bits) {
    for (const char* target : {"keltra", "keltan", "keltis"}) {
      for (const char* format : {"rgb565", "rgb888"}) {
        PlatformFlags f;
        // Each flag reads its own bit, and a non-zero result counts as true: bits 5 means PSRAM
        // with hardware JPEG, for which the savings below are 15.
        f.psram = bits & 1;
        f.software_jpeg = bits & 2;
        f.hardware_jpeg = bits & 4;
        f.kba = bits & 8;
        f.dma2d = bits & 16;
        SCOPED_TRACE(std::string(target) + " " + format + " flags " + std::to_string(bits));
        auto got = platform_profile(target, format, f);
        ASSERT_TRUE(got.has_value()) << got.error().message();
        const TargetProfile& p = *got;
        const std::string memory = f.psram ? "psram" : "internal";
        EXPECT_EQ(p.name, std::string(target) + "_" + format + "_" + memory);
        const std::uint32_t align = f.psram ? 64 : 4;
        EXPECT_EQ(p.resource_alignment, align);
        EXPECT_EQ(p.stride_alignment, align);
        EXPECT_EQ(p.image_auto_min_pixels, f.psram ? 4096u : 16384u);
        EXPECT_EQ(p.animation_frame_budget_bytes, f.psram ? 2097152u : 65536u);
        EXPECT_EQ(p.image_cache_budget_bytes, f.psram ? 2097152u : 98304u);
        // The target name matters only without PSRAM: with no hardware JPEG, keltan gets 25 on
        // PSRAM but 65 on internal memory.
        std::uint32_t savings = f.psram ? (f.hardware_jpeg ? 15 : 25)
                                        : (std::string(target) == "keltan" ? 65 : 50);
        EXPECT_EQ(p.image_auto_min_savings_percent, savings);
        EXPECT_EQ(p.hardware_jpeg, f.hardware_jpeg);
        EXPECT_EQ(p.pixel_format_name, std::string(format) == "rgb565" ? "RGB565" : "RGB888");
        // Shown only when the identifier check fails, as the text the CRC is expected to be taken
        // over.
        const std::string id_text = p.pixel_format_name + ":" + std::to_string(align) + ":" +
                                    std::to_string(align) + ":auto";
        // The identifier depends on format and memory kind only.
        PlatformFlags plain;
        // Keeps PSRAM alone, so equal identifiers show that the JPEG, kba and dma2d flags do not
        // enter the hash.
        plain.psram = f.psram;
        EXPECT_EQ(p.profile_id, platform_profile(target, format, plain)->profile_id) << id_text;

        const json& cap = *p.capability;
        EXPECT_EQ(cap["codecs"], f.software_jpeg || f.hardware_jpeg ? kJpegCodecs : kBaseCodecs);
        EXPECT_EQ(cap["alpha_modes"], std::string(format) == "rgb888"
                                          ? json({"opaque", "a8_plane", "straight"})
                                          : json({"opaque", "a8_plane"}));
        EXPECT_EQ(cap["pixel_formats"], json::array({format}));
        const char* jpeg = f.hardware_jpeg ? "hardware" : f.software_jpeg ? "software" : "unavailable";
        EXPECT_EQ(cap["acceleration"], (json{{"jpeg", jpeg},
                                             {"kba", f.kba ? "enabled" : "unavailable"},
                                             {"dma2d", f.dma2d ? "enabled" : "unavailable"},
                                             {"memory", memory}}));
        EXPECT_EQ(cap["board"], std::string(target) + "-effective-build");
        EXPECT_EQ(cap["target"], target);
        // Nine is the number of entries capability_object writes, so an added one fails here even
        // though no line above compares it.
        EXPECT_EQ(cap.size(), 9u);
      }
    }
  }
}

TEST(PlatformProfile, IdentifiersArePinned) {
  // Literal values catch a change to the hashed text or to the hash itself, which comparing two
  // computed identifiers, as the flag loop does, would miss.
  struct Case {
    const char* format;
    bool psram;
    std::uint32_t id;
  };
  // CRC-32 of "RGB565:64:64:auto", "RGB565:4:4:auto", "RGB888:64:64:auto", "RGB888:4:4:auto".
  const Case cases[] = {{"rgb565", true, 3532828721u},
                        {"rgb565", false, 1340691471u},
                        {"rgb888", true, 18992436u},
                        {"rgb888", false, 1993274711u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + (c.psram ? " psram" : " internal"));
    PlatformFlags f;
    f.psram = c.psram;
    // One target is enough, because its name is not part of the hashed text.
    auto got = platform_profile("keltra", c.format, f);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->profile_id, c.id);
  }
}

TEST(PlatformProfile, InternalRgb888Keltan) {
  // Default flags mean no PSRAM, so the internal values apply: alignment 4 and the smaller
  // budgets.
  auto got = platform_profile("keltan", "rgb888", PlatformFlags{});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->name, "keltan_rgb888_internal");
  EXPECT_EQ(got->resource_alignment, 4u);
  EXPECT_EQ(got->image_auto_min_savings_percent, 65u);
  EXPECT_EQ(got->image_cache_budget_bytes, 98304u);
  EXPECT_EQ(got->animation_frame_budget_bytes, 65536u);
  EXPECT_EQ((*got->capability)["alpha_modes"], json({"opaque", "a8_plane", "straight"}));
  // Flags and format are the same as above, so the drop from 65 to 50 comes from the target name
  // alone.
  EXPECT_EQ(platform_profile("keltis", "rgb888", PlatformFlags{})->image_auto_min_savings_percent, 50u);
}

TEST(PlatformProfile, HardwareJpegWinsOverSoftwareInAcceleration) {
  PlatformFlags f;
  f.psram = true;
  f.hardware_jpeg = true;
  // With both decoders set, hardware decides the savings and the acceleration entry, and the JPEG
  // codecs are still listed once.
  f.software_jpeg = true;
  auto got = platform_profile("keltra", "rgb565", f);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->image_auto_min_savings_percent, 15u);
  EXPECT_TRUE(got->hardware_jpeg);
  EXPECT_EQ((*got->capability)["acceleration"]["jpeg"], "hardware");
  EXPECT_EQ((*got->capability)["codecs"], kJpegCodecs);
}

TEST(PlatformProfile, ImageCacheBytes) {
  struct Case {
    std::optional<std::uint32_t> given;
    bool psram;
    std::uint32_t expected;
  };
  // Absent and 0 both fall back to the memory kind's budget, while 1 and the largest u32 pass
  // through with no minimum or cap.
  const Case cases[] = {{std::nullopt, true, 2097152},  {0u, true, 2097152}, {1u, true, 1},
                        {0u, false, 98304},            {4294967295u, false, 4294967295u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given ? std::to_string(*c.given) : "absent");
    PlatformFlags f;
    f.psram = c.psram;
    f.image_cache_bytes = c.given;
    EXPECT_EQ(platform_profile("keltra", "rgb565", f)->image_cache_budget_bytes, c.expected);
  }
}

TEST(PlatformProfile, RefusesOtherTargetsAndPixelFormats) {
  struct Case {
    const char* target;
    const char* format;
    const char* message;  // nullptr: accepted
  };
  // The bare prefix is enough, outer white space is trimmed and case is ignored. "kel tra" keeps
  // its inner space and so fails the prefix test, while "keltra_1" passes that and fails at the
  // underscore. The refused "YUV" is quoted in lower case because the message uses the normalised
  // text.
  const Case cases[] = {
      {"kelt", "rgb565", nullptr},
      {"kelt9x", "rgb565", nullptr},
      {"KeltOR", "Rgb888", nullptr},
      {"\tkeltra\n", " rgb565 ", nullptr},
      {"kelt-x", "rgb565", "invalid MUB-QIV target \"kelt-x\"; expected kelt*"},
      {"keltra_1", "rgb565", "invalid MUB-QIV target \"keltra_1\"; expected kelt*"},
      {"xkelt", "rgb565", "invalid MUB-QIV target \"xkelt\"; expected kelt*"},
      {"", "rgb565", "invalid MUB-QIV target \"\"; expected kelt*"},
      {"kel tra", "rgb565", "invalid MUB-QIV target \"kel tra\"; expected kelt*"},
      {"keltra", "argb8888", "platform profiles require pixel_format rgb565 or rgb888, got \"argb8888\""},
      {"keltra", "YUV", "platform profiles require pixel_format rgb565 or rgb888, got \"yuv\""},
      // The target is checked first.
      {"xkelt", "argb8888", "invalid MUB-QIV target \"xkelt\"; expected kelt*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto got = platform_profile(c.target, c.format, PlatformFlags{});
    if (c.message == nullptr) {
      EXPECT_TRUE(got.has_value()) << got.error().message();
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), ProfileError::validation(c.message));
    }
  }
}

}  // namespace
}  // namespace kav
