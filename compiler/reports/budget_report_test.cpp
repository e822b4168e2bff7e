/*
 * Checks the JSON that the report functions build from ResourceReportRecord data: image usage
 * totals, cache budget notes, per-variant rows, font entries and the full budget report. Small
 * builders fill records with fixed values, and each test overrides the fields it cares about
 * before calling one of the report functions. Variants travel as pairs of resource id and record,
 * and the id decides what counts as the same image across records. Expected values are compared
 * either as parsed JSON, where key order does not matter, or as compact text, where key order and
 * number formatting matter too. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/project/profile.h"
#include "compiler/reports/reports.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using kav::testing::json_of;

// Fills the fields that the row tests read back. The stored size is 10 x 20 unless a test changes
// it, which is where "dimensions": [10,20] and the 200-pixel vector cache figure come from. The
// variant starts out neither referenced, visible nor used, as far as this builder sets it, so
// tests switch those on themselves.
ImageVariantRecord budget_variant(std::string codec, std::uint32_t decoded, std::uint64_t encoded) {
  ImageVariantRecord v;
  v.source_path = "img/a.png";
  v.pixel_format = "rgb565";
  v.alpha_mode = "opaque";
  v.codec = std::move(codec);
  v.cache_policy = "lru";
  v.requested_codec = "auto";
  v.selection_source = "authored";
  v.decoded_bytes = decoded;
  v.encoded_bytes = encoded;
  v.stored_width = 10;
  v.stored_height = 20;
  return v;
}

// Each pair is a resource id and its variant. The blob size is independent of the variants'
// encoded sizes, so a test can tell the blob total from the payload total.
ResourceReportRecord budget_images(std::vector<std::pair<std::uint32_t, ImageVariantRecord>> variants,
                                   std::uint64_t blob = 0) {
  ResourceReportRecord r;
  r.kind = "image";
  r.source_path = "images.krb";
  r.blob_bytes = blob;
  r.variants = std::move(variants);
  return r;
}

// The asset id is fixed at 0x1a2b, which the font entries print as "0x00001a2b". Passing no
// details gives a font record that yields no font entry and stays out of the font blob total.
ResourceReportRecord budget_font(std::string source, std::optional<FontDetails> details, std::uint64_t blob) {
  ResourceReportRecord r;
  r.kind = "font";
  r.source_path = std::move(source);
  r.font = std::move(details);
  r.blob_bytes = blob;
  r.asset_id = 0x1a2b;
  return r;
}

// With nothing registered, the byte totals are 0 rather than null, but the runtime peak is null
// here and also when images are present: the report does not offer a number for it.
TEST(ImageUsage, NoImagesGivesZerosAndANullPeak) {
  EXPECT_EQ(image_usage_json({}), json_of(R"({
    "draw_reference_static_decode_bytes": 0, "draw_referenced_images": 0,
    "initial_visibility_unknown_images": 0, "initial_visible_images": 0,
    "initial_visible_static_decode_bytes_estimate": 0, "largest_registered_static_decode_bytes": 0,
    "largest_static_decode_bytes": 0, "registered_images": 0, "registered_static_decode_bytes": 0,
    "runtime_peak_bytes": null})"));
}

// Ids 7, 1, 2, 3, 4 and 5 make six registered images although seven pairs go in. The static decode
// total leaves out the stored, vector and animated variants, so it is 4000 + 3000 + 2000 = 9000.
TEST(ImageUsage, CountsEachIdOnceWithTheLaterVariantDeciding) {
  ImageVariantRecord a = budget_variant("qoi", 1000, 300);
  // These two flags must vanish from the counts, because the later record for id 7 has neither. If
  // flags were merged across duplicates, draw_referenced_images would be 2 instead of 1 and the
  // visible count 3 instead of 2.
  a.scene_referenced = true;
  a.initially_visible = true;
  ImageVariantRecord later = budget_variant("qoi", 4000, 300);  // same id: this one decides
  ImageVariantRecord stored = budget_variant("store", 5000, 5000);
  // This is the one referenced image that survives, so draw_referenced_images is 1. A "store"
  // variant adds no decode bytes, so the draw-reference total and the largest static decode both
  // stay 0.
  stored.scene_referenced = true;
  ImageVariantRecord vector = budget_variant("vector", 7000, 100);
  ImageVariantRecord animated = budget_variant("anim_qoi", 9000, 100);
  animated.frame_count = 4;
  animated.initially_visible = true;  // visible but not referenced
  ImageVariantRecord unknown = budget_variant("png", 3000, 100);
  // The last member is the use's initial visibility. Left empty on an image that is not marked
  // visible, it makes the image count as unknown.
  unknown.uses.push_back(ImageUseRow{1, "a", std::nullopt, false, std::nullopt});
  ImageVariantRecord visible_unknown = budget_variant("png", 2000, 100);
  // A visible variant is not counted as unknown even though one of its uses is unresolved. It
  // supplies the whole 2000-byte visible estimate, since the other visible image is animated and
  // adds no static bytes.
  visible_unknown.initially_visible = true;
  visible_unknown.uses.push_back(ImageUseRow{2, "b", std::nullopt, false, std::nullopt});
  const std::vector<ResourceReportRecord> records{
      budget_images({{7, a}, {1, stored}, {2, vector}}),
      budget_images({{7, later}, {3, animated}, {4, unknown}, {5, visible_unknown}})};
  const nlohmann::json usage = image_usage_json(records);
  EXPECT_EQ(usage, json_of(R"({
    "draw_reference_static_decode_bytes": 0, "draw_referenced_images": 1,
    "initial_visibility_unknown_images": 1, "initial_visible_images": 2,
    "initial_visible_static_decode_bytes_estimate": 2000, "largest_registered_static_decode_bytes": 4000,
    "largest_static_decode_bytes": 0, "registered_images": 6, "registered_static_decode_bytes": 9000,
    "runtime_peak_bytes": null})"));
}

// Three images of 0xFFFFFFFF bytes add up to 12884901885, which needs 64 bits. A 32-bit sum would
// wrap to 0xFFFFFFFD, and the comparison with the cache budget would then come out false.
TEST(ImageUsage, SumsNearTheThirtyTwoBitLimitStayExact) {
  std::vector<std::pair<std::uint32_t, ImageVariantRecord>> variants;
  for (std::uint32_t id = 0; id < 3; ++id) {
    ImageVariantRecord v = budget_variant("qoi", 0xFFFFFFFFu, 0xFFFFFFFFull);
    v.scene_referenced = true;
    v.initially_visible = true;
    // Distinct ids are needed here; with one repeated id the three variants would collapse into
    // one and the sums would stay within 32 bits.
    variants.emplace_back(id, v);
  }
  // The blob total is set to twice the limit while the payload is three times it, so the two
  // fields cannot be mixed up without a failure.
  const std::vector<ResourceReportRecord> records{budget_images(variants, 0xFFFFFFFFull * 2)};
  const nlohmann::json usage = image_usage_json(records);
  EXPECT_EQ(usage["registered_static_decode_bytes"].get<std::uint64_t>(), 3ull * 0xFFFFFFFFull);
  EXPECT_EQ(usage["largest_static_decode_bytes"].get<std::uint64_t>(), 0xFFFFFFFFull);
  const nlohmann::json budget = resource_budget_notes_json(records, 0xFFFFFFFFu, true);
  EXPECT_EQ(budget["image_payload_bytes"].get<std::uint64_t>(), 3ull * 0xFFFFFFFFull);
  EXPECT_EQ(budget["resource_blob_bytes"].get<std::uint64_t>(), 2ull * 0xFFFFFFFFull);
  EXPECT_EQ(budget["initial_static_set_exceeds_cache_budget"], true);
}

// The comparison is on compact text, so it fixes the exact wording and order of the notes as well
// as the values. The cache is enabled but its budget is 0, hence a null verdict rather than false.
TEST(BudgetNotes, SceneWithoutImagesHasTheFourFixedNotes) {
  const nlohmann::json budget = resource_budget_notes_json({}, 0, true);
  EXPECT_EQ(write_json(budget, JsonStyle::Compact),
            R"({"font_blob_bytes":0,"image_cache_budget_bytes":0,"image_payload_bytes":0,)"
            R"("initial_static_set_exceeds_cache_budget":null,"notes":[)"
            R"("Resource blobs include their own headers but exclude scene KSB, bundle tables/alignment and firmware code; shared blobs must not be summed across scenes.",)"
            R"("Initial static decode bytes are an estimate, not measured resident or peak RAM. Exceeding the cache budget can cause eviction, not necessarily allocation failure.",)"
            R"("Initial visibility excludes unresolved procedural image selections; image_usage.initial_visibility_unknown_images counts them and uses.initially_visible is null for those uses.",)"
            R"("Different variants may be required for size, format or animation policy. Review authored uses before removing them or moving work to runtime."],)"
            R"("resource_blob_bytes":0,"scope":"scene_reachable_resources","source_variants":[]})");
}

// The verdict is true only when the visible static bytes are strictly above the budget: 1000
// against 1000 is false, 1000 against 999 is true. A zero budget or a disabled cache gives null,
// meaning there is no budget to compare with.
TEST(BudgetNotes, CacheVerdictFollowsTheBudget) {
  ImageVariantRecord v = budget_variant("qoi", 1000, 10);
  v.initially_visible = true;
  const std::vector<ResourceReportRecord> records{budget_images({{1, v}})};
  struct Case {
    std::uint32_t budget;
    bool enabled;
    nlohmann::json want;
  };
  for (const Case& c : {Case{1000, true, false}, Case{999, true, true}, Case{0, true, nullptr},
                        Case{10, false, nullptr}}) {
    SCOPED_TRACE(std::to_string(c.budget) + (c.enabled ? " on" : " off"));
    EXPECT_EQ(resource_budget_notes_json(records, c.budget, c.enabled)["initial_static_set_exceeds_cache_budget"],
              c.want);
  }
}

// Sources are grouped by exact path across records, and a source with a single variant is not
// listed. Groups come out in byte order of the path, so "img/LOGO.png" precedes "img/logo.png",
// and variants within a group are ordered by resource id.
TEST(BudgetNotes, GroupsSourcesWithTwoOrMoreVariants) {
  ImageVariantRecord small = budget_variant("qoi", 100, 40);
  small.source_path = "img/logo.png";
  small.stored_width = 8;
  small.stored_height = 8;
  small.uses.push_back(ImageUseRow{3, "logo", std::string("qoi"), false, true});
  // Copied after the use row was added, so the uses have to be cleared below for the expected
  // empty list.
  ImageVariantRecord large = small;
  large.encoded_bytes = 60;
  large.stored_width = 16;
  large.uses.clear();
  ImageVariantRecord upper = budget_variant("qoi", 100, 5);
  upper.source_path = "img/LOGO.png";
  ImageVariantRecord backslash = budget_variant("qoi", 100, 5);
  // A backslash path is a different source from the forward-slash one. Treating them as equal
  // would add a third variant to the "img/logo.png" group.
  backslash.source_path = "img\\logo.png";
  ImageVariantRecord dithered = budget_variant("jpeg", 100, 5);
  // Shares its path with the upper-case variant in the other record, so that group spans two
  // records: ids 5 and 10, 5 + 5 = 10 encoded bytes.
  dithered.source_path = "img/LOGO.png";
  // A JPEG variant with this stage brings in the fifth note. Two such variants are present, yet
  // the note appears once.
  dithered.dither_stage = "decode";
  ImageVariantRecord dithered_too = dithered;
  dithered_too.source_path = "x.jpg";
  ResourceReportRecord fontless = budget_font("f.ttf", std::nullopt, 70);
  // Id 9 is registered before id 4 on purpose: the expected output lists 4 first, which shows the
  // sort by id rather than input order.
  const std::vector<ResourceReportRecord> records{
      budget_images({{9, large}, {4, small}, {5, upper}, {6, backslash}}, 1000),
      budget_images({{10, dithered}, {11, dithered_too}}, 20), budget_font("a.ttf", FontDetails{}, 30), fontless};
  const nlohmann::json budget = resource_budget_notes_json(records, 0, true);
  EXPECT_EQ(budget["source_variants"], json_of(R"([
    {"encoded_bytes": 10, "source": "img/LOGO.png", "variants": [
      {"codec": "qoi", "dimensions": [10, 20], "encoded_bytes": 5, "resource_id": 5, "uses": []},
      {"codec": "jpeg", "dimensions": [10, 20], "encoded_bytes": 5, "resource_id": 10, "uses": []}]},
    {"encoded_bytes": 100, "source": "img/logo.png", "variants": [
      {"codec": "qoi", "dimensions": [8, 8], "encoded_bytes": 40, "resource_id": 4, "uses": [
        {"authored_codec": "qoi", "initially_visible": true, "object_index": 3, "object_name": "logo",
         "template": false}]},
      {"codec": "qoi", "dimensions": [16, 8], "encoded_bytes": 60, "resource_id": 9, "uses": []}]}])"));
  // The sum covers image and font records alike: 1000 + 20 + 30 + 70.
  EXPECT_EQ(budget["resource_blob_bytes"], 1120);
  // The font without details counts toward the resource blobs above but not here, so its 70 bytes
  // are missing from this figure.
  EXPECT_EQ(budget["font_blob_bytes"], 30);
  // Payload is the encoded size of each variant: 60 + 40 + 5 + 5 + 5 + 5. The single-variant
  // sources are included although they are not listed as groups.
  EXPECT_EQ(budget["image_payload_bytes"], 120);
  // An ASSERT, because the next line indexes element 4 of a const JSON array, and reading past the
  // end there is undefined.
  ASSERT_EQ(budget["notes"].size(), 5u);
  EXPECT_TRUE(budget["notes"][4].get<std::string>().starts_with("JPEG decode dithering also needs"));
}

// The two totals use different rules. Payload is keyed by id, so the second copy of id 1 adds
// nothing and 40 remains; blobs are summed per record, giving 50 + 50. One id also makes just one
// variant, so no source group is formed.
TEST(BudgetNotes, ARepeatedIdCountsOnceInPayloadButEveryBlobCounts) {
  const ImageVariantRecord v = budget_variant("qoi", 100, 40);
  const std::vector<ResourceReportRecord> records{budget_images({{1, v}}, 50), budget_images({{1, v}}, 50)};
  const nlohmann::json budget = resource_budget_notes_json(records, 0, false);
  EXPECT_EQ(budget["image_payload_bytes"], 40);
  EXPECT_EQ(budget["resource_blob_bytes"], 100);
  EXPECT_EQ(budget["source_variants"], nlohmann::json::array());
}

// Savings are decoded minus encoded bytes, and the percentage is taken of the decoded size with
// two decimals. For 8000 and 7998 the exact value is 0.025, which goes to the even 0.02; for 7994
// it is 0.075, which goes to 0.08.
TEST(VariantRows, SavingsPercentRoundsHalfToEven) {
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  struct Case {
    std::uint32_t decoded;
    std::uint64_t encoded;
    std::string bytes;
    std::string percent;
  };
  // The two tie cases work as a pair. The doubles nearest 0.025 and 0.075 lie just above and just
  // below the tie, so rounding by their exact binary value would give 0.03 and 0.07 instead.
  for (const Case& c : {Case{1000, 250, "750", "75.0"}, Case{8000, 7998, "2", "0.02"},
                        Case{8000, 7994, "6", "0.08"}, Case{100, 150, "-50", "-50.0"},
                        Case{0, 10, "-10", "0.0"}}) {
    SCOPED_TRACE(std::to_string(c.decoded) + "/" + std::to_string(c.encoded));
    const nlohmann::json row = asset_memory_report_rows(profile, 1, budget_variant("qoi", c.decoded, c.encoded));
    const nlohmann::json& candidate = row["candidates"][0];
    // Compared as text so that the number type shows: bytes print as integers, while the
    // percentage keeps its decimal point, as in "75.0".
    EXPECT_EQ(write_json(candidate["flash_savings_bytes"], JsonStyle::Compact), c.bytes);
    EXPECT_EQ(write_json(candidate["flash_savings_percent"], JsonStyle::Compact), c.percent);
  }
}

// The row carries both the full source_path and a source holding only the part after the last
// slash. Being referenced without being initially visible gives the inclusion "draw_or_template",
// and empty optionals in a use row are written as null rather than left out.
TEST(VariantRows, AStillImageRowHasEveryMemberInKeyOrder) {
  TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  ImageVariantRecord v = budget_variant("png", 1000, 250);
  v.source_path = "assets/ui/logo.png";
  v.selection_source = "generated_resource";
  v.scene_referenced = true;
  v.uses.push_back(ImageUseRow{2, "logo", std::nullopt, true, std::nullopt});
  EXPECT_EQ(write_json(asset_memory_report_rows(profile, 42, v), JsonStyle::Compact),
            R"({"alpha_mode":"opaque","animation":null,"cache_policy":"lru","candidates":[{"codec":"png",)"
            R"("decoded_bytes":1000,"eligible":true,"encoded_bytes":250,"flash_savings_bytes":750,)"
            R"("flash_savings_percent":75.0,"reason":"selected"}],"codec":"png","decoded_bytes":1000,)"
            R"("dimensions":[10,20],"dither_stage":"off","encoded_bytes":250,"inclusion":"draw_or_template",)"
            R"("initially_visible":false,"lossy":false,"pixel_format":"rgb565","preferred_backend":"software_codec",)"
            R"("preferred_runtime_path":"decode_once_lru_native","requested_codec":"auto","resource_id":42,)"
            R"("scene_referenced":true,"selection":"lossless_decode_once_lru_cache","source":"logo.png",)"
            R"("source_path":"assets/ui/logo.png","uses":[{"authored_codec":null,"initially_visible":null,)"
            R"("object_index":2,"object_name":"logo","template":true}]})");
  // Without the cache, a png can no longer take the decode-once path, so the same variant is
  // reported as decoded by region.
  profile.image_cache_enabled = false;
  EXPECT_EQ(asset_memory_report_rows(profile, 42, v)["preferred_runtime_path"], "region_decode");
}

// The cache setting matters for some codecs only. Plain jpeg keeps the decode-once path with the
// cache off, whereas rle16_a8 falls to region_decode. The backend depends on hardware_jpeg for the
// JPEG codecs, including the animated one.
TEST(VariantRows, RuntimePathAndBackendByCodec) {
  TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  struct Case {
    const char* codec;
    bool cache;
    bool hardware_jpeg;
    const char* path;
    const char* backend;
  };
  for (const Case& c : {Case{"store", false, false, "direct_mmap_no_decode", "software_codec"},
                        Case{"jpeg", false, false, "decode_once_lru_native", "software_jpeg"},
                        Case{"jpeg_a8", true, true, "decode_once_lru_native", "hardware_jpeg_with_software_fallback"},
                        Case{"anim_qoi", false, false, "persistent_patch_decode", "software_codec"},
                        Case{"anim_jpeg_a8", true, true, "jpeg_full_frame_decode",
                             "hardware_jpeg_with_software_fallback"},
                        Case{"anim_spans", true, false, "persistent_span_decode", "software_codec"},
                        Case{"rle16_a8", false, false, "region_decode", "software_codec"},
                        Case{"rle32", true, false, "decode_once_lru_native", "software_codec"},
                        Case{"QOI", false, false, "decode_once_lru_native", "software_codec"}}) {
    SCOPED_TRACE(c.codec);
    // Both switches are assigned on every pass because the profile is shared by all cases;
    // otherwise one case would inherit the settings of the one before.
    profile.image_cache_enabled = c.cache;
    profile.hardware_jpeg = c.hardware_jpeg;
    const nlohmann::json row = asset_memory_report_rows(profile, 1, budget_variant(c.codec, 10, 10));
    EXPECT_EQ(row["preferred_runtime_path"], c.path);
    EXPECT_EQ(row["preferred_backend"], c.backend);
  }
}

// The second argument tells whether hardware JPEG is available. It changes the name for "jpeg",
// while "png" keeps its lossless name even when it is true.
TEST(VariantRows, SelectionOfGeneratedResourcesNamesTheDecodePath) {
  EXPECT_EQ(runtime_decode_path_name("anim_spans", false), "lossless_span_persistent_frame");
  EXPECT_EQ(runtime_decode_path_name("jpeg", true), "lossy_hardware_decode_eligible");
  EXPECT_EQ(runtime_decode_path_name("jpeg", false), "lossy_software_decode");
  EXPECT_EQ(runtime_decode_path_name("store", false), "native_mmap_warm_path_no_decode");
  EXPECT_EQ(runtime_decode_path_name("anim_qoi", false), "lossless_direct_patch_persistent_frame");
  EXPECT_EQ(runtime_decode_path_name("anim_jpeg", true), "jpeg_full_frames_persistent_frame");
  EXPECT_EQ(runtime_decode_path_name("png", true), "lossless_decode_once_lru_cache");
  TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  ImageVariantRecord v = budget_variant("jpeg", 10, 10);
  // This selection source makes the row take its selection from runtime_decode_path_name, with the
  // profile's hardware_jpeg as the second argument. The same variant therefore changes its
  // selection when the profile does.
  v.selection_source = "generated_resource";
  EXPECT_EQ(asset_memory_report_rows(profile, 1, v)["selection"], "lossy_software_decode");
  profile.hardware_jpeg = true;
  EXPECT_EQ(asset_memory_report_rows(profile, 1, v)["selection"], "lossy_hardware_decode_eligible");
  EXPECT_EQ(asset_memory_report_rows(profile, 1, v)["lossy"], true);
  // Initial visibility alone is enough for "initial_draw"; scene_referenced was not set by this
  // test.
  v.initially_visible = true;
  EXPECT_EQ(asset_memory_report_rows(profile, 1, v)["inclusion"], "initial_draw");
}

// The "animation" member also carries scratch memory and spatial compaction, so it can be present
// for a still image. The three parts of the test build those cases one after another.
TEST(VariantRows, AnimationsCompactionAndScratch) {
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  ImageVariantRecord anim = budget_variant("anim_qoi", 800, 100);
  anim.frame_count = 12;
  // One patch pixel against three full-frame pixels gives 1/3, which is written with six decimals
  // as 0.333333.
  anim.patch_pixels = 1;
  anim.full_frame_pixels = 3;
  nlohmann::json row = asset_memory_report_rows(profile, 1, anim);
  EXPECT_EQ(write_json(row["animation"], JsonStyle::Compact),
            R"({"frame_bytes":800,"frame_count":12,"full_frame_pixels":3,"patch_pixels":1,"patch_ratio":0.333333})");
  // The decoded size is that of one frame and is not multiplied by the 12 frames. Flash savings
  // are null for an animation, so a single frame is not compared with the encoded size of the
  // whole sequence.
  EXPECT_EQ(row["decoded_bytes"], 800);
  EXPECT_EQ(row["candidates"][0]["flash_savings_bytes"], nullptr);
  EXPECT_EQ(row["candidates"][0]["flash_savings_percent"], nullptr);
  // With no full-frame pixels there is nothing to divide by, and the ratio is written as 0.0
  // instead of null.
  anim.full_frame_pixels = 0;
  EXPECT_EQ(write_json(asset_memory_report_rows(profile, 1, anim)["animation"]["patch_ratio"], JsonStyle::Compact),
            "0.0");

  ImageVariantRecord still = budget_variant("qoi", 800, 100);
  // Scratch bytes on a still image produce an object with that one member, without frame counts or
  // a patch ratio.
  still.scratch_bytes = 64;
  EXPECT_EQ(asset_memory_report_rows(profile, 1, still)["animation"], json_of(R"({"scratch_bytes": 64})"));

  // The canvas before compaction is 20 x 50 x 2 = 2000 bytes and after it 20 x 1 x 2 = 40, so 1960
  // bytes are saved.
  ImageVariantRecord strip = budget_variant("qoi", 40, 10);  // 2 bytes a pixel, 20 x 1 stored
  strip.spatially_compacted = true;
  strip.stored_width = 20;
  strip.stored_height = 1;
  strip.source_width = 20;
  strip.source_height = 50;
  EXPECT_EQ(asset_memory_report_rows(profile, 1, strip)["animation"]["spatial_compaction"], json_of(R"({
    "canvas_bytes_after": 40, "canvas_bytes_before": 2000, "canvas_saved_bytes": 1960, "kind": "uniform",
    "lossless": true,
    "reason": "Each row has identical RGBA samples across its width in every compiled frame; authored stretch geometry is retained",
    "source_dimensions": [20, 50], "stored_dimensions": [20, 1]})"));
  // The kind changes with the stored height: one row is "uniform", two rows are "uniform_rows",
  // with the width unchanged at 20.
  strip.stored_height = 2;
  strip.source_height = 1;  // smaller source: the saving never goes below 0
  const nlohmann::json rows_kind = asset_memory_report_rows(profile, 1, strip)["animation"]["spatial_compaction"];
  EXPECT_EQ(rows_kind["kind"], "uniform_rows");
  EXPECT_EQ(rows_kind["canvas_saved_bytes"], 0);
}

// The 999 decoded bytes set on the variant must not show up anywhere in the row. Since there is no
// decoded size, both savings fields are null as well.
TEST(VariantRows, VectorDrawingsHaveNoDecodedBytes) {
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  ImageVariantRecord v = budget_variant("vector", 999, 300);
  v.source_path = "icon.svg";
  v.selection_source = "generated_resource";
  v.vector = VectorFacts{3, 40, true};
  const nlohmann::json row = asset_memory_report_rows(profile, 5, v);
  EXPECT_EQ(row["decoded_bytes"], nullptr);
  EXPECT_EQ(row["selection"], "compiled_vector_curves");
  EXPECT_EQ(row["source"], "icon.svg");
  EXPECT_EQ(row["preferred_runtime_path"], "bounded_outline_raster_with_cache");
  EXPECT_EQ(row["preferred_backend"], "freetype_outline_with_native_composition");
  EXPECT_EQ(row["candidates"][0], json_of(R"({"codec": "vector", "decoded_bytes": null, "eligible": true,
    "encoded_bytes": 300, "flash_savings_bytes": null, "flash_savings_percent": null, "reason": "selected"})"));
  // The cache sizes follow from the stored 10 x 20 pixels: 200 bytes at one byte per pixel for a8,
  // 800 at four for argb8888. The first member says that the actual cache size depends on the size
  // drawn.
  EXPECT_EQ(row["vector"], json_of(R"({"cache_bytes_depend_on_target_size": true, "morph": true, "paths": 3,
    "points": 40, "scratch_pixel_limit_bytes": 8192, "shared_vector_cache_limit_bytes": 131072,
    "source_sized_cache_bytes": {"a8": 200, "argb8888": 800}})"));
}

// A font without details yields no entry at all. With details, empty optionals become 0 glyphs, an
// empty charset and the link "embedded".
TEST(FontEntries, DefaultsAndSourceName) {
  EXPECT_EQ(font_budget_entry_json(budget_font("fonts/ui/body.ttf", std::nullopt, 10)), std::nullopt);
  EXPECT_EQ(*font_budget_entry_json(budget_font("fonts/ui/body.ttf", FontDetails{std::nullopt, std::nullopt,
                                                                                   std::nullopt, 16},
                                                10)),
            json_of(R"({"asset_id": "0x00001a2b", "charset": "", "encoded_bytes": 10, "glyph_count": 0,
                        "link": "embedded", "size_px": 16, "source": "body.ttf"})"));
  // Only a forward slash separates path parts, so a path written with backslashes is kept whole as
  // the source name.
  EXPECT_EQ((*font_budget_entry_json(budget_font("fonts\\ui\\body.ttf", FontDetails{12, "ab", "external", 9}, 1)))
                ["source"],
            "fonts\\ui\\body.ttf");
}

// The input holds pointers to the profile and the requirements and a view of the records, not
// copies. Callers must keep all three alive until the report has been built, which the tests do by
// using named locals.
ResourceBudgetInput budget_input(const TargetProfile& profile, const ProjectRequirements& needs,
                                 std::span<const ResourceReportRecord> records) {
  ResourceBudgetInput input;
  input.scene = "home";
  input.source = "home.json";
  input.profile = &profile;
  input.content_id = 0x1a2b;
  input.requirements = &needs;
  input.records = records;
  return input;
}

// With no capability the target is null and the decision quality stays
// "conservative_uncalibrated", even though a calibration object is present.
TEST(BudgetReport, ASceneWithoutResourcesOrCapability) {
  TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  profile.name = "host";
  profile.profile_id = 0xABCDEF;
  // An empty object still counts as a calibration: the report says "measured" and fills the absent
  // board and date with null.
  profile.calibration = OptionalJson(json_of("{}"));
  ProjectRequirements needs;
  needs.scene_count = 1;
  needs.text_slots = 3;
  const std::string text = resource_budget_text(budget_input(profile, needs, {}));
  ASSERT_TRUE(text.ends_with("}\n"));
  EXPECT_FALSE(text.ends_with("\n\n"));
  const nlohmann::json report = json_of(text);
  EXPECT_EQ(report["calibration"], json_of(R"({"board": null, "measured_at": null, "status": "measured"})"));
  EXPECT_EQ(report["target"], nullptr);
  EXPECT_EQ(report["decision_quality"], "conservative_uncalibrated");
  EXPECT_EQ(report["content_id"], "0x00001a2b");
  EXPECT_EQ(report["fonts"], nlohmann::json::array());
  EXPECT_EQ(report["resources"], nlohmann::json::array());
  EXPECT_EQ(report["kavc_version"], "0.13.0");
  EXPECT_EQ(report["schema_version"], 3);
  EXPECT_EQ(report["scene"], "home");
  EXPECT_EQ(report["source"], "home.json");
  EXPECT_EQ(report["requirements"], json_of(R"({"scene_count": 1, "list_count": 0, "list_max_slots": 0,
    "list_text_slots": 0, "text_slots": 3, "dynamic_image_slots": 0, "component_instances": 0,
    "stack_view_max_depth": 0, "glyph_run_slots": 0, "instance_states_per_slot": 0, "asset_anims": 0})"));
  // Ids are printed as lower-case hex padded to eight digits, so 0xABCDEF becomes 0x00abcdef.
  EXPECT_EQ(report["profile"]["id"], "0x00abcdef");
  // The dither member is left out when it is off rather than written as false; the next test shows
  // it present when on.
  EXPECT_FALSE(report["profile"].contains("image_dither"));
  // The nested sections must equal what the standalone functions return for the same records and
  // profile settings, so the full report adds no rules of its own here.
  EXPECT_EQ(report["resource_budget"], resource_budget_notes_json({}, profile.image_cache_budget_bytes,
                                                                  profile.image_cache_enabled));
  EXPECT_EQ(report["image_usage"], image_usage_json({}));
  // Top-level keys in byte order.
  std::vector<std::string> keys;
  // The parsed object keeps its keys sorted, so comparing the whole list also catches a member
  // that was added or dropped.
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"calibration", "content_id", "decision_quality", "fonts", "image_usage",
                                            "kavc_version", "profile", "requirements", "resource_budget",
                                            "resources", "scene", "schema_version", "source", "target"}));
}

// A capability alone raises the quality to "capability_validated" while the calibration remains
// null. Board and panel are copied into the target, and the absent soc becomes null.
TEST(BudgetReport, CapabilityTargetDitherAndRows) {
  TargetProfile profile = default_host_profile(PixelFormat::Rgb888);
  profile.name = "board";
  profile.image_dither = true;
  profile.image_cache_budget_bytes = 0;
  profile.capability = OptionalJson(json_of(R"({"board": {"rev": 2}, "panel": "ips"})"));
  const ProjectRequirements needs;
  // Id 9 appears in two records with different codecs, to set the row list against the usage
  // counts.
  std::vector<ResourceReportRecord> records{
      budget_images({{9, budget_variant("qoi", 10, 5)}, {2, budget_variant("png", 10, 5)}}),
      budget_font("fonts/a.ttf", FontDetails{5, "abcde", std::nullopt, 14}, 77),
      budget_images({{9, budget_variant("store", 10, 10)}})};
  const nlohmann::json report = resource_budget_json(budget_input(profile, needs, records));
  EXPECT_EQ(report["target"], json_of(R"({"board": {"rev": 2}, "panel": "ips", "soc": null})"));
  EXPECT_EQ(report["calibration"], nullptr);
  EXPECT_EQ(report["decision_quality"], "capability_validated");
  EXPECT_EQ(report["profile"]["pixel_format"], "rgb888");
  EXPECT_EQ(report["profile"]["image_codec"], "default");
  // Searching the compact text checks that image_dither appears directly between image_codec and
  // name, with its value.
  const std::string profile_text = write_json(report["profile"], JsonStyle::Compact);
  EXPECT_NE(profile_text.find(R"("image_codec":"default","image_dither":true,"name":"board")"), std::string::npos)
      << profile_text;
  // Repeated ids are not merged here: both records for id 9 keep a row, in input order after id 2.
  // The usage count below is 2, because it counts distinct ids.
  ASSERT_EQ(report["resources"].size(), 3u);
  EXPECT_EQ(report["resources"][0]["resource_id"], 2);
  EXPECT_EQ(report["resources"][1]["codec"], "qoi");
  EXPECT_EQ(report["resources"][2]["codec"], "store");
  EXPECT_EQ(report["image_usage"]["registered_images"], 2);
  EXPECT_EQ(report["fonts"], json_of(R"([{"asset_id": "0x00001a2b", "charset": "abcde", "encoded_bytes": 77,
    "glyph_count": 5, "link": "embedded", "size_px": 14, "source": "a.ttf"}])"));
}

// The text form must parse back to the same document as the JSON form, with exactly one line feed
// after the closing brace.
TEST(BudgetReport, TheFileIsTheDocumentWithOneLineFeed) {
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  const ProjectRequirements needs;
  const ResourceBudgetInput input = budget_input(profile, needs, {});
  const std::string text = resource_budget_text(input);
  EXPECT_TRUE(text.ends_with("}\n") && !text.ends_with("\n\n"));
  EXPECT_EQ(json_of(text), resource_budget_json(input));
}

// The profile and requirements are left unset, and the report falls back to default values: the
// cache flag matches a default-constructed TargetProfile and the scene count is 0. An id of zero
// is still printed with all eight digits.
TEST(BudgetReport, NoProfileOrRequirementsGiveTheDefaults) {
  ResourceBudgetInput input;
  input.scene = "s";
  const nlohmann::json report = resource_budget_json(input);
  EXPECT_EQ(report["requirements"]["scene_count"], 0);
  EXPECT_EQ(report["profile"]["image_cache_enabled"], TargetProfile{}.image_cache_enabled);
  EXPECT_EQ(report["target"], nullptr);
  EXPECT_EQ(report["content_id"], "0x00000000");
}

}  // namespace
}  // namespace kav
