/*
 * Checks how a scene's payload bytes are split into font, image and baked totals, and when size
 * advice appears. The scene tests go through one helper that builds the report JSON from payloads
 * alone; the storage advice is called directly with a JSON object of totals.
 */
#include "cli/verify_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kav::cli {
namespace {

using nlohmann::json;

json scene_with(std::vector<VerifyPayload> payloads) {
  VerifySceneFacts facts;
  facts.screen = "home";
  facts.stem = "home";
  facts.payloads = std::move(payloads);
  return verify_scene_json(facts);
}

TEST(VerifyScene, ClassifiesPayloadsByName) {
  struct Case {
    std::string name;
    std::vector<VerifyPayload> payloads;
    std::uint64_t font, image, baked;
  };
  // Columns are name, payloads, then expected font, image and baked bytes. The totals may overlap:
  // the 10-byte font pack holding a 3-byte bake counts 10 as font and 3 as baked.
  const Case cases[] = {
      {"font pack", {{"font0.kfb", 10, {}}}, 10, 0, 0},
      {"baked tiles", {{"static_tiles", 7, {}}}, 0, 0, 7},
      {"image member", {{"images.krb", 9, {{"logo.png", 4}}}}, 0, 9, 0},
      // A baked resource inside any payload counts as baked as well.
      {"baked resource in a font pack", {{"font0.kfb", 10, {{"<static bake>", 3}}}}, 10, 0, 3},
      {"baked resource in an image member", {{"images.krb", 9, {{"<static bake>", 5}}}}, 0, 9, 5},
      {"short name", {{"kfb", 2, {}}}, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json scene = scene_with(c.payloads);
    EXPECT_EQ(scene["scene_font_bytes"], c.font);
    EXPECT_EQ(scene["scene_image_bytes"], c.image);
    EXPECT_EQ(scene["scene_baked_bytes"], c.baked);
  }
}

TEST(VerifyScene, AdvisesPastItsThresholdsOnly) {
  // Sizes exactly at the limits give no advice; one byte more on each gives both, tiles first.
  EXPECT_EQ(scene_with({{"static_tiles", 131072, {}}, {"font0.kfb", 65536, {}}})["advice"], json::array());
  EXPECT_EQ(scene_with({{"static_tiles", 131073, {}}, {"font0.kfb", 65537, {}}})["advice"],
            json({"static-baked tiles use 131073 bytes; evaluate STATIC_BAKE_MAX_BYTES 131072 to reduce Flash",
                  "font packs use 65537 bytes; narrow font_charset or evaluate FONT_CODEC a8_rle for large static "
                  "fonts"}));
  // The font limit here is 131072, twice the 65536 of the per-scene advice.
  const json at_limits{{"krb_bytes", 262144}, {"kfb_bytes", 131072}};
  EXPECT_TRUE(verify_storage_advice(&at_limits).empty());
  const json over{{"krb_bytes", 262145}, {"kfb_bytes", 131073}};
  EXPECT_EQ(verify_storage_advice(&over),
            (std::vector<std::string>{
                "KRB graphics payload is 262145 bytes; run `kavc image-audit` to inspect store/lossless/size trade-offs",
                "KFB font payload is 131073 bytes; tighten font_charset or share font sizes across scenes"}));
  // A null pointer is accepted and yields no advice.
  EXPECT_TRUE(verify_storage_advice(nullptr).empty());
}

}  // namespace
}  // namespace kav::cli
