// The static bake: which run is baked, the region, the painted pixels, the registered image
// and the renumbering of everything that names a command.

#include "compiler/scene/passes/static_bake.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/project/profile.h"
#include "compiler/scene/passes/bake_canvas.h"
#include "compiler/scene/passes/passes_codes.h"
#include "compiler/support/hash.h"
#include "format/common.h"
#include "format/ksb.h"

namespace kav {
namespace {

using nlohmann::json;

// Exercises the bake through a small fixture and the canvas painters directly. A test builds a
// draw list from plain fills, wraps it in a Bake that supplies matching owners, ranges and
// objects, adjusts the profile or context, and calls run. The bake writes through its input into
// the fixture, so the checks read the fixture's own members afterwards. The fill helper derives
// its opaque flag from the opacity, so the two cannot disagree.
DrawItem fill(DrawBox box, std::uint32_t color, std::uint8_t opacity = 255) {
  return DrawItem{box, FillRect{color, 0, opacity == 255, opacity, 0, 0, std::nullopt}};
}

/// Images by resource reference, for blits.
class TestSources final : public BakeSources {
 public:
  std::map<std::uint16_t, BakeImage> images;
  std::optional<BakeImage> image(std::uint16_t ref) const override {
    auto it = images.find(ref);
    return it == images.end() ? std::nullopt : std::optional(it->second);
  }
  // The lists in these tests hold no glyph runs, so the glyph lookups answer with nothing.
  bool has_glyph_pack(std::uint16_t) const override { return false; }
  std::optional<BakeGlyph> glyph(std::uint16_t, std::uint16_t) const override { return std::nullopt; }
  std::span<const std::uint8_t> glyph_runs() const override { return {}; }
};

/// One lowering's worth of tables around a draw list; every command belongs to its own object.
struct Bake {
  explicit Bake(std::vector<DrawItem> list, PixelFormat format = PixelFormat::Rgb565)
      : items(std::move(list)), context(scene_context_new(static_cast<std::uint8_t>(format))) {
    profile = default_host_profile(format);
    // The loosest settings: one command is enough, no profile byte limit and no row padding. Each
    // test then tightens only what it is about, and byte counts are simply width x height x bytes
    // per pixel.
    profile.static_bake_min_commands = 1;
    profile.static_bake_max_bytes = 0;
    profile.stride_alignment = 1;
    json objects = json::array();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Item i belongs to object i, whose range is that single command, so a renumbered range can
      // be read straight off the object's index.
      owners.push_back(i);
      ranges.push_back(ObjectCommandRange{1, static_cast<std::uint32_t>(i), 1});
      objects.push_back(json::object({{"type", "rect"}}));
    }
    root = json::object({{"w", 100}, {"h", 50}, {"objects", objects}});
    runtime.assign(items.size(), false);
  }
  std::optional<std::string> run() {
    // Fields are given by position, in the order the input declares them. The screen is fixed at
    // 100 x 50 and the new image's resource id is 77.
    StaticBakeInput input{items,   owners,  ranges,       context,         root,        runtime,
                          100,     50,      profile,      sources,         res_refs,    baked,
                          77,      command_map, diagnostics};
    return bake_static_scene(input);
  }
  std::vector<DrawItem> items;
  std::vector<std::uint64_t> owners;
  std::vector<ObjectCommandRange> ranges;
  SceneContext context;
  json root;
  std::vector<bool> runtime;
  TargetProfile profile;
  TestSources sources;
  std::vector<SceneResourceRef> res_refs;
  std::vector<BakedImage> baked;
  std::vector<CommandMapEntry> command_map;
  std::vector<Diagnostic> diagnostics;
};

// Opaque 10 x 10 squares side by side from the left edge, so the union of the first k is 10k x 10
// pixels, or 200k bytes at 2 bytes per pixel.
std::vector<DrawItem> panels(std::size_t count) {
  std::vector<DrawItem> items;
  for (std::size_t i = 0; i < count; ++i)
    items.push_back(fill({static_cast<std::int16_t>(10 * i), 0, static_cast<std::int16_t>(10 * i + 10), 10}, 0xF800));
  return items;
}

// The last two cases differ only in the minimum, 6 against 5 for a run of five, which shows that
// the minimum itself is enough.
TEST(StaticBake, NothingIsBakedWhenSwitchedOffOrTooShort) {
  struct Case {
    const char* name;
    std::uint32_t min_commands;
    PixelFormat format;
    bool bound_first;
    bool baked;
  };
  const Case cases[] = {
      {"min_commands 0", 0, PixelFormat::Rgb565, false, false},
      {"argb8888 target", 1, PixelFormat::Argb8888, false, false},
      {"first command has a state slot", 1, PixelFormat::Rgb565, true, false},
      {"5 static commands, 6 needed", 6, PixelFormat::Rgb565, false, false},
      {"5 static commands, 5 needed", 5, PixelFormat::Rgb565, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bake bake(panels(5), c.format);
    bake.profile.static_bake_min_commands = c.min_commands;
    // A slot on the very first command leaves a prefix of length 0, although the four commands
    // after it are static.
    if (c.bound_first) std::get<FillRect>(bake.items[0].params).state_slot = 3;
    // Copied before the run, since a bake would edit the list in place.
    const std::vector<DrawItem> before = bake.items;
    const std::optional<std::string> summary = bake.run();
    EXPECT_EQ(summary.has_value(), c.baked);
    if (!c.baked) {
      EXPECT_EQ(bake.items, before);
      EXPECT_TRUE(bake.res_refs.empty());
      // Even the identity map is not filled in when the bake is refused.
      EXPECT_TRUE(bake.command_map.empty());
    }
  }
}

TEST(StaticBake, ARunIsReplacedByOneTileAndRegistered) {
  Bake bake(panels(5));
  const std::optional<std::string> summary = bake.run();
  ASSERT_TRUE(summary.has_value());
  // Five squares give 50 x 10 pixels, and 50 x 2 x 10 = 1000 bytes.
  EXPECT_EQ(*summary, "5 commands -> 50x10 tile (1000 bytes)");
  ASSERT_EQ(bake.items.size(), 1u);
  // The reference is 0 because the resource table was empty before the bake.
  EXPECT_EQ(bake.items[0], (DrawItem{{0, 0, 50, 10}, DrawStaticTile{0, 0, 0}}));
  EXPECT_EQ(bake.owners, std::vector<std::uint64_t>{0});
  EXPECT_EQ(bake.res_refs,
            (std::vector<SceneResourceRef>{{77, static_cast<std::uint8_t>(ksb::resource_kind::baked_tile)}}));
  ASSERT_EQ(bake.baked.size(), 1u);
  const BakedImage& image = bake.baked[0];
  EXPECT_EQ(image.resource_id, 77u);
  EXPECT_EQ(image.name, "<static bake>");
  EXPECT_EQ(image.width, 50);
  EXPECT_EQ(image.height, 10);
  EXPECT_EQ(image.stride, 100u);
  EXPECT_EQ(image.data_size, 1000u);
  EXPECT_EQ(image.content_hash, crc32(image.data));
  EXPECT_EQ(image.pixel_format, common::pixel_format::rgb565);
  EXPECT_EQ(image.alpha_mode, common::alpha_mode::opaque);
  EXPECT_EQ(image.codec, common::codec::store);
  EXPECT_EQ(image.data[0], 0x00);  // 0xF800 little-endian
  EXPECT_EQ(image.data[1], 0xF8);
  // Objects 1 to 4 lost their only command; object 0 owns the tile.
  EXPECT_EQ(bake.ranges[0], (ObjectCommandRange{1, 0, 1}));
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(bake.ranges[i], ObjectCommandRange{}) << i;
  // The map came in empty, so the bake first made an identity map over five commands and then
  // moved each entry to the tile.
  EXPECT_EQ(bake.command_map,
            (std::vector<CommandMapEntry>{{true, 0}, {true, 0}, {true, 0}, {true, 0}, {true, 0}}));
}

// Commands 0 to 2 become one tile, so two positions vanish: 3, 4 and 5 turn into 1, 2 and 3. Each
// expectation below applies that shift to one table.
TEST(StaticBake, LaterPositionsAreRenumberedEverywhere) {
  // Commands 0..2 fill the screen's top; 3 is bound, which ends the run; 4 and 5 follow.
  std::vector<DrawItem> items = panels(6);
  std::get<FillRect>(items[3].params).state_slot = 0;
  Bake bake(items);
  bake.context.binds.push_back(BindRecord{{3, 5}, 0, 1, 0, 0, 0});
  bake.context.target_pool = {3, 5};
  bake.context.command_properties[5] = {PropertyBinding{}};
  RenderEffect group;
  group.first_command = 4;
  group.command_count = 2;
  bake.context.effects.push_back(group);
  BehaviorTarget hit;
  hit.object = 5;
  hit.command = 5;
  bake.context.behavior_targets.push_back(hit);
  // A map left by earlier passes, with seven original commands of which the second was dropped. It
  // checks that the bake's shift is applied on top of the map rather than replacing it.
  bake.command_map = {{true, 0}, {false, 0}, {true, 1}, {true, 2}, {true, 3}, {true, 4}, {true, 5}};
  ASSERT_TRUE(bake.run().has_value());
  ASSERT_EQ(bake.items.size(), 4u);
  EXPECT_EQ(bake.context.binds[0].targets, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(bake.context.target_pool, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_TRUE(bake.context.command_properties.contains(3));
  EXPECT_EQ(bake.context.effects[0].first_command, 2u);
  // The hit names its command directly, apart from its object, so the position stored in it has to
  // move as well.
  EXPECT_EQ(bake.context.behavior_targets[0].command, std::optional<std::uint32_t>{3});
  EXPECT_EQ(bake.ranges[5], (ObjectCommandRange{1, 3, 1}));
  // The dropped entry is unchanged, the three entries that pointed at 0 to 2 now share the tile,
  // and the rest move down by two.
  EXPECT_EQ(bake.command_map,
            (std::vector<CommandMapEntry>{{true, 0}, {false, 0}, {true, 0}, {true, 0}, {true, 1}, {true, 2}, {true, 3}}));
}

// Baking from the first command would take the whole screen, 100 x 50 x 2 = 10000 bytes. The two
// panels alone take 20 x 10 x 2 = 400, which is under half and lies inside the fill, so the
// smaller region wins.
TEST(StaticBake, ABackgroundFillStaysWhenBakingThePanelsAloneIsCheaper) {
  std::vector<DrawItem> items{fill({0, 0, 100, 50}, 0x001F)};
  items.push_back(fill({10, 10, 20, 20}, 0xF800));
  items.push_back(fill({20, 10, 30, 20}, 0x07E0));
  Bake bake(items);
  ASSERT_TRUE(bake.run().has_value());
  ASSERT_EQ(bake.items.size(), 2u);
  EXPECT_EQ(bake.items[0], items[0]);
  EXPECT_EQ(bake.items[1], (DrawItem{{10, 10, 30, 20}, DrawStaticTile{0, 0, 0}}));
  // The tile goes to object 1, the owner of the first baked command, at position 1 behind the
  // fill; object 2 is left with an empty range.
  EXPECT_EQ(bake.ranges[1], (ObjectCommandRange{1, 1, 1}));
  EXPECT_EQ(bake.ranges[2], ObjectCommandRange{});
}

// Three squares need exactly 600 bytes and still fit; a fourth would need 40 x 10 x 2 = 800.
TEST(StaticBake, TheByteLimitStopsTheRegion) {
  Bake bake(panels(5));
  bake.profile.static_bake_max_bytes = 600;  // 30 x 10 pixels at 2 bytes
  ASSERT_TRUE(bake.run().has_value());
  ASSERT_EQ(bake.items.size(), 3u);
  EXPECT_EQ(bake.items[0], (DrawItem{{0, 0, 30, 10}, DrawStaticTile{0, 0, 0}}));
  EXPECT_EQ(bake.items[1], panels(5)[3]);
  // The profile's own limit stopped the region here, not the built-in cap, so nothing is reported.
  EXPECT_TRUE(bake.diagnostics.empty());
}

// The first fill needs 4000 x 1000 x 2 = 8000000 bytes, under the cap of 8388608, and both
// together need twice that. The region therefore ends at 1 where an unlimited one would end at 2,
// and that difference triggers the warning.
TEST(StaticBake, NoLimitIsCappedAndSaysSo) {
  // A screen 4000 x 2000 pixels at 2 bytes would need 16 MB; the cap stops at 8 MiB.
  std::vector<DrawItem> items{fill({0, 0, 4000, 1000}, 1), fill({0, 1000, 4000, 2000}, 2)};
  Bake bake(items);
  bake.root["w"] = 4000;
  bake.root["h"] = 2000;
  // The input is built by hand because the fixture's run is tied to a 100 x 50 screen.
  StaticBakeInput input{bake.items,   bake.owners,  bake.ranges,      bake.context,  bake.root,
                        bake.runtime, 4000,         2000,             bake.profile,  bake.sources,
                        bake.res_refs, bake.baked,  1,                bake.command_map, bake.diagnostics};
  ASSERT_TRUE(bake_static_scene(input).has_value());
  ASSERT_EQ(bake.items.size(), 2u);
  EXPECT_EQ(bake.items[0].box, (DrawBox{0, 0, 4000, 1000}));
  ASSERT_EQ(bake.diagnostics.size(), 1u);
  EXPECT_EQ(bake.diagnostics[0].code, passes_codes::kStaticBakeCapped.code);
  EXPECT_EQ(bake.diagnostics[0].severity, Severity::Warning);
  EXPECT_EQ(bake.diagnostics[0].message,
            "the static bake stops at 8388608 image bytes; the commands after 1 stay in the draw list (set "
            "static_bake_max_bytes to choose the limit)");
}

TEST(StaticBake, ABackgroundThatChangesAtRunTimeIsNotPaintedIn) {
  // The first square covers only its own 10 x 10 pixels of the 50 x 10 region, so the background
  // would show in the image and the bake is refused.
  Bake bake(panels(5));
  bake.root["__kav_theme_screen_bg"] = "surface";
  EXPECT_FALSE(bake.run().has_value());
  EXPECT_EQ(bake.items.size(), 5u);
  // A region whose first command hides the background completely is still baked.
  std::vector<DrawItem> items{fill({0, 0, 100, 50}, 0x001F), fill({10, 10, 20, 20}, 0xF800, 128)};
  Bake covered(items);
  // With two commands needed and only two present, the alternative that leaves the first fill out
  // is not tried, so this checks the rule about a covering first command.
  covered.profile.static_bake_min_commands = 2;
  covered.root["__kav_theme_screen_bg"] = "surface";
  EXPECT_TRUE(covered.run().has_value());
}

// Separates two kinds of refusal that leave the same three items: a compressed image ends the run
// at the blit, while an image the canvas cannot paint passes that test and abandons the bake
// during painting.
TEST(StaticBake, BlitsNeedAStoredImageThatTheCanvasTakes) {
  std::vector<std::uint8_t> pixels(4, 0xFF);  // 2 x 1 rgb565 white
  std::vector<std::uint8_t> with_alpha{0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00};  // colour plane, then alpha
  const BakeImage stored{static_cast<std::uint8_t>(common::pixel_format::rgb565), 0, 2, 1, 4, pixels, 0, 0};
  BakeImage compressed = stored;
  compressed.codec = static_cast<std::uint8_t>(common::codec::qoi);
  const BakeImage alpha{static_cast<std::uint8_t>(common::pixel_format::rgb565_a8), 0, 2, 1, 4, with_alpha, 4, 2};
  struct Case {
    const char* name;
    DrawItem blit;
    BakeImage image;
    std::size_t items_after;  // of fill, blit, fill
  };
  const Case cases[] = {
      {"a stored opaque blit is baked", DrawItem{{0, 0, 2, 1}, BlitOpaque{0, std::nullopt}}, stored, 1},
      {"a compressed image ends the run", DrawItem{{0, 0, 2, 1}, BlitOpaque{0, std::nullopt}}, compressed, 3},
      {"an alpha blit of rgb565_a8 is baked", DrawItem{{0, 0, 2, 1}, BlitAlpha{0, 255, 0, std::nullopt}}, alpha, 1},
      {"an opaque blit of rgb565_a8 abandons the bake", DrawItem{{0, 0, 2, 1}, BlitOpaque{0, std::nullopt}}, alpha,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bake bake({fill({0, 0, 2, 1}, 0), c.blit, fill({0, 1, 2, 2}, 0)});
    bake.sources.images[0] = c.image;
    // A run that stops at the blit holds a single command, which is then too short to bake.
    bake.profile.static_bake_min_commands = 2;
    (void)bake.run();
    EXPECT_EQ(bake.items.size(), c.items_after);
  }
}

TEST(BakeCanvas, GradientsDitherOnlyIn565) {
  // Over 64 rows the gradient has 63 steps, so row 0 has the start colour and row 63 the end
  // colour.
  FillRect gradient{0x0000, 0xFFFF, true, 255, 0, static_cast<std::uint8_t>(ksb::grad_dir::vertical), std::nullopt};
  BakeCanvas canvas = make_bake_canvas(true, DrawBox{0, 0, 4, 64}, 0);
  paint_bake_fill_rect(canvas, DrawBox{0, 0, 4, 64}, gradient);
  // Row 1 of 64: red and blue 31 x 1 / 63 leave a remainder of 31, green 63 / 63 none; the
  // remainder rounds up where 31 x 32 > (2B + 1) x 63, for thresholds B up to 7: in row 1 of
  // the dither matrix (12 4 14 6) at columns 1 and 3.
  std::vector<std::uint32_t> row1(canvas.cells.begin() + 4, canvas.cells.begin() + 8);
  // Green is one step in all four pixels (0x0020); red and blue gain a step only at columns 1 and
  // 3, which gives 0x0821.
  EXPECT_EQ(row1, (std::vector<std::uint32_t>{0x0020, 0x0821, 0x0020, 0x0821}));
  gradient.color = 0x000000;
  gradient.grad_color = 0xFFFFFF;
  BakeCanvas wide = make_bake_canvas(false, DrawBox{0, 0, 4, 64}, 0);
  paint_bake_fill_rect(wide, DrawBox{0, 0, 4, 64}, gradient);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(wide.cells[4 + x], 0x040404u);  // (255 + 31) / 63 = 4
  // The last row reaches the end colour exactly.
  EXPECT_EQ(wide.cells[63 * 4], 0xFFFFFFu);
}

// At 128, red gives (255 x 128 + 127) / 255 = 128 and blue keeps 127 of 255, hence 0x80007F.
// Opacity 255 has to return the source exactly and 0 the backdrop.
TEST(BakeCanvas, BlendingRoundsPerChannel) {
  EXPECT_EQ(blend_bake_color(false, 0xFF0000, 0x0000FF, 128), 0x80007Fu);
  EXPECT_EQ(blend_bake_color(false, 0x123456, 0x654321, 255), 0x123456u);
  EXPECT_EQ(blend_bake_color(false, 0x123456, 0x654321, 0), 0x654321u);
  // 565: red 31 -> 255 over 0 at 128 is 128, back to 5 bits (128 x 31 + 127) / 255 = 16.
  EXPECT_EQ(blend_bake_color(true, 0xF800, 0x0000, 128), std::uint32_t{16} << 11);
}

TEST(BakeCanvas, RoundedCornersCoverLess) {
  // A radius of 4 on an 8 x 8 box makes the four corners meet, so the shape is a full disc around
  // (4, 4).
  const FillRoundRect round{0xFFFFFF, 4, 0, 255, 0, 0, std::nullopt};
  BakeCanvas canvas = make_bake_canvas(false, DrawBox{0, 0, 8, 8}, 0);
  paint_bake_round_rect(canvas, DrawBox{0, 0, 8, 8}, round);
  // The corner pixel's centre lies 4.95 from the circle centre: coverage 0 and untouched.
  EXPECT_EQ(canvas.cells[0], 0u);
  // The middle is covered fully.
  EXPECT_EQ(canvas.cells[3 * 8 + 3], 0xFFFFFFu);
}

}  // namespace
}  // namespace kav
