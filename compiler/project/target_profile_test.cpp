/*
 * Exercises the resolution of a target profile from its flags, covering the host, chip and
 * profile-file bases and the overrides laid on them. The fixture writes small YAML and JSON files
 * into a scratch directory, so the file-based cases go through the real loader. Several tests fix
 * the order of checks as well as the values, because that order decides which message a user sees.
 * Others fix that the profile identifier and name stay as the base set them when budgets or codecs
 * change.
 */
#include "compiler/project/target_profile.h"

#include <algorithm>
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/dependency_record.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using nlohmann::json;

// The codec names that remain when JPEG is left out. JSON arrays compare element by element, so
// the order here matters to the tests as much as the names.
const json kSeven = {"store", "qoi", "rle16", "rle16_a8", "rle32", "png", "anim_qoi"};

// Gives diagnostics a fixed placeholder, so a failure carrying a diagnostic cannot pass where a
// plain message is expected, even if the texts agree.
std::string message_of(const TargetProfileFailure& failure) {
  return failure.has_diagnostics() ? std::string("<diagnostics>") : failure.message();
}

/// The resolution as a road without a record of its reads asks it.
std::expected<TargetProfile, TargetProfileFailure> resolve(const TargetChoice& choice, const ResourceOverrides& overrides) {
  return resolve_target_profile(choice, overrides, FileReads());
}

// Supplies a scratch directory and a profile file in it. Members initialise in declaration order,
// so scratch_ must stay ahead of dir_, which is taken from it.
class TargetProfileFlags : public ::testing::Test {
 protected:
  // The path is the same on each call, so a later call in a test replaces the earlier profile. The
  // temporary stream closes at the end of its statement, which puts the text on disk before the
  // path is returned.
  std::filesystem::path profile_file(const std::string& yaml) {
    const std::filesystem::path path = dir_ / "board.yaml";
    std::ofstream(path) << yaml;
    return path;
  }
  kav::testing::TempDir scratch_;
  std::filesystem::path dir_ = scratch_.root();
};

TEST_F(TargetProfileFlags, NoFlagsGiveTheHostProfile) {
  auto got = resolve(TargetChoice{}, ResourceOverrides{});
  ASSERT_TRUE(got.has_value());
  // The built-in host profile for the default pixel format, untouched by any override.
  EXPECT_EQ(got->name, "host_rgb565");
  EXPECT_EQ(got->pixel_format, PixelFormat::Rgb565);
  EXPECT_EQ(got->pixel_format_name, "RGB565");
  EXPECT_EQ(got->profile_id, 1765980744u);  // CRC-32 of "RGB565:64:64:64x64"
  EXPECT_FALSE(got->capability.has_value());
  EXPECT_FALSE(got->calibration.has_value());
  EXPECT_FALSE(got->hardware_jpeg);
  EXPECT_FALSE(got->animation_oxa4);
  EXPECT_TRUE(got->image_cache_enabled);

  // The name and the pixel format of the host profile both follow the requested format.
  TargetChoice rgb888;
  rgb888.pixel_format = "rgb888";
  EXPECT_EQ(resolve(rgb888, {})->name, "host_rgb888");
  TargetChoice argb;
  argb.pixel_format = "argb8888";
  EXPECT_EQ(resolve(argb, {})->pixel_format, PixelFormat::Argb8888);
}

// Host pixel format names are matched by case: "rgb565" is known, "RGB565" is not. This failure
// carries a diagnostic with a code, unlike the plain messages of the other refusals.
TEST_F(TargetProfileFlags, UnknownHostPixelFormatGivesTheDiagnostic) {
  TargetChoice flags;
  flags.pixel_format = "RGB565";
  auto got = resolve(flags, {});
  ASSERT_FALSE(got.has_value());
  ASSERT_TRUE(got.error().has_diagnostics());
  const auto& list = std::get<std::vector<Diagnostic>>(got.error().detail);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], diagnostic_error("KAVC-RS-PIXEL-FORMAT",
                                      "unsupported pixel format: RGB565; expected rgb565, rgb888 or argb8888"));
}

TEST_F(TargetProfileFlags, RefusesFlagCombinationsInOrder) {
  struct Case {
    const char* label;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*edit)(TargetChoice&, ResourceOverrides&);
    const char* message;
  };
  // Rows that break two rules show which check comes first. With a profile, a chip and psram all
  // set, the exclusive pair is reported; with a capability flag and a bad font codec, the flag is.
  // The nonexistent profile path gives no file error, since both refusals come before the file is
  // opened. The last row shows that overrides are applied before JPEG is stripped.
  const Case cases[] = {
      {"profile and soc", [](TargetChoice& f, ResourceOverrides&) {
         f.profile = "/nonexistent.yaml";
         f.platform_soc = "keltra";
       }, "--profile and --platform-soc are mutually exclusive"},
      {"profile, soc and psram", [](TargetChoice& f, ResourceOverrides&) {
         f.profile = "/nonexistent.yaml";
         f.platform_soc = "keltra";
         f.psram = true;
       }, "--profile and --platform-soc are mutually exclusive"},
      {"psram alone", [](TargetChoice& f, ResourceOverrides&) { f.psram = true; },
       "platform capability flags require --platform-soc"},
      {"kba alone", [](TargetChoice& f, ResourceOverrides&) { f.kba = true; },
       "platform capability flags require --platform-soc"},
      {"dma2d with profile", [](TargetChoice& f, ResourceOverrides&) {
         f.dma2d = true;
         f.profile = "/nonexistent.yaml";
       }, "platform capability flags require --platform-soc"},
      {"software jpeg alone", [](TargetChoice& f, ResourceOverrides&) { f.software_jpeg = true; },
       "platform capability flags require --platform-soc"},
      {"hardware jpeg and bad font codec", [](TargetChoice& f, ResourceOverrides& o) {
         f.hardware_jpeg = true;
         o.font_codec = "A8";
       }, "platform capability flags require --platform-soc"},
      {"argb chip", [](TargetChoice& f, ResourceOverrides&) {
         f.platform_soc = "keltra";
         f.pixel_format = "argb8888";
       }, "platform profiles require pixel_format rgb565 or rgb888, got \"argb8888\""},
      {"bad chip", [](TargetChoice& f, ResourceOverrides&) { f.platform_soc = "stm32"; },
       "invalid MUB-QIV target \"stm32\"; expected kelt*"},
      {"font codec A8", [](TargetChoice&, ResourceOverrides& o) { o.font_codec = "A8"; },
       "unsupported --font-codec \"A8\"; expected 'a8' or 'a8_rle'"},
      {"font codec quoted", [](TargetChoice&, ResourceOverrides& o) { o.font_codec = "a\"8\n"; },
       "unsupported --font-codec \"a\\\"8\\n\"; expected 'a8' or 'a8_rle'"},
      {"font codec before jpeg", [](TargetChoice& f, ResourceOverrides& o) {
         o.font_codec = "rle";
         f.disable_jpeg = true;
       }, "unsupported --font-codec \"rle\"; expected 'a8' or 'a8_rle'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Fresh defaults for each row keep one row's edits from reaching the next.
    TargetChoice flags;
    ResourceOverrides overrides;
    c.edit(flags, overrides);
    auto got = resolve(flags, overrides);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(message_of(got.error()), c.message);
  }
}

// Asks for argb8888 while the file says rgb888, and the file wins. The font codec goes the other
// way: the override a8_rle replaces the a8 in the file.
TEST_F(TargetProfileFlags, ProfileFileDecidesThePixelFormat) {
  TargetChoice flags;
  flags.profile = profile_file("name: board\npixel_format: rgb888\nfont_codec: a8\n");
  flags.pixel_format = "argb8888";
  ResourceOverrides overrides;
  overrides.font_codec = "a8_rle";
  auto got = resolve(flags, overrides);
  ASSERT_TRUE(got.has_value()) << message_of(got.error());
  EXPECT_EQ(got->name, "board");
  EXPECT_EQ(got->pixel_format, PixelFormat::Rgb888);
  EXPECT_EQ(got->font_codec, FontCodec::A8Rle);

  // A budget is not part of what the identifier is made from, so changing it leaves profile_id as
  // it was.
  overrides.bundle_max_bytes = 4096;
  auto limited = resolve(flags, overrides);
  EXPECT_EQ(limited->bundle_max_bytes, 4096u);
  EXPECT_EQ(limited->profile_id, got->profile_id);

  // A file that cannot be read is reported as a plain message, not as a diagnostic.
  flags.profile = dir_ / "missing.yaml";
  auto missing = resolve(flags, {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().has_diagnostics());

  // Writes over the same board.yaml; the message starts with the path of the file that holds the
  // unknown key.
  flags.profile = profile_file("colour: red\n");
  EXPECT_EQ(message_of(resolve(flags, {}).error()),
            (dir_ / "board.yaml").string() + ": unknown profile key: colour");
}

// Both the profile and the capability artifact it names must appear in the record of reads, and
// nothing else may. The artifact is named relative to the profile, whose directory is where
// cap.json is written.
TEST_F(TargetProfileFlags, TheProfileFileAndItsArtifactsAreRecordedReads) {
  const json capability = {{"schema_version", 1}, {"board", "b"}, {"target", "t"}, {"panel", "p"},
                           {"qiv_revision", "r"}, {"pixel_formats", {"rgb565"}}, {"alpha_modes", {"opaque"}},
                           {"codecs", {"store", "png"}}, {"acceleration", json::object()}};
  std::ofstream(dir_ / "cap.json") << capability.dump();
  TargetChoice flags;
  flags.profile = profile_file("capability: cap.json\n");
  const FileReads reads = FileReads().recorded();
  ASSERT_TRUE(resolve_target_profile(flags, {}, reads).has_value());
  std::vector<std::string> recorded;
  // Paths are made canonical on both sides, since the recorded spelling may differ from the one
  // built here, for example through a symbolic link in the temporary directory.
  for (const std::filesystem::path& path : dependency_recorded_paths(reads))
    recorded.push_back(std::filesystem::weakly_canonical(path).string());
  // Sorting both lists keeps the test independent of the order in which the files were read.
  std::sort(recorded.begin(), recorded.end());
  std::vector<std::string> expected{std::filesystem::weakly_canonical(dir_ / "board.yaml").string(),
                                    std::filesystem::weakly_canonical(dir_ / "cap.json").string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(recorded, expected);
}

// On the host and file bases the given number replaces the budget outright, so 0 stays 0 and 9
// replaces the file's 5. On a chip the number goes into the making of the profile, where 0 does
// not mean an empty budget.
TEST_F(TargetProfileFlags, ImageCacheBytesOverridesEveryBase) {
  TargetChoice host;
  host.image_cache_bytes = 0;
  EXPECT_EQ(resolve(host, {})->image_cache_budget_bytes, 0u);
  host.image_cache_bytes = 777;
  EXPECT_EQ(resolve(host, {})->image_cache_budget_bytes, 777u);

  TargetChoice chip;
  chip.platform_soc = "keltra";
  chip.image_cache_bytes = 0;  // the chip profile falls back to its memory default
  EXPECT_EQ(resolve(chip, {})->image_cache_budget_bytes, 98304u);

  TargetChoice file;
  file.profile = profile_file("image_cache_budget_bytes: 5\n");
  file.image_cache_bytes = 9;
  EXPECT_EQ(resolve(file, {})->image_cache_budget_bytes, 9u);
}

TEST_F(TargetProfileFlags, SwitchesOnlyEverTurnOn) {
  TargetChoice flags;
  ResourceOverrides overrides;
  // Only image_png8 is set, yet both PNG fields must come out true.
  overrides.image_png8 = true;
  auto got = resolve(flags, overrides);
  EXPECT_TRUE(got->image_png);
  EXPECT_TRUE(got->image_png8);

  // The file turns the switches on and the default overrides are all false; the values must
  // survive, because false means unchanged rather than off.
  flags.profile = profile_file("image_png: true\nimage_alpha_trim: true\ndeflate_zopfli: true\n");
  got = resolve(flags, {});
  EXPECT_TRUE(got->image_png);
  EXPECT_TRUE(got->image_alpha_trim);
  EXPECT_TRUE(got->deflate_zopfli);

  // Cleared first, otherwise image_png8 from the start of the test would still be set and
  // image_png would come out true.
  overrides = {};
  overrides.static_bake_max_bytes = 12;
  overrides.image_alpha_trim = true;
  overrides.deflate_zopfli = true;
  got = resolve(TargetChoice{}, overrides);
  EXPECT_EQ(got->static_bake_max_bytes, 12u);
  EXPECT_TRUE(got->image_alpha_trim);
  EXPECT_TRUE(got->deflate_zopfli);
  EXPECT_FALSE(got->image_png);
}

// Tries the profile's own value against the enabling and disabling switches. The disabling one is
// applied last, so {true, true, true} ends as false, while {true, false, false} keeps the value
// from the file.
TEST_F(TargetProfileFlags, AnimationDeflateFlags) {
  struct Case {
    bool in_profile, enable, disable, expected;
  };
  const Case cases[] = {{false, false, false, false}, {false, true, false, true}, {true, false, false, true},
                        {true, false, true, false},   {false, true, true, false}, {true, true, true, false}};
  for (const Case& c : cases) {
    // Prints the three inputs as digits, so a failure in the row {true, false, true} is traced as
    // 101.
    SCOPED_TRACE(::testing::Message() << c.in_profile << c.enable << c.disable);
    TargetChoice flags;
    flags.profile = profile_file(c.in_profile ? "animation_deflate: true\n" : "name: x\n");
    flags.animation_deflate = c.enable;
    flags.disable_animation_deflate = c.disable;
    EXPECT_EQ(resolve(flags, {})->animation_deflate, c.expected);
  }
}

// A chip profile lists its codecs, so "oxa_oxb" is appended to the seven. The host profile has no
// capability to extend: the switch is recorded there and no capability is created for it.
TEST_F(TargetProfileFlags, AnimationOxa4AddsTheCodecWhenCodecsAreListed) {
  TargetChoice chip;
  chip.platform_soc = "keltra";
  ResourceOverrides overrides;
  overrides.animation_oxa4 = true;
  auto got = resolve(chip, overrides);
  EXPECT_TRUE(got->animation_oxa4);
  json expected = kSeven;
  expected.push_back("oxa_oxb");
  EXPECT_EQ((*got->capability)["codecs"], expected);

  auto host = resolve(TargetChoice{}, overrides);
  EXPECT_TRUE(host->animation_oxa4);
  EXPECT_FALSE(host->capability.has_value());
}

// Stripping JPEG has to state which codecs are left, so the host profile gains a capability that
// it did not have before, holding just the codec list.
TEST_F(TargetProfileFlags, DisableJpegOnTheHostProfile) {
  TargetChoice flags;
  flags.disable_jpeg = true;
  auto got = resolve(flags, {});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got->capability, (json{{"codecs", kSeven}}));
  EXPECT_FALSE(got->hardware_jpeg);
  EXPECT_EQ(got->profile_id, 1765980744u);  // stripping JPEG leaves the layout, and so the id, alone
}

// Combines everything that touches the codec list on a chip. The animation codec added by the
// override must still be there after JPEG is removed, and the acceleration entry for memory must
// be untouched while the one for jpeg changes.
TEST_F(TargetProfileFlags, DisableJpegOnChipProfiles) {
  TargetChoice flags;
  flags.platform_soc = "keltra";
  flags.psram = true;
  flags.hardware_jpeg = true;
  flags.disable_jpeg = true;
  ResourceOverrides overrides;
  overrides.animation_oxa4 = true;
  auto got = resolve(flags, overrides);
  ASSERT_TRUE(got.has_value()) << message_of(got.error());
  EXPECT_FALSE(got->hardware_jpeg);
  EXPECT_FALSE(got->animation_speed_hardware_jpeg);
  json expected = kSeven;
  expected.push_back("oxa_oxb");
  EXPECT_EQ((*got->capability)["codecs"], expected);
  EXPECT_EQ((*got->capability)["acceleration"]["jpeg"], "unavailable");
  EXPECT_EQ((*got->capability)["acceleration"]["memory"], "psram");
  // Name and identifier stay those of the base profile.
  EXPECT_EQ(got->name, "keltra_rgb565_psram");
  EXPECT_EQ(got->profile_id, 3532828721u);
}

TEST_F(TargetProfileFlags, DisableJpegOnCapabilityArtifacts) {
  struct Case {
    const char* label;
    json codecs;
    json acceleration;
    bool oxa4;
    // JSON null marks a row that must fail; the loop tests for it before looking at the result.
    json expected_codecs;  // null: refused
    json expected_acceleration;
  };
  json seven_and_oxa = kSeven;
  seven_and_oxa.push_back("oxa_oxb");
  // JPEG names are removed whatever their case, so {"png", "JPEG", "Jpeg_A8", "jpeg"} leaves
  // {"png"}. A list that becomes empty through this is refused, while one that was empty from the
  // start is filled with the seven defaults. The rows with animation_oxa4 set in the file expect
  // "oxa_oxb" at the end, even where the file's own list lacks it.
  const Case cases[] = {
      {"mixed case jpeg names", {"png", "JPEG", "Jpeg_A8", "jpeg"}, {{"jpeg", "hardware"}, {"kba", "enabled"}}, false,
       {"png"}, {{"jpeg", "unavailable"}, {"kba", "enabled"}}},
      {"only jpeg_a8", {"jpeg_a8"}, json::object(), false, nullptr, nullptr},
      {"empty list", json::array(), json::object(), false, kSeven, {{"jpeg", "unavailable"}}},
      {"oxa4 from the profile", json::array(), json::object(), true, seven_and_oxa, {{"jpeg", "unavailable"}}},
      {"oxa4 kept in a filtered list", {"store", "jpeg"}, json::object(), true, {"store", "oxa_oxb"},
       {{"jpeg", "unavailable"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const json capability = {{"schema_version", 1}, {"board", "b"}, {"target", "t"}, {"panel", "p"},
                             {"qiv_revision", "r"}, {"pixel_formats", {"rgb565"}}, {"alpha_modes", {"opaque"}},
                             {"codecs", c.codecs}, {"acceleration", c.acceleration}};
    // Replaces cap.json for each row, before the profile that refers to it is resolved.
    std::ofstream(dir_ / "cap.json") << capability.dump();
    TargetChoice flags;
    flags.disable_jpeg = true;
    flags.profile = profile_file(std::string("capability: cap.json\n") + (c.oxa4 ? "animation_oxa4: true\n" : ""));
    auto got = resolve(flags, {});
    if (c.expected_codecs.is_null()) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(message_of(got.error()),
                "--disable-jpeg leaves no supported image codecs in this profile; declare the required non-JPEG "
                "codecs or keep JPEG enabled");
      continue;
    }
    ASSERT_TRUE(got.has_value()) << message_of(got.error());
    EXPECT_EQ((*got->capability)["codecs"], c.expected_codecs);
    EXPECT_EQ((*got->capability)["acceleration"], c.expected_acceleration);
    // A field that has nothing to do with codecs must come through unchanged.
    EXPECT_EQ((*got->capability)["board"], "b");
  }
}

}  // namespace
}  // namespace kav
