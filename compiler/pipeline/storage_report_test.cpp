/*
 * Exercises the bundle budget: when a finding is raised, what its message and advice say, and how
 * bytes are sorted by member name. Budget builds a profile, members and a total that agree with
 * each other, then hands them to storage_report with an optional hand-written inspection JSON. The
 * bundle passed in is only a buffer of the right length, so results rest on sizes, names and that
 * JSON.
 */
#include "compiler/pipeline/storage_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/project/profile.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

using nlohmann::json;

// Only the name and the byte count matter here: the suffix picks the category and the size is what
// gets added up.
BundleMember member(std::string name, std::size_t bytes) { return BundleMember{std::move(name), ByteBuffer(bytes), 0, 0}; }

// Uses EXPECT because the ASSERT macros work only in functions returning void. Text that does not
// parse fails the test and yields a null value, so no empty result is dereferenced.
json parsed(std::string_view text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(json());
}

struct Budget {
  TargetProfile profile = default_host_profile(PixelFormat::Rgb888);
  std::vector<BundleMember> members;
  std::uint64_t total = 0;

  // A cap of 0 means no cap. The ".ksr" member matches none of the three counted suffixes, so its
  // bytes land in metadata.
  Budget(std::uint32_t cap, std::uint64_t fonts, std::uint64_t graphics, std::uint64_t scenes, std::uint64_t extra) {
    profile.name = "watch";
    profile.bundle_max_bytes = cap;
    members = {member("a.kfb", fonts), member("images.krb", graphics), member("main.ksb", scenes),
               member("mub_kav_requirements.ksr", extra)};
    // The 64 bytes belong to no member, so metadata comes to extra + 64. With extra = 10 that is
    // the 74 bytes in the message test.
    total = fonts + graphics + scenes + extra + 64;
  }
  std::optional<Diagnostic> report(const json* storage = nullptr) const {
    // The length of this buffer is the size compared with the cap, so it has to equal total for
    // the expected figures to add up.
    const ByteBuffer bundle(total);
    return storage_report(profile, bundle, members, storage);
  }
  // Gives an empty string unless the finding carries exactly one suggestion, so a second piece of
  // advice fails the comparison in the caller just as a missing one does.
  std::string advice(const json* storage = nullptr) const {
    const std::optional<Diagnostic> found = report(storage);
    EXPECT_TRUE(found.has_value());
    return found && found->suggestions.size() == 1 ? found->suggestions[0].title : "";
  }
};

TEST(StorageReport, ABundleWithinItsCapOrWithoutOneIsNotReported) {
  Budget none(0, 500, 500, 100, 10);
  EXPECT_EQ(none.report(), std::nullopt);
  // 500 + 500 + 100 + 10 + 64 = 1174. A bundle of exactly the cap fits; lowering the cap by one
  // byte is enough to raise the finding.
  Budget exact(1174, 500, 500, 100, 10);
  ASSERT_EQ(exact.total, 1174u);
  EXPECT_EQ(exact.report(), std::nullopt);
  Budget over(1173, 500, 500, 100, 10);
  EXPECT_TRUE(over.report().has_value());
}

TEST(StorageReport, TheFindingGivesEveryFigureTheLargestItemsAndOneAdvice) {
  Budget budget(1000, 500, 500, 100, 10);
  // Only the first three rows are considered. The "ksb" row takes the third place but has no text,
  // so two items are printed and font#2 is left out.
  const json storage = parsed(R"({"largest_items":[
      {"kind":"kfb","member_id":0,"encoding":"a8","font_size_px":16,"glyph_count":95,"bytes":480},
      {"kind":"krb_resource","member_id":1,"id":3,"codec":"store","width":64,"height":32,"bytes":400},
      {"kind":"ksb","bytes":90},
      {"kind":"kfb","member_id":2,"encoding":"a8_rle","font_size_px":12,"glyph_count":40,"bytes":10}]})");
  const std::optional<Diagnostic> found = budget.report(&storage);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->code, "KAVC-RS-BUNDLE-BUDGET");
  EXPECT_EQ(found->severity, Severity::Error);
  EXPECT_EQ(found->message,
            "profile 'watch': bundle requires 1174 bytes, bundle_max_bytes is 1000 (174 bytes over); KFB fonts: 500, "
            "KRB graphics: 500, KSB scenes: 100, metadata and alignment: 74 bytes; largest: font#0 (a8, 16px, 95 "
            "glyphs, 480 B), resource 1:3 (store, 64x32, 400 B)");
  // Fonts and graphics tie at 500 and fonts win. The first font row is "a8", which selects the
  // advice that suggests a8_rle.
  EXPECT_EQ(found->suggestions,
            (std::vector<Suggestion>{{"Reduce font character sets or reuse font sizes. On a matching runtime, evaluate "
                                      "FONT_CODEC a8_rle (or font_codec: a8_rle in a profile).",
                                      std::nullopt}}));
  // The finding concerns the bundle as a whole, so it points at no path, file or object.
  EXPECT_EQ(found->path, std::nullopt);
  EXPECT_EQ(found->file, std::nullopt);
  EXPECT_EQ(found->object_index, std::nullopt);
}

TEST(StorageReport, AdviceFollowsWhatDominates) {
  // The share of store is taken from krb_by_codec, not from the member sizes: 600 / (600 + 400)
  // here, although the graphics member of the cases using it has 300 bytes.
  const json store_heavy = parsed(R"({"largest_items":[{"kind":"krb_resource","member_id":0,"id":1,"codec":"store",
      "width":10,"height":20,"bytes":300}],"krb_by_codec":{"store":600,"size":400}})");
  // At 499 of 1000 store no longer dominates, so the advice turns to the largest graphic row and
  // its codec. The next value differs only in that codec.
  const json store_light = parsed(R"({"largest_items":[{"kind":"krb_resource","member_id":0,"id":1,"codec":"store",
      "width":10,"height":20,"bytes":300}],"krb_by_codec":{"store":499,"size":501}})");
  const json compressed = parsed(R"({"largest_items":[{"kind":"krb_resource","member_id":0,"id":1,"codec":"qoi",
      "width":10,"height":20,"bytes":300}],"krb_by_codec":{"store":499,"size":501}})");
  const json store_no_row = parsed(R"({"largest_items":[{"kind":"other"}],"krb_by_codec":{"store":600,"size":400}})");
  // Absent members must not stop the report: a missing codec prints as "unknown" and the other
  // missing values as "null".
  const json odd_row = parsed(R"({"largest_items":[{"kind":"krb_resource","id":1}]})");
  struct Case {
    std::string_view name;
    Budget budget;
    const json* storage;
    std::string advice;
  };
  // The first three cases compare fonts, graphics and scenes without an inspection; the later ones
  // keep graphics dominant and vary only the JSON. The pointers refer to the locals above, which
  // must outlive this array.
  const Case cases[] = {
      {"fonts win a tie; no font row: general advice", Budget(10, 500, 500, 100, 0), nullptr,
       "Reduce font character sets or reuse font sizes. If using kavc font-link, size this budget for the bundle "
       "before linking and check the linked output separately."},
      {"scenes above graphics", Budget(10, 100, 200, 300, 0), nullptr,
       "Reduce the number or complexity of compiled scenes included in the application bundle."},
      {"graphics win a tie with scenes; no inspection", Budget(10, 100, 300, 300, 0), nullptr,
       "Reduce media dimensions or frame counts, enable animation_deflate for lossless animations, or externalize "
       "large media with kav_add_assets()."},
      {"store dominates", Budget(10, 100, 300, 300, 0), &store_heavy,
       "Uncompressed store graphics account for 600/1000 KRB bytes (largest: resource 0:1 (store, 10x20, 300 B)); "
       "evaluate codec: \"size\" per large image, reduce dimensions, lower static_bake_max_bytes, or check "
       "image_cache_budget_bytes."},
      {"store dominates without a graphic row", Budget(10, 100, 300, 300, 0), &store_no_row,
       "Uncompressed store resources dominate KRB; evaluate codec: \"size\" per large image, reduce dimensions, "
       "lower static_bake_max_bytes, or check image_cache_budget_bytes."},
      {"largest uncompressed", Budget(10, 100, 300, 300, 0), &store_light,
       "Largest graphic is uncompressed resource 0:1 (store, 10x20, 300 B) (store totals 499/1000 KRB bytes); "
       "evaluate codec: \"size\", reduce dimensions, lower static_bake_max_bytes, or check image_cache_budget_bytes."},
      {"largest compressed", Budget(10, 100, 300, 300, 0), &compressed,
       "Largest graphic is resource 0:1 (qoi, 10x20, 300 B); reduce media dimensions or frame counts, evaluate "
       "codec: \"size\" or animation_deflate, or externalize large media with kav_add_assets()."},
      {"a row with missing members", Budget(10, 100, 300, 300, 0), &odd_row,
       "Largest graphic is resource null:1 (unknown, nullxnull, null B); reduce media dimensions or frame counts, "
       "evaluate codec: \"size\" or animation_deflate, or externalize large media with kav_add_assets()."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.budget.advice(c.storage), c.advice);
  }
}

TEST(StorageReport, OtherRowsUseUpOneOfTheThreeLines) {
  Budget budget(10, 500, 100, 100, 0);
  // The first two rows use up two places without giving text, font#0 takes the third, and font#1
  // is dropped. An encoding that is not a string prints as "unknown".
  const json storage = parsed(R"({"largest_items":[{"kind":"ksb"},{"kind":"anim"},
      {"kind":"kfb","member_id":0,"encoding":7,"font_size_px":16,"glyph_count":1,"bytes":5},
      {"kind":"kfb","member_id":1,"encoding":"a8","font_size_px":16,"glyph_count":1,"bytes":4}]})");
  const std::optional<Diagnostic> found = budget.report(&storage);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->message.ends_with("bytes; largest: font#0 (unknown, 16px, 1 glyphs, 5 B)")) << found->message;
  // The font row is the first "kfb" row, whose encoding is not "a8".
  EXPECT_TRUE(found->suggestions[0].title.find("kavc font-link") != std::string::npos);
}

TEST(StorageReport, FiguresNeverWrapWhenMembersOutgrowTheTotal) {
  // Suffixes are matched case-sensitively, so the 7 bytes of "b.KFB" are not fonts. Fonts and
  // scenes make 15: for a total of 12 metadata stops at 0, for 40 it is 25, those 7 bytes
  // included.
  const std::vector<BundleMember> members{member("a.kfb", 10), member("b.KFB", 7), member("c.ksb", 5)};
  EXPECT_EQ(storage_figures(12, members), (StorageFigures{12, 10, 0, 5, 0}));
  EXPECT_EQ(storage_figures(40, members), (StorageFigures{40, 10, 0, 5, 25}));
}

}  // namespace
}  // namespace kav
