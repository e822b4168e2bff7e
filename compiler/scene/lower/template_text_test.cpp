#include "compiler/scene/lower/template_text.h"

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/font/font.h"
#include "compiler/font/font_test_support.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/lower_test_support.h"
#include "compiler/scene/lower/text_lines.h"
#include "compiler/support/json_access.h"
#include "format/ksb.h"

namespace kav {
namespace {

using lower_test::findings;
using lower_test::scene_of;

/// Lists, grids and message lists as widget lowering hands them to the template stage: one
/// list record naming the template, nothing drawn.
class TextRowWidgets final : public WidgetLowering {
 public:
  // Returns false for other types without touching the context, so the rects, labels and buttons
  // of these scenes never leave a list record.
  bool lower_widget_object(const WidgetLoweringInput& input) const override {
    if (input.type != "list" && input.type != "grid" && input.type != "message_list") return false;
    // A grid names its template in "cell_template", the two list types in "row_template". When the
    // field is absent the record's name stays empty, and that is what makes the template stage
    // build an implicit row instead of searching for a template.
    const std::string* name = json_field_str_ptr(input.object, input.type == "grid" ? "cell_template" : "row_template");
    ListRecord list{input.index, name ? std::optional<std::string>(*name) : std::nullopt, {}};
    if (json_member(input.object, "items")) {
      // Generated rows: the empty text prepared in the list's font.
      RepeaterFields& rows = list.repeater;
      rows.x = json_field_i64_or(input.object, "x", 0);
      rows.y = json_field_i64_or(input.object, "y", 0);
      rows.width = json_field_i64_or(input.object, "w", 0);
      rows.height = json_field_i64_or(input.object, "h", 0);
      rows.row_height = json_field_i64_or(input.object, "item_height", 0);
      rows.has_text_slot = true;
      // These values are markers that AListWithoutATemplateRegistersItsRowsFont expects back: run
      // 8, colour 0xABCDEF and opacity 200 in the row's draw command, text 3 in its slot. Change
      // them in both places.
      rows.text_glyph_run = 8;
      rows.text_ref = 3;
      rows.row_text_color = 0xABCDEF;
      rows.text_opacity = 200;
    }
    // The template stage walks this table after it has lowered the templates, so a list that is
    // not recorded here is checked against no template and gets no implicit row.
    input.context.lists.push_back(std::move(list));
    return true;
  }
  void lower_box_content(const WidgetLoweringInput&, bool) const override {}
  void lower_registry_object(const WidgetLoweringInput&) const override {}
};

/// Scene lowering with the real glyph packs over DejaVu Sans.
struct TextTemplateHarness : lower_test::Harness {
  TextRowWidgets rows;
  // The base holds a pointer to this object's own member, so a copy of the harness would still
  // point at the rows of the original.
  TextTemplateHarness() { widgets = &rows; }

  std::expected<SceneIr, std::vector<Diagnostic>> lower_with_fonts(std::string_view objects,
                                                                   std::vector<std::uint32_t> order = {}) {
    // The array text is spliced in as it stands, so it must be a complete JSON array. The size of
    // 16 has to agree with the one expected_run registers, or the glyph runs would differ.
    auto root = parse_json(R"({"screen":"main","w":320,"h":240,"font":")" + testing::kDejaVuSans.string() +
                           R"(","default_font_size":16,"objects":)" + std::string(objects) + "}");
    EXPECT_TRUE(root.has_value()) << objects;
    // EXPECT does not stop the function, so a failed parse falls back to an empty object rather
    // than dereferencing an expected that holds no value.
    document = root ? *root : nlohmann::json::object();
    // The document and the order go into the harness first because the inputs below are built from
    // those members.
    object_order = std::move(order);
    const LowerInputs inputs{document, path, reads, catalog, profile, passes, limits, 0, 1, object_order, false};
    return lower_scene(inputs, LowerServices{*widgets, glyph_pack_scene_fonts(), scripted, animation});
  }
};

/// The glyph-run payload the runtime would lay out for `text` in a box.
ByteBuffer expected_run(std::string_view text, std::int16_t w, std::int16_t h, std::uint8_t align, bool ellipsis,
                        bool wrap, std::uint16_t font_ref) {
  // A pack set of its own keeps the expected bytes independent of the fonts the scene under test
  // registered.
  FontPackSet set;
  // The ellipsis character joins the charset because a run cut off with an ellipsis needs its
  // glyph even though the text does not contain it.
  const auto key = register_font_pack_text(set, testing::kDejaVuSans, 16, std::string(text) + "\u2026", std::nullopt,
                                           std::nullopt, false);
  EXPECT_TRUE(key.has_value());
  // Rasterizing comes before the layout, which takes its font from the finished set.
  EXPECT_TRUE(rasterize_font_packs(set, 4, FileReads(), nullptr).has_value());
  const std::vector<PositionedGlyph> glyphs = wrap_label_text(font_for_pack(set, *key), text, w, h, align, ellipsis, wrap);
  auto payload = encode_glyph_run(font_ref, glyphs);
  EXPECT_TRUE(payload.has_value());
  // A function that returns a value cannot use ASSERT, so a failure is recorded by EXPECT and an
  // empty buffer is returned.
  return payload ? *payload : ByteBuffer{};
}

ByteBuffer run_bytes(const SceneIr& ir, std::uint32_t offset, std::size_t size) {
  // A range that runs past the pool gives an empty buffer, so the caller's comparison fails
  // instead of reading beyond the end.
  if (offset + size > ir.glyph_runs.size()) return {};
  return ByteBuffer(ir.glyph_runs.begin() + offset, ir.glyph_runs.begin() + offset + static_cast<std::ptrdiff_t>(size));
}

TEST(TemplateText, ALabelInARowIsOneGlyphRunWrittenThroughItsTextSlot) {
  TextTemplateHarness harness;
  auto result = harness.lower_with_fonts(R"([
      {"type":"list","x":10,"y":20,"w":100,"h":200,"item_height":40,"row_template":"row","font_charset":"Hi"},
      {"type":"rect","template":"row","name":"ROW","x":10,"y":20,"w":100,"h":40,"bg_color":"#FF0000"},
      {"type":"label","parent":1,"name":"TITLE","x":4,"y":6,"w":80,"h":24,"text":"Hi","fg_color":"#00FF00",
       "text_align":"center","overflow":"ellipsis","font_charset":"Hi"}])");
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  // The list's own transparent viewport, then the template: the row's box and the title.
  ASSERT_EQ(result->commands.size(), 3u);
  // The template root sits at the screen's root and keeps its written place: x from 10 to 10 +
  // 100, y from 20 to 20 + 40.
  EXPECT_EQ(result->commands[1], (DrawItem{{10, 20, 110, 60}, FillRect{0xFF0000, 0, true, 255, 0, 0, std::nullopt}}));
  const auto* run = std::get_if<DrawGlyphRun>(&result->commands[2].params);
  ASSERT_NE(run, nullptr);
  // The label stands at its parent's place plus its own: 10 + 4 = 14 and 20 + 6 = 26, then 80 wide
  // and 24 high, which ends at 94 and 50. The run's offset is copied from the result because its
  // bytes are compared below. The last 1 is the position of TITLE_TEXT among the template's slots.
  EXPECT_EQ(result->commands[2], (DrawItem{{14, 26, 94, 50}, DrawGlyphRun{run->run_off, 0x00FF00, 0, 255, 1}}));
  const ByteBuffer want = expected_run("Hi", 80, 24, 1, true, false, 0);
  EXPECT_EQ(run_bytes(*result, run->run_off, want.size()), want);
  // The default text is the first of the pool: "Hi", its NUL and padding to 16 bytes.
  ASSERT_GE(result->text_defaults.size(), 16u);
  // The explicit length of 3 keeps the NUL in the expected string; built from the literal alone it
  // would end after "Hi".
  EXPECT_EQ(std::string(result->text_defaults.begin(), result->text_defaults.begin() + 3), std::string("Hi\0", 3));
  // The list and the label ask for the same font file, size and charset, and one reference serves
  // both.
  ASSERT_EQ(result->res_refs.size(), 1u);

  ASSERT_EQ(result->templates.size(), 1u);
  // The whole record is compared at the end, so each field not set here must still have its
  // default value.
  TemplateRecord want_record;
  want_record.name = "row";
  want_record.root = 1;
  want_record.origin_x = 10;
  want_record.origin_y = 20;
  want_record.x = 10;
  want_record.y = 20;
  // Command 0 is the list's viewport, so the template covers commands 1 and 2.
  want_record.cmd_first = 1;
  want_record.cmd_count = 2;
  // The size is the union of the template's command bounds. The title's box, 14 to 94 by 26 to 50,
  // lies inside the row's box and adds nothing.
  want_record.size = DrawBox{10, 20, 110, 60};
  want_record.state_count = 2;
  TemplateSlot text{"TITLE_TEXT", kTemplateSlotText, 2, 0};
  text.text = 0;
  text.text_align = 1;
  text.ellipsis = true;
  // Both slots name command 2, since one glyph run carries the text and its colour. The colour
  // slot is made first, which puts the text at position 1.
  want_record.slots = {
      TemplateSlot{"TITLE_FG_COLOR", kTemplateSlotColor, 2, scene_context_new(1).codes.render_effect.color, 0x00FF00},
      text};
  EXPECT_EQ(result->templates[0], want_record);
}

// Every font a text asks for is referenced before the object walk, also one that only a
// template draws: the bake's tile follows it, and the template's run names that reference.
TEST(TemplateText, AFontFirstUsedByATemplateComesBeforeTheBakedTile) {
  TextTemplateHarness harness;
  harness.passes.static_bake = true;
  const auto image_kind = static_cast<std::uint8_t>(ksb::resource_kind::image);
  harness.scripted.bake = [&](StaticBakeInput& input) -> std::optional<std::string> {
    // The count is taken before the push, so it is the index the tile's reference is about to get:
    // 1 when the font is already at 0. A font registered only during the template stage would come
    // second, and the tile would get 0.
    const auto tile_ref = static_cast<std::uint16_t>(input.res_refs.size());
    input.res_refs.push_back(SceneResourceRef{500, image_kind});
    BakedImage tile;
    tile.resource_id = 500;
    tile.name = "<static bake>";
    input.baked_images.push_back(tile);
    input.items.push_back(DrawItem{DrawBox{0, 0, 10, 10}, BlitOpaque{tile_ref, std::nullopt}});
    // Each draw item has an owner entry at the same index, so the two tables must grow together.
    input.owners.push_back(0);
    return std::string("baked");
  };
  auto result = harness.lower_with_fonts(R"([
      {"type":"list","w":100,"h":40,"item_height":40,"row_template":"row"},
      {"type":"label","template":"row","name":"T","w":100,"h":40,"text":"Hi","fg_color":"#FFFFFF",
       "font_charset":"Hi"}])");
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->res_refs.size(), 2u);
  EXPECT_EQ(result->res_refs[0].kind, static_cast<std::uint8_t>(ksb::resource_kind::font));
  EXPECT_EQ(result->res_refs[1], (SceneResourceRef{500, image_kind}));
  ASSERT_FALSE(result->commands.empty());
  // Template commands are appended at the end of the draw list, so the label's run is the last
  // command.
  const auto* run = std::get_if<DrawGlyphRun>(&result->commands.back().params);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->font_ref, 0u);
  // The label sets no alignment, overflow or wrapping, so the expected run uses start alignment 0
  // with both flags off.
  const ByteBuffer want = expected_run("Hi", 100, 40, 0, false, false, 0);
  EXPECT_EQ(run_bytes(*result, run->run_off, want.size()), want);
}

TEST(TemplateText, SlotsCarryTheirInstancesDefaults) {
  TextTemplateHarness harness;
  auto result = harness.lower_with_fonts(R"([
      {"type":"list","w":100,"h":200,"item_height":40,"row_template":"row"},
      {"type":"container","template":"row","w":100,"h":40},
      {"type":"rect","parent":1,"name":"BOX","w":100,"h":40,"bg_color":"#102030","dynamic_color":true,
       "__kav_dynamic":{"x":{"min":0,"max":50,"default":7}}},
      {"type":"progress","parent":1,"name":"BAR","y":30,"w":100,"h":10,"fg_color":"#00FF00","min":0,"max":200,
       "value":50},
      {"type":"button","parent":1,"name":"GO","x":60,"w":40,"h":20,"bg_color":"#0000FF","text":"Go",
       "fg_color":"#FFFFFF","text_wrap":true,"font_charset":"Go"},
      {"type":"label","parent":1,"name":"NOTE","x":60,"y":20,"w":40,"h":20,"text":"Go"}])");
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  // A label's text without a colour draws in the registry's white, as in the scene.
  for (const Diagnostic& d : result->diagnostics) EXPECT_NE(d.code, "KAVC-RS-MISSING-VISUAL-COLOR") << d.message;
  ASSERT_EQ(result->templates.size(), 1u);
  const auto& effect = scene_context_new(1).codes.render_effect;
  const std::vector<TemplateSlot>& slots = result->templates[0].slots;
  // Command 0 is the list's own viewport.
  ASSERT_EQ(slots.size(), 7u);
  // The container draws nothing, so BOX is command 1. Its colour slot is made with the fill and
  // therefore precedes the slots for dynamic geometry.
  EXPECT_EQ(slots[0], (TemplateSlot{"BOX_COLOR", kTemplateSlotColor, 1, effect.color, 0x102030}));
  // The slot starts from the declared default of 7, not from the member's own x.
  EXPECT_EQ(slots[1], (TemplateSlot{"BOX_X", kTemplateSlotValue, 1, effect.translate_x, 7}));
  // The value is stored as a width in pixels: 50 in a range of 0 to 200 is a quarter of the 100 px
  // bar, so 25.
  EXPECT_EQ(slots[2], (TemplateSlot{"BAR_VALUE", kTemplateSlotValue, 2, effect.width, 25}));
  // GO draws two commands, its box at 3 and its text at 4; the text colour belongs to the second.
  EXPECT_EQ(slots[3], (TemplateSlot{"GO_FG_COLOR", kTemplateSlotColor, 4, effect.color, 0xFFFFFF}));
  TemplateSlot text{"GO_TEXT", kTemplateSlotText, 4, 0};
  text.text = 0;
  text.wrap = true;
  EXPECT_EQ(slots[4], text);
  EXPECT_EQ(slots[5], (TemplateSlot{"NOTE_FG_COLOR", kTemplateSlotColor, 5, effect.color, 0xFFFFFF}));
  TemplateSlot note{"NOTE_TEXT", kTemplateSlotText, 5, 0};
  // NOTE has the same default text as GO, "Go", and shares its pool entry 0.
  note.text = 0;
  EXPECT_EQ(slots[6], note);
  // The button's box has no slot of its own: it draws under its text.
  EXPECT_EQ(result->commands[3], (DrawItem{{60, 0, 100, 20}, FillRect{0x0000FF, 0, true, 255, 0, 0, std::nullopt}}));
  EXPECT_TRUE(std::holds_alternative<DrawGlyphRun>(result->commands[4].params));
}

TEST(TemplateText, FindingsOfTemplateTexts) {
  struct Case {
    std::string name;
    std::string objects;
    std::vector<std::string> findings;
    // Four is enough for the other cases; only the first one lowers it to reach the limit.
    std::uint32_t text_slots = 4;
  };
  // The list is object 0 and the row object 1, so members added by a case start at objects[2], the
  // index their findings name. Both fragments end in a comma so that a case can append to them.
  const std::string list = R"({"type":"list","w":100,"h":40,"item_height":40,"row_template":"row"},)";
  const std::string row = R"({"type":"rect","template":"row","w":100,"h":40,"bg_color":"#FF0000"},)";
  // Each expected string is code, message and place. Findings about a template as a whole stand at
  // its root, objects[1], and those about one member at that member's property. The message
  // template declares x, w and h for its bubble but not dynamic_color, so only the colour slot is
  // absent. In the multi-line case the two lines need 38 px and the label is 20 px high.
  const Case cases[] = {
      {"two texts past a limit of one",
       "[" + list + row +
           R"({"type":"label","parent":1,"name":"A","w":50,"h":20,"text":"a","fg_color":"#FFFFFF"},
              {"type":"label","parent":1,"name":"B","y":20,"w":50,"h":20,"text":"b","fg_color":"#FFFFFF"}])",
       {"KAVC-RS-TEMPLATE-TEXT-SLOTS template row has 2 dynamic text slots; runtime limit is 1 @$.objects[1]"},
       1},
      {"a message template lacking its bubble colour",
       R"([{"type":"message_list","w":100,"h":100,"item_height":30,"row_template":"msg"},
           {"type":"container","template":"msg","w":100,"h":60},
           {"type":"rect","parent":1,"name":"bubble","w":40,"h":20,"bg_color":"#FF0000",
            "__kav_dynamic":{"x":{"min":0,"max":50,"default":0},"w":{"min":10,"max":80,"default":40},
                             "h":{"min":10,"max":50,"default":20}}},
           {"type":"label","parent":1,"name":"message_text","w":80,"h":40,"text":" ","fg_color":"#000000"}])",
       {"KAVC-RS-MESSAGE-TEMPLATE-SLOTS message template msg is missing required semantic slots @$.objects[1]"}},
      {"a multi-line default text that cannot be shown as laid out",
       "[" + list + row +
           R"({"type":"label","parent":1,"name":"A","w":50,"h":20,"text":"a\nb","fg_color":"#FFFFFF"}])",
       {"KAVC-RS-TEXT-MULTILINE-BIND default multiline text requires left alignment, clip overflow and h >= 38 px. "
        "For per-line alignment or ellipsis, set text_wrap: true and allow at least one full font line "
        "@$.objects[2].text"}},
      {"custom line spacing on a text every instance sets",
       "[" + list + row +
           R"({"type":"label","parent":1,"w":50,"h":20,"text":"a","fg_color":"#FFFFFF","text_line_space":2}])",
       {"KAVC-RS-TEXT-STATIC-LAYOUT custom line spacing and vertical alignment require unbound scene text with "
        "fixed w/h, text_wrap disabled and input disabled @$.objects[2].text_line_space"}},
      {"a bad text colour",
       "[" + list + row + R"({"type":"label","parent":1,"w":50,"h":20,"text":"a","fg_color":"green"}])",
       {"KAVC-RS-COLOR-FORMAT invalid color \"green\"; expected #RRGGBB or #RRGGBBAA @$.objects[2].fg_color"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh harness for each case keeps one case's text limit from reaching the next.
    TextTemplateHarness harness;
    harness.limits.list_text_slots = c.text_slots;
    auto result = harness.lower_with_fonts(c.objects);
    ASSERT_FALSE(result.has_value());
    std::vector<std::string> errors;
    // Diagnostics of lower severity may accompany an error and are left out, so the cases compare
    // errors only. Passing one diagnostic at a time gives one string each.
    for (const Diagnostic& d : result.error())
      if (d.severity == Severity::Error) errors.push_back(findings({d})[0]);
    EXPECT_EQ(errors, c.findings);
  }
}

TEST(TemplateText, AMessageTemplateWithEverySlotCompiles) {
  TextTemplateHarness harness;
  auto result = harness.lower_with_fonts(R"([
      {"type":"message_list","w":100,"h":100,"item_height":30,"row_template":"msg"},
      {"type":"container","template":"msg","w":100,"h":60},
      {"type":"rect","parent":1,"name":"bubble","w":40,"h":20,"bg_color":"#FF0000","dynamic_color":true,
       "__kav_dynamic":{"x":{"min":0,"max":50,"default":0},"w":{"min":10,"max":80,"default":40},
                        "h":{"min":10,"max":50,"default":20}}},
      {"type":"label","parent":1,"name":"message_text","x":5,"y":5,"w":80,"h":40,"text":" ","fg_color":"#000000"}])");
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->templates.size(), 1u);
  // Only dynamic_color on the bubble separates this template from the refused one above.
  std::vector<std::string> names;
  for (const TemplateSlot& slot : result->templates[0].slots) names.push_back(slot.name);
  // The names keep the case of the members although the required names are written in capitals, so
  // that check has to match without regard to case. Geometry slots follow the fixed key order x,
  // y, w, h, and undeclared keys leave no gap.
  EXPECT_EQ(names, (std::vector<std::string>{"bubble_COLOR", "bubble_X", "bubble_W", "bubble_H",
                                             "message_text_FG_COLOR", "message_text_TEXT"}));
}

TEST(TemplateText, AFullTextPoolRefusesTheTemplateText) {
  TextTemplateHarness harness;
  // Seventeen labels make up to 17 text slots and 34 state slots. Both limits are raised above
  // that so that the pool is the only thing that runs out.
  harness.limits.list_text_slots = 100;
  harness.limits.instance_states_per_slot = 100;
  // Each text takes 65552 bytes of the 1 MiB pool: after sixteen the pool is full.
  std::string objects = R"([{"type":"list","w":100,"h":40,"row_template":"row"},
                            {"type":"container","template":"row","w":100,"h":40})";
  // With a digit or two and the NUL, 65536 characters become 65538 or 65539 bytes, which pad to
  // the next multiple of 16, 65552.
  const std::string big(1u << 16, 'a');
  // The number appended to each text makes it distinct. Equal texts share one pool entry, and the
  // pool would never fill.
  for (int i = 0; i < 17; ++i)
    objects += R"(,{"type":"label","parent":1,"name":"T)" + std::to_string(i) + R"(","w":100,"h":20,"text":")" +
               big + std::to_string(i) + R"(","text_wrap":true,"fg_color":"#FFFFFF","font_charset":"a"})";
  auto result = harness.lower_with_fonts(objects + "]");
  ASSERT_FALSE(result.has_value());
  std::vector<std::string> errors;
  for (const Diagnostic& d : result.error())
    if (d.severity == Severity::Error) errors.push_back(findings({d})[0]);
  // T16 is the last of the seventeen labels, so the sixteen before it are accepted without an
  // error. The finding carries no object path, hence the "-".
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "KAVC-RS-TEXT-DEFAULT-CAPACITY template text default for T16 exceeds the KSB text-default "
                        "pool @-"}));
}

TEST(TemplateText, AListWithoutATemplateRegistersItsRowsFont) {
  TextTemplateHarness harness;
  auto result = harness.lower_with_fonts(
      R"([{"type":"list","x":5,"y":6,"w":100,"h":40,"item_height":20,"items":["one","two"],"font_charset":"onetw"}])");
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->templates.size(), 1u);
  const TemplateRecord& row = result->templates[0];
  // The implicit row has no member to take a stem from, so the slot is plain "TEXT".
  TemplateSlot text{"TEXT", kTemplateSlotText, 1, 0};
  // This is the text_ref that TextRowWidgets put in the list's repeater fields.
  text.text = 3;
  EXPECT_EQ(row.slots, (std::vector<TemplateSlot>{text}));
  EXPECT_EQ(row.cmd_first, 1u);
  EXPECT_EQ(row.cmd_count, 1u);
  // One slot gives one state. The row's box below takes the list's place and width but one item's
  // height: y from 6 to 6 + 20 = 26, while the viewport reaches 46.
  EXPECT_EQ(row.state_count, 1u);
  // The list's transparent viewport, then the row's empty text in the list's colour.
  EXPECT_EQ(result->commands,
            (std::vector<DrawItem>{DrawItem{{5, 6, 105, 46}, FillRect{0, 0, false, 0, 0, 0, std::nullopt}},
                                   DrawItem{{5, 6, 105, 26}, DrawGlyphRun{8, 0xABCDEF, 0, 200, 0}}}));
  ASSERT_EQ(result->res_refs.size(), 1u);
  EXPECT_EQ(result->res_refs[0].kind, static_cast<std::uint8_t>(ksb::resource_kind::font));
}

TEST(TemplateText, TemplateCommandsPaintInTheScenesObjectOrder) {
  // No object here has text, so the plain harness without glyph packs is enough.
  lower_test::Harness harness;
  TextRowWidgets rows;
  harness.widgets = &rows;
  // The front end put B behind A: B's fill paints first and A's colour slot follows its fill.
  auto result = harness.lower(scene_of(R"([
      {"type":"list","w":30,"h":40,"item_height":10,"row_template":"row"},
      {"type":"container","template":"row","w":30,"h":10},
      {"type":"rect","parent":1,"name":"A","w":10,"h":10,"bg_color":"#FF0000","dynamic_color":true},
      {"type":"rect","parent":1,"name":"B","x":20,"w":10,"h":10,"bg_color":"#00FF00"}])"),
                              {0, 1, 3, 2});
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));

  // Members are lowered in index order, A as command 1 and B as command 2, and the paint order
  // then swaps them. The final 0 in A's fill is its slot position, which moves with the command; B
  // has no slot.
  EXPECT_EQ(result->commands,
            (std::vector<DrawItem>{DrawItem{{0, 0, 30, 40}, FillRect{0, 0, false, 0, 0, 0, std::nullopt}},
                                   DrawItem{{20, 0, 30, 10}, FillRect{0x00FF00, 0, true, 255, 0, 0, std::nullopt}},
                                   DrawItem{{0, 0, 10, 10}, FillRect{0xFF0000, 0, true, 255, 0, 0, 0}}}));
  ASSERT_EQ(result->templates.size(), 1u);
  ASSERT_EQ(result->templates[0].slots.size(), 1u);
  // The slot was made for command 1 and must be renumbered to 2 with the swap, or instances would
  // set their colour on B.
  EXPECT_EQ(result->templates[0].slots[0].command, 2u);
}

}  // namespace
}  // namespace kav
