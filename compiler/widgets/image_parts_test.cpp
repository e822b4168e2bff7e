// The readers of an image's storage, rotation, warp and trim keys.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/object_readers.h"
#include "compiler/widgets/image_parts.h"

namespace kav {
namespace {

using nlohmann::json;
using CK = ImageCodecChoice::Kind;

// One row of the storage table: JSON text goes in, and either the full options or the single
// finding comes out. The message and path are compared on refusal alone, so accepted rows leave
// both empty.
struct StorageCase {
  std::string name;
  std::string object;
  // An empty optional means the reader must refuse the object. This field picks which half of the
  // loop's checks runs.
  std::optional<ImageStorageOptions> expected;
  std::string message;  ///< the one finding when refused
  std::string path;
};

// Rows fall into three groups: values the reader accepts, values it quietly ignores or clamps, and
// values it refuses. Quality shows the difference: 0 is raised to 1 and 300 lowered to 100, but -5
// and 50.5 count as no quality, and the -5 still keeps the jpeg_quality alias beside it from being
// read.
TEST(ImageStorageOptions, KeysAndTheirFindings) {
  AutoCodecConfig config;
  // Seventy differs from the 50 used in the objects, so a row shows where its JPEG quality came
  // from. A quality taken from the target ends up in the codec choice alone, and the quality field
  // stays empty.
  config.jpeg_quality = 70;
  const auto opts = [](double scale, std::optional<ImageCodecChoice> codec,
                       std::optional<CachePolicyChoice> policy = std::nullopt,
                       std::optional<std::uint8_t> quality = std::nullopt) {
    return ImageStorageOptions{scale, codec, policy, quality};
  };
  // A store scale below 1 changes how the other keys are read. With no codec or with "speed" it
  // settles on Qoi, with "raw" it is refused, and "mmap" is refused under cache_policy instead of
  // store_scale. At scale 1, "raw" is accepted and gives Store.
  const StorageCase cases[] = {
      {"an empty object", "{}", opts(1.0, std::nullopt), "", ""},
      {"the smallest store scale", R"({"store_scale":0.05})", opts(0.05, ImageCodecChoice{CK::Qoi, 0}), "", ""},
      {"a store scale of 1", R"({"store_scale":1.0})", opts(1.0, std::nullopt), "", ""},
      {"a store scale of text counts as absent", R"({"store_scale":"0.5"})", opts(1.0, std::nullopt), "", ""},
      {"a store scale too small", R"({"store_scale":0.049})", std::nullopt,
       "$.objects[3] store_scale must be 0.05..1.0", "$.objects[3].store_scale"},
      {"a store scale too large", R"({"store_scale":1.01})", std::nullopt,
       "$.objects[3] store_scale must be 0.05..1.0", "$.objects[3].store_scale"},
      {"quality 0 becomes 1", R"({"quality":0})", opts(1.0, std::nullopt, std::nullopt, 1), "", ""},
      {"quality 300 becomes 100", R"({"quality":300})", opts(1.0, std::nullopt, std::nullopt, 100), "", ""},
      {"a negative quality hides jpeg_quality", R"({"quality":-5,"jpeg_quality":50})", opts(1.0, std::nullopt), "", ""},
      {"a fractional quality counts as none", R"({"quality":50.5})", opts(1.0, std::nullopt), "", ""},
      {"jpeg_quality as an alias", R"({"jpeg_quality":50,"codec":"jpeg"})",
       opts(1.0, ImageCodecChoice::jpeg(50), std::nullopt, 50), "", ""},
      {"jpeg takes the target's quality", R"({"codec":"jpeg"})", opts(1.0, ImageCodecChoice::jpeg(70)), "", ""},
      {"hardware jpeg without the hardware", R"({"codec":"hardware_jpeg"})", opts(1.0, ImageCodecChoice{CK::Qoi, 0}),
       "", ""},
      {"codec names are exact", R"({"codec":"JPEG"})", std::nullopt, "$.objects[3] unsupported codec: JPEG",
       "$.objects[3].codec"},
      {"compress asks for qoi", R"({"compress":true})", opts(1.0, ImageCodecChoice{CK::Qoi, 0}), "", ""},
      {"auto cancels compress", R"({"compress":true,"codec":"auto"})", opts(1.0, std::nullopt), "", ""},
      {"raw is stored", R"({"codec":"raw"})", opts(1.0, ImageCodecChoice{CK::Store, 0}), "", ""},
      {"a scaled speed request becomes qoi", R"({"store_scale":0.5,"codec":"speed"})",
       opts(0.5, ImageCodecChoice{CK::Qoi, 0}), "", ""},
      {"a scaled raw picture has no container", R"({"store_scale":0.5,"codec":"raw"})", std::nullopt,
       "store_scale needs a container codec; use codec: auto or lossless (decoded image cache required)",
       "$.objects[3].store_scale"},
      {"a scaled picture cannot be mapped", R"({"store_scale":0.5,"cache_policy":"mmap"})", std::nullopt,
       "store_scale uses a decoded image; omit cache_policy or use decode_lru", "$.objects[3].cache_policy"},
      {"a scaled picture with lru", R"({"store_scale":0.5,"cache_policy":"lru"})",
       opts(0.5, ImageCodecChoice{CK::Qoi, 0}, CachePolicyChoice::DecodeLru), "", ""},
      {"an unknown cache policy is ignored", R"({"cache_policy":"Preload"})", opts(1.0, std::nullopt), "", ""},
  };
  for (const StorageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh list for each row, so that the counts below cover this object alone.
    std::vector<Diagnostic> diagnostics;
    // Index 3 is arbitrary but has to agree with the "$.objects[3]" written in the expected
    // messages and paths.
    const std::optional<ImageStorageOptions> got =
        parse_image_storage_options(json::parse(c.object), 3, std::nullopt, config, diagnostics);
    EXPECT_EQ(got, c.expected);
    if (c.expected) {
      EXPECT_TRUE(diagnostics.empty());
    } else {
      // Stops here on a wrong count, because the next two lines read element 0.
      ASSERT_EQ(diagnostics.size(), 1u);
      EXPECT_EQ(diagnostics[0].message, c.message);
      EXPECT_EQ(diagnostics[0].path, c.path);
    }
  }
}

// The same object gives Qoi under the default policy in the table above. Here the target's policy
// alone turns the automatic choice for a scaled picture into Size.
TEST(ImageStorageOptions, ASizeTargetStoresScaledPicturesBySize) {
  AutoCodecConfig config;
  config.policy = ImageCodecPolicy::Size;
  std::vector<Diagnostic> diagnostics;
  const auto got = parse_image_storage_options(json::parse(R"({"store_scale":0.5})"), 0, std::nullopt, config,
                                               diagnostics);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->codec, (ImageCodecChoice{CK::Size, 0}));
}

// Four independent readers run over the same object, so a row also shows that a key meant for one
// of them leaves the others alone.
TEST(ImageRotationOptions, Readers) {
  struct Case {
    std::string object;
    bool bilinear;
    bool edge_aa;
    bool canvas_fixed;
    std::int32_t literal;
  };
  // A text rotation_filter wins over smooth_rotation, while the number 3 is ignored and
  // smooth_rotation still counts. Tenths of a degree multiply the literal by ten: 45 gives 450,
  // and 300000000 would give 3000000000, which is held at 2147483647. A canvas fixes the rotation
  // for the integer 0, not for 0.0 or an absent key.
  const Case cases[] = {
      {R"({"smooth_rotation":true,"rotation_filter":"nearest"})", false, false, false, 0},
      {R"({"smooth_rotation":true,"rotation_filter":3})", true, false, false, 0},
      {R"({"rotation":45,"rotation_precision":"deci_deg"})", false, false, false, 450},
      {R"({"rotation":-7,"rotation_filter":"edge_aa"})", false, true, false, -7},
      {R"({"canvas":"draw","rotation":0})", false, false, true, 0},
      {R"({"canvas":"draw","rotation":0.0})", false, false, false, 0},
      {R"({"canvas":"draw"})", false, false, false, 0},
      {R"({"rotation":300000000,"smooth_rotation":true})", true, false, false, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const json object = json::parse(c.object);
    EXPECT_EQ(rotation_filter_is_bilinear(object), c.bilinear);
    EXPECT_EQ(rotation_filter_is_edge_aa(object), c.edge_aa);
    EXPECT_EQ(canvas_draw_rotation(object), c.canvas_fixed);
    EXPECT_EQ(image_literal_rotation(object), c.literal);
  }
}

// Whether a picture turns depends on the JSON type of the rotation as well as its value: at
// opacity 128 an integer 0 is dropped with a warning, but 0.0 turns. A declared range also keeps
// the integer 0 turning, since the value can change later.
TEST(ImageRotationOptions, RuntimeRotation) {
  struct Case {
    std::string object;
    std::uint8_t opacity;
    bool runtime;
    bool warned;
  };
  const Case cases[] = {
      {R"({})", 255, false, false},
      {R"({"rotation":0})", 255, true, false},
      {R"({"rotation":0})", 128, false, true},
      {R"({"rotation":0.0})", 128, true, false},
      {R"({"rotation":10})", 128, true, false},
      {R"({"canvas":"draw","rotation":0,"smooth_rotation":true})", 255, false, false},
      {R"({"svg_mode":"raster","rotation":0})", 128, false, false},
      {R"({"rotation":0,"__kav_dynamic":{"rotation":{"min":0,"max":9,"default":0}}})", 128, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    std::vector<Diagnostic> diagnostics;
    EXPECT_EQ(parse_image_rotation(json::parse(c.object), c.opacity, false, 2, std::nullopt, diagnostics), c.runtime);
    // No more than one finding is allowed, and none for rows that are not dropped, such as the
    // canvas and raster SVG rows, which return false in silence.
    ASSERT_EQ(diagnostics.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(diagnostics[0].code, "KAVC-RS-IMAGE-IDENTITY-ROTATION");
      EXPECT_EQ(diagnostics[0].path, "$.objects[2].rotation");
    }
  }
}

// Points run row by row from the top, three to a row. For turn_x at the default strength of 10 the
// middle row is 3, 10, 3, and a strength of -10 flips each sign. Tilt 5 adds 5 and -5 to the dy of
// the top corners, 2 and -2 in the middle row, and nothing at the bottom.
TEST(ImageWarpGrid, PresetsAndTheirPoints) {
  using G = WarpGrid;
  struct Case {
    std::string value;
    std::optional<G> grid;
  };
  // Results are whole numbers: breathe at 25 moves the top row by -25 and the middle row by -12,
  // half of it without the fraction. The refused rows show how strict the forms are: 10.0 is no
  // integer, tilt is not accepted with turn_y, an unknown key such as "speed" rejects the object,
  // and points cannot stand beside a preset.
  const Case cases[] = {
      {R"({"preset":"turn_x"})", G{{3, 0}, {8, 0}, {3, 0}, {3, 0}, {10, 0}, {3, 0}, {3, 0}, {7, 0}, {3, 0}}},
      {R"({"preset":"turn_x","strength":-10,"tilt":5})",
       G{{-3, 5}, {-8, 0}, {-3, -5}, {-3, 2}, {-10, 0}, {-3, -2}, {-3, 0}, {-7, 0}, {-3, 0}}},
      {R"({"preset":"breathe","strength":25})",
       G{{-15, -25}, {0, -25}, {15, -25}, {-15, -12}, {0, -12}, {15, -12}, {0, 0}, {0, 0}, {0, 0}}},
      {R"({"preset":"turn_y","strength":2})", G{{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 2}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}},
      {R"({"preset":"bend_x","strength":1})", G{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}}},
      {R"([[0,0],[1,1],[2,2],[3,3]])", G{{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {R"({"points":[[0,0],[1,1],[2,2],[-128,127]]})", G{{0, 0}, {1, 1}, {2, 2}, {-128, 127}}},
      {R"({"preset":"turn_y","tilt":4})", std::nullopt},
      {R"({"preset":"turn_x","strength":101})", std::nullopt},
      {R"({"preset":"turn_x","strength":10.0})", std::nullopt},
      {R"({"strength":10})", std::nullopt},
      {R"({"preset":"spin"})", std::nullopt},
      {R"({"preset":"turn_x","speed":1})", std::nullopt},
      {R"({"points":[[0,0],[1,1],[2,2],[3,3]],"preset":"bend_x"})", std::nullopt},
      {R"([[0,0],[1,1],[2,2],[3,3],[4,4],[5,5]])", std::nullopt},
      {R"([[0,0],[1,1],[2,2],[0,200]])", std::nullopt},
      {R"([[0,0],[1,1],[2,2],[0,1,2]])", std::nullopt},
      {R"("turn_x")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parse_warp_preset(json::parse(c.value)), c.grid);
  }
}

TEST(ImageTrim, TrimRectangles) {
  const json four = json::parse("[1,2,3,4]");
  const json three = json::parse("[0,0,10]");
  const json negative = json::parse("[0,-1,10,10]");
  // 4294967296 is 2^32, one more than a 32-bit unsigned value can hold, so it must be refused and
  // not wrapped to 0.
  const json large = json::parse("[0,0,4294967296,1]");
  EXPECT_EQ(parse_trim_rect(&four), (CropRect{1, 2, 3, 4}));
  EXPECT_EQ(parse_trim_rect(&three), std::nullopt);
  EXPECT_EQ(parse_trim_rect(&negative), std::nullopt);
  EXPECT_EQ(parse_trim_rect(&large), std::nullopt);
  // A null pointer gives none, the same answer as for a malformed rectangle.
  EXPECT_EQ(parse_trim_rect(nullptr), std::nullopt);
}

TEST(ImageTrim, DynamicRanges) {
  // Only x is a complete range. y has a minimum but no maximum or default, so it does not count as
  // bounded, and w is not declared at all.
  const json object = json::parse(R"({"__kav_dynamic":{"x":{"min":0,"max":9,"default":1},"y":{"min":0}}})");
  constexpr std::string_view kX[] = {"x"};
  constexpr std::string_view kYW[] = {"y", "w"};
  EXPECT_FALSE(no_dynamic_ranges(kX, object));
  EXPECT_TRUE(no_dynamic_ranges(kYW, object));
}

}  // namespace
}  // namespace kav
