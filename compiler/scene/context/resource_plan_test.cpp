/*
 * Builds small resource registries in memory, runs them through plan_resource_encoding, and
 * compares the members, plans and findings with exact expected values. Images are mostly made-up
 * resources with a few payload bytes, while fonts are really rasterized and animations get real
 * frame data where the planner has to work on them. A test registers its resources first and plans
 * afterwards, and planning may rewrite the registry, so later checks read the registry as planning
 * left it. Tests of naming alone skip the registry and call describe_image_plan directly.
 */
#include "compiler/scene/context/resource_plan.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/animation/animation_test_support.h"
#include "compiler/codec/codec.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/font/font_test_support.h"
#include "compiler/support/hash.h"
#include "compiler/vector/vector_test_support.h"
#include "format/common.h"

namespace kav {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Object image names are resolved against this path, so "a.png" in an object means the resource
// registered as "scenes/a.png". Findings still print the name as the scene wrote it, without the
// folder.
const std::filesystem::path kScenePath = "scenes/main.json";

// The numbers agree with each other: 20 pixels at 2 bytes make a stride of 40, and 20 rows of that
// make the default raw_size of 800. The payload is never a real encoding of such a picture, so it
// suits only codecs whose plan does not need to read it.
CompiledResource image(std::string source, std::uint32_t codec, Bytes payload = {1, 2, 3, 4},
                       std::uint32_t raw_size = 800) {
  CompiledResource resource;
  resource.source_path = std::move(source);
  resource.payload = std::move(payload);
  // Hashes the member and not the parameter, which has already been moved from.
  resource.content_hash = crc32(resource.payload);
  resource.codec = static_cast<std::uint8_t>(codec);
  resource.width = 20;
  resource.height = 20;
  resource.stride = 40;
  resource.raw_size = raw_size;
  return resource;
}

// Compiles a real 8x8 drawing for the case that needs a readable vector payload. A failed compile
// is reported by the EXPECT and then yields an empty resource, so the caller carries on instead of
// reading an absent value.
CompiledResource drawn_vector() {
  kav::testing::SvgProject project(
      {{"icon.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8'/></svg>"}});
  auto compiled = compile_svg_vector(project.reads(), "icon.svg", std::nullopt);
  EXPECT_TRUE(compiled.has_value());
  return compiled ? *compiled : CompiledResource{};
}

// Both parameters are taken by value: a test that changes its config afterwards has to build
// another registry for the change to count, and font packs must be complete before they are moved
// in.
ResourceRegistry plan_registry_with(AutoCodecConfig config = {}, FontPackSet packs = {}) {
  return resource_context_new(std::move(packs), FontCodec::A8, 2, 0, 4, config, 1);
}

// Keeps the two outcomes apart: the error that stops planning sits in members, while notes and
// warnings collect in diagnostics, which may be filled even when members holds a value.
struct Planned {
  std::expected<std::vector<ResourceMember>, Diagnostic> members;
  std::vector<Diagnostic> diagnostics;
};

/// Reads that recorded the names the scene gave its pictures, as the lowering of `objects`
/// resolves them.
FileReads naming_reads(const std::vector<json>& objects) {
  // The same recorded reads must be handed to the planner, since the names noted by the loop below
  // are what findings use to find the object and to print its image.
  const FileReads reads = FileReads().recorded();
  for (const json& object : objects)
    if (object.contains("image")) (void)resolve_path_from_base(reads, object["image"].get<std::string>(), kScenePath);
  return reads;
}

// The plan input only borrows: the object list is a span over the local vector, and the rotation
// set and capability are raw pointers. All of them outlive the planner call, including a defaulted
// rotation set, which lasts until the calling expression ends. No draw list is passed, so image
// findings locate their object by source name.
Planned plan(ResourceRegistry& registry, const json& objects = json::array(),
             const std::set<std::uint32_t>& fit_rotation = {}, const json* capability = nullptr) {
  const std::vector<json> list(objects.begin(), objects.end());
  ResourcePlanInput input;
  input.reads = naming_reads(list);
  input.capability = capability;
  input.objects = list;
  input.fit_rotation_images = &fit_rotation;
  // Tests that rebuild the expected member bytes repeat these literals (profile 7, alignment 16,
  // content id 0x1234), so a change here must be made there too.
  input.profile_id = 7;
  input.resource_alignment = 16;
  input.content_id = 0x1234;
  input.scene_path = kScenePath;
  Planned out;
  out.members = plan_resource_encoding(registry, input, out.diagnostics);
  return out;
}

// An empty scene is a success with an empty list, not an error and not an "images.krb" without
// images.
TEST(ResourcePlan, ASceneWithoutResourcesHasNoMembers) {
  ResourceRegistry registry = plan_registry_with();
  const Planned got = plan(registry);
  ASSERT_TRUE(got.members.has_value());
  EXPECT_TRUE(got.members->empty());
  EXPECT_TRUE(got.diagnostics.empty());
}

TEST(ResourcePlan, WritesAllImagesIntoOneMemberWithAPlanEach) {
  ResourceRegistry registry = plan_registry_with();
  const std::uint32_t a = image_resource_key(registry, image("scenes/a.png", common::codec::store));
  const std::uint32_t b = image_resource_key(registry, image("scenes/b.png", common::codec::qoi, {9, 9}));
  const Planned got = plan(registry);
  ASSERT_TRUE(got.members.has_value()) << got.members.error().message;
  ASSERT_EQ(got.members->size(), 1u);
  const ResourceMember& member = got.members->front();
  EXPECT_EQ(member.name, "images.krb");
  EXPECT_EQ(member.font_identity, 0u);
  // Rebuilds the expected bytes from the registry after planning, in registry order. The items
  // point into registry.images, so the registry must stay unchanged until the member is written.
  std::vector<ResourceMemberItem> items;
  for (const ImageEntry& entry : registry.images) items.push_back({entry.image_id, &entry.resource});
  EXPECT_EQ(member.bytes, write_resource_member(items, 0x1234, 7, 16).value());
  ASSERT_EQ(member.resource_plans.size(), 2u);
  EXPECT_EQ(member.resource_plans[0].first, a);
  EXPECT_EQ(member.resource_plans[1].first, b);
  const ResourcePlan& first = member.resource_plans[0].second;
  // The member's own plan repeats that of the first image, while the per-image plans keep
  // registration order and carry the ids returned at registration.
  EXPECT_EQ(member.plan.source, first.source);
  EXPECT_EQ(first.kind, ResourcePlan::Kind::Image);
  EXPECT_EQ(first.source, "scenes/a.png");
  EXPECT_EQ(first.pixel_format, "rgb565");
  EXPECT_EQ(first.alpha_mode, "opaque");
  EXPECT_EQ(first.codec, "store");
  EXPECT_EQ(first.cache_policy, "mmap_direct");
  EXPECT_EQ(first.origin, "generated");
  EXPECT_EQ(first.selection, "generated_resource");
  EXPECT_EQ(first.dither, "off");
  // Two different sizes: payload_bytes counts the 4 stored bytes, runtime_bytes the 800 bytes of
  // raw_size.
  EXPECT_EQ(first.payload_bytes, 4u);
  EXPECT_EQ(first.runtime_bytes, 800u);
  EXPECT_EQ(first.content_hash, crc32(Bytes{1, 2, 3, 4}));
  EXPECT_EQ(first.width, 20);
  EXPECT_EQ(member.resource_plans[1].second.codec, "qoi");
}

// Covers which codecs need the decoded image cache and how its budget is applied. JPEG and PNG are
// refused without a cache, QOI only when drawn with fit or rotation. Stored pixels, vectors and
// animations pass even with a raw size of 9000.
TEST(ResourcePlan, ChecksTheDecodedImageCache) {
  // Two objects name a.png, so its findings go to the last one, object 1, and to its codec
  // property. q.png is named by object 2 alone, which has no codec, so its findings point at the
  // image property.
  const json objects = json::parse(R"([{"image": "a.png"}, {"image": "a.png", "codec": "jpeg"}, {"image": "q.png"}])");
  struct Case {
    std::string name;
    std::uint32_t codec;
    bool cache_enabled;
    // Zero means no limit: with the cache on, 5000000 decoded bytes pass. Otherwise the limit is
    // inclusive, so a budget of 800 accepts 800 bytes and refuses 801.
    std::uint32_t budget;
    std::uint32_t raw_size;
    bool rotated;
    std::string code;  ///< empty: passes
    std::string message;
    std::string path;
  };
  const std::string jpeg_text =
      "JPEG requires the decoded image cache; enable image_cache_enabled or use codec: raw or lossless; image "
      "a.png";
  const std::string rotation_text =
      "Image fit/rotation needs native pixels or the decoded image cache; use codec: raw or enable "
      "image_cache_enabled; image q.png";
  const Case cases[] = {
      {"a.png", common::codec::jpeg, false, 0, 800, false, "KAVC-RS-IMAGE-CACHE-REQUIRED", jpeg_text,
       "$.objects[1].codec"},
      {"a.png", common::codec::jpeg_a8, false, 0, 800, false, "KAVC-RS-IMAGE-CACHE-REQUIRED", jpeg_text,
       "$.objects[1].codec"},
      {"q.png", common::codec::png, false, 0, 800, false, "KAVC-RS-IMAGE-CACHE-REQUIRED",
       "PNG requires the decoded image cache; enable image_cache_enabled or use codec: raw or lossless; image "
       "q.png",
       "$.objects[2].image"},
      {"q.png", common::codec::qoi, false, 0, 800, true, "KAVC-RS-IMAGE-CACHE-REQUIRED", rotation_text,
       "$.objects[2].image"},
      {"q.png", common::codec::qoi, false, 0, 800, false, "", "", ""},
      {"q.png", common::codec::qoi, true, 0, 5000000, true, "", "", ""},
      {"q.png", common::codec::qoi, true, 800, 800, false, "", "", ""},
      {"q.png", common::codec::qoi, true, 800, 801, false, "KAVC-RS-IMAGE-CACHE-BUDGET",
       "Decoded image needs 801 bytes, exceeding the declared image cache budget of 800; reduce image "
       "dimensions/store_scale, increase the cache budget, or use raw pixels/region decoding where supported; image "
       "q.png",
       "$.objects[2].image"},
      {"q.png", common::codec::store, true, 800, 9000, true, "", "", ""},
      {"q.png", common::codec::vector, false, 0, 9000, true, "", "", ""},
      {"q.png", common::codec::anim_qoi, true, 800, 9000, true, "", "", ""},
  };
  for (const Case& c : cases) {
    // Passing cases have no message, so the codec number labels them in a failure report.
    SCOPED_TRACE(c.message.empty() ? std::to_string(c.codec) : c.message);
    AutoCodecConfig config;
    config.cache_enabled = c.cache_enabled;
    config.cache_budget_bytes = c.budget;
    ResourceRegistry registry = plan_registry_with(config);
    // The payload is two bytes in nearly all cases, so the budget outcome follows from raw_size
    // and not from the stored size.
    CompiledResource resource = image("scenes/" + c.name, c.codec, {1, 2}, c.raw_size);
    // A vector's plan reads its payload, so it must be a real one.
    if (c.codec == common::codec::vector) resource.payload = drawn_vector().payload;
    // The id exists only after registration, which is why the rotation set is built per case
    // below.
    const std::uint32_t id = image_resource_key(registry, resource);
    const std::set<std::uint32_t> rotated = c.rotated ? std::set<std::uint32_t>{id} : std::set<std::uint32_t>{};
    const Planned got = plan(registry, objects, rotated);
    if (c.code.empty()) {
      // The streamed text is evaluated only when the expectation fails, so error() is not called
      // on a result that holds a value.
      EXPECT_TRUE(got.members.has_value()) << got.members.error().message;
      continue;
    }
    ASSERT_FALSE(got.members.has_value());
    EXPECT_EQ(got.members.error().code, c.code);
    EXPECT_EQ(got.members.error().severity, Severity::Error);
    EXPECT_EQ(got.members.error().message, c.message);
    EXPECT_EQ(got.members.error().path, c.path);
    // The error identifies its place by object path alone, whereas the notes and warnings tested
    // further down also name the scene file.
    EXPECT_EQ(got.members.error().file, std::nullopt);
  }
}

// Checks both where a refusal points and which hint it gives. An object that sets a codec gets the
// explicit hint and a path to that codec; an object without one gets the policy hint and a path to
// its image.
TEST(ResourcePlan, ReportsWhatTheTargetCannotDecodeAtTheObjectThatDrawsIt) {
  // QOI is on the list, so q.png is acceptable and the refusal can only concern the JPEG
  // registered after it.
  const json capability = json::parse(R"({"board": "tiny", "codecs": ["store", "qoi"]})");
  const std::string explicit_hint =
      "use codec: auto for target-compatible encoding, or select a profile that supports the explicit codec";
  const std::string policy_hint =
      "the profile's automatic codec policy chose it; select a profile whose policy and target agree, or set a "
      "codec the target supports";
  struct Case {
    std::string name;
    std::string objects;
    bool drawn_by_first;  // the draw list says object 0 draws the refused image
    std::string hint;
    std::string path;
    std::uint32_t object;
  };
  // In the last case a search by source would end at object 1, the last to name j.png, and blame
  // its "store" codec. The draw list overrides that with object 0, which has no codec, hence the
  // policy hint.
  const Case cases[] = {
      {"a codec the object asked for", R"([{"image": "j.png", "codec": "jpeg"}])", false, explicit_hint,
       "$.objects[0].codec", 0},
      {"a codec the policy chose", R"([{"image": "j.png"}])", false, policy_hint, "$.objects[0].image", 0},
      // Two objects show one picture; the first one's use is the refused resource.
      {"the first of two uses", R"([{"image": "j.png"}, {"image": "j.png", "codec": "store"}])", true, policy_hint,
       "$.objects[0].image", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceRegistry registry = plan_registry_with();
    (void)image_resource_key(registry, image("scenes/q.png", common::codec::qoi));
    const std::uint32_t jpeg = image_resource_key(registry, image("scenes/j.png", common::codec::jpeg, {5}));
    const json objects = json::parse(c.objects);
    const std::vector<json> list(objects.begin(), objects.end());
    const std::set<std::uint32_t> none;
    const std::map<std::uint32_t, std::vector<std::uint64_t>> drawn{{jpeg, {0}}};
    // Filled by hand because plan() has no way to pass a draw list. The objects, reads and scene
    // path must still match what naming_reads resolved, or the source search has nothing to match.
    ResourcePlanInput input;
    input.capability = &capability;
    input.objects = list;
    input.fit_rotation_images = &none;
    input.scene_path = kScenePath;
    input.reads = naming_reads(list);
    if (c.drawn_by_first) input.image_objects = &drawn;
    std::vector<Diagnostic> diagnostics;
    const auto got = plan_resource_encoding(registry, input, diagnostics);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().code, "KAVC-RS-CAPABILITY");
    EXPECT_EQ(got.error().message, "target tiny does not support codec jpeg (resource " + std::to_string(jpeg) +
                                       "); " + c.hint + "; image j.png");
    EXPECT_EQ(got.error().path, c.path);
    EXPECT_EQ(got.error().object_index, c.object);
  }
}

// Registers the same text at each size before the single rasterizing pass, so every pack has its
// glyphs by the time it is returned. Packs are keyed by font path and pixel size, so each size
// becomes a separate font.
FontPackSet rendered_packs(std::vector<std::uint16_t> sizes) {
  FontPackSet packs;
  for (const std::uint16_t size : sizes)
    EXPECT_TRUE(register_font_pack_text(packs, testing::kDejaVuSans, size, "Hi", std::nullopt, std::nullopt, false));
  EXPECT_TRUE(rasterize_font_packs(packs, 8, FileReads(), nullptr));
  return packs;
}

// Fonts that were registered come first, in order of registration, and packs nobody registered
// follow. Here 24 is registered before 16 and 20 not at all, so the members run 24, 16, 20
// although the packs were added as 16, 20, 24.
TEST(ResourcePlan, NumbersFontMembersByReferenceThenPackOrder) {
  FontPackSet packs = rendered_packs({16, 20, 24});
  const FontKey k16{testing::kDejaVuSans, 16}, k20{testing::kDejaVuSans, 20}, k24{testing::kDejaVuSans, 24};
  // Has to be set before the packs are moved into the registry. The two sizes without an entry are
  // reported as "embedded".
  packs.link_policies[k20] = FontLinkPolicy::External;
  ResourceRegistry registry = plan_registry_with({}, std::move(packs));
  EXPECT_EQ(resource_register_font(registry, k24), 0);
  EXPECT_EQ(resource_register_font(registry, k16), 1);
  const Planned got = plan(registry);
  ASSERT_TRUE(got.members.has_value()) << got.members.error().message;
  ASSERT_EQ(got.members->size(), 3u);
  const std::pair<std::string, FontKey> want[] = {{"font0.kfb", k24}, {"font1.kfb", k16}, {"font2.kfb", k20}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].first);
    const ResourceMember& member = (*got.members)[i];
    const FontKey& key = want[i].second;
    const RasterizedFontPack& pack = font_for_pack(registry.font_packs, key);
    EXPECT_EQ(member.name, want[i].first);
    EXPECT_EQ(member.font_identity, resource_font_id(registry, key));
    EXPECT_EQ(member.bytes, write_font_member(pack, 7, 16, member.font_identity, std::nullopt).value());
    EXPECT_TRUE(member.resource_plans.empty());
    EXPECT_EQ(member.plan.kind, ResourcePlan::Kind::Font);
    EXPECT_EQ(member.plan.glyph_count, pack.glyphs->size());
    EXPECT_EQ(member.plan.source, testing::kDejaVuSans.string());
    EXPECT_EQ(member.plan.codec, "font");
    EXPECT_EQ(member.plan.pixel_format, "font");
    EXPECT_EQ(member.plan.cache_policy, "mmap_direct");
    EXPECT_EQ(member.plan.payload_bytes, member.bytes.size());
    EXPECT_EQ(member.plan.height, key.pixel_size);
    ASSERT_TRUE(member.plan.charset.has_value());
    // Looks for the run "Hi" instead of comparing the whole charset, so a pack may hold further
    // characters without failing.
    EXPECT_NE(member.plan.charset->find("Hi"), std::string::npos);
    EXPECT_EQ(member.plan.link_policy, key == k20 ? "external" : "embedded");
  }
  EXPECT_TRUE(got.diagnostics.empty());
}

TEST(ResourcePlan, WarnsAboutCodePointsAFontLacks) {
  FontPackSet packs = rendered_packs({16});
  const FontKey key{testing::kDejaVuSans, 16};
  // Replaces the pack's list outright, so the warning's count and order depend on these two values
  // and not on what the font really lacks. The list is shared and const, hence a new one instead
  // of an edit.
  packs.packs.at(key).missing_code_points = std::make_shared<const std::vector<std::uint32_t>>(
      std::vector<std::uint32_t>{0x4E2D, 0x1F600});
  ResourceRegistry registry = plan_registry_with({}, std::move(packs));
  const Planned got = plan(registry);
  ASSERT_TRUE(got.members.has_value());
  ASSERT_EQ(got.diagnostics.size(), 1u);
  const Diagnostic& warning = got.diagnostics[0];
  EXPECT_EQ(warning.code, "KAVC-RS-FONT-MISSING");
  EXPECT_EQ(warning.severity, Severity::Warning);
  EXPECT_EQ(warning.message,
            "font " + testing::kDejaVuSans.string() + " @16px is missing 2 codepoint(s): U+4E2D, U+1F600");
  // The warning names the scene file but no object path, since it concerns a font pack as a whole.
  // Planning still succeeds.
  EXPECT_EQ(warning.file, "scenes/main.json");
  EXPECT_EQ(warning.path, std::nullopt);
}

TEST(ResourcePlan, NamesAnimationsByTheirFrameFlags) {
  struct Case {
    Bytes payload;
    std::uint8_t alpha_mode;
    std::string codec;
    std::string selection;
  };
  // The 12-byte header of a native animation with `flags` in its flags word at offset 4.
  const auto header = [](std::uint8_t flags) { return Bytes{0, 0, 0, 0, flags, 0, 0, 0, 0, 0, 0, 0}; };
  // Flags are read only from a complete 12-byte header: the 11-byte row has 0x04 set yet keeps the
  // plain name. With 0x04 the alpha mode decides between the two JPEG names. 0x30 sets both 0x10
  // and 0x20, and the selection follows 0x20.
  const Case cases[] = {
      {{0, 0, 0, 0}, 0, "anim_qoi", "generated_resource"},
      {{0, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0}, 0, "anim_qoi", "generated_resource"},  // a header cut short
      {header(0x04), 0, "anim_jpeg", "generated_resource"},
      {header(0x04), 1, "anim_jpeg_a8", "generated_resource"},
      {header(0x40), 0, "anim_spans", "lossless_span"},
      {header(0x20), 0, "anim_qoi", "lossless_deflate_code_cost_budget_gate"},
      {header(0x10), 0, "anim_qoi", "lossless_native_patch_code_cost_gate"},
      {header(0x30), 0, "anim_qoi", "lossless_deflate_code_cost_budget_gate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec + " " + c.selection);
    CompiledResource animation = image("a.gif", common::codec::anim_qoi, c.payload);
    animation.alpha_mode = c.alpha_mode;
    animation.frame_count = 12;
    const ResourcePlan got = describe_image_plan(animation, animation.source_path);
    EXPECT_EQ(got.codec, c.codec);
    EXPECT_EQ(got.selection, c.selection);
    EXPECT_EQ(got.animation_marker, 12u);
  }
}

// The tables are indexed by the stored code. Several codes share a name: formats 3, 5, 6 and 8
// read "rgb565" like 0, alpha modes 2 and 4 read "straight" like 1, and cache policy 3 reads
// "mmap_direct" like 0.
TEST(ResourcePlan, NamesPixelFormatsAlphaModesAndCachePolicies) {
  const std::string_view formats[] = {"rgb565", "rgb888", "argb8888", "rgb565", "a8",
                                      "rgb565", "rgb565", "rgb565_a8", "rgb565"};
  const std::string_view alphas[] = {"opaque", "straight", "straight", "a8_plane", "straight"};
  const std::string_view caches[] = {"mmap_direct", "decode_lru", "preload", "mmap_direct"};
  CompiledResource resource = image("a.png", common::codec::store);
  // The three tables differ in length (9, 5 and 4), so a field whose codes have run out is held at
  // 0 and no longer checked.
  for (std::uint8_t code = 0; code < 9; ++code) {
    resource.pixel_format = code;
    resource.alpha_mode = code < 5 ? code : 0;
    resource.cache_policy = code < 4 ? code : 0;
    const ResourcePlan got = describe_image_plan(resource, resource.source_path);
    SCOPED_TRACE(static_cast<int>(code));
    EXPECT_EQ(got.pixel_format, formats[code]);
    if (code < 5) {
      EXPECT_EQ(got.alpha_mode, alphas[code]);
    }
    if (code < 4) {
      EXPECT_EQ(got.cache_policy, caches[code]);
    }
  }
  resource.decode_dither = true;
  EXPECT_EQ(describe_image_plan(resource, resource.source_path).dither, "decode");
  // Cleared first so that each flag is seen alone; the result with both set is not covered.
  resource.decode_dither = false;
  resource.dithered = true;
  EXPECT_EQ(describe_image_plan(resource, resource.source_path).dither, "compile");
}

/// A native animation whose frames hold the given blocks.
CompiledResource native_animation(std::string source, const std::vector<Bytes>& blocks) {
  // Each block becomes one frame with the same 20x20 area as the picture, and frame_count is taken
  // from the list so that it agrees with the payload.
  std::vector<testing::NativeFrameSpec> frames;
  for (const Bytes& block : blocks) frames.push_back({40, {0, 0, 20, 20}, {}, block});
  CompiledResource animation = image(std::move(source), common::codec::anim_qoi, testing::native_payload(frames), 800);
  animation.frame_count = static_cast<std::uint32_t>(frames.size());
  return animation;
}

// Pairs an animation that can be grouped with one that cannot, and shows that the second stays as
// it was and earns a note, without stopping the plan.
TEST(ResourcePlan, GroupsAnimationsWithinTheBudgetAndNotesTheOnesNoGroupHolds) {
  AutoCodecConfig config;
  config.animation_deflate = true;
  config.animation_frame_budget_bytes = 1u << 20;
  ResourceRegistry registry = plan_registry_with(config);
  // Eight identical frames of 20000 bytes. Two together would need 40000 bytes, over the
  // 32768-byte group limit, but each fits on its own.
  const std::uint32_t small = image_resource_key(
      registry, native_animation("scenes/spin.gif", std::vector<Bytes>(8, testing::pattern_block(20000, 1))));
  // A single frame of 40000 bytes exceeds the group limit by itself, so no grouping can hold it.
  const std::uint32_t large = image_resource_key(registry, native_animation("scenes/big.gif", {testing::pattern_block(40000, 2)}));
  record_image_usage(registry, small, 5);
  record_image_usage(registry, large, 5);
  const Planned got = plan(registry, json::parse(R"([{"image": "spin.gif"}, {"image": "big.gif"}])"));
  ASSERT_TRUE(got.members.has_value()) << got.members.error().message;
  const ResourcePlan& grouped = got.members->front().resource_plans.at(0).second;
  EXPECT_EQ(grouped.selection, "lossless_deflate_code_cost_budget_gate");
  // The workspace is a fixed 12288 bytes plus the largest group, here one 20000-byte frame: 32288
  // in total.
  EXPECT_EQ(grouped.deflate_workspace_bytes, 12288u + 20000u);
  // The frames hold 160000 bytes before grouping, so the stored payload has to end up below 40000.
  EXPECT_LT(grouped.payload_bytes, 8u * 20000u / 4);
  EXPECT_EQ(got.members->front().resource_plans.at(1).second.selection, "generated_resource");
  ASSERT_EQ(got.diagnostics.size(), 1u);
  EXPECT_EQ(got.diagnostics[0].code, "KAVC-ANIMATION-DEFLATE-SKIPPED");
  EXPECT_EQ(got.diagnostics[0].severity, Severity::Information);
  EXPECT_EQ(got.diagnostics[0].path, "$.objects[1].image");
  EXPECT_EQ(got.diagnostics[0].message,
            "Grouped animation DEFLATE skipped: frame 0 needs 40000 encoded bytes, exceeding the 32768-byte group "
            "limit; the existing lossless encoding is retained; image big.gif");
  EXPECT_EQ(got.diagnostics[0].file, "scenes/main.json");

  // Without grouped DEFLATE nothing is grouped and nothing is noted.
  config.animation_deflate = false;
  // A fresh registry is needed because the first one was built with the old config and has already
  // been through planning.
  ResourceRegistry plain = plan_registry_with(config);
  const std::uint32_t id = image_resource_key(
      plain, native_animation("scenes/spin.gif", std::vector<Bytes>(8, testing::pattern_block(20000, 1))));
  record_image_usage(plain, id, 5);
  const Planned ungrouped = plan(plain, json::array());
  ASSERT_TRUE(ungrouped.members.has_value());
  EXPECT_EQ(ungrouped.members->front().resource_plans.at(0).second.selection, "generated_resource");
  EXPECT_TRUE(ungrouped.diagnostics.empty());
}

// Follows an alternative encoding through its life: split from the image at registration, kept
// under the image's id, then taken or dropped by planning.
TEST(ResourcePlan, AlternativesWaitBesideTheRegistryAndMayBeTaken) {
  AutoCodecConfig config;
  config.animation_frame_budget_bytes = 1u << 20;
  ResourceRegistry registry = plan_registry_with(config);
  CompiledResource animation = native_animation("scenes/spin.gif", std::vector<Bytes>(2, testing::pattern_block(2000, 3)));
  // Copied before the alternative is attached, so it carries no alternatives itself. The new
  // payload needs its hash recomputed, as the copy still has the old one.
  CompiledResource smaller = animation;
  smaller.payload = Bytes{'O', 'X', 'A', '4', 1, 2, 3};
  smaller.content_hash = crc32(smaller.payload);
  animation.alternatives.push_back(smaller);
  const std::uint32_t id = image_resource_key(registry, animation);
  // Registration leaves the registry's image without alternatives and moves the list to
  // image_extras under the image's id.
  EXPECT_TRUE(registry.images.front().resource.alternatives.empty());
  ASSERT_EQ(registry.image_extras.at(id).size(), 1u);
  // The same image again keeps its id; its alternatives replace the earlier list.
  EXPECT_EQ(image_resource_key(registry, animation), id);
  record_image_usage(registry, id, 5);
  const Planned got = plan(registry);
  ASSERT_TRUE(got.members.has_value()) << got.members.error().message;
  // Planning empties the waiting list, and the chosen payload replaces the one in the registry.
  // The plan is made after that switch, so it counts the 7 bytes of the smaller payload.
  EXPECT_TRUE(registry.image_extras.empty());
  EXPECT_EQ(registry.images.front().resource.payload, smaller.payload);
  EXPECT_EQ(got.members->front().resource_plans.at(0).second.payload_bytes, smaller.payload.size());
}

}  // namespace
}  // namespace kav
