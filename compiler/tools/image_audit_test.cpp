/*
 * Exercises the image audit from its pieces up to the whole run. The first tests feed scene text
 * to the reference collector and compare its two ordered sets, then the codec names, the
 * recommendation, the savings percentage and the row sort are checked as plain functions. The last
 * tests write real PNG and scene files into a temporary directory, run audit_scene_images on them,
 * and check the report or the error it returns. One of them also passes its report on to
 * render_image_audit, so the text form is checked against the same data.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/project/profile.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"
#include "compiler/tools/image_audit.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

// The pixels are opaque and vary by column (times 7) and row (times 5), wrapping at 256: column 63
// gives 441, stored as 185. The parent directory is created before the stream opens, because an
// ofstream does not create directories.
void write_audit_png(const fs::path& path, std::uint32_t w, std::uint32_t h) {
  kav::testing::Bytes rgba(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = static_cast<std::uint8_t>(i / 4 % w * 7);
    rgba[i + 1] = static_cast<std::uint8_t>(i / 4 / w * 5);
    rgba[i + 2] = 90;
    rgba[i + 3] = 255;
  }
  const kav::testing::Bytes file = kav::testing::rgba_png(w, h, rgba);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
}

struct Collected {
  ImageReferenceSet references;
  MissingImageSet missing;
};

// The scene text must be valid JSON, since the parse result is dereferenced unchecked. The path
// only supplies the base directory and the recorded scene name; no scene file needs to exist
// there.
Collected collect(std::string_view scene_text, const fs::path& scene_path) {
  Collected c;
  collect_scene_image_refs(*parse_json(scene_text), scene_path, image_audit_scene_dir(scene_path), c.references,
                           c.missing);
  return c;
}

// Files that exist but appear in neither result show what is ignored. e.png is one: its object has
// an "image" member, and although that is the number 5, the collector does not fall back to "src".
// The object inside nested arrays under "styles" shows that depth and surrounding keys do not
// matter.
TEST(ImageAuditReferences, JudgesImageBeforeSrcAndOnlyPictureExtensions) {
  const kav::testing::TempDir temp;
  for (const char* name : {"a.png", "b.PNG", "c.Jpeg", "d.svg", "e.png"}) temp.write(std::string("img/") + name, "x");
  // The directory has a picture extension, so it passes the name filter and fails only at the
  // regular file test.
  fs::create_directory(temp / "img/folder.png");
  const Collected c = collect(R"({"objects":[
      {"image":"img/a.png","w":10,"h":20},
      {"image":5,"src":"img/e.png"},
      {"src":"img/b.PNG","w":1.0,"h":-3},
      {"styles":{"deep":[[{"image":"img/c.Jpeg","w":18446744073709551615}]]}},
      {"image":"img/d.svg"},{"image":"$logo.png"},{"image":""},{"image":"img/noext"},{"image":"img/.png"},
      {"image":"img/missing.gif"},{"image":"img/missing.gif"},{"image":"img/folder.png"}]})",
                              temp / "scene.json");
  // Each reference is flattened to "path WxH" with "-" for an absent size. The expected order
  // follows from the set's ordering by path, not from the order in the scene.
  std::vector<std::string> found;
  const auto size = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
  for (const ImageReference& r : c.references) found.push_back(r.path.string() + " " + size(r.w) + "x" + size(r.h));
  const std::string dir = temp.root().string();
  // Only integers are sizes the object writes: 1.0 and a number past 64 bits are none.
  EXPECT_EQ(found, (std::vector<std::string>{dir + "/img/a.png 10x20", dir + "/img/b.PNG -x-3",
                                             dir + "/img/c.Jpeg -x-"}));
  std::vector<std::string> missing;
  for (const MissingImage& m : c.missing) missing.push_back(m.declared + " -> " + m.resolved.string());
  // Referenced twice in one scene, missing once; a directory is missing too.
  EXPECT_EQ(missing, (std::vector<std::string>{"img/folder.png -> " + dir + "/img/folder.png",
                                               "img/missing.gif -> " + dir + "/img/missing.gif"}));
}

// Comparison by components drops "." and repeated separators but does not resolve "..", so four
// spellings of one file give two references. All use the same w and h, which leaves the path as
// the only difference.
TEST(ImageAuditReferences, EqualPathsByComponentsAreOneReference) {
  const kav::testing::TempDir temp;
  temp.write("img/a.png", "x");
  // Puts a real ui directory in place. Without it, "ui/../img/a.png" could not be walked on a
  // POSIX file system and would land in the missing set.
  temp.write("ui/x", "");
  ImageReferenceSet references;
  MissingImageSet missing;
  const fs::path dir = temp.root();
  for (const char* declared : {"img/a.png", "img/./a.png", "img//a.png", "ui/../img/a.png"}) {
    const std::string text = std::string(R"({"image":")") + declared + R"(","w":4,"h":4})";
    collect_scene_image_refs(*parse_json(text), dir / "s.json", dir, references, missing);
  }
  std::vector<std::string> paths;
  for (const ImageReference& r : references) paths.push_back(r.path.string());
  EXPECT_EQ(paths, (std::vector<std::string>{dir.string() + "/img/a.png", dir.string() + "/ui/../img/a.png"}));
  // A bare file name has an empty parent, which stays empty, while the root path has no parent and
  // falls back to ".".
  EXPECT_EQ(image_audit_scene_dir("scene.json"), fs::path(""));
  EXPECT_EQ(image_audit_scene_dir("/"), fs::path("."));
}

// Code 200 has no catalog name and falls back to its number. With an empty map even code 0,
// otherwise "store", takes that fallback.
TEST(ImageAuditCodecName, NamesCodesFromTheCatalogOrByNumber) {
  const auto& enums = format_catalog().common_enums;
  EXPECT_EQ(image_audit_codec_name(enums, 0), "store");
  EXPECT_EQ(image_audit_codec_name(enums, 5), "qoi");
  EXPECT_EQ(image_audit_codec_name(enums, 200), "codec_200");
  EXPECT_EQ(image_audit_codec_name({}, 0), "codec_0");
}

// The cases sit on the edges between the rules. The size codec wins at a saving of 20000 - 11808 =
// 8192 B and loses at 8191 B, and it is never advised when it equals the auto codec, however small
// its estimate.
TEST(ImageAuditRecommendation, TakesTheFirstRuleThatApplies) {
  struct Case {
    ImageEstimates e;
    std::string want;
  };
  // Decoded bytes are set equal to store bytes, which is why the lossless case names a 20000 B
  // decode cache. The lossless codec is fixed to qoi, and width, height and alpha keep their
  // defaults.
  const auto estimates = [](std::uint64_t store, std::string auto_codec, std::uint64_t auto_bytes,
                            std::uint64_t lossless, std::string size_codec, std::uint64_t size) {
    ImageEstimates e;
    e.store_bytes = store;
    e.decoded_bytes = static_cast<std::uint32_t>(store);
    e.auto_codec = std::move(auto_codec);
    e.auto_bytes = auto_bytes;
    e.lossless_codec = "qoi";
    e.lossless_bytes = lossless;
    e.size_codec = std::move(size_codec);
    e.size_bytes = size;
    return e;
  };
  // For images that auto leaves as store, the last three cases bound the lossless advice: 10001 of
  // 20000 B earns it, 15000 of 20000 B does not, and a 16384 B image keeps auto even when lossless
  // would need only 100 B.
  const Case cases[] = {
      {estimates(40000, "qoi", 20000, 20000, "jpeg", 11808),
       "codec=\"size\" selects jpeg (11808 B), saving 8192 B vs auto (qoi)"},
      {estimates(40000, "qoi", 20000, 20000, "jpeg", 11809), "keep auto (qoi, 20000 B)"},
      {estimates(40000, "qoi", 20000, 20000, "qoi", 100), "keep auto (qoi, 20000 B)"},
      {estimates(20000, "store", 20000, 10001, "store", 20000),
       "lossless qoi shrinks flash from 20000 B to 10001 B (-50%), requiring 20000 B decode cache"},
      {estimates(16384, "store", 16384, 100, "store", 16384), "keep auto (store, 16384 B)"},
      {estimates(20000, "store", 20000, 15000, "store", 20000), "keep auto (store, 20000 B)"},  // exactly 75%
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(image_audit_recommendation(c.e), c.want);
  }
  // Zero store bytes must give 0.0 rather than a division by zero. An estimate larger than store
  // gives a negative share, and (3 - 1) / 3 is rounded to one decimal, 66.7.
  EXPECT_EQ(image_audit_savings_percent(0, 10), 0.0);
  EXPECT_EQ(image_audit_savings_percent(1000, 1500), -50.0);
  EXPECT_EQ(image_audit_savings_percent(3, 1), 66.7);
}

// Rows a and c tie at 10 bytes, so an unstable sort could swap them and make the report order
// vary.
TEST(ImageAuditRows, SortLargestFirstKeepingPathOrderForTies) {
  nlohmann::json rows = nlohmann::json::array({{{"path", "a"}, {"store_bytes", 10u}},
                                               {{"path", "b"}, {"store_bytes", 30u}},
                                               {{"path", "c"}, {"store_bytes", 10u}}});
  image_audit_row_order(rows);
  EXPECT_EQ(rows[0]["path"], "b");
  EXPECT_EQ(rows[1]["path"], "a");
  EXPECT_EQ(rows[2]["path"], "c");
}

TEST(AuditSceneImages, EstimatesReferencesAndListsMissingAndUnsizedOnes) {
  const kav::testing::TempDir temp;
  write_audit_png(temp / "img/small.png", 8, 8);
  write_audit_png(temp / "img/big.png", 64, 64);
  const fs::path scene = temp.write("scene.json", R"({"screen":"s","w":100,"h":100,"objects":[
      {"type":"image","image":"img/small.png","w":8,"h":8},
      {"type":"image","image":"img/big.png","w":64,"h":64},
      {"type":"image","image":"img/small.png"},
      {"type":"image","image":"img/gone.png","w":8,"h":8}]})");
  const std::vector<fs::path> scenes{scene};
  const auto outcome = audit_scene_images(FileReads(), scenes, default_host_profile(PixelFormat::Rgb565), ImageServices{});
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
  EXPECT_TRUE(outcome->missing);
  const nlohmann::json& report = outcome->report;
  EXPECT_EQ(report["status"], "missing_assets");
  ASSERT_EQ(report["images"].size(), 2u);
  EXPECT_EQ(report["images"][0]["path"], (temp / "img/big.png").string());
  // Rgb565 takes two bytes per pixel, so big.png stores 8192 B and leads the rows, although
  // small.png comes first both in the scene and by path.
  EXPECT_EQ(report["images"][0]["store_bytes"], 64u * 64 * 2);
  EXPECT_EQ(report["images"][0]["auto"]["codec"], "store");
  EXPECT_EQ(report["summary"]["image_count"], 2u);
  EXPECT_EQ(report["summary"]["total_store_bytes"], (64u * 64 + 8u * 8) * 2);
  EXPECT_EQ(report["unsized_images"],
            nlohmann::json::array({{{"h", nullptr}, {"path", (temp / "img/small.png").string()},
                                    {"scene", scene.string()}, {"w", nullptr}}}));
  // The missing image is reported before the unsized one.
  ASSERT_EQ(report["diagnostics"].size(), 2u);
  EXPECT_EQ(report["diagnostics"][0]["code"], "KAVC-RS-IMAGE-AUDIT-MISSING");
  EXPECT_EQ(report["diagnostics"][0]["message"],
            "referenced image 'img/gone.png' does not exist at " + (temp / "img/gone.png").string());
  EXPECT_EQ(report["diagnostics"][1]["code"], "KAVC-RS-IMAGE-AUDIT-UNSIZED");
  EXPECT_EQ(report["diagnostics"][1]["severity"], "warning");
  EXPECT_EQ(report["diagnostics"][1]["message"],
            "referenced image '" + (temp / "img/small.png").string() +
                "' is not estimated: its object has no w and h of its own, and unless a layout sizes it, it is "
                "not rendered; give the object a w and h from 1 to 65535 to audit it");

  const auto text = render_image_audit(report, "text");
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("  MISSING: img/gone.png (in " + scene.string() + " -> " + (temp / "img/gone.png").string() +
                       ")\n  UNSIZED: " + (temp / "img/small.png").string() + " (w=null, h=null, in " + scene.string() +
                       ")\n"),
            std::string::npos)
      << *text;
  // The format name is matched with its case, so "JSON" is refused and the message repeats it as
  // given.
  const auto upper = render_image_audit(report, "JSON");
  ASSERT_FALSE(upper.has_value());
  EXPECT_EQ(upper.error().message, "unsupported image-audit format JSON; expected json or text");
}

// A size the object writes is the size the build compiles at, so one the build refuses fails
// the audit with the image compiler's message; a size left to a layout only warns.
TEST(AuditSceneImages, FailsOnAWrittenSizeTheImageCompilerRefuses) {
  const kav::testing::TempDir temp;
  write_audit_png(temp / "img/small.png", 8, 8);
  const std::string path = (temp / "img/small.png").string();
  struct Case {
    std::string size;
    std::string failure;  // empty: the audit succeeds
  };
  // 65535 is the largest size that fits u16. In the last two cases h is absent or w is an object,
  // so the reference has no complete integer size; the audit then succeeds with status "ok".
  const Case cases[] = {
      {R"("w":70000,"h":8)", path + ": target size exceeds u16"},
      {R"("w":8,"h":65536)", path + ": target size exceeds u16"},
      {R"("w":0,"h":8)", path + ": zero target size"},
      {R"("w":8,"h":-1)", path + ": zero target size"},
      {R"("w":65535,"h":1)", ""},
      {R"("w":8)", ""},
      {R"("w":{"default":8,"min":4,"max":16},"h":8)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Every case writes the same scene.json anew, so only the size text differs between runs.
    const fs::path scene = temp.write("scene.json", R"({"objects":[{"type":"image","image":"img/small.png",)" +
                                                        c.size + "}]}");
    const std::vector<fs::path> scenes{scene};
    const auto outcome = audit_scene_images(FileReads(), scenes, default_host_profile(PixelFormat::Rgb565), ImageServices{});
    if (c.failure.empty()) {
      ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
      EXPECT_FALSE(outcome->missing);
      EXPECT_EQ(outcome->report["status"], "ok");
    } else {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error().message, c.failure);
    }
  }
}

// The parser's text goes into the causes, while the message names the file. The broken text is 13
// characters long, which gives the column in the expected cause. For the absent file only the
// number of causes is checked, not the wording.
TEST(AuditSceneImages, FailsOnUnreadableOrMalformedScenes) {
  const kav::testing::TempDir temp;
  const fs::path broken = temp.write("broken.json", "{\"objects\": [");
  const std::vector<fs::path> scenes{broken};
  const auto outcome = audit_scene_images(FileReads(), scenes, default_host_profile(PixelFormat::Rgb565), ImageServices{});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().message, "invalid JSON in " + broken.string());
  EXPECT_EQ(outcome.error().causes, (std::vector<std::string>{"EOF while parsing a list at line 1 column 13"}));
  const std::vector<fs::path> absent{temp / "absent.json"};
  const auto unread = audit_scene_images(FileReads(), absent, default_host_profile(PixelFormat::Rgb565), ImageServices{});
  ASSERT_FALSE(unread.has_value());
  EXPECT_EQ(unread.error().message, "failed to read scene " + (temp / "absent.json").string());
  EXPECT_EQ(unread.error().causes.size(), 1u);
}

}  // namespace
}  // namespace kav
