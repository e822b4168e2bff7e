// Labels through the dispatcher, with a real glyph pack and resource registry.

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/font/font_test_support.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/lower/text_placement.h"
#include "compiler/scene/lower/text_lines.h"
#include "compiler/widgets/widget_families.h"
#include "compiler/widgets/widget_test_support.h"
#include "compiler/widgets/widgets.h"

namespace kav {
namespace {

using widget_test::Tables;

constexpr std::uint16_t kLabelFontSize = 16;

/// A scene whose objects use DejaVu Sans at 16 px, with its pack, registry and measuring.
struct LabelScene {
  Tables tables;
  ResourceRegistry registry;
  std::unique_ptr<TextMeasuring> measuring;
  FontPackKey key{testing::kDejaVuSans, kLabelFontSize};

  explicit LabelScene(std::string_view objects) : tables(objects), registry(make_registry()) {
    tables.document["font"] = testing::kDejaVuSans.string();
    tables.document["default_font_size"] = kLabelFontSize;
    measuring = font_pack_measuring(registry.font_packs);
  }

  static ResourceRegistry make_registry() {
    FontPackSet packs;
    auto key = register_font_pack_text(packs, testing::kDejaVuSans, kLabelFontSize,
                                       "Hello world, this is a long text!\u2026", std::nullopt, std::nullopt, false);
    EXPECT_TRUE(key.has_value());
    const auto done = rasterize_font_packs(packs, 16, FileReads(), nullptr);
    EXPECT_TRUE(done.has_value());
    return resource_context_new(std::move(packs), FontCodec::A8, 2, 0, 4, AutoCodecConfig{}, 1);
  }

  const RasterizedFontPack& pack() const { return font_for_pack(registry.font_packs, key); }

  void lower(std::uint64_t index) {
    tables.type = object_type(tables.objects[index]);
    const WidgetLoweringInput input{tables.document, tables.objects[index], tables.type, tables.objects, index,
                                    tables.items,    tables.context,        tables.origins, tables.diagnostics,
                                    tables.file,     tables.reads,          tables.pixel_format, tables.rules,
                                    *measuring,      &registry};
    EXPECT_TRUE(lower_widget_object(input));
  }

  std::vector<const DrawGlyphRun*> runs() const {
    std::vector<const DrawGlyphRun*> out;
    for (const DrawItem& item : tables.items)
      if (const auto* run = std::get_if<DrawGlyphRun>(&item.params)) out.push_back(run);
    return out;
  }
};

TEST(LabelWidget, StaticTwoLineTextGivesOneRunPerLine) {
  LabelScene scene(R"([{"type":"label","x":10,"y":20,"w":100,"h":40,"text":"Hello\nworld","fg_color":"#FF0000"}])");
  scene.lower(0);
  EXPECT_TRUE(scene.tables.diagnostics.empty()) << scene.tables.codes().size();
  const auto runs = scene.runs();
  ASSERT_EQ(runs.size(), 2u);
  for (const DrawGlyphRun* run : runs) {
    EXPECT_EQ(run->color, 0xFF0000u);
    EXPECT_EQ(run->opacity, 255);
    EXPECT_FALSE(run->state_slot.has_value());
    EXPECT_EQ(run->font_ref, runs[0]->font_ref);
  }
  EXPECT_NE(runs[0]->run_off, runs[1]->run_off);
  // The second line starts one line height lower, inside the object box.
  const std::int64_t lh = scene.pack().ascent - scene.pack().descent;
  EXPECT_LE(scene.tables.items[1].box.y1 - scene.tables.items[0].box.y1, lh + 2);
  EXPECT_GE(scene.tables.items[0].box.x1, 10);
  EXPECT_LE(scene.tables.items[1].box.y2, 60);
  // Registering the same request again gives the same font entry.
  EXPECT_EQ(resource_register_font(scene.registry, scene.key), runs[0]->font_ref);
}

TEST(LabelWidget, TextAlphaCombinesColourAlphaAndOpacity) {
  LabelScene scene(R"([{"type":"label","w":100,"h":20,"text":"Hello","fg_color":"#FFFFFF80","opacity":128}])");
  scene.lower(0);
  const auto runs = scene.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]->opacity, 64);  // (128 x 128 + 127) / 255
}

TEST(LabelWidget, ATextWithoutAColourTakesItsWidgetsRegistryDefault) {
  // A label's is white, bound or not; a button has none, so its caption draws nothing.
  LabelScene scene(R"([{"type":"label","w":100,"h":20,"text":"Hello"},
                       {"type":"label","y":30,"w":100,"h":20,"text":"Hello","bind":"greeting"},
                       {"type":"button","y":60,"w":100,"h":20,"text":"Hello","bg_color":"#202020","callback":"go"}])");
  for (std::uint64_t i = 0; i < 3; ++i) scene.lower(i);
  const auto runs = scene.runs();
  ASSERT_EQ(runs.size(), 2u);
  for (const DrawGlyphRun* run : runs) EXPECT_EQ(run->color, 0xFFFFFFu);
  EXPECT_TRUE(runs[1]->state_slot.has_value());
  ASSERT_EQ(scene.tables.diagnostics.size(), 1u) << ::testing::PrintToString(scene.tables.codes());
  EXPECT_EQ(scene.tables.diagnostics[0].message, "button has no fg_color; its visual will not be rendered");
}

TEST(LabelWidget, EllipsisFitsTheBoxWithoutClipAdvice) {
  LabelScene scene(
      R"([{"type":"label","w":60,"h":20,"text":"Hello world, this is a long text","fg_color":"#000000","overflow":"ellipsis"}])");
  scene.lower(0);
  EXPECT_TRUE(scene.tables.codes().empty());
  ASSERT_EQ(scene.runs().size(), 1u);
  EXPECT_LE(scene.tables.items[0].box.x2, 60);
}

TEST(LabelWidget, ClippedStaticTextGivesAdvice) {
  LabelScene scene(
      R"([{"type":"label","name":"title","w":60,"h":20,"text":"Hello world, this is a long text","fg_color":"#000000"}])");
  scene.lower(0);
  ASSERT_EQ(scene.tables.diagnostics.size(), 1u);
  const Diagnostic& advice = scene.tables.diagnostics[0];
  EXPECT_EQ(advice.code, "KAVC-TEXT-CLIPPED");
  EXPECT_EQ(advice.severity, Severity::Information);
  const std::int64_t lh = scene.pack().ascent - scene.pack().descent;
  EXPECT_EQ(advice.message, "Initial static text in \"title\" is clipped within its 60x20 px box (line_height " +
                                std::to_string(lh) +
                                " px). Review the intended text, font and layout; intentional clipping remains "
                                "valid.");
  EXPECT_EQ(advice.property, "text");
  ASSERT_EQ(scene.runs().size(), 1u);
  EXPECT_EQ(scene.tables.items[0].box.x2, 60);  // cut to the line box
}

/// A message box's part as its expansion writes it: the text part (or the title part, `title`)
/// of a box `box_w` x `box_h` on a screen `screen_w` x `screen_h` whose only text is "Hello
/// world", with the room record every part carries.
std::string message_box_part(std::int64_t box_w, std::int64_t box_h, bool title = false, std::int64_t screen_w = 320,
                             std::int64_t screen_h = 480) {
  const std::string room = R"("__kav_msgbox_width":{"w":)" + std::to_string(box_w) + R"(,"h":)" +
                           std::to_string(box_h) + R"(,"beside_text":154,"screen_w":)" + std::to_string(screen_w) +
                           R"(,"screen_h":)" + std::to_string(screen_h) +
                           R"(,"groups":[{"part":"text","count":1,"beside":48,"texts":[{"text":"Hello world"}]}]})";
  const std::string w = std::to_string(std::max<std::int64_t>(box_w - 48, 1));
  if (title)
    return R"([{"type":"label","w":)" + w + R"(,"h":40,"text":"Hi","text_align":"center","fg_color":"#000000",)" +
           room + "}]";
  return R"([{"type":"label","w":)" + w + R"(,"h":)" + std::to_string(std::max<std::int64_t>(box_h - 154, 0)) +
         R"(,"text":"Hello world","fg_color":"#000000","__kav_msgbox_text":{"h":)" + std::to_string(box_h) +
         R"(,"beside_text":154},)" + room + "}]";
}

/// The measures of "Hello world" in the scene's font.
struct HelloWorld {
  std::int64_t least_w = 0;           ///< the narrowest part that holds it (on two lines)
  std::int64_t height_at_least = 0;   ///< its height in a part that wide
  std::int64_t one_line_w = 0;        ///< the narrowest part that holds it one line high
  std::int64_t one_line_h = 0;        ///< its height on one line
  std::int64_t height_at_200 = 0;     ///< its height in a part 200 px wide
};

HelloWorld measure_hello_world() {
  LabelScene probe(message_box_part(248, 400));
  Result<const MeasuringFont*> font = probe.measuring->measuring_font(FontChoice{testing::kDejaVuSans, kLabelFontSize});
  EXPECT_TRUE(font.has_value());
  HelloWorld m;
  m.least_w = static_text_width(**font, "Hello world", std::nullopt, false, kTextAlignLeft).value_or(0);
  m.height_at_least = static_text_height(**font, "Hello world", m.least_w, false, kTextAlignLeft).value_or(0);
  m.one_line_h = static_text_height(**font, "Hello world", 400, false, kTextAlignLeft).value_or(0);
  m.one_line_w = static_text_width(**font, "Hello world", m.one_line_h, false, kTextAlignLeft).value_or(0);
  m.height_at_200 = static_text_height(**font, "Hello world", 200, false, kTextAlignLeft).value_or(0);
  EXPECT_GT(m.height_at_least, m.one_line_h);  // the narrowest part breaks it in two
  return m;
}

// A message box's text takes what its panel leaves beside it: a box too short for the text
// names the height that holds it, in place of the clip advice; with no room at all nothing is
// drawn and no empty size is reported.
TEST(LabelWidget, AMessageBoxTextWithoutRoomNamesTheBoxHeightThatHoldsIt) {
  const HelloWorld m = measure_hello_world();
  struct Case {
    std::int64_t box_h;
    std::string fate;  ///< empty: the text fits and nothing is said
  };
  const std::int64_t least = 154 + m.height_at_200;
  const Case cases[] = {{120, "it will not be shown"}, {154, "it will not be shown"}, {155, "it is clipped"},
                        {least - 1, "it is clipped"}, {least, ""}, {least + 100, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box_h);
    LabelScene scene(message_box_part(248, c.box_h));
    scene.lower(0);
    if (c.fate.empty()) {
      EXPECT_TRUE(scene.tables.diagnostics.empty()) << scene.tables.codes().size();
      EXPECT_EQ(scene.runs().size(), 1u);
      continue;
    }
    ASSERT_EQ(scene.tables.diagnostics.size(), 1u);
    const Diagnostic& d = scene.tables.diagnostics[0];
    EXPECT_EQ(d.code, "KAVC-RS-MSGBOX");
    EXPECT_EQ(d.severity, Severity::Warning);
    EXPECT_EQ(d.message, "$.objects[0].h: a msgbox " + std::to_string(c.box_h) + " px tall has no room for its text; " +
                             c.fate + " (set h to at least " + std::to_string(least) + ")");
    EXPECT_EQ(d.path, "$.objects[0].h");
    EXPECT_EQ(d.property, "h");
    EXPECT_EQ(scene.runs().size(), c.box_h > 154 ? 1u : 0u);
  }
}

// A box too narrow and too short is told both sizes at once: the least width that holds every
// part, and the least height that holds the text at that width (wider, when the text would
// otherwise be taller than the screen). Every part of the box names the same, and at those
// sizes nothing is said.
TEST(LabelWidget, AMessageBoxTooSmallNamesEverySizeAtOnce) {
  const HelloWorld m = measure_hello_world();
  struct Case {
    std::string name;
    std::int64_t screen_h;
    std::int64_t w, h;  ///< the sizes named
  };
  const Case cases[] = {
      {"the screen holds the text at the least width", 480, 48 + m.least_w, 154 + m.height_at_least},
      {"a wider box keeps the text on the screen", 154 + m.one_line_h, 48 + m.one_line_w, 154 + m.one_line_h},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool title : {false, true}) {
      SCOPED_TRACE(title ? "the title part" : "the text part");
      LabelScene scene(message_box_part(40, 120, title, 320, c.screen_h));
      scene.lower(0);
      ASSERT_EQ(scene.tables.diagnostics.size(), 1u) << scene.tables.codes().size();
      const Diagnostic& d = scene.tables.diagnostics[0];
      EXPECT_EQ(d.code, "KAVC-RS-MSGBOX");
      EXPECT_EQ(d.message, "$.objects[0].w: a msgbox 40 x 120 px has no room for its text; it will not be shown (set w "
                           "to at least " +
                               std::to_string(c.w) + " and h to at least " + std::to_string(c.h) + ")");
      EXPECT_EQ(d.path, "$.objects[0].w");
      EXPECT_EQ(d.property, "w");
      EXPECT_EQ(scene.runs().size(), title ? 1u : 0u);
      // At those sizes the box holds all of it.
      LabelScene mended(message_box_part(c.w, c.h, title, 320, c.screen_h));
      mended.lower(0);
      EXPECT_TRUE(mended.tables.diagnostics.empty()) << mended.tables.diagnostics.front().message;
      EXPECT_FALSE(mended.runs().empty());
    }
  }
}

TEST(LabelWidget, WrappedStaticTextIsOneRunOverTheWholeBox) {
  LabelScene scene(
      R"([{"type":"label","x":5,"y":6,"w":80,"h":60,"text":"Hello world, this is","fg_color":"#000000","text_wrap":true}])");
  scene.lower(0);
  EXPECT_TRUE(scene.tables.codes().empty());
  ASSERT_EQ(scene.runs().size(), 1u);
  EXPECT_EQ(scene.tables.items[0].box, (DrawBox{5, 6, 85, 66}));
}

TEST(LabelWidget, BoundTextGetsATextStateAndItsDefaultLayout) {
  LabelScene scene(
      R"([{"type":"label","w":100,"h":30,"text":"Hello","fg_color":"#000000","bind":"greeting","text_align":"center"}])");
  scene.lower(0);
  EXPECT_TRUE(scene.tables.codes().empty());
  const auto runs = scene.runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(runs[0]->state_slot.has_value());
  EXPECT_EQ(scene.tables.items[0].box, (DrawBox{0, 0, 100, 30}));
  // The registered run is the default-text layout of the text.
  const std::vector<PositionedGlyph> glyphs = wrap_label_text(scene.pack(), "Hello", 100, 30, kTextAlignCenter, false, false);
  EXPECT_EQ(glyphs.size(), 5u);
}

TEST(LabelWidget, FindingsThatStopTheText) {
  struct Case {
    std::string name;
    std::string object;
    std::string code;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"wrap in an input", R"({"type":"label","w":100,"h":40,"text":"a","fg_color":"#000000","text_wrap":true,"input":true})",
       "KAVC-RS-TEXT-WRAP-INPUT", "$.objects[0].text_wrap", "text_wrap is not supported for input fields"},
      {"line space with wrap",
       R"({"type":"label","w":100,"h":40,"text":"a","fg_color":"#000000","text_wrap":true,"text_line_space":4})",
       "KAVC-RS-TEXT-STATIC-LAYOUT", "$.objects[0].text_line_space",
       "custom line spacing and vertical alignment require unbound scene text with fixed w/h, text_wrap disabled "
       "and input disabled"},
      {"bind to value", R"({"type":"label","w":100,"h":40,"text":"a","fg_color":"#000000","bind":"v","bind_target":"value"})",
       "KAVC-RS-UNSUPPORTED-LABEL-DYNAMIC", "$.objects[0]", "$.objects[0] label bindings support text, color and visibility"},
      {"no text", R"({"type":"label","w":100,"h":40,"text":5,"fg_color":"#000000"})", "KAVC-RS-LABEL-TEXT",
       "$.objects[0].text", "label requires text"},
      {"multi-line bound text too low", R"({"type":"label","w":100,"h":20,"text":"a\nb","fg_color":"#000000","bind":"t"})",
       "KAVC-RS-TEXT-MULTILINE-BIND", "$.objects[0].h", ""},
      {"multi-line bound text centred",
       R"({"type":"label","w":100,"h":60,"text":"a\nb","fg_color":"#000000","bind":"t","text_align":"center"})",
       "KAVC-RS-TEXT-MULTILINE-BIND", "$.objects[0].text_align",
       "default multiline text requires text_align: left. For per-line alignment or ellipsis, set text_wrap: true "
       "and allow at least one full font line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LabelScene scene("[" + c.object + "]");
    scene.lower(0);
    EXPECT_TRUE(scene.runs().empty());
    ASSERT_EQ(scene.tables.diagnostics.size(), 1u) << ::testing::PrintToString(scene.tables.codes());
    EXPECT_EQ(scene.tables.diagnostics[0].code, c.code);
    EXPECT_EQ(scene.tables.diagnostics[0].path, c.path);
    if (!c.message.empty()) {
      EXPECT_EQ(scene.tables.diagnostics[0].message, c.message);
    }
  }
}

TEST(LabelWidget, MultiLineBoundTextNamesTheHeightItNeeds) {
  LabelScene scene(R"([{"type":"label","w":100,"h":20,"text":"a\r\nb","fg_color":"#000000","bind":"t"}])");
  scene.lower(0);
  ASSERT_EQ(scene.tables.diagnostics.size(), 1u);
  const std::int64_t lh = scene.pack().ascent - scene.pack().descent;
  EXPECT_EQ(scene.tables.diagnostics[0].message,
            "default multiline text needs h >= " + std::to_string(2 * lh) + " px for this font (line height " +
                std::to_string(lh) +
                " px); current h is 20 px. For per-line alignment or ellipsis, set text_wrap: true and allow at "
                "least one full font line");
}

TEST(LabelWidget, EmptyAndOverlongTexts) {
  LabelScene empty(R"([{"type":"label","w":100,"h":20,"text":"","fg_color":"#000000"}])");
  empty.lower(0);
  EXPECT_TRUE(empty.tables.diagnostics.empty());
  EXPECT_TRUE(empty.runs().empty());

  // One line of 70000 glyphs cannot be stored as a run: refused with a finding, nothing drawn.
  LabelScene overlong(R"([{"type":"label","w":32000,"h":20,"fg_color":"#000000"}])");
  overlong.tables.objects[0]["text"] = std::string(70000, 'l');
  overlong.lower(0);
  EXPECT_TRUE(overlong.runs().empty());
  const std::vector<std::string> codes = overlong.tables.codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), "KAVC-RS-SCENE-TABLE"), codes.end())
      << ::testing::PrintToString(codes);
}

TEST(LabelWidget, WithoutFontsTheTextIsRefusedByName) {
  Tables tables(R"([{"type":"label","w":100,"h":20,"text":"a","fg_color":"#000000"}])");
  tables.document["font"] = testing::kDejaVuSans.string();
  EXPECT_TRUE(lower_widget_object(tables.input(0)));
  EXPECT_EQ(tables.codes(), (std::vector<std::string>{"KAVC-RS-FEATURE-UNAVAILABLE"}));
  EXPECT_TRUE(tables.items.empty());
}

}  // namespace
}  // namespace kav
