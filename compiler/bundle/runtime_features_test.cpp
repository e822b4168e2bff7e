/*
 * Checks, through GoogleTest, how bundles and a dynamic feature declaration decide which runtime
 * features are kept, and what is generated from that decision. The tests build small bundles in
 * memory and pass them through the specialize helper. Its result feeds the assembly writer, the
 * JSON report or the link feature report, so a change in specialization can show up in several
 * tests. Messages and assembly are mostly compared as full text, so a change of wording needs a
 * matching change here. The tests share no mutable state and can run in any order.
 */
#include "compiler/bundle/bundle.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary_test_support.h"
#include "compiler/bundle/bundle_test_support.h"

namespace kav {
namespace {

using nlohmann::json;
using testing::build_bundle;
using testing::build_resources;
using testing::member;
using testing::TestResource;
using testing::TestScene;

// The order matters beyond the error text: a feature's position is also its bit in the link mask.
// Counting from zero, png is bit 1 and image_warp is bit 8.
const std::string kAll = "jpeg,png,oxa,reference,vector,procedural,anim_deflate,anim_spans,image_warp";

// Runs the specialization over a single bundle. The label stands in for the bundle's path, and it
// reappears at the front of the reasons and read errors that the tests compare.
Result<RuntimeSpecialization> specialize(const ByteBuffer& bundle, std::string_view dynamic, std::string_view disabled,
                                         std::string label = "app.kavb") {
  const RuntimeBundleInput inputs[] = {RuntimeBundleInput{std::move(label), bundle}};
  return specialize_runtime(format_catalog(), inputs, dynamic, disabled);
}

// Drops the reasons and keeps the names in a sorted set, so a test can compare which features were
// kept without spelling out why.
std::set<std::string> retained(const RuntimeSpecialization& s) {
  std::set<std::string> names;
  for (const auto& [name, reasons] : s.retained_features) names.insert(name);
  return names;
}

// Names are matched byte for byte, with no trimming and no case folding.
TEST(RuntimeFeatures, ParsesFeatureListsExactlyAsWritten) {
  EXPECT_EQ(parse_feature_list("all")->size(), 9u);
  EXPECT_TRUE(parse_feature_list("none")->empty());
  EXPECT_EQ(*parse_feature_list("png,jpeg"), (std::set<std::string>{"jpeg", "png"}));
  struct Case {
    std::string text;
    std::string shown;
  };
  // A trailing comma leaves an empty last name, and an empty text is one empty name. Both are
  // refused as an unknown feature shown as \"\", so an empty list has to be written as none.
  const Case bad[] = {{"png, jpeg", "\" jpeg\""}, {"PNG", "\"PNG\""}, {"png,", "\"\""}, {"", "\"\""}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_feature_list(c.text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message, "unknown runtime feature " + c.shown + "; use all, none, or " + kAll);
  }
}

TEST(RuntimeFeatures, TheBundlesAndTheDeclarationDecideWhatIsKept) {
  TestScene scene;
  // A pixel format other than RGB565 or RGB888 is what makes this scene need the reference
  // feature.
  scene.color_profile = common::pixel_format::argb8888;
  scene.commands.assign(40, ksb::opcode::draw_procedural);
  const ByteBuffer bundle = build_bundle(
      {member(kavb::member_kind::ksb, 0, scene.build()),
       member(kavb::member_kind::krb, 0, build_resources({TestResource{3, common::codec::png}}, ByteBuffer(16, 0)))});

  // With auto, nothing is known about content loaded at run time, so all nine features stay. Those
  // the bundle does not call for, such as jpeg, carry the conservative reason.
  auto defaults = specialize(bundle, "auto", "none");
  ASSERT_TRUE(defaults.has_value()) << defaults.error().message;
  EXPECT_EQ(defaults->retained_features.size(), 9u);
  EXPECT_TRUE(defaults->removed_features.empty());
  EXPECT_EQ(defaults->retained_features.at("jpeg"),
            (std::set<std::string>{"dynamic inputs undeclared; conservatively retained"}));

  // With none, the bundle alone decides: the scene brings procedural and reference, the resource
  // brings png, and the other six are removed.
  auto needed = specialize(bundle, "none", "none");
  ASSERT_TRUE(needed.has_value()) << needed.error().message;
  EXPECT_EQ(retained(*needed), (std::set<std::string>{"png", "procedural", "reference"}));
  // The removed features come as a vector in the order of kAll, not alphabetically, so the order
  // is part of what is checked.
  EXPECT_EQ(needed->removed_features,
            (std::vector<std::string>{"jpeg", "oxa", "vector", "anim_deflate", "anim_spans", "image_warp"}));
  // Forty procedural commands of one member are one reason.
  EXPECT_EQ(needed->retained_features.at("procedural"),
            (std::set<std::string>{"app.kavb member 1:0: procedural command (including hidden/templates)"}));
  // A member is written as kind:id. The scene member appears as 1:0 and the resource member as
  // 2:0.
  EXPECT_EQ(needed->retained_features.at("png"), (std::set<std::string>{"app.kavb member 2:0: resource 3 (png)"}));
  EXPECT_EQ(needed->retained_features.at("reference"),
            (std::set<std::string>{"app.kavb member 1:0: non-RGB565/RGB888 scene"}));
  ASSERT_EQ(needed->inputs.size(), 1u);
  EXPECT_EQ(needed->inputs[0].bytes, bundle.size());

  // Disabling a feature that a bundle really uses is an error even under auto, and the message
  // gives the bundle's own reason, so the user can find the resource.
  auto conflict = specialize(bundle, "auto", "png");
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(conflict.error().message,
            "runtime needs png, disabled by CONFIG_MUB_KAV_ENABLE_PNG=n: app.kavb member 2:0: resource 3 (png); enable "
            "it or remove the resource requirement");
}

// Auto gives way to a disabled feature as long as no bundle needs it, while a feature named in the
// declaration does not.
TEST(RuntimeFeatures, DisabledFeaturesAreDroppedOrRefused) {
  const ByteBuffer plain = build_bundle({member(kavb::member_kind::ksb, 0, TestScene{}.build())});
  // The plain scene has no png resource, so the conservative reason is the sole ground for keeping
  // png and the disable wins.
  auto without_png = specialize(plain, "auto", "png");
  ASSERT_TRUE(without_png.has_value());
  EXPECT_EQ(without_png->removed_features, (std::vector<std::string>{"png"}));
  EXPECT_EQ(without_png->disabled_features, (std::set<std::string>{"png"}));
  // "all" declares every feature, as listing all nine would: a switched-off one is refused.
  auto everything = specialize(plain, "all", "png");
  ASSERT_FALSE(everything.has_value());
  EXPECT_EQ(everything.error().message,
            "runtime needs png, disabled by CONFIG_MUB_KAV_ENABLE_PNG=n: declared dynamic/external input; enable it "
            "or remove the resource requirement");
  // An explicit declaration keeps what it names, disabled or not.
  auto declared = specialize(plain, "jpeg", "jpeg");
  ASSERT_FALSE(declared.has_value());
  EXPECT_EQ(declared.error().message,
            "runtime needs jpeg, disabled by CONFIG_MUB_KAV_ENABLE_JPEG=n: declared dynamic/external input; enable it "
            "or remove the resource requirement");
  // anim_spans has no configuration key, so its message points to the command option instead of a
  // CONFIG switch.
  auto spans = specialize(plain, "anim_spans", "anim_spans");
  ASSERT_FALSE(spans.has_value());
  EXPECT_EQ(spans.error().message,
            "runtime needs anim_spans, excluded by --disabled-features: declared dynamic/external input; retain its "
            "provider or remove the resource requirement");
  // An empty input list is refused even with auto, where the declaration alone would already keep
  // every feature.
  EXPECT_EQ(specialize_runtime(format_catalog(), {}, "auto", "none").error().message,
            "runtime specialization needs at least one bundle");
}

// An animation resource can need several modules at once. They are found from the flags in its
// header, not from the codec alone.
TEST(RuntimeFeatures, AnimationFlagsNameTheirModules) {
  ByteBuffer animation;
  testing::append_record(animation, Record(krb::anim_header::structure)
                                        .set(krb::anim_header::frame_count, 1)
                                        .set(krb::anim_header::flags, krb::anim_flag::jpeg_frames | krb::anim_flag::spans));
  // Pads the animation data to the 16 bytes that the resource entry below states.
  animation.resize(16, 0);
  const ByteBuffer bundle = build_bundle({member(
      kavb::member_kind::krb, 0, build_resources({TestResource{8, common::codec::anim_qoi, 4, 4, 0, 16}}, animation))});
  auto needed = specialize(bundle, "none", "none", "a");
  ASSERT_TRUE(needed.has_value()) << needed.error().message;
  // Both flags sit in the same resource, so jpeg and anim_spans share one reason text. The deflate
  // flag is not set, so anim_deflate stays out.
  const std::set<std::string> reason{"a member 2:0: resource 8 (anim_spans)"};
  EXPECT_EQ(needed->retained_features.at("jpeg"), reason);
  EXPECT_EQ(needed->retained_features.at("anim_spans"), reason);
  EXPECT_FALSE(needed->retained_features.contains("anim_deflate"));

  // With 8 bytes of animation data in place of 16, the resource fails its bounds check and no
  // features are derived from it.
  const ByteBuffer short_animation = build_bundle({member(
      kavb::member_kind::krb, 0, build_resources({TestResource{8, common::codec::anim_qoi, 4, 4, 0, 8}}, ByteBuffer(8, 0)))});
  EXPECT_EQ(specialize(short_animation, "none", "none", "a").error().message, "a: invalid compiled animation bounds");
  // Cutting off the last byte makes the bundle fail at the container level, before any member is
  // looked at.
  const ByteBuffer broken = ByteBuffer(bundle.begin(), bundle.end() - 1);
  EXPECT_EQ(specialize(broken, "none", "none", "a").error().message, "a: invalid container identity or size");
}

// Compares the whole generated text, since the layout of the record is a contract with the runtime
// that links against it.
TEST(RuntimeLinkContract, WritesTheRecordAndOneProviderPerKeptFeature) {
  RuntimeSpecialization some;
  some.runtime_link_abi = 1;
  // png is bit 1 and image_warp is bit 8, so the mask is 2 + 256 = 258. The map iterates
  // image_warp first, yet the expected text puts the png provider first, following the feature
  // order. The reasons are not written out.
  some.retained_features = {{"image_warp", {"x"}}, {"png", {"y"}}};
  some.removed_features = {"jpeg"};
  EXPECT_EQ(write_runtime_link_asm(some),
            "/* Generated by kavc runtime-link. */\n"
            ".section .rodata.mub_kav_runtime_requirements,\"a\"\n"
            ".balign 8\n"
            ".global mub_kav_runtime_requirements_v1\n"
            "mub_kav_runtime_requirements_v1:\n"
            ".long 1\n"
            ".long 258\n"
            "#if __SIZEOF_POINTER__ == 8\n.quad kav_runtime_specialization_check_v1\n#else\n"
            ".long kav_runtime_specialization_check_v1\n#endif\n"
            "#if __SIZEOF_POINTER__ == 8\n.quad kav_codec_png_provider\n#else\n.long kav_codec_png_provider\n#endif\n"
            "#if __SIZEOF_POINTER__ == 8\n.quad kav_image_warp_draw\n#else\n.long kav_image_warp_draw\n#endif\n"
            "#if defined(__linux__)\n.section .note.GNU-stack,\"\",@progbits\n#endif\n");
  // With nothing kept the mask is 0, but the check symbol is still referenced because a feature
  // was removed.
  RuntimeSpecialization none;
  none.runtime_link_abi = 1;
  none.removed_features = {"jpeg"};
  const std::string empty = write_runtime_link_asm(none);
  EXPECT_NE(empty.find(".long 0\n#if __SIZEOF_POINTER__ == 8\n.quad kav_runtime_specialization_check_v1"), std::string::npos);
  EXPECT_EQ(empty.find("provider"), std::string::npos);
}

// Nine kept features set bits 0 to 8, which gives 511. Nothing was removed, so the reference to
// the check symbol is left out.
TEST(RuntimeLinkContract, AllFeaturesGiveMask511WithoutTheCheckSymbol) {
  const ByteBuffer plain = build_bundle({member(kavb::member_kind::ksb, 0, TestScene{}.build())});
  auto all = specialize(plain, "auto", "none");
  ASSERT_TRUE(all.has_value());
  const std::string text = write_runtime_link_asm(*all);
  EXPECT_NE(text.find(".long 511\n"), std::string::npos);
  EXPECT_EQ(text.find("kav_runtime_specialization_check_v1"), std::string::npos);
  // Alphabetical order would put anim_spans before jpeg, so this comparison shows that providers
  // follow the feature order.
  EXPECT_LT(text.find("kav_codec_jpeg_provider"), text.find("kav_anim_spans_provider"));
  const json report = runtime_link_report_json(*all);
  EXPECT_EQ(report["dynamic_features"], "auto");
  EXPECT_EQ(report["removed_features"], json::array());
  // The expected identity values are read straight from the bundle's header bytes, at offset 24
  // for the content id and offset 12 for the checksum.
  EXPECT_EQ(report["inputs"][0], json({{"bytes", plain.size()}, {"content_id", testing::get_le(plain, 24, 4)},
                                       {"crc32", testing::get_le(plain, 12, 4)}, {"path", "app.kavb"}}));
}

// The report weighs two analyses of one bundle: what the bundle needs by itself, and what remains
// once the declaration and the disabled list are applied.
TEST(LinkFeatureReport, ClassifiesEachFeatureFromBothAnalyses) {
  const ByteBuffer bundle = build_bundle(
      {member(kavb::member_kind::krb, 0, build_resources({TestResource{3, common::codec::png}}, ByteBuffer(16, 0)))});
  std::map<std::string, bool> switches;
  for (const RuntimeFeatureName& feature : runtime_feature_names()) switches[std::string(feature.name)] = true;
  // The switch map has to agree with the disabled list given to the second analysis below, which
  // also names oxa.
  switches["oxa"] = false;
  auto bundles_only = specialize(bundle, "none", "none");
  ASSERT_TRUE(bundles_only.has_value());

  auto declared = specialize(bundle, "none", "oxa");
  ASSERT_TRUE(declared.has_value());
  const json report = link_feature_report(*declared, *bundles_only, switches, true);
  std::map<std::string, std::string> status;
  for (const json& f : report["features"]) status[f["feature"]] = f["status"];
  EXPECT_EQ(status, (std::map<std::string, std::string>{{"anim_deflate", "candidate"}, {"anim_spans", "candidate"},
                                                        {"image_warp", "candidate"},   {"jpeg", "candidate"},
                                                        {"oxa", "disabled"},           {"png", "required"},
                                                        {"procedural", "candidate"},   {"reference", "retain"},
                                                        {"vector", "candidate"}}));
  // Index 7 is anim_spans, which has no configuration key. It can still be a candidate, because
  // leaving out its provider at link time needs no switch.
  EXPECT_EQ(report["features"][7]["config"], nullptr);
  EXPECT_EQ(report["features"][7]["reasons"],
            json({"absent from supplied bundles and the declared runtime requirements",
                  "runtime-link can omit this provider without a configuration switch"}));
  EXPECT_EQ(report["suggested_settings"][0], "# CONFIG_MUB_KAV_ENABLE_JPEG is not set");
  // Six features are candidates, but anim_spans has no setting to suggest, which leaves five.
  EXPECT_EQ(report["suggested_settings"].size(), 5u);
  EXPECT_EQ(report["estimated_flash_savings_bytes"], nullptr);
  EXPECT_EQ(report["runtime"], json({{"complete", true}, {"declaration", "none"}}));
  const std::string text = render_link_feature_text(report, true);
  EXPECT_EQ(text.substr(0, text.find("\n\n")),
            "KAV link feature report (read-only)\nRuntime requirements: explicitly declared");
  EXPECT_NE(text.find("\nanim_spans: candidate (runtime specialization)\n"), std::string::npos);
  EXPECT_NE(text.find("\nCandidate settings (apply through menuconfig):\n# CONFIG_MUB_KAV_ENABLE_JPEG is not set\n"),
            std::string::npos);

  // Under auto the needs of outside content are unknown, so jpeg turns from candidate into retain
  // and no settings are suggested. oxa keeps its disabled state with a reason that says as much.
  auto automatic = specialize(bundle, "auto", "oxa");
  ASSERT_TRUE(automatic.has_value());
  const json unknown = link_feature_report(*automatic, *bundles_only, switches, false);
  EXPECT_EQ(unknown["suggested_settings"], json::array());
  EXPECT_EQ(unknown["features"][2]["reasons"], json({"already disabled; runtime requirements outside supplied bundles are unknown"}));
  EXPECT_EQ(unknown["features"][0]["status"], "retain");
  EXPECT_EQ(render_link_feature_text(unknown, false).find("Candidate settings"), std::string::npos);
}

// Features without a configuration key are left out of the test configuration, and reading it
// still succeeds.
TEST(LinkFeatureReport, ReadsEachSwitchAsABoolean) {
  const std::string tail = "; use build/config/tekopts.json from the matching application";
  json config = json::object();
  for (const RuntimeFeatureName& feature : runtime_feature_names())
    if (!feature.config_key.empty()) config[std::string(feature.config_key)] = true;
  EXPECT_TRUE(read_feature_switches(config, "t.json").has_value());
  // A missing deflate switch reads as off, whereas a missing jpeg switch is an error.
  json no_deflate = config;
  no_deflate.erase("MUB_KAV_ENABLE_ANIM_DEFLATE");
  EXPECT_FALSE(read_feature_switches(no_deflate, "t.json")->at("anim_deflate"));
  json no_jpeg = config;
  no_jpeg.erase("MUB_KAV_ENABLE_JPEG");
  EXPECT_EQ(read_feature_switches(no_jpeg, "t.json").error().message, "t.json: missing boolean MUB_KAV_ENABLE_JPEG" + tail);
  // A string is not accepted as a boolean, and the message is the same as for a missing key.
  json text_switch = config;
  text_switch["MUB_KAV_ENABLE_PNG"] = "y";
  EXPECT_EQ(read_feature_switches(text_switch, "t.json").error().message, "t.json: missing boolean MUB_KAV_ENABLE_PNG" + tail);
  // A document that is not an object fails on the first feature in order, which is jpeg.
  EXPECT_EQ(read_feature_switches(json::array(), "t.json").error().message, "t.json: missing boolean MUB_KAV_ENABLE_JPEG" + tail);
}

}  // namespace
}  // namespace kav
