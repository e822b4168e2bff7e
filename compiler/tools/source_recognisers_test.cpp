/*
 * Exercises the text recognisers behind the LVGL migration scan, first one by one and then
 * together. The whole-file tests go through a helper that strips C comments and hands the result
 * to the scanner with an empty state. That state gathers what belongs to a whole project, such as
 * API usage, images, fonts, callbacks and display size, while the returned scan holds the LVGL
 * flag and widget objects of one file. Stripping has to come first and keep line feeds, since
 * recorded locations count lines in the stripped text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/tools/lvgl_migration.h"

namespace kav {
namespace {

TEST(StripCComments, RemovesCommentsAndKeepsLiteralsAndLineNumbers) {
  struct Case {
    std::string_view source;
    std::string_view want;
  };
  const Case cases[] = {
      {"a // lv_label_create\nb", "a \nb"},
      {"a // last line without feed", "a "},
      {"a /* one\ntwo\nthree */ b", "a \n\n b"},
      {"x/**/y", "xy"},  // tokens either side of an inline comment join
      {"a /*/ still open */b", "a b"},
      {"a /* never closed\nx", "a "},
      {R"(s = "// not a comment"; c = '/'; d = '\''; /* c */)", R"(s = "// not a comment"; c = '/'; d = '\''; )"},
      {R"("esc \" /* in */ string")", R"("esc \" /* in */ string")"},
      {"a /", "a /"},
      {"a / b", "a / b"},
  };
  for (const Case& c : cases) {
    // The loop reports the same source line for whichever case fails, so the trace names the
    // input.
    SCOPED_TRACE(c.source);
    EXPECT_EQ(strip_c_comments(c.source), c.want);
  }
}

TEST(CountApiUses, CountsWholeIdentifiersAndPrefixFamilies) {
  struct Case {
    std::string_view text;
    std::string_view name;
    std::uint64_t want;
  };
  // A name without a trailing underscore must stand alone, so "lv_label_create2" gives 0.
  // "LV_EVENT_DRAW_" may be continued, but not preceded, by identifier characters: in
  // "LV_EVENT_DRAW_LV_EVENT_DRAW_X" the second occurrence follows an underscore, which leaves 1.
  const Case cases[] = {
      {"lv_label_create(a); lv_label_create(b);", "lv_label_create", 2},
      {"my_lv_label_create(a); lv_label_create2(b);", "lv_label_create", 0},
      {R"(puts("lv_label_create");)", "lv_label_create", 1},  // string literals count
      {"LV_EVENT_DRAW_MAIN_BEGIN LV_EVENT_DRAW_POST", "LV_EVENT_DRAW_", 2},
      {"LV_EVENT_DRAW_LV_EVENT_DRAW_X", "LV_EVENT_DRAW_", 1},
      {"XLV_EVENT_DRAW_MAIN", "LV_EVENT_DRAW_", 0},
      {"lv_label_create", "lv_label_create", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(count_api_uses(c.text, c.name), c.want);
  }
}

TEST(StripRefPrefix, DropsAddressAndPointerMarks) {
  EXPECT_EQ(strip_ref_prefix("  &img_logo "), "img_logo");
  EXPECT_EQ(strip_ref_prefix("&*&x"), "&x");  // '&' first, then '*', once each
  // Both stars go here, whereas the '&' that surfaces behind a star in the case above stays.
  EXPECT_EQ(strip_ref_prefix("**p"), "p");
  EXPECT_EQ(trailing_identifier("lv_obj_t * btn"), "btn");
  // The identifier has to end the text; an "=" left at the end gives an empty result, not "x".
  EXPECT_EQ(trailing_identifier("x ="), "");
}

/// One file scanned with a fresh state.
struct Scanned {
  // Filled by the scan through the reference it is given.
  MigrateScanState state;
  SourceScan scan;
};

// The name is what the scan records in usage entries, callbacks and "file:line" references, so
// tests comparing those depend on it.
Scanned scan(std::string_view source, std::string_view name = "main.c") {
  Scanned s;
  s.scan = scan_source_file(s.state, strip_c_comments(source), name);
  return s;
}

TEST(ScanSourceFile, CountsUsesAndRecordsFilesOnce) {
  const Scanned s = scan(
      "// lv_label_create in a comment\n"
      "lv_obj_t *a = lv_label_create(scr);\n"
      "lv_obj_t *b = lv_label_create(scr);\n");
  EXPECT_TRUE(s.scan.lvgl);
  ASSERT_EQ(s.state.api_usage.size(), 1u);
  const MigrateApiUsage& usage = s.state.api_usage.at("lv_label_create");
  // The call named in the comment is stripped before counting, which gives 2 and not 3; both real
  // calls share one file entry.
  EXPECT_EQ(usage.calls, 2u);
  EXPECT_EQ(usage.files, (std::set<std::string>{"main.c"}));
  EXPECT_EQ(usage.mapping->skeleton_type, "label");
}

TEST(ScanSourceFile, DetectsTheFirstUsableDisplaySize) {
  struct Case {
    std::string_view source;
    std::optional<std::uint16_t> w, h;
  };
  // A zero or a macro as size passes the call over, so the second case settles on 320 x 240. While
  // the width is unset, a later usable call rewrites both values: in the last case the first call
  // leaves a height of 240, then the second sets width 100 and clears the height.
  const Case cases[] = {
      {"lv_display_create(800, 480);\nlv_display_create(320, 240);", 800, 480},
      {"lv_display_create(0, 480);\nlv_display_create(W, H);\nlv_display_create(320, 240);", 320, 240},
      // A width past 16 bits leaves the width unset (and detection going), the height set.
      {"lv_display_create(70000, 240);", std::nullopt, 240},
      {"lv_display_create(70000, 240);\nlv_display_create(100, 70000);", 100, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Scanned s = scan(c.source);
    EXPECT_EQ(s.state.detected_width, c.w);
    EXPECT_EQ(s.state.detected_height, c.h);
    EXPECT_FALSE(s.scan.lvgl);  // the display call alone does not make an LVGL file
  }
}

TEST(ScanSourceFile, CollectsImagesFontsOxaReferencesAndRtl) {
  const Scanned s = scan(
      "LV_IMG_DECLARE(img_logo);\n"
      "LV_IMAGE_DECLARE(img_bg);\n"
      "lv_img_set_src(icon, &img_logo);\n"
      "lv_image_set_src(anim, \"S:/anim/Intro.OXA\");\n"
      "LV_FONT_DECLARE(font_big);\n"
      "lv_obj_set_style_text_font(title, &lv_font_montserrat_28, 0);\n"
      "lv_style_set_text_font(&st, &font_small);\n"
      "/* see intro.oxa */\n"
      "oxa_dec_open(h);\n"
      "lv_obj_set_style_base_dir(scr, LV_BASE_DIR_RTL, 0);\n",
      "ui/main.c");
  EXPECT_TRUE(s.scan.lvgl);
  EXPECT_TRUE(s.state.rtl_detected);
  // A variable loses its '&' and merges with its declaration, so img_logo appears once; a string
  // source keeps its quotes.
  EXPECT_EQ(s.state.images, (std::set<std::string>{"\"S:/anim/Intro.OXA\"", "img_bg", "img_logo"}));
  EXPECT_EQ(s.state.fonts, (std::set<std::string>{"font_big", "font_small", "lv_font_montserrat_28"}));
  // The literal as written, and the line that calls the decoder; the comment adds nothing.
  EXPECT_EQ(s.state.oxa_references, (std::set<std::string>{"\"S:/anim/Intro.OXA\"", "ui/main.c:4", "ui/main.c:9"}));
}

TEST(ScanSourceFile, RecordsCallbacksAndClickHandlersOfKnownObjects) {
  const Scanned s = scan(
      "lv_obj_add_event_cb(early, on_early, LV_EVENT_CLICKED, NULL);\n"
      "lv_obj_t *early = lv_btn_create(scr);\n"
      "lv_obj_t *ok = lv_btn_create(scr); lv_obj_add_event_cb(ok, on_same_line, LV_EVENT_CLICKED, NULL);\n"
      "lv_obj_add_event_cb(ok, &on_ok, LV_EVENT_SHORT_CLICKED, NULL);\n"
      "lv_obj_add_event_cb(ok, on_change, LV_EVENT_VALUE_CHANGED, NULL);\n"
      "lv_obj_add_event_cb(ok, on_two);\n");
  // Five registrations are written, but the one with two arguments is not recorded. ASSERT stops
  // the test here, before the indexing below could run past the end.
  ASSERT_EQ(s.state.callbacks.size(), 4u);
  EXPECT_EQ(s.state.callbacks[0], (MigrateCallback{"on_early", "LV_EVENT_CLICKED", "main.c", 1}));
  EXPECT_EQ(s.state.callbacks[3], (MigrateCallback{"on_change", "LV_EVENT_VALUE_CHANGED", "main.c", 5}));
  ASSERT_EQ(s.scan.objects.size(), 2u);
  EXPECT_EQ(s.scan.objects[0].on_click, std::nullopt);  // registered before its creation line
  // Callbacks are read before creations on a line, so only the later registration reaches it.
  EXPECT_EQ(s.scan.objects[1].on_click, "on_ok");
}

TEST(ScanSourceFile, CreatesObjectsAndAppliesTheirSetters) {
  const Scanned s = scan(
      "lv_obj_t *scr = lv_obj_create(NULL);\n"
      "lv_obj_t *btn = lv_btn_create(scr);\n"
      "lv_obj_set_pos(btn, 10, (20));\n"
      "lv_obj_set_size(btn, 120, LV_PCT(50));\n"
      "lv_obj_t *label = lv_label_create(btn);\n"
      "lv_label_set_text(label, \"Line\\nTwo\\x41\");\n"
      "lv_obj_t *second = lv_label_create(btn);\n"
      "lv_label_set_text(second, \"Other\");\n"
      "lv_label_set_text(label, text_var);\n"
      "lv_obj_set_style_bg_color(btn, lv_color_hex(0x2563EB), 0);\n"
      "lv_obj_set_style_text_color(label, lv_color_make(255, 255, 0), 0);\n"
      "lv_obj_set_style_radius(btn, 8, 0);\n"
      "lv_obj_t *s1 = lv_slider_create(scr);\n"
      "lv_slider_set_range(s1, 0, MAX);\n"
      "lv_slider_set_value(s1, 40, LV_ANIM_OFF);\n"
      "lv_btn_create(scr);\n"
      "return lv_label_create(scr);\n"
      "lv_obj_t *t = lv_label_create(scr); lv_obj_t *u = lv_btn_create(scr);\n"
      "lv_obj_set_x(ghost, 5);\n");
  const std::vector<SkeletonObject>& objects = s.scan.objects;
  // Nine create calls less the bare one make eight; the setter on the unknown "ghost" adds no
  // object.
  ASSERT_EQ(objects.size(), 8u);
  EXPECT_EQ(objects[0].var, "scr");
  EXPECT_EQ(objects[0].parent, "NULL");
  const SkeletonObject& btn = objects[1];
  EXPECT_EQ(btn.api, "lv_btn_create");
  EXPECT_EQ(btn.widget_type, "button");
  EXPECT_EQ(btn.parent, "scr");
  EXPECT_EQ(btn.x, 10);
  EXPECT_EQ(btn.y, 20);
  EXPECT_EQ(btn.width, 120);
  EXPECT_EQ(btn.height, std::nullopt);  // a percentage macro is not read
  // The text climbs from the label to the button that is its parent. The \n escape is decoded,
  // while \x41 stays as written.
  EXPECT_EQ(btn.text, "Line\nTwo\\x41");  // the first label names the button; the second does not
  EXPECT_EQ(btn.bg_color, "#2563eb");
  EXPECT_EQ(btn.radius, 8);
  EXPECT_EQ(objects[2].text, "Line\nTwo\\x41");  // a variable as text changes nothing
  EXPECT_EQ(objects[2].text_color, "#ffff00");
  EXPECT_EQ(objects[3].text, "Other");
  const SkeletonObject& slider = objects[4];
  EXPECT_EQ(slider.range_min, 0);
  // The two range arguments are read separately, so the unreadable MAX does not discard the
  // minimum of 0.
  EXPECT_EQ(slider.range_max, std::nullopt);
  EXPECT_EQ(slider.value, 40);
  // A bare call creates nothing; a returned call is named "return"; on one line, table order.
  EXPECT_EQ(objects[5].var, "return");
  EXPECT_EQ(objects[6].var, "t");
  EXPECT_EQ(objects[6].api, "lv_label_create");
  EXPECT_EQ(objects[7].var, "t");  // the text before the first "=" of the line
  EXPECT_EQ(objects[7].api, "lv_btn_create");
}

TEST(ScanSourceFile, LaterSettersReachTheNewestObjectOfAVariable) {
  const Scanned s = scan(
      "lv_obj_t *o = lv_label_create(scr);\n"
      "o = lv_btn_create(scr);\n"
      "lv_obj_set_x(o, 7);\n");
  ASSERT_EQ(s.scan.objects.size(), 2u);
  // Both objects carry the variable "o"; the setter leaves the older one at its default.
  EXPECT_EQ(s.scan.objects[0].x, 0);
  EXPECT_EQ(s.scan.objects[1].x, 7);
}

}  // namespace
}  // namespace kav
