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

// A message box's text part carries the box's height and what its panel keeps beside the text:
// a text box that cannot hold the text names the box height that does, in place of the clip
// advice; with no room at all nothing is drawn and no empty size is reported.
TEST(LabelWidget, AMessageBoxTextWithoutRoomNamesTheBoxHeightThatHoldsIt) {
  const auto part = [](std::int64_t box_h) {
    return R"([{"type":"label","w":200,"h":)" + std::to_string(std::max<std::int64_t>(box_h - 154, 0)) +
           R"(,"text":"Hello world","fg_color":"#000000","__kav_msgbox_text":{"h":)" + std::to_string(box_h) +
           R"(,"beside_text":154}}])";
  };
  LabelScene probe(part(400));
  std::optional<std::int64_t> least;
  {
    Result<const MeasuringFont*> font = probe.measuring->measuring_font(FontChoice{testing::kDejaVuSans, kLabelFontSize});
    ASSERT_TRUE(font.has_value());
    least = static_text_height(**font, "Hello world", 200, false, kTextAlignLeft);
    ASSERT_TRUE(least.has_value());
  }
  struct Case {
    std::int64_t box_h;
    std::string fate;  ///< empty: the text fits and nothing is said
  };
  const Case cases[] = {{120, "it will not be shown"}, {154, "it will not be shown"}, {155, "it is clipped"},
                        {154 + *least - 1, "it is clipped"}, {154 + *least, ""}, {260, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box_h);
    LabelScene scene(part(c.box_h));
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
                             c.fate + " (set h to at least " + std::to_string(154 + *least) + ")");
    EXPECT_EQ(d.path, "$.objects[0].h");
    EXPECT_EQ(d.property, "h");
    EXPECT_EQ(scene.runs().size(), c.box_h > 154 ? 1u : 0u);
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
