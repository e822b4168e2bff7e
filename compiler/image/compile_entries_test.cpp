/*
 * Compiles small pictures held in an in-memory workspace and checks the resource, the error text
 * and the cache counters that come back. The key tests compare the memo keys as whole strings, and
 * the fixture tests run the compile and audit entry points through an ImageServices that carries a
 * payload cache, a shared store, a decode budget or nothing. FileReads keeps a record of what a
 * compile read, so a test that rewrites a file makes a new one before it compiles again. Tests
 * with threads join them before they look at the results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/image/decode_budget.h"
#include "compiler/image/image.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/image/payload_cache.h"
#include "compiler/support/hash.h"
#include "compiler/support/shared_results.h"

namespace kav {
namespace {

using testing::Bytes;
using Kind = ImageCodecChoice::Kind;

// RGBA pixels, rows top to bottom: red grows by 8 with x, green by 8 with y, blue stays 77 and
// alpha 255. Pixel (4, 4) is therefore 32, 32, 77, 255. The casts keep the low byte, so a side
// above 32 would repeat values; the 16 x 16 picture used here stops at 120.
Bytes gradient(std::uint32_t width, std::uint32_t height) {
  Bytes out;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      out.insert(out.end(), {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 77, 255});
    }
  }
  return out;
}

// The numeric settings all differ, so two fields written in swapped order would change the text.
TEST(MemoKeys, AutoKeyListsEverySettingThatChangesTheEncoding) {
  AutoCodecConfig c;
  c.policy = ImageCodecPolicy::Auto;
  c.image_dither = true;
  c.compress_min_pixels = 1;
  c.min_pixels = 2;
  c.min_savings_percent = 3;
  c.cache_budget_bytes = 4;
  c.jpeg_available = true;
  c.png8_quantize = true;
  c.jpeg_quality = 90;
  EXPECT_EQ(auto_memo_key(c, SurfaceFormat::Rgb565, 8, std::nullopt),
            "auto:Auto:1:2:3:4:true:true:false:true:false:false:true:false:false:90:8:dither");
  // image_dither is still true here, yet the key has no dither part: it is written for Rgb565 and
  // not for Rgb888. The crop is appended as x, y, width, height.
  EXPECT_EQ(auto_memo_key(c, SurfaceFormat::Rgb888, 8, CropRect{1, 2, 30, 40}),
            "auto:Auto:1:2:3:4:true:true:false:true:false:false:true:false:false:90:8:crop=1,2,30,40");
  c.image_dither = false;
  EXPECT_EQ(auto_memo_key(c, SurfaceFormat::Rgb565, 8, std::nullopt),
            "auto:Auto:1:2:3:4:true:true:false:true:false:false:true:false:false:90:8");
}

TEST(MemoKeys, ScaledAndFullKeys) {
  const AutoCodecConfig c;
  // The long number is the bit pattern of the scale as a 64-bit double, so the key depends on the
  // exact value and not on decimal rounding: 0.5 is 0x3FE0000000000000, or 4602678819172646912,
  // and 1.0 below is 0x3FF0000000000000.
  EXPECT_EQ(scaled_memo_key(c, 0.5, 4, 255),
            "scaled_size:" + auto_codec_config_debug_text(c) + ":4602678819172646912:4:255");
  EXPECT_EQ(scaled_memo_key(c, 1.0, 64, 128),
            "scaled_size:" + auto_codec_config_debug_text(c) + ":4607182418800017408:64:128");

  FullImageRequest r;
  r.codec = ImageCodecChoice::jpeg(85);
  r.cache_policy = CachePolicyChoice::Preload;
  r.hardware_jpeg = true;
  // The request leaves its scale alone, and the key shows the bits of 1.0 for it. Without a dim,
  // dither or crop the key ends at the opacity.
  EXPECT_EQ(full_memo_key(r, SurfaceFormat::Rgb565),
            "full:Jpeg { quality: 85 }:Some(Preload):4607182418800017408:4:true:baked_opacity=255");
  // Optional parts are appended in a fixed order: dim, dither, crop. The Rgb888 key for the same
  // request leaves out the dither part alone.
  r.pressed_dim = 40;
  r.dither = true;
  r.crop = CropRect{0, 0, 5, 6};
  EXPECT_EQ(full_memo_key(r, SurfaceFormat::Rgb565),
            "full:Jpeg { quality: 85 }:Some(Preload):4607182418800017408:4:true:baked_opacity=255"
            ":dim=40:dither:crop=0,0,5,6");
  EXPECT_EQ(full_memo_key(r, SurfaceFormat::Rgb888),
            "full:Jpeg { quality: 85 }:Some(Preload):4607182418800017408:4:true:baked_opacity=255"
            ":dim=40:crop=0,0,5,6");
  FullImageRequest plain;
  plain.codec = ImageCodecChoice{Kind::Store};
  // An unset cache policy is written as None, so it cannot share a key with a request that names a
  // policy.
  EXPECT_EQ(full_memo_key(plain, SurfaceFormat::Rgb565),
            "full:Store:None:4607182418800017408:4:false:baked_opacity=255");
}

// Every test starts with a cache of its own, empty.
class CompileEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace_ = testing::workspace_with({
        {"/project/img/a.png", testing::rgba_png(16, 16, gradient(16, 16))},
        {"/project/img/photo.jpg", testing::jpeg_file(16, 8, 3, Bytes(16 * 8 * 3, 140))},
    });
    // Built after the workspace, which it reads from. Compiles that pass reads_ share this one
    // record.
    reads_ = FileReads(workspace_).recorded();
  }

  PayloadCache cache_;
  // Holds a plain pointer to cache_, so both live exactly as long as the fixture. No decode budget
  // is set, so compiles through it never wait for one.
  ImageServices services_{nullptr, nullptr, &cache_};
  std::shared_ptr<VirtualWorkspace> workspace_;
  FileReads reads_;  ///< the workspace, read as one compile reads it
};

TEST_F(CompileEntriesTest, SecondCompileIsACacheHitUnderAnySpellingOfThePath) {
  AutoCodecConfig c;
  c.policy = ImageCodecPolicy::Size;
  const PayloadCacheStats before = payload_cache_stats(cache_);
  // The cache is empty, so this compile is the one miss; the next one, through the other spelling,
  // is the one hit.
  auto first = compile_image_resource(reads_, services_, "/project/img/a.png", 16, 16, SurfaceFormat::Rgb565,
                                      c, 4, std::nullopt);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->source_path, "/project/img/a.png");
  auto second = compile_image_resource(reads_, services_, "/project/img/./a.png", 16, 16,
                                       SurfaceFormat::Rgb565, c, 4, std::nullopt);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->source_path, "/project/img/./a.png");
  // The resource names its source as the caller spelled it, even on a hit. The names are made
  // equal first so that the comparison covers all the other fields.
  second->source_path = first->source_path;
  EXPECT_EQ(*second, *first);
  const PayloadCacheStats after = payload_cache_stats(cache_);
  EXPECT_EQ(after.hits - before.hits, 1u);
  EXPECT_EQ(after.misses - before.misses, 1u);
  EXPECT_EQ(after.entries, 1u);
  // The dependency record holds the length and CRC-32 of the file's bytes, found under the plain
  // path.
  const Bytes& file = workspace_->inputs["/project/img/a.png"];
  EXPECT_EQ(dependency_lookup(reads_, "/project/img/a.png"),
            (FileFingerprint{file.size(), crc32(file)}));
}

// The memo is the cache the compile is handed: another cache knows nothing of it, and a
// compile handed none memoises nothing and encodes again.
TEST_F(CompileEntriesTest, EachCacheMemoisesOnlyTheCompilesHandedIt) {
  const AutoCodecConfig c;
  const auto compile = [&](const ImageServices& services) {
    return compile_image_resource(reads_, services, "/project/img/a.png", 16, 16, SurfaceFormat::Rgb565, c, 4,
                                  std::nullopt);
  };
  const auto first = compile(services_);
  ASSERT_TRUE(first.has_value()) << first.error().message();

  PayloadCache other;
  // The same request and the same reads as before: only the cache differs, so a miss here shows
  // that the memo lives in the cache object.
  const auto elsewhere = compile(ImageServices{nullptr, nullptr, &other, nullptr});
  ASSERT_TRUE(elsewhere.has_value());
  EXPECT_EQ(*elsewhere, *first);
  const PayloadCacheStats other_stats = payload_cache_stats(other);
  EXPECT_EQ(std::tuple(other_stats.hits, other_stats.misses, other_stats.entries), std::tuple(0u, 1u, 1u));

  const auto uncached = compile(ImageServices{});
  ASSERT_TRUE(uncached.has_value());
  EXPECT_EQ(*uncached, *first);
  // Still one miss and one entry, both from the first compile: neither the compile with the other
  // cache nor the one without a cache touched these counters.
  const PayloadCacheStats own = payload_cache_stats(cache_);
  EXPECT_EQ(std::tuple(own.hits, own.misses, own.entries), std::tuple(0u, 1u, 1u));
}

// A compile takes its decoded picture and working copy from the process's budget while it
// encodes: with the budget held whole by another job it waits, then goes ahead and gives the
// bytes back.
TEST_F(CompileEntriesTest, EncodingWaitsForRoomInTheSharedDecodeBudget) {
  // One MiB, far more than the 16 x 16 picture needs (1,024 bytes as RGBA8), so it is the other
  // lease that makes the job wait and not the picture's size.
  DecodeBudget budget(1 << 20);
  const ImageServices services{nullptr, &budget, &cache_, nullptr};
  AutoCodecConfig c;
  c.policy = ImageCodecPolicy::Size;
  DecodeBudget::Lease other_job = budget.take(1 << 20);
  std::atomic<bool> done{false};
  // Starts as an error, so the check after the join passes only if the thread stored a resource.
  std::expected<CompiledResource, ImageError> compiled = std::unexpected(ImageError{ImageError::ZeroSize{}});
  std::thread job([&] {
    compiled = compile_image_resource(reads_, services, "/project/img/a.png", 8, 8, SurfaceFormat::Rgb565, c, 4,
                                      std::nullopt);
    done = true;
  });
  // Time enough for a job that did not wait to finish. The whole budget is still held, so done has
  // to stay false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that is still joinable,
  // which ends the process.
  EXPECT_FALSE(done.load());
  // Assigning an empty lease gives the bytes back and wakes the job. This has to come before the
  // join, which would otherwise wait for a job that cannot go on.
  other_job = {};
  job.join();
  ASSERT_TRUE(compiled.has_value()) << compiled.error().message();
  EXPECT_EQ(budget.in_use(), 0u);

  // A budget smaller than the picture lets it through alone.
  (void)clear_payload_cache(cache_);
  // The photo is 16 x 8 x 4 = 512 bytes as RGBA8. A request above the bound is cut to 16 bytes and
  // granted because no other lease is held.
  DecodeBudget tiny(16);
  auto alone = compile_image_resource(reads_, ImageServices{nullptr, &tiny, &cache_, nullptr},
                                      "/project/img/photo.jpg", 16, 8,
                                      SurfaceFormat::Rgb565, c, 4, std::nullopt);
  ASSERT_TRUE(alone.has_value()) << alone.error().message();
  EXPECT_EQ(tiny.in_use(), 0u);
}

// Scenes that share a store encode a picture once for the same request: the others wait for it
// and get the same resource, and a later ask is answered without reading the file (a file of
// the same length rewritten behind the store's back still gives the first result). Another
// request, or a compile without the store, reads the file as it is now.
TEST_F(CompileEntriesTest, ScenesSharingAStoreEncodeEachRequestOnce) {
  workspace_->inputs["/project/img/grey.bmp"] = testing::bmp24(4, 4, Bytes(48, 100));
  FullImageRequest r;
  r.codec = ImageCodecChoice{Kind::Store};
  SharedResults shared;
  // Only the store is set, with no payload cache, so a repeated result can come from nowhere else.
  const ImageServices services{.shared = &shared};
  std::vector<std::expected<CompiledResource, ImageError>> got(4, std::unexpected(ImageError{ImageError::ZeroSize{}}));
  std::vector<std::thread> scenes;
  // The vector has its full size before the threads start and each thread writes its own element,
  // so no lock is needed. The index is captured by value because the loop goes on changing it.
  for (std::size_t i = 0; i < got.size(); ++i)
    scenes.emplace_back([&, i] {
      got[i] = compile_full_image_resource(reads_, services, "/project/img/grey.bmp", 4, 4, SurfaceFormat::Rgb888, r);
    });
  for (std::thread& scene : scenes) scene.join();
  for (const auto& resource : got) {
    ASSERT_TRUE(resource.has_value()) << resource.error().message();
    EXPECT_EQ(*resource, *got.front());
  }
  // Rows are 4 x 3 = 12 bytes, already a multiple of 4, so the payload is the 48 pixel bytes
  // without padding.
  EXPECT_EQ(got.front()->payload, Bytes(48, 100));

  // Later compiles, each with a record of its own.
  workspace_->inputs["/project/img/grey.bmp"] = testing::bmp24(4, 4, Bytes(48, 200));
  const FileReads later = FileReads(workspace_).recorded();
  const auto served = compile_full_image_resource(later, services, "/project/img/grey.bmp", 4, 4, SurfaceFormat::Rgb888, r);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->payload, Bytes(48, 100));
  // The smaller target makes this another request, so the store has no answer for it and the
  // rewritten grey of 200 shows.
  const auto other = compile_full_image_resource(later, services, "/project/img/grey.bmp", 2, 2, SurfaceFormat::Rgb888, r);
  ASSERT_TRUE(other.has_value());
  // Rows of 2 pixels are padded to 4 bytes.
  EXPECT_EQ(other->payload, (Bytes{200, 200, 200, 200, 200, 200, 0, 0, 200, 200, 200, 200, 200, 200, 0, 0}));
  const auto alone =
      compile_full_image_resource(later, services_, "/project/img/grey.bmp", 4, 4, SurfaceFormat::Rgb888, r);
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(alone->payload, Bytes(48, 200));
}

TEST_F(CompileEntriesTest, ChangedSourceIsAMissAndANewEntry) {
  const AutoCodecConfig c;
  ASSERT_TRUE(compile_image_resource(reads_, services_, "/project/img/a.png", 16, 16,
                                     SurfaceFormat::Rgb888, c, 4, std::nullopt));
  Bytes changed = testing::rgba_png(16, 16, testing::solid_rgba(256, 1, 2, 3));
  workspace_->inputs["/project/img/a.png"] = changed;
  // Taken after the first compile, so the difference below counts only the second one.
  const PayloadCacheStats before = payload_cache_stats(cache_);
  // A compile of its own, whose record has not seen the file yet.
  const FileReads reads = FileReads(workspace_).recorded();
  auto again = compile_image_resource(reads, services_, "/project/img/a.png", 16, 16,
                                      SurfaceFormat::Rgb888, c, 4, std::nullopt);
  ASSERT_TRUE(again.has_value());
  Bytes bgr;
  // Rgb888 payloads put blue first, so the colour 1, 2, 3 is stored as 3, 2, 1. Rows of 48 bytes
  // need no padding at an alignment of 4.
  for (int i = 0; i < 256; ++i) bgr.insert(bgr.end(), {3, 2, 1});
  EXPECT_EQ(again->payload, bgr);
  EXPECT_EQ(payload_cache_stats(cache_).misses - before.misses, 1u);
  // The path and the request are the same, so the file's content must be part of what identifies
  // an entry. The entry for the old content stays beside the new one.
  EXPECT_EQ(payload_cache_stats(cache_).entries, 2u);
  EXPECT_EQ(dependency_lookup(reads, "/project/img/a.png"), (FileFingerprint{changed.size(), crc32(changed)}));
}

// The first two compiles differ in surface and the last two in target size, so each adds an entry.
// Dither stays on throughout, though it plays no part in an Rgb888 key.
TEST_F(CompileEntriesTest, DitherAndSurfaceKeepEntriesApart) {
  AutoCodecConfig c;
  c.image_dither = true;
  ASSERT_TRUE(compile_image_resource(reads_, services_, "/project/img/a.png", 16, 16,
                                     SurfaceFormat::Rgb565, c, 4, std::nullopt));
  ASSERT_TRUE(compile_image_resource(reads_, services_, "/project/img/a.png", 16, 16,
                                     SurfaceFormat::Rgb888, c, 4, std::nullopt));
  ASSERT_TRUE(compile_image_resource(reads_, services_, "/project/img/a.png", 8, 8,
                                     SurfaceFormat::Rgb888, c, 4, std::nullopt));
  EXPECT_EQ(payload_cache_stats(cache_).entries, 3u);
}

TEST_F(CompileEntriesTest, SizeErrorsComeBeforeTheFileIsRead) {
  const AutoCodecConfig c;
  struct Case {
    std::int64_t width, height;
    std::string message;
  };
  // The file does not exist, so a size message shows that the size was checked first. 70000 is
  // above 65535, the largest 16-bit side; the 4 x 4 case passes the size checks and gets as far as
  // the read.
  const Case cases[] = {
      {0, 4, "/project/missing.png: zero target size"},
      {70000, 4, "/project/missing.png: target size exceeds u16"},
      {4, 4, "cannot read image /project/missing.png: project file not found: /project/missing.png"},
  };
  for (const Case& c2 : cases) {
    SCOPED_TRACE(c2.message);
    auto got = compile_image_resource(reads_, services_, "/project/missing.png", c2.width, c2.height,
                                      SurfaceFormat::Rgb565, c, 4, std::nullopt);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c2.message);
    FullImageRequest r;
    r.codec = ImageCodecChoice{Kind::Qoi};
    // The full entry has to refuse the same input with the same words as the automatic one.
    auto full = compile_full_image_resource(reads_, services_, "/project/missing.png", c2.width,
                                            c2.height, SurfaceFormat::Rgb565, r);
    EXPECT_EQ(full.error().message(), c2.message);
  }
  EXPECT_EQ(payload_cache_stats(cache_).entries, 0u);
}

TEST_F(CompileEntriesTest, FailuresAreNeverCached) {
  FullImageRequest r;
  r.codec = ImageCodecChoice{Kind::Rle16A8};  // the gradient is opaque
  // The second round has to fail with the same message, and the count after the loop shows that
  // neither failure left an entry.
  for (int i = 0; i < 2; ++i) {
    auto got = compile_full_image_resource(reads_, services_, "/project/img/a.png", 16, 16,
                                           SurfaceFormat::Rgb565, r);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(),
              "target Rgb565 image with alpha=false does not support codec Rle16A8 (resource 0)");
  }
  EXPECT_EQ(payload_cache_stats(cache_).entries, 0u);
}

TEST_F(CompileEntriesTest, FullScaledAndAuditEntries) {
  FullImageRequest r;
  r.codec = ImageCodecChoice{Kind::Store};
  r.crop = CropRect{4, 4, 8, 8};
  r.stride_alignment = 1;
  // Crop and target are both 8 x 8, so pixels are copied without resizing and can be compared with
  // the gradient exactly.
  auto cropped = compile_full_image_resource(reads_, services_, "/project/img/a.png", 8, 8,
                                             SurfaceFormat::Rgb888, r);
  ASSERT_TRUE(cropped.has_value()) << cropped.error().message();
  // The crop starts at (4, 4): blue, green, red of the gradient there.
  EXPECT_EQ((Bytes{cropped->payload[0], cropped->payload[1], cropped->payload[2]}),
            (Bytes{77, 32, 32}));
  EXPECT_EQ(cropped->payload.size(), 8u * 8 * 3);

  AutoCodecConfig c;
  // The scale applies to the requested size: 16 x 8 at 0.5 gives 8 x 4.
  auto scaled = compile_scaled_image_resource(reads_, services_, "/project/img/photo.jpg", 16, 8,
                                              SurfaceFormat::Rgb565, c, 0.5, 4, 255);
  ASSERT_TRUE(scaled.has_value()) << scaled.error().message();
  EXPECT_EQ(scaled->width, 8);
  EXPECT_EQ(scaled->height, 4);
  EXPECT_EQ(scaled->codec, 5);  // qoi

  auto audited = audit_image_full(reads_, services_, "/project/img/a.png", 16, 16, SurfaceFormat::Rgb565,
                                  ImageCodecChoice{Kind::Store});
  ASSERT_TRUE(audited.has_value());
  // 16 pixels of 2 bytes each make a 32-byte row.
  EXPECT_EQ(audited->stride, 32u);
  EXPECT_EQ(audited->codec, 0);
  auto automatic = audit_image_auto(reads_, services_, "/project/img/a.png", 16, 16, SurfaceFormat::Rgb565,
                                    c, 4);
  ASSERT_TRUE(automatic.has_value());
  EXPECT_EQ(automatic->codec, 0);  // Default policy without a threshold stores
}

}  // namespace
}  // namespace kav
