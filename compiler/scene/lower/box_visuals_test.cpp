/*
 * Checks the box emitters by running them on small JSON objects and comparing the draw items and
 * findings they leave with exact expected values. The border, outline and shadow cases go through
 * `emit`, which builds a fresh context for each call, so slots and decoration entries from one
 * case cannot reach the next. The plain fill, the gradient parser and the warning helpers need no
 * context and are called directly. The theme token test builds its own context, because it has to
 * look at the slot tables after the emitter has run.
 */
#include "compiler/scene/lower/box_visuals.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/scene/context/context_test_util.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using nlohmann::json;

using testing::json_of;

// What one emitter run leaves behind. All three members own their data, so a result stays usable
// after the context and the object of the run are gone.
struct Emitted {
  std::vector<DrawItem> items;
  std::vector<Diagnostic> diagnostics;
  // Positions in `items` of the strips, outlines and shadows: a single outline gives {0}. A border
  // drawn as a ring is not entered.
  std::set<std::uint64_t> decorations;
};

enum class Emitter { Border, Outline, Shadow };

/// Runs one emitter over an object with box (0, 0, 100, 50) unless told otherwise.
Emitted emit(Emitter emitter, std::string_view object_text, DrawBox box = {0, 0, 100, 50}, std::uint16_t radius = 0,
             std::uint8_t opacity = 255) {
  Emitted out;
  SceneContext context = testing_context::make_context(kPixelFormatRgb888);
  const json object = json_of(object_text);
  // Left empty, but still a named variable: the target keeps a reference to it, as it does to the
  // context and both lists, so it has to outlive the emitter call.
  const std::optional<std::filesystem::path> file;
  BoxTarget target{context, out.items, out.diagnostics, file, kPixelFormatRgb888};
  // The type "rect" and the index 4 are what the expected messages and the "$.objects[4]" paths
  // below are made from.
  const BoxObject b{object, "rect", 4, box, radius, opacity};
  switch (emitter) {
    case Emitter::Border: lower_border(b, target); break;
    case Emitter::Outline: lower_outline(b, target); break;
    case Emitter::Shadow: lower_shadow(b, target); break;
  }
  // Copied out here because the context is local and ends with this function.
  out.decorations = context.command_set;
  return out;
}

// Expected rounded item without a state slot. A `stroke` above 0 is the width of a ring, while 0
// is a filled shape, as for shadows. The cases below expect `mode` 2 for an outline and 0 for a
// border or shadow.
DrawItem round(DrawBox box, std::uint32_t color, std::uint16_t radius, std::uint16_t stroke, std::uint8_t opacity,
               std::uint8_t mode) {
  return DrawItem{box, FillRoundRect{color, radius, stroke, opacity, 0, mode, std::nullopt}};
}

// Expected border strip. It is marked opaque exactly when its opacity is 255, unlike the items of
// `push_fill_item`, which are never marked opaque.
DrawItem strip(DrawBox box, std::uint32_t color, std::uint8_t opacity) {
  return DrawItem{box, FillRect{color, 0, opacity == 255, opacity, 0, 0, std::nullopt}};
}

TEST(PushFillItem, RadiusChoosesTheKindAndOpacitiesMultiply) {
  std::vector<DrawItem> items;
  std::vector<Diagnostic> diagnostics;
  const DrawBox box{0, 0, 10, 10};
  // The product is rounded: 128 x 255 gives (32640 + 127) / 255 = 128, and 128 x 128 in the next
  // call gives (16384 + 127) / 255 = 64. The third radius, 70000, is above 65535 and must add a
  // finding in place of an item.
  push_fill_item(box, 0xFF0000, 0, 128, 255, std::nullopt, 0, 1, items, diagnostics, std::nullopt);
  push_fill_item(box, 0xFF0000, 1, 128, 128, 7, 2, 1, items, diagnostics, std::nullopt);
  push_fill_item(box, 0xFF0000, 70000, 255, 255, std::nullopt, 0, 1, items, diagnostics, std::nullopt);
  EXPECT_EQ(items, (std::vector<DrawItem>{
                       DrawItem{box, FillRect{0xFF0000, 0, false, 128, 0, 0, std::nullopt}},
                       DrawItem{box, FillRoundRect{0xFF0000, 1, 0, 64, 2, 0, 7}},
                   }));
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].code, "KAVC-RS-OBJECT-RADIUS-RANGE");
  EXPECT_EQ(diagnostics[0].message, "$.objects[1].radius is out of range");
}

TEST(LowerBorder, SidesWidthsAndOpacities) {
  struct Case {
    std::string name;
    std::string object;
    std::vector<DrawItem> items;
    std::vector<std::string> codes;
    // How many of the items must be entered as decorations: one for each strip, none for a ring.
    std::size_t decorations;
  };
  const std::uint32_t red = 0xFF0000;
  // All boxes are 100 by 50. Strips are cut to the box, so a left width of 200 ends at 100. For
  // "horizontal" with width 30 the bottom strip would start at 50 - 30 = 20, inside the top one,
  // so it starts at 30. Opacity 0 drops a strip but keeps a ring, whose item is expected with
  // opacity 0. A missing width warns, whereas a missing or unreadable colour and a width of 65536
  // yield neither item nor finding.
  const Case cases[] = {
      {"no width warns", R"({"border_color":"#FF0000"})", {}, {"KAVC-RS-BORDER-WIDTH"}, 0},
      {"none says nothing", R"({"border_color":"#FF0000","border_side":"none"})", {}, {}, 0},
      {"no colour is nothing", R"({"border_width":3})", {}, {}, 0},
      {"all is one ring", R"({"border_color":"#FF0000","border_width":3})", {round({0, 0, 100, 50}, red, 0, 3, 255, 0)}, {}, 0},
      {"all even when transparent", R"({"border_color":"#FF0000","border_width":3,"border_opacity":0})",
       {round({0, 0, 100, 50}, red, 0, 3, 0, 0)}, {}, 0},
      {"a transparent side is dropped", R"({"border_color":"#FF0000","border_width":3,"border_side":"top","border_opacity":0})",
       {}, {}, 0},
      {"left", R"({"border_color":"#FF0000","border_width":4,"border_side":"left"})", {strip({0, 0, 4, 50}, red, 255)}, {}, 1},
      {"left wider than the box", R"({"border_color":"#FF0000","border_width":200,"border_side":"left"})",
       {strip({0, 0, 100, 50}, red, 255)}, {}, 1},
      {"right", R"({"border_color":"#FF0000","border_width":4,"border_side":"right"})", {strip({96, 0, 100, 50}, red, 255)}, {}, 1},
      {"top", R"({"border_color":"#FF0000","border_width":4,"border_side":"top"})", {strip({0, 0, 100, 4}, red, 255)}, {}, 1},
      {"bottom half transparent", R"({"border_color":"#FF000080","border_width":4,"border_side":"bottom"})",
       {strip({0, 46, 100, 50}, red, 128)}, {}, 1},
      {"horizontal strips never overlap", R"({"border_color":"#FF0000","border_width":30,"border_side":"horizontal"})",
       {strip({0, 0, 100, 30}, red, 255), strip({0, 30, 100, 50}, red, 255)}, {}, 2},
      {"vertical", R"({"border_color":"#FF0000","border_width":10,"border_side":"vertical"})",
       {strip({0, 0, 10, 50}, red, 255), strip({90, 0, 100, 50}, red, 255)}, {}, 2},
      {"a bad colour is silent", R"({"border_color":"#XYZ","border_width":3})", {}, {}, 0},
      {"a width past 16 bits is silent", R"({"border_color":"#FF0000","border_width":65536})", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Emitted out = emit(Emitter::Border, c.object);
    EXPECT_EQ(out.items, c.items);
    std::vector<std::string> codes;
    for (const Diagnostic& d : out.diagnostics) codes.push_back(d.code);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(out.decorations.size(), c.decorations);
  }
  // The table compares codes alone, so the text, path and severity of the width warning are pinned
  // here.
  const Emitted warned = emit(Emitter::Border, R"({"border_color":"#FF0000"})");
  EXPECT_EQ(warned.diagnostics[0].message,
            "rect has border_color but border_width is zero; the border will not be rendered");
  EXPECT_EQ(warned.diagnostics[0].path, "$.objects[4].border_width");
  EXPECT_EQ(warned.diagnostics[0].severity, Severity::Warning);
}

TEST(LowerOutline, RingOutsideTheBox) {
  const Emitted out = emit(Emitter::Outline, R"({"outline_color":"#00FF00","outline_width":2,"outline_pad":3})",
                           DrawBox{10, 10, 50, 30}, 20);
  // The box grows by pad + width = 3 + 2 = 5 on each side, from (10, 10, 50, 30) to (5, 5, 55,
  // 35). The inner edge of the ring is 46 by 26, so its corner radius can be at most 13, less than
  // the 20 + 3 = 23 that the object's radius would give.
  EXPECT_EQ(out.items, (std::vector<DrawItem>{round({5, 5, 55, 35}, 0x00FF00, 13, 2, 255, 2)}));
  EXPECT_EQ(out.decorations, (std::set<std::uint64_t>{0}));
  EXPECT_TRUE(out.diagnostics.empty());

  // A width without a colour is reported, but a colour with width 0 says nothing.
  const Emitted missing = emit(Emitter::Outline, R"({"outline_width":2})");
  ASSERT_EQ(missing.diagnostics.size(), 1u);
  EXPECT_EQ(missing.diagnostics[0].code, "KAVC-RS-OUTLINE-COLOR");
  EXPECT_EQ(missing.diagnostics[0].message, "rect has outline_width but no outline_color; the outline will not be rendered");
  EXPECT_TRUE(emit(Emitter::Outline, R"({"outline_color":"#00FF00","outline_width":0})").diagnostics.empty());

  const Emitted bad_colour = emit(Emitter::Outline, R"({"outline_color":7,"outline_width":1})");
  ASSERT_EQ(bad_colour.diagnostics.size(), 1u);
  EXPECT_EQ(bad_colour.diagnostics[0].code, "KAVC-RS-COLOR-TYPE");
  EXPECT_EQ(bad_colour.diagnostics[0].path, "$.objects[4].outline_color");
  EXPECT_EQ(bad_colour.diagnostics[0].property, "outline_color");

  // Each value fails at a different stage. 65536 does not fit the 16-bit width, and
  // 9223372036854775808 is one past the largest signed 64-bit value, so both are refused by
  // property name. One less is a valid pad, and it fails when the grown box leaves the coordinate
  // range.
  const std::pair<std::string_view, std::string_view> ranges[] = {
      {R"({"outline_color":"#FFFFFF","outline_width":65536})", "KAVC-RS-OBJECT-OUTLINE_WIDTH-RANGE"},
      {R"({"outline_color":"#FFFFFF","outline_width":1,"outline_pad":9223372036854775808})", "KAVC-RS-OBJECT-OUTLINE_PAD-RANGE"},
      {R"({"outline_color":"#FFFFFF","outline_width":1,"outline_pad":9223372036854775807})", "KAVC-RS-OBJECT-BOUNDS"},
  };
  for (const auto& [object, code] : ranges) {
    SCOPED_TRACE(object);
    const Emitted refused = emit(Emitter::Outline, object);
    EXPECT_TRUE(refused.items.empty());
    ASSERT_EQ(refused.diagnostics.size(), 1u);
    EXPECT_EQ(refused.diagnostics[0].code, code);
  }
}

TEST(LowerShadow, DefaultsRangesAndBounds) {
  // Only an offset: black at the shadow's own default opacity, moved down, the object's radius.
  const Emitted plain = emit(Emitter::Shadow, R"({"shadow_offset_y":4})", DrawBox{0, 0, 100, 50}, 6, 255);
  EXPECT_EQ(plain.items, (std::vector<DrawItem>{round({0, 4, 100, 54}, 0, 6, 0, 96, 0)}));
  EXPECT_EQ(plain.decorations, (std::set<std::uint64_t>{0}));
  // The box grows by 3 on each side, from 10..20 to 7..23. The shadow's own radius replaces the
  // object's 6 and grows with the spread, 2 + 3 = 5. The default opacity 96 is multiplied by the
  // object's 128: (12288 + 127) / 255 = 48.
  const Emitted spread = emit(Emitter::Shadow, R"({"shadow_spread":3,"shadow_radius":2,"shadow_color":"#0000FF"})",
                              DrawBox{10, 10, 20, 20}, 6, 128);
  EXPECT_EQ(spread.items, (std::vector<DrawItem>{round({7, 7, 23, 23}, 0x0000FF, 5, 0, 48, 0)}));
  // Neither a shadow of opacity 0 nor an object without shadow members yields an item.
  EXPECT_TRUE(emit(Emitter::Shadow, R"({"shadow_opacity":0})").items.empty());
  EXPECT_TRUE(emit(Emitter::Shadow, R"({"name":"x"})").items.empty());

  // An offset of 32700 moves the right edge to 32800, above the 16-bit limit of 32767. In the last
  // case the left edge lies below the signed 64-bit range although offset and spread cancel out on
  // the right edge, so the sums must be refused without relying on wrapped values.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"({"shadow_color":5})", "KAVC-RS-SHADOW-COLOR"},
      {R"({"shadow_spread":9223372036854775808})", "KAVC-RS-OBJECT-SHADOW_SPREAD-RANGE"},
      {R"({"shadow_radius":65536})", "KAVC-RS-OBJECT-SHADOW_RADIUS-RANGE"},
      {R"({"shadow_offset_x":32700})", "KAVC-RS-OBJECT-BOUNDS"},
      {R"({"shadow_offset_x":-9223372036854775807,"shadow_spread":9223372036854775807})", "KAVC-RS-OBJECT-BOUNDS"},
  };
  for (const auto& [object, code] : refused) {
    SCOPED_TRACE(object);
    const Emitted out = emit(Emitter::Shadow, object);
    EXPECT_TRUE(out.items.empty());
    ASSERT_EQ(out.diagnostics.size(), 1u);
    EXPECT_EQ(out.diagnostics[0].code, code);
  }
  const Emitted bad = emit(Emitter::Shadow, R"({"shadow_color":5})");
  EXPECT_EQ(bad.diagnostics[0].message, "rect shadow_color is invalid");
  EXPECT_EQ(bad.diagnostics[0].path, "$.objects[4].shadow_color");
}

TEST(LowerBorder, ThemeTokenBindsTheRing) {
  std::vector<DrawItem> items;
  std::vector<Diagnostic> diagnostics;
  SceneContext context = testing_context::make_context(kPixelFormatRgb888);
  const json object = json_of(R"({"border_color":"#FF0000","border_width":1,"__kav_theme_border_color":"accent"})");
  // The empty path is a temporary bound to a reference member. Brace initialisation of this
  // aggregate keeps it alive as long as `target`; a constructor taking the reference would not.
  BoxTarget target{context, items, diagnostics, std::nullopt, kPixelFormatRgb888};
  lower_border(BoxObject{object, "rect", 0, {0, 0, 10, 10}, 0, 255}, target);
  ASSERT_EQ(items.size(), 1u);
  // The token "accent" is the key of its slot, which starts with the parsed border colour. The
  // ring carries that slot number, and the slot is also published under the bind id
  // "__theme_accent".
  const auto slot = context.theme_slots.at("accent");
  EXPECT_EQ(draw_item_state_slot(items[0]), slot);
  EXPECT_EQ(context.slots[slot].value, 0xFF0000);
  EXPECT_TRUE(context.bind_ids.contains("__theme_accent"));
}

TEST(ParseGradient, DirectionFirstThenColour) {
  EXPECT_EQ(parse_gradient(json_of(R"({"bg_gradient":"#00FF00","gradient_dir":"diagonal"})"), kPixelFormatRgb888),
            (Gradient{0, 0}));
  EXPECT_EQ(parse_gradient(json_of(R"({"bg_gradient":"#XYZ","gradient_dir":"vertical"})"), kPixelFormatRgb888),
            (Gradient{0, 1}));
  EXPECT_EQ(parse_gradient(json_of(R"({"gradient":"#00FF00","gradient_dir":"horizontal"})"), kPixelFormatRgb888),
            (Gradient{0x00FF00, 2}));
  // A null `bg_gradient` still counts as present, so `gradient` is not consulted: the colour stays
  // 0 while the direction is kept. Without either colour member, as in the next check, the
  // direction is dropped too.
  EXPECT_EQ(parse_gradient(json_of(R"({"bg_gradient":null,"gradient":"#00FF00","gradient_dir":"horizontal"})"),
                           kPixelFormatRgb888),
            (Gradient{0, 2}));
  EXPECT_EQ(parse_gradient(json_of(R"({"gradient_dir":"vertical"})"), kPixelFormatRgb888), (Gradient{0, 0}));
  // Without a direction the fill group's default, vertical; a direction of another kind is none.
  EXPECT_EQ(parse_gradient(json_of(R"({"bg_gradient":"#00FF00"})"), kPixelFormatRgb888), (Gradient{0x00FF00, 1}));
  EXPECT_EQ(parse_gradient(json_of(R"({"bg_gradient":"#00FF00","gradient_dir":2})"), kPixelFormatRgb888),
            (Gradient{0, 0}));
}

TEST(VisualWarnings, Messages) {
  std::vector<Diagnostic> diagnostics;
  // These helpers receive no object, so they cannot test the condition themselves: the caller
  // calls them once it knows that the warning applies.
  check_visual_color_present("progress", "fg_color", 1, diagnostics, std::nullopt);
  check_shape_visual(2, diagnostics, std::nullopt);
  empty_visual_diagnostic("container", 3, diagnostics, std::nullopt);
  ASSERT_EQ(diagnostics.size(), 3u);
  EXPECT_EQ(diagnostics[0].message, "progress has no fg_color; its visual will not be rendered");
  EXPECT_EQ(diagnostics[0].path, "$.objects[1].fg_color");
  EXPECT_EQ(diagnostics[1].message, "shape requires bg_color or border_color with border_width greater than zero");
  EXPECT_EQ(diagnostics[1].property, "type");
  EXPECT_EQ(diagnostics[2].code, "KAVC-RS-EMPTY-VISUAL");
  EXPECT_EQ(diagnostics[2].message, "container has no visual style and no children; it will not be rendered");
  for (const Diagnostic& d : diagnostics) EXPECT_EQ(d.severity, Severity::Warning);
}

}  // namespace
}  // namespace kav
