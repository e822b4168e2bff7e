/*
 * Checks how a target profile is built from outside text: from a YAML or JSON profile file with
 * the artifacts it names, and from the JSON object kept in a compile context. The file cases run
 * on a fixture that writes real files to a scratch directory and passes the path to load_profile,
 * so reading, parsing, path resolution and validation run together. Failures are compared by kind
 * and message text, which makes the wording and the order of the checks part of what is pinned
 * here. The context cases start from a parsed JSON value, where stricter typing and different
 * messages apply. The calendar check for calibration dates is tested directly.
 */
#include "compiler/project/profile_file.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/path.h"
#include "compiler/support/test_support.h"
#include "compiler/project/profile_test_support.h"

namespace kav {

namespace {

using nlohmann::json;

// Agrees with kCalibration on board, target and qiv_revision, so the two pass the cross-check
// until a case changes one of them. The capitals in "RGB565" and "JPEG" matter: a profile asking
// for rgb565 or hardware_jpeg is accepted against them, which shows that both lookups ignore case.
constexpr const char* kCapability = R"({"schema_version": 1, "board": "b1", "target": "keltra",
  "panel": "p", "qiv_revision": "r7", "pixel_formats": ["RGB565"], "codecs": ["store", "JPEG"],
  "alpha_modes": ["opaque"], "acceleration": {}})";
// The date is a leap day, so even the accepted case needs the February rule to be right.
constexpr const char* kCalibration = R"({"schema_version": 1, "board": "b1", "target": "keltra",
  "measured_at": "2024-02-29", "status": "fresh", "qiv_revision": "r7", "metrics": {}})";

// A scratch directory holding a profile file and its artifacts.
class ProfileFiles : public ::testing::Test {
 protected:
  // Creates the parent directories and replaces any file of the same name, which lets loops
  // rewrite one artifact per case. The temporary stream is destroyed at the end of its statement,
  // so the text is flushed and closed before the caller gets the path to load. Binary mode keeps
  // the newlines as written.
  std::string write(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = dir_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // Reuses the name board.yaml in the scratch root, so a second call overwrites the first profile,
  // and expected messages can be built with path("board.yaml").
  ProfileResult<TargetProfile> load(const std::string& yaml) { return load_profile(write("board.yaml", yaml)); }
  std::string path(const std::string& relative) const { return (dir_ / relative).string(); }

  // Must stay above dir_: members are initialized in declaration order, and the initializer of
  // dir_ calls root() on this one.
  testing::TempDir scratch_;
  std::filesystem::path dir_ = scratch_.root();
};

// Builds a whole error, so one EXPECT_EQ compares kind and message together.
ProfileError validation(std::string message) { return ProfileError::validation(std::move(message)); }

// An empty file and one holding only a comment have no mapping at the root, so they are refused
// like a list or a number. A profile that wants nothing but defaults still needs at least one key.
TEST_F(ProfileFiles, RootMustBeAMapping) {
  for (const char* text : {"", "- 1\n- 2\n", "42\n", "# only a comment\n"}) {
    SCOPED_TRACE(text);
    auto got = load(text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), validation(path("board.yaml") + ": profile must be a mapping"));
  }
}

// "auto" is stored as 0, and it has to be given for both dimensions. With pixel_format left out,
// the profile falls back to RGB565.
TEST_F(ProfileFiles, AutoTilesAndNoNameGiveUnnamedRgb565) {
  auto got = load("tile_width: auto\ntile_height: auto\n");
  // ASSERT ends the test here on failure, so the lines below never read a value that is absent.
  // The streamed message is evaluated only when the assertion fails, which is the only time there
  // is an error to read.
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->name, "unnamed");
  EXPECT_EQ(got->pixel_format, PixelFormat::Rgb565);
  EXPECT_EQ(got->tile_width, 0u);
  EXPECT_EQ(got->tile_height, 0u);
  // The id is computed from the layout, not read from the file. It equals the one the builder
  // gives for auto tiles at the default alignments, where the hashed text is "RGB565:64:64:auto".
  EXPECT_EQ(got->profile_id, 3532828721u);
}

// The thresholds and budgets get different small numbers, so a key wired to the wrong field shows
// up as a wrong value. The two switches that are on by default, image_cache_enabled and
// image_auto_allow_lossy, are written as false, since true would pass even if the key were
// ignored.
TEST_F(ProfileFiles, ReadsEveryKeyWithItsType) {
  auto got = load(R"(name: board
pixel_format: RGB888
resource_alignment: 32
stride_alignment: 16
tile_width: 32
tile_height: 16
tile_index_min_commands: 3
static_bake_min_commands: 4
static_bake_max_bytes: 5
bundle_max_bytes: 4294967295
font_codec: a8_rle
image_compress_min_pixels: 6
image_codec: speed
image_dither: true
image_auto_min_pixels: 7
image_auto_min_savings_percent: 8
image_cache_budget_bytes: 9
image_cache_enabled: false
image_auto_allow_lossy: false
hardware_jpeg: true
jpeg_quality: 70
animation_max_players: 2
animation_frame_budget_bytes: 10
animation_speed_hardware_jpeg: true
animation_deflate: true
animation_oxa4: true
image_png: true
image_png8: true
image_alpha_trim: true
deflate_zopfli: true
)");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  const TargetProfile& p = *got;
  EXPECT_EQ(p.name, "board");
  EXPECT_EQ(p.pixel_format, PixelFormat::Rgb888);
  EXPECT_EQ(p.resource_alignment, 32u);
  EXPECT_EQ(p.stride_alignment, 16u);
  EXPECT_EQ(p.tile_width, 32u);
  EXPECT_EQ(p.tile_height, 16u);
  EXPECT_EQ(p.tile_index_min_commands, 3u);
  EXPECT_EQ(p.static_bake_min_commands, 4u);
  EXPECT_EQ(p.static_bake_max_bytes, 5u);
  // The largest value 32 bits can hold; 4294967296, one more, is refused in KeyErrorsNameTheKey.
  EXPECT_EQ(p.bundle_max_bytes, 4294967295u);
  EXPECT_EQ(p.font_codec, FontCodec::A8Rle);
  EXPECT_EQ(p.image_compress_min_pixels, 6u);
  EXPECT_EQ(p.image_codec, ImageCodecPolicy::Speed);
  EXPECT_TRUE(p.image_dither);
  EXPECT_EQ(p.image_auto_min_pixels, 7u);
  EXPECT_EQ(p.image_auto_min_savings_percent, 8u);
  EXPECT_EQ(p.image_cache_budget_bytes, 9u);
  EXPECT_FALSE(p.image_cache_enabled);
  EXPECT_FALSE(p.image_auto_allow_lossy);
  EXPECT_TRUE(p.hardware_jpeg);
  EXPECT_EQ(p.jpeg_quality, 70u);
  EXPECT_EQ(p.animation_max_players, 2u);
  EXPECT_EQ(p.animation_frame_budget_bytes, 10u);
  // Accepted only because the document also sets hardware_jpeg to true; validation refuses this
  // switch without it.
  EXPECT_TRUE(p.animation_speed_hardware_jpeg);
  EXPECT_TRUE(p.animation_deflate);
  EXPECT_TRUE(p.animation_oxa4);
  EXPECT_TRUE(p.image_png);
  EXPECT_TRUE(p.image_png8);
  EXPECT_TRUE(p.image_alpha_trim);
  EXPECT_TRUE(p.deflate_zopfli);
}

// JSON goes through the same loader, since its objects are valid YAML flow mappings. The number 0
// and the word "auto" mean the same for a tile dimension, so this mixed pair counts as both auto
// and passes, whereas 0 beside a real size would be refused.
TEST_F(ProfileFiles, JsonDocumentsReadTheSameWay) {
  auto got = load(R"({"name": "j", "jpeg_quality": 50, "tile_width": "auto", "tile_height": 0})");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->name, "j");
  EXPECT_EQ(got->jpeg_quality, 50u);
  EXPECT_EQ(got->tile_width, 0u);
}

TEST_F(ProfileFiles, KeyErrorsNameTheKey) {
  struct Case {
    const char* yaml;
    ProfileErrorKind kind;
    std::string message;  // "{path}" is replaced by the profile path
  };
  // Integers must be plain decimal: quotes, a leading zero, a decimal point, an empty value, a
  // minus sign and 2^32 all give the same message. Booleans are just as strict, so 1 and yes fail,
  // and "auto" must be lower case. A message about one key's value carries no path, while an
  // unknown key is reported with the file's path. The Yaml kind covers duplicate keys, several
  // documents in one file and an unknown font codec; an unknown pixel format is a Validation error
  // instead.
  const Case cases[] = {
      {"tile_width: AUTO\ntile_height: 0\n", ProfileErrorKind::Validation,
       "profile tile_width must be an unsigned 32-bit integer or 'auto'"},
      {"jpeg_quality: \"85\"\n", ProfileErrorKind::Validation, "profile jpeg_quality must be an unsigned 32-bit integer"},
      {"jpeg_quality: 010\n", ProfileErrorKind::Validation, "profile jpeg_quality must be an unsigned 32-bit integer"},
      {"jpeg_quality: 85.0\n", ProfileErrorKind::Validation, "profile jpeg_quality must be an unsigned 32-bit integer"},
      {"jpeg_quality:\n", ProfileErrorKind::Validation, "profile jpeg_quality must be an unsigned 32-bit integer"},
      {"bundle_max_bytes: -1\n", ProfileErrorKind::Validation, "profile bundle_max_bytes must be an unsigned 32-bit integer"},
      {"bundle_max_bytes: 4294967296\n", ProfileErrorKind::Validation,
       "profile bundle_max_bytes must be an unsigned 32-bit integer"},
      {"image_dither: 1\n", ProfileErrorKind::Validation, "profile image_dither must be a bool"},
      {"image_dither: yes\n", ProfileErrorKind::Validation, "profile image_dither must be a bool"},
      {"name: 5\n", ProfileErrorKind::Validation, "profile name must be a string"},
      {"pixel_format: [rgb565]\n", ProfileErrorKind::Validation, "profile pixel_format must be a string"},
      {"capability: 3\n", ProfileErrorKind::Validation, "profile capability must be a string"},
      {"tile-width: 64\n", ProfileErrorKind::Validation, "{path}: unknown profile key: tile-width"},
      {"name: a\nprofile_id: 5\n", ProfileErrorKind::Validation, "{path}: unknown profile key: profile_id"},
      {"font_codec: a9\n", ProfileErrorKind::Yaml, "unknown variant `a9`, expected `a8` or `a8_rle`"},
      {"name: a\nname: b\n", ProfileErrorKind::Yaml, "duplicate entry with key \"name\" at line 2 column 1"},
      {"name: a\n---\nname: b\n", ProfileErrorKind::Yaml,
       "deserializing from YAML containing more than one document is not supported"},
      {"pixel_format: yuv\n", ProfileErrorKind::Validation,
       "unknown pixel format \"yuv\"; expected rgb565, rgb888 or argb8888"},
      // The first bad key in builder order is reported.
      {"jpeg_quality: x\nresource_alignment: x\n", ProfileErrorKind::Validation,
       "profile resource_alignment must be an unsigned 32-bit integer"},
  };
  // Every case overwrites the same board.yaml, so only the text of the current case is in play.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto got = load(c.yaml);
    ASSERT_FALSE(got.has_value());
    std::string expected = c.message;
    // The scratch path is known only at run time, so it is put in here; 6 is the length of
    // "{path}". Messages without the placeholder are compared unchanged.
    if (auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path("board.yaml"));
    EXPECT_EQ(got.error().kind(), c.kind);
    EXPECT_EQ(got.error().message(), expected);
  }
}

TEST_F(ProfileFiles, NonStringKeysAndTagsAreIgnored) {
  // The integer key 1 is skipped, although an unknown string key would be an error. Tags are
  // dropped from keys and values before lookup: "!key name" is read as name, and "!custom 40"
  // still counts as the integer 40.
  auto got = load("1: anything\n!key name: !!str tagged\n!note jpeg_quality: !custom 40\n");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->name, "tagged");
  EXPECT_EQ(got->jpeg_quality, 40u);
}

TEST_F(ProfileFiles, MissingFileIsAnIoError) {
  auto got = load_profile(path("absent.yaml"));
  ASSERT_FALSE(got.has_value());
  // Reaches into the variant to show that the operating system's error number survives, not just
  // its text.
  const auto* io = std::get_if<ProfileError::Io>(&got.error().detail);
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->error.os_error, ENOENT);
  EXPECT_EQ(got.error().message(), io->error.message);
  // Only the start is compared, because the rest holds the system's own wording. Code 2 is ENOENT.
  EXPECT_TRUE(got.error().developer_form().starts_with("Io(Os { code: 2, kind: NotFound, message: \""))
      << got.error().developer_form();
}

// The artifact names are relative and the files lie in profiles/, so the load succeeds only if
// names are resolved against the profile's directory rather than the working directory.
// hardware_jpeg is on, which also needs the JPEG entry in the capability.
TEST_F(ProfileFiles, ArtifactsAreReadBesideTheProfile) {
  write("profiles/cap.json", kCapability);
  write("profiles/cal.json", kCalibration);
  auto got = load_profile(
      write("profiles/board.yaml", "capability: cap.json\ncalibration: cal.json\nhardware_jpeg: true\n"));
  ASSERT_TRUE(got.has_value()) << got.error().message();
  // The artifact is kept as parsed: "RGB565" and "JPEG" keep their capitals even though the checks
  // ignore case.
  EXPECT_EQ(*got->capability, json::parse(kCapability));
  EXPECT_EQ(*got->calibration, json::parse(kCalibration));
}

TEST_F(ProfileFiles, ArtifactFileErrors) {
  const std::string profile = path("profiles/board.yaml");
  const std::string cap = path("profiles/cap.json");
  {
    // Has to run before anything writes cap.json, since the missing file is the point. The
    // board.yaml written here is the one the loop below loads again.
    auto got = load_profile(write("profiles/board.yaml", "capability: cap.json\n"));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), ProfileErrorKind::Validation);
    // The system's reason follows the path and can vary, so only the fixed part is compared.
    EXPECT_TRUE(got.error().message().starts_with("cannot read capability " + cap + ": ")) << got.error().message();
  }
  struct Case {
    const char* artifact;
    ProfileErrorKind kind;
    std::string message;
  };
  // The version must be the integer 1: 2, a missing key, 1.0 and a root that is not an object
  // share one message. Text that fails to parse has the Json kind instead. In the last case the
  // comma is character 21 and the closing brace character 22, so the reported column is that of
  // the brace.
  const Case cases[] = {
      {R"({"schema_version": 2})", ProfileErrorKind::Validation, cap + ": capability schema_version must be 1"},
      {R"({"board": "b"})", ProfileErrorKind::Validation, cap + ": capability schema_version must be 1"},
      {R"({"schema_version": 1.0})", ProfileErrorKind::Validation, cap + ": capability schema_version must be 1"},
      {R"([1])", ProfileErrorKind::Validation, cap + ": capability schema_version must be 1"},
      {R"({"schema_version": 1,})", ProfileErrorKind::Json,
       "invalid JSON in capability " + cap + ": trailing comma at line 1 column 22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.artifact);
    // Only the artifact changes between cases; the profile that names it stays in place.
    write("profiles/cap.json", c.artifact);
    auto got = load_profile(profile);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), c.kind);
    EXPECT_EQ(got.error().message(), c.message);
  }
}

// The artifact lies outside the profile's directory, so the load would fail if an absolute path
// were still looked up beside the profile.
TEST_F(ProfileFiles, AbsoluteArtifactPathsAreUsedAsGiven) {
  const std::string cap = write("elsewhere/cap.json", kCapability);
  auto got = load_profile(write("profiles/board.yaml", "capability: " + cap + "\n"));
  ASSERT_TRUE(got.has_value()) << got.error().message();
}

TEST_F(ProfileFiles, CapabilityAndCalibrationChecks) {
  struct Case {
    const char* label;
    std::string yaml;
    // Null here means that no file is written and no key is added to the YAML; the same holds for
    // calibration.
    json capability;  // null: none
    json calibration;
    std::string message;  // empty: accepted
  };
  const json cap = json::parse(kCapability);
  const json cal = json::parse(kCalibration);
  // Takes the base by value, so cap and cal stay intact for the other cases. A discarded value
  // asks for the key to be removed; null could not serve as that signal, being a JSON value a key
  // may really hold.
  auto with = [](json base, const char* key, json value) {
    if (value.is_discarded()) base.erase(key);
    else base[key] = std::move(value);
    return base;
  };
  const json drop = json(json::value_t::discarded);
  const std::string p = "{path}: ";
  // When several keys are missing the first in checking order is named, so board wins over
  // qiv_revision. The format message quotes the profile's own spelling, "Rgb888", or "rgb565" when
  // the key is absent. With both artifacts present, board, target and qiv_revision must agree:
  // "r7" against 7 is a mismatch, but 1 against true passes, because two values that are both not
  // strings count as equal. The hardware_jpeg type error has no path, since it comes from the key
  // reader.
  const Case cases[] = {
      {"valid pair", "", cap, cal, ""},
      {"missing panel", "", with(cap, "panel", drop), nullptr, p + "capability missing key: panel"},
      {"missing board first", "", with(with(cap, "board", drop), "qiv_revision", drop), nullptr,
       p + "capability missing key: board"},
      {"codecs not strings", "", with(cap, "codecs", json::array({"store", 1})), nullptr,
       p + "capability codecs must be a string list"},
      {"alpha_modes not a list", "", with(cap, "alpha_modes", "opaque"), nullptr,
       p + "capability alpha_modes must be a string list"},
      {"acceleration list", "", with(cap, "acceleration", json::array()), nullptr,
       p + "capability acceleration must be a mapping"},
      {"format not listed", "", with(cap, "pixel_formats", json::array({"rgb888"})), nullptr,
       p + "profile pixel format \"rgb565\" is not supported by its capability artifact"},
      {"format as written", "pixel_format: Rgb888\n", with(cap, "pixel_formats", json::array({"rgb565"})), nullptr,
       p + "profile pixel format \"Rgb888\" is not supported by its capability artifact"},
      {"hardware jpeg without codec", "hardware_jpeg: true\n", with(cap, "codecs", json::array({"store", "png"})),
       nullptr, p + "hardware_jpeg requires JPEG target capability"},
      {"hardware jpeg with JPEG", "hardware_jpeg: true\n", cap, nullptr, ""},
      {"hardware jpeg not a bool", "hardware_jpeg: 1\n", cap, nullptr, "profile hardware_jpeg must be a bool"},
      {"calibration alone", "", nullptr, cal, ""},
      {"missing metrics", "", nullptr, with(cal, "metrics", drop), p + "calibration missing key: metrics"},
      {"metrics list", "", nullptr, with(cal, "metrics", json::array()), p + "calibration metrics must be a mapping"},
      {"bad date", "", nullptr, with(cal, "measured_at", "2023-02-29"), p + "calibration measured_at must be an ISO date"},
      {"date not text", "", nullptr, with(cal, "measured_at", 20240229), p + "calibration measured_at must be an ISO date"},
      {"stale", "", cap, with(cal, "status", "stale"), p + "calibration is marked stale"},
      {"board mismatch", "", cap, with(cal, "board", "b2"), p + "capability/calibration target mismatch"},
      {"revision mismatch", "", cap, with(cal, "qiv_revision", 7), p + "capability/calibration target mismatch"},
      {"both not strings", "", with(cap, "target", 1), with(cal, "target", true), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string yaml = c.yaml;
    // A file left over from an earlier case does no harm, because the profile names an artifact
    // only when this case has just written it. Each case supplies at least one artifact, so the
    // YAML is never empty, which would be refused as not a mapping.
    if (!c.capability.is_null()) {
      write("cap.json", c.capability.dump());
      yaml += "capability: cap.json\n";
    }
    if (!c.calibration.is_null()) {
      write("cal.json", c.calibration.dump());
      yaml += "calibration: cal.json\n";
    }
    auto got = load(yaml);
    if (c.message.empty()) {
      EXPECT_TRUE(got.has_value()) << got.error().message();
      continue;
    }
    ASSERT_FALSE(got.has_value());
    std::string expected = c.message;
    if (auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path("board.yaml"));
    EXPECT_EQ(got.error(), validation(expected));
  }
}

TEST(IsIsoDate, FollowsTheCalendar) {
  struct Case {
    const char* text;
    bool valid;
  };
  // 2000 is a leap year because 400 divides it; 1900 is not, as 100 divides it but 400 does not.
  // The text must keep its ten-character shape: in "+024-+1-01" each plus takes the place of a
  // digit, giving year 24, month 1, day 1, while "2024-1-01" is one character short. A minus sign
  // is refused in the same position.
  const Case cases[] = {{"2024-02-29", true},  {"2000-02-29", true},  {"2023-02-28", true},
                        {"2024-12-31", true},  {"+024-+1-01", true},  {"2023-02-29", false},
                        {"1900-02-29", false}, {"2024-13-01", false}, {"2024-00-10", false},
                        {"2024-04-31", false}, {"2024-1-01", false},  {"20240229", false},
                        {"2024-02-29-", false}, {"2024-02-2x", false}, {"", false},
                        {"-024-01-01", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(profile_detail::is_iso_date(c.text), c.valid);
  }
}

TEST(ProfileFromContextValue, ContextCopyResolvesToTheSameProfile) {
  PlatformFlags flags;
  flags.psram = true;
  flags.hardware_jpeg = true;
  // Dereferenced without a check, so this test relies on keltra with rgb888 and these flags being
  // a valid combination.
  TargetProfile original = *platform_profile("keltra", "rgb888", flags);
  // This and the next two changes set keys that are written only when they differ from their
  // defaults, so the round trip covers optional keys too. The plain host profile in the loop
  // covers the case where they are left out.
  original.bundle_max_bytes = 1;
  original.font_codec = FontCodec::A8Rle;
  profile_enable_animation_oxa4(original);
  for (const TargetProfile& p : {original, default_host_profile(PixelFormat::Argb8888)}) {
    SCOPED_TRACE(p.name);
    auto again = profile_from_context_value(profile_context_object(p));
    ASSERT_TRUE(again.has_value()) << again.error().message();
    // The context object holds neither profile_id nor pixel_format_name, so full equality also
    // proves that reading derives both again with the same result.
    EXPECT_EQ(*again, p);
  }
}

TEST(ProfileFromContextValue, StrictReadingAndCapabilityChecks) {
  struct Case {
    const char* label;
    const char* value;
    ProfileErrorKind kind;
    std::string message;  // empty: accepted
  };
  // Type errors here have the Json kind and name u32, unlike the messages for profile files, and
  // null counts as absent where an empty YAML value is an error. A capability without
  // schema_version gets only type checks on the members it has; with version 1 the full artifact
  // checks run too, labelled "compile context". A calibration must carry its version. The
  // pixel_formats case has two bad members, and the one reported shows which is checked first.
  const Case cases[] = {
      {"empty object", "{}", ProfileErrorKind::Validation, ""},
      {"null means absent", R"({"tile_width": null, "capability": null})", ProfileErrorKind::Validation, ""},
      {"profile_id", R"({"profile_id": 1})", ProfileErrorKind::Json,
       "unknown field `profile_id`, expected one of `name`, `pixel_format`, `resource_alignment`, "
       "`stride_alignment`, `tile_width`, `tile_height`, `tile_index_min_commands`, `static_bake_min_commands`, "
       "`static_bake_max_bytes`, `bundle_max_bytes`, `font_codec`, `image_compress_min_pixels`, `image_codec`, "
       "`image_dither`, `image_auto_min_pixels`, `image_auto_min_savings_percent`, `image_cache_budget_bytes`, "
       "`image_cache_enabled`, `image_auto_allow_lossy`, `hardware_jpeg`, `jpeg_quality`, "
       "`animation_max_players`, `animation_frame_budget_bytes`, `animation_speed_hardware_jpeg`, "
       "`animation_deflate`, `animation_oxa4`, `image_png`, `image_png8`, `image_alpha_trim`, `deflate_zopfli`, "
       "`capability`, `calibration`"},
      {"negative", R"({"tile_width": -1})", ProfileErrorKind::Json, "invalid value: integer `-1`, expected u32"},
      {"too large", R"({"tile_width": 4294967296})", ProfileErrorKind::Json,
       "invalid value: integer `4294967296`, expected u32"},
      {"fraction", R"({"jpeg_quality": 85.0})", ProfileErrorKind::Json,
       "invalid type: floating point `85.0`, expected u32"},
      {"font codec", R"({"font_codec": "A8"})", ProfileErrorKind::Json,
       "unknown variant `A8`, expected `a8` or `a8_rle`"},
      {"not an object", "[]", ProfileErrorKind::Json, ""},
      {"capability not object", R"({"capability": [1]})", ProfileErrorKind::Validation,
       "context capability must be an object"},
      {"codecs not strings", R"({"capability": {"codecs": [1]}})", ProfileErrorKind::Validation,
       "context capability codecs must be a string list"},
      {"pixel_formats checked last", R"({"capability": {"pixel_formats": 1, "alpha_modes": [2]}})",
       ProfileErrorKind::Validation, "context capability alpha_modes must be a string list"},
      {"acceleration", R"({"capability": {"acceleration": []}})", ProfileErrorKind::Validation,
       "context capability acceleration must be an object"},
      {"capability version", R"({"capability": {"schema_version": 2}})", ProfileErrorKind::Validation,
       "unsupported context capability schema version"},
      {"unversioned capability skips member checks", R"({"capability": {"codecs": ["store"]}})",
       ProfileErrorKind::Validation, ""},
      {"versioned capability gets member checks", R"({"capability": {"schema_version": 1}})",
       ProfileErrorKind::Validation, "compile context: capability missing key: board"},
      {"calibration without version", R"({"calibration": {"status": "ok"}})", ProfileErrorKind::Validation,
       "unsupported context calibration schema version"},
      {"calibration not an object", R"({"calibration": 5})", ProfileErrorKind::Validation,
       "unsupported context calibration schema version"},
      {"calibration checked", R"({"calibration": {"schema_version": 1}})", ProfileErrorKind::Validation,
       "compile context: calibration missing key: board"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto got = profile_from_context_value(json::parse(c.value));
    // An empty message means accepted only together with the Validation kind. The "not an object"
    // case has the Json kind and no message, so it goes on to the failure checks, where its kind
    // alone is compared.
    if (c.message.empty() && c.kind == ProfileErrorKind::Validation) {
      EXPECT_TRUE(got.has_value()) << got.error().message();
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), c.kind);
    if (!c.message.empty()) {
      EXPECT_EQ(got.error().message(), c.message);
    }
  }
}

}  // namespace
}  // namespace kav
