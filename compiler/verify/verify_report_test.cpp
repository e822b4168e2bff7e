/*
 * Checks the storage advice of verification at its limits, both through a whole scene's JSON and
 * by calling verify_storage_advice directly.
 */
#include "compiler/verify/verify.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kav {
namespace {

using nlohmann::json;

json scene_with(std::uint64_t font_bytes, std::uint64_t image_bytes, std::uint64_t baked_bytes) {
  VerifySceneFacts facts;
  facts.screen = "home";
  facts.stem = "home";
  facts.storage = SceneStorage{font_bytes, image_bytes, baked_bytes};
  return verify_scene_json(facts);
}

// A size equal to its threshold stays silent and one more byte brings the advice, so every size is
// tried on both sides.
TEST(VerifyScene, AdvisesPastItsThresholdsOnly) {
  EXPECT_EQ(scene_with(65536, 131072, 131072)["advice"], json::array());
  // Arrays compare in order, so the baked-tile line must come before the font line. The 131073
  // image bytes add no line of their own.
  EXPECT_EQ(scene_with(65537, 131073, 131073)["advice"],
            json({"static-baked tiles use 131073 bytes; evaluate STATIC_BAKE_MAX_BYTES 131072 to reduce Flash",
                  "font packs use 65537 bytes; narrow font_charset or evaluate FONT_CODEC a8_rle for large static "
                  "fonts"}));
  const json at_limits{{"krb_bytes", 262144}, {"kfb_bytes", 131072}};
  EXPECT_TRUE(verify_storage_advice(&at_limits).empty());
  const json over{{"krb_bytes", 262145}, {"kfb_bytes", 131073}};
  EXPECT_EQ(verify_storage_advice(&over),
            (std::vector<std::string>{
                "KRB graphics payload is 262145 bytes; run `kavc image-audit` to inspect store/lossless/size trade-offs",
                "KFB font payload is 131073 bytes; tighten font_charset or share font sizes across scenes"}));
  // A null pointer stands for no storage record and gives no advice.
  EXPECT_TRUE(verify_storage_advice(nullptr).empty());
}

}  // namespace
}  // namespace kav
