/*
 * Checks the in-memory side of target profiles: the built-in host defaults, the step that turns a
 * ProfileBuilder into a validated TargetProfile, the two edits that add or drop codecs, and the
 * two JSON forms a profile is written in. Most cases start from a default builder or host profile
 * and change a few fields, so a result can be traced to that change. Exact messages, profile ids
 * and key counts are pinned, because the order of checks, the hashed layout and the set of written
 * keys are all part of the behaviour. No files are read here.
 */
#include "compiler/project/profile.h"
#include "compiler/project/profile_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kav {

namespace {

using nlohmann::json;

// Lets a single comparison cover both the error's kind and its message.
ProfileError validation_error(std::string message) {
  return ProfileError::validation(std::move(message));
}

// Other tests in this file build on these values: a default builder validates to this same
// profile, and its serialized form is spelled out in full further down.
TEST(DefaultHostProfile, Rgb565HasTheDocumentedDefaults) {
  const TargetProfile p = default_host_profile(PixelFormat::Rgb565);
  EXPECT_EQ(p.name, "host_rgb565");
  EXPECT_EQ(p.pixel_format, PixelFormat::Rgb565);
  EXPECT_EQ(p.pixel_format_name, "RGB565");
  EXPECT_EQ(p.resource_alignment, 64u);
  EXPECT_EQ(p.stride_alignment, 64u);
  EXPECT_EQ(p.tile_width, 64u);
  EXPECT_EQ(p.tile_height, 64u);
  EXPECT_EQ(p.tile_index_min_commands, 16u);
  EXPECT_EQ(p.jpeg_quality, 85u);
  EXPECT_EQ(p.animation_max_players, 4u);
  // 2 MiB, that is 2 * 1024 * 1024.
  EXPECT_EQ(p.animation_frame_budget_bytes, 2097152u);
  EXPECT_EQ(p.font_codec, FontCodec::A8);
  EXPECT_EQ(p.image_codec, ImageCodecPolicy::Default);
  EXPECT_TRUE(p.image_cache_enabled);
  EXPECT_TRUE(p.image_auto_allow_lossy);
  EXPECT_FALSE(p.capability.has_value());
  EXPECT_FALSE(p.calibration.has_value());
  // CRC-32 of "RGB565:64:64:64x64".
  EXPECT_EQ(p.profile_id, 1765980744u);
}

// The layout numbers are the same for all three formats, so the differing ids come from the format
// name at the start of the hashed text.
TEST(DefaultHostProfile, NamesFollowThePixelFormat) {
  EXPECT_EQ(default_host_profile(PixelFormat::Rgb888).name, "host_rgb888");
  EXPECT_EQ(default_host_profile(PixelFormat::Rgb888).pixel_format_name, "RGB888");
  EXPECT_EQ(default_host_profile(PixelFormat::Argb8888).name, "host_argb8888");
  EXPECT_EQ(default_host_profile(PixelFormat::Argb8888).pixel_format_name, "ARGB8888");
  // CRC-32 of "RGB888:64:64:64x64" and "ARGB8888:64:64:64x64".
  EXPECT_EQ(default_host_profile(PixelFormat::Rgb888).profile_id, 435944890u);
  EXPECT_EQ(default_host_profile(PixelFormat::Argb8888).profile_id, 511065023u);
}

TEST(ValidateProfile, PixelFormatIsLowerCasedButNotTrimmed) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // Letter case is folded before the lookup but blanks are kept, so " rgb565" and "rgb 565" are
  // unknown formats rather than sloppy spellings of a known one.
  const Case cases[] = {{"rgb565", true}, {"RGB565", true}, {"Rgb565", true}, {" rgb565", false},
                        {"rgb 565", false}, {"ARGB8888", true}, {"bgr565", false}};
  const TargetProfile reference = default_host_profile(PixelFormat::Rgb565);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ProfileBuilder b;
    b.pixel_format = c.text;
    auto got = validate_profile(std::move(b));
    ASSERT_EQ(got.has_value(), c.accepted);
    if (!c.accepted) {
      std::string lowered = c.text;
      // The refusal quotes the lower-cased text, so the expectation is folded the same way. The
      // cast to unsigned char is needed because std::tolower is undefined for negative values
      // other than EOF, which a plain char may hold.
      for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(got.error(), validation_error("unknown pixel format \"" + lowered +
                                              "\"; expected rgb565, rgb888 or argb8888"));
    } else if (c.text == "RGB565" || c.text == "Rgb565") {
      // Compares the whole profile, so the spelling given must leave no trace in the name, the
      // format name or the id.
      EXPECT_EQ(*got, reference);
    }
  }
}

TEST(ValidateProfile, RefusesEachOutOfRangeValueWithItsMessage) {
  struct Case {
    const char* label;
    // A plain function pointer is enough because the lambdas capture nothing; one with a capture
    // would not convert to it.
    void (*fill)(ProfileBuilder&);
    const char* message;  // nullptr: accepted
  };
  // Limits are tested from both sides where both exist, for example savings 100 and 101 or players
  // 255 and 256. The power-of-two check comes before the 65536 limit: 2^31 has one bit set and
  // gets the limit message, while 3 * 2^30 has two bits set and is refused as no power of two.
  // Tiles of 0x0 mean auto, but a single 0 beside 64 is refused, as auto applies to both
  // dimensions or neither. The alignments are built from unsigned constants because 3 * 2^30 does
  // not fit in a signed int.
  const Case cases[] = {
      {"codec Auto", [](ProfileBuilder& b) { b.image_codec = "Auto"; },
       "image_codec must be 'default', 'auto', 'speed' or 'size', got \"Auto\""},
      {"codec auto", [](ProfileBuilder& b) { b.image_codec = "auto"; }, nullptr},
      {"codec size", [](ProfileBuilder& b) { b.image_codec = "size"; }, nullptr},
      {"codec ' speed'", [](ProfileBuilder& b) { b.image_codec = " speed"; },
       "image_codec must be 'default', 'auto', 'speed' or 'size', got \" speed\""},
      {"resource 0", [](ProfileBuilder& b) { b.resource_alignment = 0; },
       "resource_alignment must be a power of two"},
      {"resource 3", [](ProfileBuilder& b) { b.resource_alignment = 3; },
       "resource_alignment must be a power of two"},
      {"resource 48", [](ProfileBuilder& b) { b.resource_alignment = 48; },
       "resource_alignment must be a power of two"},
      {"resource 1", [](ProfileBuilder& b) { b.resource_alignment = 1; }, nullptr},
      {"resource 4096", [](ProfileBuilder& b) { b.resource_alignment = 4096; }, nullptr},
      {"stride 6", [](ProfileBuilder& b) { b.stride_alignment = 6; },
       "stride_alignment must be a power of two"},
      // Each aligned start may cost the whole alignment in padding: 64 KiB is the most taken.
      {"resource 65536", [](ProfileBuilder& b) { b.resource_alignment = 65536; }, nullptr},
      {"resource 131072", [](ProfileBuilder& b) { b.resource_alignment = 131072; },
       "resource_alignment must be at most 65536"},
      {"resource 2^30", [](ProfileBuilder& b) { b.resource_alignment = 1u << 30; },
       "resource_alignment must be at most 65536"},
      {"resource 2^31", [](ProfileBuilder& b) { b.resource_alignment = 1u << 31; },
       "resource_alignment must be at most 65536"},
      {"resource 3 * 2^30", [](ProfileBuilder& b) { b.resource_alignment = 3u << 30; },
       "resource_alignment must be a power of two"},
      {"stride 65536", [](ProfileBuilder& b) { b.stride_alignment = 65536; }, nullptr},
      {"stride 2^31", [](ProfileBuilder& b) { b.stride_alignment = 1u << 31; },
       "stride_alignment must be at most 65536"},
      {"both alignments too large",
       [](ProfileBuilder& b) {
         // Both are 1048576, well past the limit, so the message shows that resource_alignment is
         // checked before stride_alignment.
         b.resource_alignment = 1u << 20;
         b.stride_alignment = 1u << 20;
       },
       "resource_alignment must be at most 65536"},
      {"tile 0x0", [](ProfileBuilder& b) { b.tile_width = 0; b.tile_height = 0; }, nullptr},
      {"tile 8x65535", [](ProfileBuilder& b) { b.tile_width = 8; b.tile_height = 65535; }, nullptr},
      {"tile 64x32", [](ProfileBuilder& b) { b.tile_width = 64; b.tile_height = 32; }, nullptr},
      {"tile 0x64", [](ProfileBuilder& b) { b.tile_width = 0; b.tile_height = 64; },
       "tile size must be 8..65535 or both dimensions auto"},
      {"tile 4x64", [](ProfileBuilder& b) { b.tile_width = 4; b.tile_height = 64; },
       "tile size must be 8..65535 or both dimensions auto"},
      {"tile 65536x64", [](ProfileBuilder& b) { b.tile_width = 65536; b.tile_height = 64; },
       "tile size must be 8..65535 or both dimensions auto"},
      {"savings 100", [](ProfileBuilder& b) { b.image_auto_min_savings_percent = 100; }, nullptr},
      {"savings 101", [](ProfileBuilder& b) { b.image_auto_min_savings_percent = 101; },
       "image_auto_min_savings_percent must be 0..100"},
      {"jpeg 0", [](ProfileBuilder& b) { b.jpeg_quality = 0; }, "jpeg_quality must be 1..100"},
      {"jpeg 101", [](ProfileBuilder& b) { b.jpeg_quality = 101; }, "jpeg_quality must be 1..100"},
      {"jpeg 100", [](ProfileBuilder& b) { b.jpeg_quality = 100; }, nullptr},
      {"players 0", [](ProfileBuilder& b) { b.animation_max_players = 0; },
       "animation_max_players must be 1..255"},
      {"players 256", [](ProfileBuilder& b) { b.animation_max_players = 256; },
       "animation_max_players must be 1..255"},
      {"players 255", [](ProfileBuilder& b) { b.animation_max_players = 255; }, nullptr},
      {"frame budget 0", [](ProfileBuilder& b) { b.animation_frame_budget_bytes = 0; },
       "animation_frame_budget_bytes must be positive"},
      {"speed jpeg alone", [](ProfileBuilder& b) { b.animation_speed_hardware_jpeg = true; },
       "animation_speed_hardware_jpeg requires hardware_jpeg: true"},
      {"speed jpeg with hardware false",
       [](ProfileBuilder& b) { b.animation_speed_hardware_jpeg = true; b.hardware_jpeg = false; },
       "animation_speed_hardware_jpeg requires hardware_jpeg: true"},
      {"speed jpeg with hardware",
       [](ProfileBuilder& b) { b.animation_speed_hardware_jpeg = true; b.hardware_jpeg = true; }, nullptr},
      // The pixel format is checked first, then the codec, then the rest.
      {"all three wrong",
       [](ProfileBuilder& b) {
         // Three faults at once: only the first check to fail is reported, so this message fixes
         // the format as the first check.
         b.pixel_format = "yuv";
         b.image_codec = "fast";
         b.animation_speed_hardware_jpeg = true;
       },
       "unknown pixel format \"yuv\"; expected rgb565, rgb888 or argb8888"},
      {"codec and speed wrong",
       [](ProfileBuilder& b) {
         // With the format left valid, the codec is reported ahead of the missing hardware_jpeg.
         b.image_codec = "fast";
         b.animation_speed_hardware_jpeg = true;
       },
       "image_codec must be 'default', 'auto', 'speed' or 'size', got \"fast\""},
      {"speed before alignment",
       [](ProfileBuilder& b) {
         // Places the speed switch ahead of the alignments. Together with the two cases above,
         // this gives the order format, codec, speed switch, alignment.
         b.resource_alignment = 3;
         b.animation_speed_hardware_jpeg = true;
       },
       "animation_speed_hardware_jpeg requires hardware_jpeg: true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new builder for each case: its defaults are valid, so a refusal can only come from what
    // fill changed.
    ProfileBuilder b;
    c.fill(b);
    auto got = validate_profile(std::move(b));
    if (c.message == nullptr) {
      EXPECT_TRUE(got.has_value()) << got.error().message();
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), validation_error(c.message));
    }
  }
}

// Two builders with the same layout but a different name, size limit, codec policy, JPEG quality
// and capability must get the same id. A new input to the hash would change the ids of existing
// profiles and fail here.
TEST(ValidateProfile, ProfileIdCoversOnlyTheLayout) {
  ProfileBuilder a;
  a.tile_width = 0;
  a.tile_height = 0;
  ProfileBuilder b;
  b.tile_width = 0;
  b.tile_height = 0;
  b.name = "other";
  b.bundle_max_bytes = 1000;
  b.image_codec = "size";
  b.jpeg_quality = 10;
  b.capability.emplace(json{{"codecs", json::array({"store"})}});
  // Validation consumes the builder through std::move, so a and b must not be used again. The
  // result is dereferenced unchecked, which holds because the values set above are all in range.
  const TargetProfile pa = *validate_profile(std::move(a));
  const TargetProfile pb = *validate_profile(std::move(b));
  EXPECT_EQ(pa.profile_id, pb.profile_id);
  // CRC-32 of "RGB565:64:64:auto".
  EXPECT_EQ(pa.profile_id, 3532828721u);
  ProfileBuilder c;
  c.tile_width = 64;
  c.tile_height = 32;
  // 64x32 differs from the default 64x64 only in height, so the id must depend on both tile
  // dimensions.
  EXPECT_NE(validate_profile(std::move(c))->profile_id, default_host_profile(PixelFormat::Rgb565).profile_id);
}

// The codec entry is added to the capability after it has been moved into the profile. Setting
// animation_oxa4 on the builder therefore changes the codec list the caller supplied.
TEST(ValidateProfile, GivenNameIsKeptAndOxa4IsAppliedLast) {
  ProfileBuilder b;
  b.name = "Board A";
  b.animation_oxa4 = true;
  b.capability.emplace(json{{"codecs", json::array({"store"})}});
  const TargetProfile p = *validate_profile(std::move(b));
  EXPECT_EQ(p.name, "Board A");
  EXPECT_TRUE(p.animation_oxa4);
  // The new entry goes at the end, and the existing order is kept.
  EXPECT_EQ((*p.capability)["codecs"], json::array({"store", "oxa_oxb"}));

  ProfileBuilder empty_codecs;
  empty_codecs.animation_oxa4 = true;
  empty_codecs.capability.emplace(json{{"codecs", json::array()}});
  // An empty list stays empty even with the switch on; adding the entry would turn a list that
  // names no codec into one that names a single codec.
  EXPECT_EQ((*validate_profile(std::move(empty_codecs))->capability)["codecs"], json::array());
}

TEST(ProfileEnableAnimationOxa4, AppendsOnceAndOnlyToNonEmptyCodecLists) {
  struct Case {
    const char* label;
    std::optional<json> capability;
    std::optional<json> expected;
  };
  // The search for "oxa_oxb" is exact, so "OXA_OXB" does not count as present and a second
  // spelling is added, unlike pixel formats, where case is ignored. A codecs value that is not an
  // array, or a capability without codecs, is left as it is.
  const Case cases[] = {
      {"no capability", std::nullopt, std::nullopt},
      {"store", json{{"codecs", {"store"}}}, json{{"codecs", {"store", "oxa_oxb"}}}},
      {"already listed", json{{"codecs", {"oxa_oxb", "store"}}}, json{{"codecs", {"oxa_oxb", "store"}}}},
      {"other case is not the same", json{{"codecs", {"OXA_OXB"}}}, json{{"codecs", {"OXA_OXB", "oxa_oxb"}}}},
      {"empty", json{{"codecs", json::array()}}, json{{"codecs", json::array()}}},
      {"not an array", json{{"codecs", "store"}}, json{{"codecs", "store"}}},
      {"no codecs", json{{"board", "b"}}, json{{"board", "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TargetProfile p = default_host_profile(PixelFormat::Rgb565);
    if (c.capability) p.capability.emplace(*c.capability);
    // Called twice on purpose: the second call must find the entry added by the first and leave
    // the list alone. The flag is set even when there is no capability to edit.
    profile_enable_animation_oxa4(p);
    profile_enable_animation_oxa4(p);
    EXPECT_TRUE(p.animation_oxa4);
    ASSERT_EQ(p.capability.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(*p.capability, *c.expected);
    }
  }
}

// The command line's JPEG switch edits the profile here; the cases of its codec lists are
// tested through the target flags. A refusal leaves the profile as it was.
TEST(ProfileDisableJpeg, DropsJpegOrRefusesWithoutChangingTheProfile) {
  TargetProfile p = default_host_profile(PixelFormat::Rgb565);
  p.hardware_jpeg = true;
  // In nlohmann's brace syntax {"store", "jpeg"} becomes an array, while the doubled braces around
  // the jpeg pair make an object. The capability has to change in two places: the codec is dropped
  // from the list, and the jpeg acceleration entry becomes "unavailable" rather than being erased.
  p.capability.emplace(json{{"codecs", {"store", "jpeg"}}, {"acceleration", {{"jpeg", "hardware"}}}});
  ASSERT_TRUE(profile_disable_jpeg(p).has_value());
  EXPECT_FALSE(p.hardware_jpeg);
  EXPECT_EQ(*p.capability, (json{{"codecs", {"store"}}, {"acceleration", {{"jpeg", "unavailable"}}}}));

  TargetProfile only_jpeg = default_host_profile(PixelFormat::Rgb565);
  only_jpeg.hardware_jpeg = true;
  // "jpeg_a8" counts as a JPEG codec too, so removing it would leave the list empty, and that is
  // what triggers the refusal.
  only_jpeg.capability.emplace(json{{"codecs", {"jpeg_a8"}}});
  // Copied before the call, so the comparison at the end catches a partial edit, such as
  // hardware_jpeg being cleared before the refusal is found.
  const TargetProfile before = only_jpeg;
  const auto refused = profile_disable_jpeg(only_jpeg);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "--disable-jpeg leaves no supported image codecs in this profile; declare the required non-JPEG codecs "
            "or keep JPEG enabled");
  EXPECT_TRUE(only_jpeg == before);
}

TEST(SerializeProfile, WritesTheAlwaysKeysAndOnlySetOptionalOnes) {
  const TargetProfile host = default_host_profile(PixelFormat::Rgb565);
  const json plain = serialize_profile(host);
  // The count repeats what the full comparison below proves, but it gives a quick signal when a
  // key is added or lost. Defaults such as image_dither, bundle_max_bytes and font_codec do not
  // appear among the 22 keys.
  EXPECT_EQ(plain.size(), 22u);
  EXPECT_EQ(plain,
            json::parse(R"({"name":"host_rgb565","pixel_format":"Rgb565","pixel_format_name":"RGB565",
              "resource_alignment":64,"stride_alignment":64,"tile_width":64,"tile_height":64,
              "tile_index_min_commands":16,"static_bake_min_commands":0,"image_compress_min_pixels":0,
              "image_codec":"default","image_auto_min_pixels":0,"image_auto_min_savings_percent":0,
              "image_cache_budget_bytes":0,"image_cache_enabled":true,"image_auto_allow_lossy":true,
              "hardware_jpeg":false,"jpeg_quality":85,"animation_max_players":4,
              "animation_frame_budget_bytes":2097152,"animation_speed_hardware_jpeg":false,
              "profile_id":1765980744})"));

  TargetProfile more = host;
  more.bundle_max_bytes = 1;
  more.image_dither = true;
  json extended = serialize_profile(more);
  // The 22 keys written for any profile plus the two set above.
  EXPECT_EQ(extended.size(), 24u);
  EXPECT_EQ(extended["bundle_max_bytes"], 1);
  EXPECT_EQ(extended["image_dither"], true);

  // The default a8 codec is left out of the output, so a reader has to take a missing font_codec
  // to mean a8.
  more.font_codec = FontCodec::A8Rle;
  EXPECT_EQ(serialize_profile(more)["font_codec"], "a8_rle");
}

// profile_from_context_value refuses profile_id as an unknown field, so the stored object must not
// carry it. The format is lower-cased from the "Argb8888" form used by serialize_profile.
TEST(ProfileContextObject, DropsDerivedKeysAndLowerCasesTheFormat) {
  const TargetProfile argb = default_host_profile(PixelFormat::Argb8888);
  const json full = serialize_profile(argb);
  EXPECT_EQ(full["pixel_format"], "Argb8888");
  EXPECT_EQ(full["pixel_format_name"], "ARGB8888");
  const json stored = profile_context_object(argb);
  EXPECT_EQ(stored["pixel_format"], "argb8888");
  EXPECT_FALSE(stored.contains("pixel_format_name"));
  EXPECT_FALSE(stored.contains("profile_id"));
  // Exactly the two derived keys are gone, so a further key dropped by mistake would show here.
  EXPECT_EQ(stored.size(), full.size() - 2);
}

}  // namespace
}  // namespace kav
