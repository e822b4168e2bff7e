// Procedural effect widgets through the dispatcher: kinds, options, binds, runtime controls,
// carousel and flip-card images, and the refusals of effects that cannot run.

#include <gtest/gtest.h>

#include "compiler/image/image_fixtures.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/support/test_support.h"
#include "compiler/widgets/effects.h"
#include "compiler/widgets/widget_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using widget_test::Tables;

// The effect is read from the back of the list because a backing fill, where there is one, is
// emitted before it. The list must not be empty, so check its size first; std::get throws if the
// last item is some other kind of draw.
const DrawProcedural& effect_command(const Tables& t) { return std::get<DrawProcedural>(t.items.back().params); }

// Goes from bind name to slot index to the slot's stored value. Both at() calls throw on a miss,
// so a bind that was not created fails the test instead of reading as zero.
std::int32_t effect_slot_value(const Tables& t, const std::string& name) {
  return t.context.slots.at(t.context.bind_slots.at(name)).value;
}

// Pins the kind number and the four options. The liquid case shows their order, since strength 10,
// softness 20, ripple 30 and particles 6 come out as {10, 20, 30, 6}; without those members the
// values here are 65, 75, 45 and 4. A ring reuses the fourth place for its style: 0 for solid, 1
// for glow and 2 when none is named.
TEST(EffectWidget, KindsAndOptions) {
  struct Case {
    std::string object;
    std::uint8_t kind;
    ProceduralOptions options;
  };
  // A style can change the kind itself: shimmer is 3 by default, 10 when soft and 11 when
  // diagonal, and an orb goes from 5 to 6 with plasma. The last case shows that an explicit effect
  // wins over the carousel type, so the object becomes a plain pulse and needs no icons.
  const Case cases[] = {
      {R"({"type":"effect","effect":"pulse","w":100,"h":100})", 0, {65, 75, 45, 4}},
      {R"({"type":"effect","effect":"ring","w":100,"h":100})", 1, {65, 75, 45, 2}},
      {R"({"type":"effect","effect":"ring","ring_style":"glow","w":100,"h":100})", 1, {65, 75, 45, 1}},
      {R"({"type":"effect","effect":"ring","ring_style":"solid","w":100,"h":100})", 1, {65, 75, 45, 0}},
      {R"({"type":"effect","effect":"liquid","w":100,"h":100,"strength":10,"softness":20,"ripple":30,"particles":6})",
       2, {10, 20, 30, 6}},
      {R"({"type":"effect","effect":"shimmer","w":300,"h":40})", 3, {65, 75, 45, 4}},
      {R"({"type":"effect","effect":"shimmer","shimmer_style":"soft","w":300,"h":40})", 10, {65, 75, 45, 4}},
      {R"({"type":"effect","effect":"shimmer","shimmer_style":"diagonal","w":300,"h":40})", 11, {65, 75, 45, 4}},
      {R"({"type":"charging_orb","w":100,"h":100})", 5, {65, 75, 45, 4}},
      {R"({"type":"charging_orb","style":"plasma","w":100,"h":100})", 6, {65, 75, 45, 4}},
      {R"({"type":"carousel","effect":"pulse","w":100,"h":100})", 0, {65, 75, 45, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // Fresh tables for each case keep the object at index 0 and stop slots or findings leaking
    // from one case into the next.
    Tables t("[" + c.object + "]");
    EXPECT_TRUE(lower_widget_object(t.input(0)));
    EXPECT_TRUE(t.diagnostics.empty());
    // This has to be an ASSERT, because effect_command reads the last item and must not run on an
    // empty list.
    ASSERT_EQ(t.items.size(), 1u);
    EXPECT_EQ(effect_command(t).kind, c.kind);
    EXPECT_EQ(effect_command(t).procedural_options, c.options);
  }
}

TEST(EffectWidget, CommandAndBinds) {
  // The effect sits in a container and gives no position of its own, so its box shows that the
  // parent's origin is added: left 10, top 20, right 10 + 64 = 74, bottom 20 + 64 = 84.
  Tables t(R"([{"type":"container","x":10,"y":20,"w":300,"h":300},
               {"type":"effect","parent":0,"effect":"pulse","w":64,"h":64,"value":40,"phase":7,"period_ms":1000,
                "fg_color":"#FF000080","opacity":255,"playing":false}])");
  EXPECT_TRUE(lower_widget_object(t.input(1)));
  EXPECT_TRUE(t.diagnostics.empty());
  ASSERT_EQ(t.items.size(), 1u);
  EXPECT_EQ(t.items[0].box, (DrawBox{10, 20, 74, 84}));
  const DrawProcedural& p = effect_command(t);
  // The last two hex digits of #FF000080 are alpha and are split off from the colour. 0x80 is 128,
  // so the opacity becomes 255 * 128 / 255 = 128.
  EXPECT_EQ(p.color, 0xFF0000u);
  EXPECT_EQ(p.opacity, 128);  // the colour's alpha scales the command
  EXPECT_EQ(p.period_ms, 1000);
  // The command holds slot indexes, not values. These must be the same slots that the generated
  // bind names lead to, or a change to the bind would not reach the effect. The three binds exist
  // here without runtime_style.
  EXPECT_EQ(p.state_slot, t.context.bind_slots.at("__obj1_value"));
  EXPECT_EQ(p.phase_slot, t.context.bind_slots.at("__obj1_phase"));
  EXPECT_EQ(p.playing_slot, t.context.bind_slots.at("__obj1_playing"));
  EXPECT_EQ(effect_slot_value(t, "__obj1_value"), 40);
  EXPECT_EQ(effect_slot_value(t, "__obj1_phase"), 7);
  // A false playing is stored as 0 in its slot; the bind is still created, so playback can be
  // started later.
  EXPECT_EQ(effect_slot_value(t, "__obj1_playing"), 0);
  EXPECT_EQ(t.origins[1], (ObjectOrigin{10, 20}));

  // A user bind without a target takes the place of the generated value bind. Once bind_target
  // points it at fg_color, the value has no user bind and gets its generated name again.
  Tables named(R"([{"type":"effect","effect":"pulse","w":64,"h":64,"bind":"level"},
                   {"type":"effect","effect":"pulse","w":64,"h":64,"bind":"tint","bind_target":"fg_color"}])");
  EXPECT_TRUE(lower_widget_object(named.input(0)));
  EXPECT_TRUE(lower_widget_object(named.input(1)));
  EXPECT_TRUE(named.context.bind_slots.contains("level"));
  EXPECT_FALSE(named.context.bind_slots.contains("__obj0_value"));
  EXPECT_TRUE(named.context.bind_slots.contains("__obj1_value"));
}

// The liquid style is drawn as two items, with the ellipse first so that it lies beneath the
// effect. A shimmer with bg_color gets a rectangular backing in the same way, and that fill
// carries the object's opacity of 128.
TEST(EffectWidget, LiquidOrbHasItsBacking) {
  Tables t(R"([{"type":"charging_orb","style":"liquid","w":80,"h":80,"charging":false,"playing":true}])");
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  EXPECT_TRUE(t.diagnostics.empty());
  ASSERT_EQ(t.items.size(), 2u);
  EXPECT_EQ(t.items[0], (DrawItem{{0, 0, 80, 80}, FillEllipse{0x153D4A, 0, 255, std::nullopt}}));
  EXPECT_EQ(effect_command(t).kind, 2);
  // The object says playing is true and charging is false; the slot holds 0, so charging decides
  // when both are present.
  EXPECT_EQ(effect_slot_value(t, "__obj0_playing"), 0);  // charging replaces playing

  Tables shimmer(R"([{"type":"effect","effect":"shimmer","w":300,"h":40,"bg_color":"#00FF00","opacity":128}])");
  EXPECT_TRUE(lower_widget_object(shimmer.input(0)));
  ASSERT_EQ(shimmer.items.size(), 2u);
  EXPECT_EQ(shimmer.items[0], widget_test::fill({0, 0, 300, 40}, 0x00FF00, 128));
}

// A refused effect yields exactly one error and no draw items. The lowering still returns true, so
// the result means that the object was handled here, not that it was accepted.
TEST(EffectWidget, RefusedEffects) {
  struct Case {
    std::string members;
    std::string code;
    std::string message;
  };
  // Shared by the bounds cases. The path in it is fixed at object 0 because each case puts its
  // members into the only object of the scene.
  const std::string bounds =
      "$.objects[0]: effects require static 1..512 pixel bounds (carousel/flip_card: 32..512), square bounds except "
      "shimmer/carousel/flip_card, and no templates or dynamic geometry";
  // Some cases also fix which check speaks. The carousel 31 pixels wide has no icons either, yet
  // its bounds are reported, so they are checked before the images. Height 200 is not its fault,
  // as carousels need not be square; 31 is one below their minimum of 32. Flip and image-set
  // members are checked on a pulse too, and an opacity of 2.5 is refused with the range message
  // although it lies between 0 and 255.
  const Case cases[] = {
      {R"("type":"effect","w":10,"h":10)", "KAVC-EFFECT-KIND", "effect requires pulse, ring, liquid or shimmer"},
      {R"("type":"effect","effect":"ring","ring_style":3,"w":10,"h":10)", "KAVC-RING-STYLE",
       "ring_style requires solid, glow or trail"},
      {R"("type":"effect","effect":"shimmer","shimmer_style":"wavy","w":10,"h":10)", "KAVC-SHIMMER-STYLE",
       "shimmer_style requires linear, soft or diagonal"},
      {R"("type":"carousel","projection":"round","w":100,"h":100)", "KAVC-CAROUSEL-PROJECTION",
       "$.objects[0].projection: expected flat, tilt or perspective"},
      {R"("type":"charging_orb","style":"fire","w":10,"h":10)", "KAVC-ORB-STYLE",
       "$.objects[0].style: expected liquid, halo or plasma"},
      {R"("type":"charging_orb","charging":1,"w":10,"h":10)", "KAVC-CHARGING-STATE", "charging must be a boolean"},
      {R"("type":"effect","effect":"pulse","value":101,"w":10,"h":10)", "KAVC-EFFECT-VALUE",
       "$.objects[0].value: expected 0..100"},
      {R"("type":"effect","effect":"pulse","selected":12,"particles":7,"w":10,"h":10)", "KAVC-EFFECT-VALUE",
       "$.objects[0].selected: expected 0..11"},
      {R"("type":"effect","effect":"pulse","period_ms":99,"w":10,"h":10)", "KAVC-EFFECT-VALUE",
       "$.objects[0].period_ms: expected 100..60000"},
      {R"("type":"effect","effect":"pulse","opacity":2.5,"w":10,"h":10)", "KAVC-EFFECT-VALUE",
       "$.objects[0].opacity: expected 0..255"},
      {R"("type":"effect","effect":"pulse","flipped":"yes","w":10,"h":10)", "KAVC-FLIP-STATE",
       "flipped must be a boolean"},
      {R"("type":"effect","effect":"pulse","playing":1,"w":10,"h":10)", "KAVC-EFFECT-PLAYING",
       "playing must be a boolean"},
      {R"("type":"effect","effect":"pulse","w":100,"h":80)", "KAVC-EFFECT-BOUNDS", bounds},
      {R"("type":"charging_orb","w":100,"h":80)", "KAVC-EFFECT-BOUNDS", bounds},
      {R"("type":"carousel","w":31,"h":200)", "KAVC-EFFECT-BOUNDS", bounds},
      {R"("type":"effect","effect":"pulse","w":0,"h":0)", "KAVC-EFFECT-BOUNDS", bounds},
      {R"("type":"effect","effect":"pulse","w":513,"h":513)", "KAVC-EFFECT-BOUNDS", bounds},
      {R"("type":"effect","effect":"pulse","w":10,"h":10,"template":"t")", "KAVC-EFFECT-BOUNDS", bounds},
      {R"("type":"effect","effect":"pulse","w":10,"h":10,"runtime_style":"on")", "KAVC-EFFECT-CONTROLS",
       "runtime_style must be a boolean"},
      {R"("type":"effect","effect":"pulse","w":10,"h":10,"image_set":1)", "KAVC-EFFECT-IMAGES",
       "image_set must select an existing compiled image group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    Tables t("[{" + c.members + "}]");
    EXPECT_TRUE(lower_widget_object(t.input(0)));
    EXPECT_TRUE(t.items.empty());
    // Stops the case here if nothing was reported, since the lines below index the first finding.
    ASSERT_EQ(t.diagnostics.size(), 1u);
    EXPECT_EQ(t.diagnostics[0].code, c.code);
    EXPECT_EQ(t.diagnostics[0].message, c.message);
    EXPECT_EQ(t.diagnostics[0].severity, Severity::Error);
  }
  // Group 0 is the primary one, so selecting it is accepted even on an effect without images,
  // while image_set 1 in the table above is refused.
  Tables zero(R"([{"type":"effect","effect":"pulse","w":10,"h":10,"image_set":0}])");
  EXPECT_TRUE(lower_widget_object(zero.input(0)));
  EXPECT_TRUE(zero.diagnostics.empty());
}

// Which binds runtime_style creates depends on the kind. Period, opacity and foreground colour
// appear for the three kinds tried here, but strength, softness, ripple and particles only for the
// orb. An explicit false creates none.
TEST(EffectWidget, RuntimeControls) {
  struct Case {
    std::string object;
    std::vector<std::string> controls;
  };
  const Case cases[] = {
      {R"({"type":"effect","effect":"ring","ring_style":"solid","w":10,"h":10,"runtime_style":true})",
       {"period_ms", "opacity", "fg_color"}},
      {R"({"type":"effect","effect":"liquid","w":10,"h":10,"runtime_style":true})", {"period_ms", "opacity", "fg_color"}},
      {R"({"type":"charging_orb","w":10,"h":10,"runtime_style":true})",
       {"strength", "softness", "ripple", "particles", "period_ms", "opacity", "fg_color"}},
      {R"({"type":"effect","effect":"pulse","w":10,"h":10,"runtime_style":false})", {}},
  };
  // The full list of names is tested against each case, so a control that should be absent is
  // caught as well as one that is missing. A new control has to be added here to be covered.
  const std::vector<std::string> all{"strength", "softness", "ripple", "particles", "depth",
                                     "spacing",  "period_ms", "opacity", "fg_color", "image_set"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    Tables t("[" + c.object + "]");
    EXPECT_TRUE(lower_widget_object(t.input(0)));
    EXPECT_TRUE(t.diagnostics.empty());
    for (const std::string& name : all) {
      // The presence of the bind must equal this flag, which checks both directions with one
      // comparison.
      const bool wanted = std::find(c.controls.begin(), c.controls.end(), name) != c.controls.end();
      EXPECT_EQ(t.context.bind_slots.contains("__obj0_" + name), wanted) << name;
    }
  }
  // A slot starts from the object's own member when it is given, as with strength 12, and
  // otherwise from the default, as with the orb's period of 2800 ms.
  Tables orb(R"([{"type":"charging_orb","w":10,"h":10,"runtime_style":true,"strength":12}])");
  EXPECT_TRUE(lower_widget_object(orb.input(0)));
  EXPECT_EQ(effect_slot_value(orb, "__obj0_strength"), 12);
  EXPECT_EQ(effect_slot_value(orb, "__obj0_period_ms"), 2800);
  const std::uint16_t strength = orb.context.bind_slots.at("__obj0_strength");
  const auto& entries = orb.context.command_properties.at(0);
  // Strength is the first property entry of command 0. Its second field is 0 and that of image_set
  // in the carousel test is 9, which match their places in the list of names above.
  EXPECT_EQ(entries.front(), (PropertyBinding{strength, 0, 0, 15}));
}

// One opacity slot drives two commands. The slot keeps the plain 200, and the fixed alpha of each
// command is held in its own entry: 0x80 = 128 from fg_color for the effect and 255 for the
// backing. Folding the alpha into the slot would dim the backing as well.
TEST(EffectWidget, OpacityControlOverTheBacking) {
  Tables t(R"([{"type":"charging_orb","style":"liquid","w":80,"h":80,"runtime_style":true,"opacity":200,
                "fg_color":"#FFFFFF80"}])");
  EXPECT_TRUE(lower_widget_object(t.input(0)));
  EXPECT_TRUE(t.diagnostics.empty());
  ASSERT_EQ(t.items.size(), 2u);
  const std::uint16_t slot = t.context.bind_slots.at("__obj0_opacity");
  EXPECT_EQ(t.context.slots[slot].value, 200);
  // Searches the entries instead of comparing the whole list, because the effect's command also
  // carries entries for the other runtime controls. Command 0 is the backing and command 1 the
  // effect.
  const auto has = [&](std::uint32_t command, PropertyBinding entry) {
    const auto& list = t.context.command_properties.at(command);
    return std::find(list.begin(), list.end(), entry) != list.end();
  };
  EXPECT_TRUE(has(1, PropertyBinding{slot, 0, 128, 16}));  // the command, scaled by the fg alpha
  EXPECT_TRUE(has(0, PropertyBinding{slot, 0, 255, 16}));  // the backing fill
}

// Flip cards use 80% of each side, rounded, so 32 gives 25.6 and then 26. 400 x 300 would be 320 x
// 240 and is scaled down to 256 x 192, keeping its shape. Carousel images are square, at 40% of
// the shorter side rounded down: 64 gives 25.6 and then 25. They stay within 8 to 128, so 400
// gives 128 instead of 160, and 19 gives 8 instead of 7.
TEST(EffectWidget, ThumbnailSizes) {
  EXPECT_EQ(effect_thumbnail_size(200, 100, true), (EffectThumbnail{160, 80}));
  EXPECT_EQ(effect_thumbnail_size(400, 300, true), (EffectThumbnail{256, 192}));
  EXPECT_EQ(effect_thumbnail_size(32, 32, true), (EffectThumbnail{26, 26}));
  EXPECT_EQ(effect_thumbnail_size(64, 64, false), (EffectThumbnail{25, 25}));
  EXPECT_EQ(effect_thumbnail_size(400, 400, false), (EffectThumbnail{128, 128}));
  EXPECT_EQ(effect_thumbnail_size(32, 300, false), (EffectThumbnail{12, 12}));
  EXPECT_EQ(effect_thumbnail_size(19, 300, false), (EffectThumbnail{8, 8}));
}

/// A scene folder with small PNG icons and a resource registry for them.
struct EffectImageScene {
  kav::testing::TempDir dir;
  // One registry serves all lower() calls of a scene, so references and stored images add up
  // across objects.
  ResourceRegistry registry = resource_context_new({}, FontCodec::A8, 2, 0, 4, AutoCodecConfig{}, 1);
  std::optional<std::filesystem::path> scene;

  EffectImageScene() {
    // The red channel runs 0, 40, up to 200, so the six pictures differ in content. The tests that
    // count stored images rely on this, because equal pictures are stored once. 256 is the pixel
    // count of 16 x 16.
    for (int i = 0; i < 6; ++i) {
      const auto png = kav::testing::rgba_png(
          16, 16, kav::testing::solid_rgba(256, static_cast<std::uint8_t>(40 * i), 100, 200));
      dir.write("icon" + std::to_string(i) + ".png", std::string(png.begin(), png.end()));
    }
    // A directory with an image's name, for the case where a path exists but is not a file.
    std::filesystem::create_directories(dir / "folder.png");
    // Only the path is set and no file is written here. The lowering needs it for its folder,
    // against which the relative icon names are resolved.
    scene = dir / "scene.json";
  }

  // Sets the scene path before building the input and hands over the registry, which the image
  // objects here need. The true result is expected for refused objects as well, so callers must
  // look at the diagnostics to tell the two apart.
  void lower(Tables& t, std::uint64_t index) {
    t.file = scene;
    WidgetLoweringInput input = t.input(index);
    input.resources = &registry;
    EXPECT_TRUE(lower_widget_object(input));
  }
};

TEST(EffectWidget, CarouselIcons) {
  EffectImageScene scene;
  Tables t(R"([{"type":"carousel","w":64,"h":64,"selected":2,
                "icons":["icon0.png","icon1.png","icon2.png","icon3.png","icon4.png"]}])");
  scene.lower(t, 0);
  EXPECT_TRUE(t.diagnostics.empty()) << (t.diagnostics.empty() ? "" : t.diagnostics[0].message);
  ASSERT_EQ(t.items.size(), 1u);
  EXPECT_EQ(effect_command(t).kind, 8);
  // The colour field carries the image-set reference instead of a colour: five images per group in
  // the high half and first reference 0 in the low half, which is 327680.
  EXPECT_EQ(effect_command(t).color, (5u << 16) | 0u);
  EXPECT_EQ(scene.registry.resource_refs.size(), 5u);
  EXPECT_EQ(effect_slot_value(t, "__obj0_value"), 2);
  // The phase places the selected icon on a full turn of 65536: 2 * 65536 / 5 = 26214.4, cut to
  // 26214.
  EXPECT_EQ(effect_slot_value(t, "__obj0_phase"), 26214);
  EXPECT_EQ(effect_slot_value(t, "__obj0_playing"), 0);
  // A real carousel has its own defaults, 60 and 50 in the second and third places, where the
  // other effects have 75 and 45.
  EXPECT_EQ(effect_command(t).procedural_options, (ProceduralOptions{65, 60, 50, 4}));
  EXPECT_EQ(t.context.behaviors.size(), 1u);  // a tap behaviour without events
}

// Three groups of four icons make twelve references, laid out one group after another, so the
// groups start at 0, 4 and 8. The command names only the group size and the first reference. That
// is why alternative groups must have as many images as the primary one.
TEST(EffectWidget, CarouselImageSets) {
  EffectImageScene scene;
  Tables t(R"([{"type":"carousel","projection":"flat","w":64,"h":64,
                "icons":["icon0.png","icon1.png","icon2.png","icon3.png"],
                "image_sets":[["icon1.png","icon2.png","icon3.png","icon4.png"],
                              ["icon2.png","icon3.png","icon4.png","icon5.png"]]},
               {"type":"carousel","w":64,"h":64,"icons":["icon0.png","icon1.png","icon2.png"],"image_set":3,
                "image_sets":[["icon1.png","icon2.png","icon3.png"]]}])");
  scene.lower(t, 0);
  EXPECT_TRUE(t.diagnostics.empty());
  EXPECT_EQ(scene.registry.resource_refs.size(), 12u);
  EXPECT_EQ(effect_command(t).color, 4u << 16);
  EXPECT_EQ(effect_command(t).kind, 4);
  const std::uint16_t set = t.context.bind_slots.at("__obj0_image_set");
  // The image_set bind comes from having alternative groups and needs no runtime_style. It is the
  // command's only entry, and its third field, 2, is the index of the last group.
  EXPECT_EQ(t.context.command_properties.at(0), (std::vector<PropertyBinding>{{set, 9, 2, 15}}));
  // The same icons again are stored once: six distinct pictures behind twelve references.
  EXPECT_EQ(scene.registry.images.size(), 6u);

  // This object has one primary and one alternative group, so index 3 selects nothing. The first
  // object left no finding in the shared tables, so a count of one belongs to this one.
  scene.lower(t, 1);
  ASSERT_EQ(t.diagnostics.size(), 1u);
  EXPECT_EQ(t.diagnostics[0].code, "KAVC-EFFECT-IMAGES");
}

TEST(EffectWidget, FlipCardFaces) {
  EffectImageScene scene;
  Tables t(R"([{"type":"flip_card","w":200,"h":100,"front":"icon0.png","back":"icon1.png","flipped":true,
                "callback":"on_flip"}])");
  scene.lower(t, 0);
  EXPECT_TRUE(t.diagnostics.empty()) << (t.diagnostics.empty() ? "" : t.diagnostics[0].message);
  EXPECT_EQ(effect_command(t).kind, 9);
  EXPECT_EQ(effect_command(t).period_ms, 560);
  // Two faces, front and then back, starting at reference 0.
  EXPECT_EQ(effect_command(t).color, 2u << 16);
  EXPECT_EQ(effect_slot_value(t, "__obj0_value"), 1);
  // The flipped state is kept as value 1, and its phase follows the same rule as a carousel with
  // two images: 1 * 65536 / 2 = 32768, half a turn.
  EXPECT_EQ(effect_slot_value(t, "__obj0_phase"), 32768);
  EXPECT_EQ(effect_slot_value(t, "__obj0_playing"), 1);
  EXPECT_EQ(scene.registry.resource_refs.size(), 2u);
}

// Calls the resource check directly. The flip card registers its two faces and draws nothing. The
// carousel has one icon where at least three are required, so it adds no reference, and its
// finding is dropped.
TEST(EffectWidget, RegistryObjectsRegisterTheirImagesOnly) {
  EffectImageScene scene;
  Tables t(R"([{"type":"flip_card","w":200,"h":100,"front":"icon0.png","back":"icon1.png"},
               {"type":"carousel","w":64,"h":64,"icons":["icon0.png"]}])");
  t.file = scene.scene;
  for (std::uint64_t i = 0; i < 2; ++i) {
    WidgetLoweringInput input = t.input(i);
    input.resources = &scene.registry;
    check_effect_image_sets(input);
  }
  EXPECT_TRUE(t.items.empty());
  EXPECT_TRUE(t.diagnostics.empty());  // the carousel is reported where it is drawn
  EXPECT_EQ(scene.registry.resource_refs.size(), 2u);
}

TEST(EffectWidget, RegistryCarouselsAndFlipCardsRegisterThroughTheLowering) {
  EffectImageScene scene;
  // A registry object carries its pictures as the project resolved them, from the scene that
  // named them: the scene being lowered lies elsewhere, and its folder plays no part.
  const auto icon = [&](int i) { return "\"" + (scene.dir / ("icon" + std::to_string(i) + ".png")).string() + "\""; };
  // The paths are absolute, and the third object is faulty on purpose with a single icon.
  Tables t(R"([{"type":"flip_card","w":200,"h":100,"front":)" + icon(0) + R"(,"back":)" + icon(1) +
           R"(,"__kav_registry":true},
               {"type":"carousel","w":64,"h":64,"icons":[)" + icon(2) + "," + icon(3) + "," + icon(4) +
           R"(],"__kav_registry":true},
               {"type":"carousel","w":64,"h":64,"icons":[)" + icon(0) + R"(],"__kav_registry":true}])");
  // This folder does not exist, so an icon looked up relative to the scene would not be found and
  // the counts below would fall short.
  t.file = scene.dir / "elsewhere" / "scene.json";
  const WidgetLowering& lowering = widget_lowering();
  for (std::uint64_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    WidgetLoweringInput input = t.input(i);
    input.resources = &scene.registry;
    // Enters through the lowering interface instead of calling check_effect_image_sets, so the
    // route from a registry object to its image groups is covered too.
    lowering.lower_registry_object(input);
  }
  EXPECT_TRUE(t.items.empty());
  // No "image resources unavailable" finding: the faulty carousel is reported where it is drawn.
  EXPECT_TRUE(t.diagnostics.empty()) << (t.diagnostics.empty() ? "" : t.diagnostics[0].message);
  // Two faces and three icons make five; the faulty carousel adds nothing. The five pictures have
  // different contents, so the number of stored images is the same.
  EXPECT_EQ(scene.registry.resource_refs.size(), 5u);
  EXPECT_EQ(scene.registry.images.size(), 5u);
}

// Each finding must name the exact member at fault, down to the array element, and leave nothing
// drawn.
TEST(EffectWidget, ImageGroupsThatCannotBeCompiled) {
  struct Case {
    std::string members;
    std::string code;
    std::string path;
    std::string text;
  };
  // The selected case is off by one: index 3 with three icons, whose last index is 2. A path of
  // one space counts as empty. The group holding only a.png is refused for its count although no
  // such file exists, so sizes are compared before that file is opened.
  const Case cases[] = {
      {R"("type":"flip_card","w":64,"h":64,"front":"icon0.png")", "KAVC-FLIP-IMAGES", "$.objects[0].back",
       "image path must be a string"},
      {R"("type":"carousel","w":64,"h":64,"icons":["icon0.png","icon1.png"])", "KAVC-CAROUSEL-ICONS",
       "$.objects[0].icons", "carousel requires 3..12 icons and a selected index within the list"},
      {R"("type":"carousel","w":64,"h":64,"icons":"icon0.png")", "KAVC-CAROUSEL-ICONS", "$.objects[0].icons",
       "carousel requires icons"},
      {R"("type":"carousel","w":64,"h":64,"selected":3,"icons":["icon0.png","icon1.png","icon2.png"])",
       "KAVC-CAROUSEL-ICONS", "$.objects[0].selected",
       "carousel requires 3..12 icons and a selected index within the list"},
      {R"("type":"carousel","w":64,"h":64,"icons":["icon0.png"," ","icon2.png"])", "KAVC-CAROUSEL-ICONS",
       "$.objects[0].icons[1]", "image path must not be empty"},
      {R"("type":"carousel","w":64,"h":64,"icons":["icon0.png","icon1.png","icon2.png"],"image_sets":[])",
       "KAVC-CAROUSEL-ICONS", "$.objects[0].image_sets", "image_sets requires 1..3 additional image groups"},
      {R"("type":"carousel","w":64,"h":64,"icons":["icon0.png","icon1.png","icon2.png"],"image_sets":"x")",
       "KAVC-CAROUSEL-ICONS", "$.objects[0].image_sets", "image_sets must be an array of 1..3 additional image groups"},
      {R"("type":"carousel","w":64,"h":64,"icons":["icon0.png","icon1.png","icon2.png"],"image_sets":[["a.png"]])",
       "KAVC-CAROUSEL-ICONS", "$.objects[0].image_sets[0]",
       "each image set must have the same image count as the primary group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    // A new folder and registry for each case, since images stored before a refusal stay in the
    // registry.
    EffectImageScene scene;
    Tables t("[{" + c.members + "}]");
    scene.lower(t, 0);
    EXPECT_TRUE(t.items.empty());
    ASSERT_EQ(t.diagnostics.size(), 1u);
    EXPECT_EQ(t.diagnostics[0].code, c.code);
    EXPECT_EQ(t.diagnostics[0].path, c.path);
    EXPECT_EQ(t.diagnostics[0].message, c.path + ": " + c.text);
    // The prefix "$.objects[0]." is 13 characters long, and the property is what follows up to the
    // next bracket: icons[1] gives icons. Without a bracket find returns npos, the length becomes
    // huge and substr stops at the end of the string, so back stays back. This works only while
    // the object index has one digit.
    EXPECT_EQ(t.diagnostics[0].property, c.path.substr(13, c.path.find('[', 13) - 13));
  }
}

// For files that cannot be used, the message holds both the member's path in the scene and the
// resolved file path. The three objects share one set of tables, so their findings stand in object
// order.
TEST(EffectWidget, MissingAndDirectoryImagesNameTheirPath) {
  EffectImageScene scene;
  Tables t(R"([{"type":"flip_card","w":64,"h":64,"front":"icon0.png","back":"folder.png"},
               {"type":"flip_card","w":64,"h":64,"front":"missing.png","back":"icon0.png"},
               {"type":"flip_card","w":64,"h":64,"front":"scene.json","back":"icon0.png"}])");
  std::filesystem::create_directories(scene.dir / "folder.png");
  // Gives the third object a front that exists and can be read but does not hold an image.
  scene.dir.write("scene.json", "{}");
  for (std::uint64_t i = 0; i < 3; ++i) scene.lower(t, i);
  ASSERT_EQ(t.diagnostics.size(), 3u);
  EXPECT_EQ(t.diagnostics[0].message,
            "$.objects[0].back: " + (scene.dir / "folder.png").string() + ": expected an image file, found a directory");
  // Only the start of the message is compared for the missing file and the non-image; the reason
  // after it is left open. The directory case above is matched in full.
  const std::string missing = "$.objects[1].front: " + (scene.dir / "missing.png").string() + ": ";
  EXPECT_EQ(t.diagnostics[1].message.substr(0, missing.size()), missing);
  const std::string not_image = "$.objects[2].front: " + (scene.dir / "scene.json").string() + ": ";
  EXPECT_EQ(t.diagnostics[2].message.substr(0, not_image.size()), not_image);
  for (const Diagnostic& d : t.diagnostics) EXPECT_EQ(d.code, "KAVC-FLIP-IMAGES");
  EXPECT_TRUE(t.items.empty());
}

}  // namespace
}  // namespace kav
