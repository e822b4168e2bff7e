/*
 * Checks the skeleton scene documents built from hand-made object lists, without running the
 * source scan. Two small helpers build the objects, each test passes a list to the emitter, and
 * the results are compared as compact JSON text or by single keys. Keys in the expected strings
 * stand in alphabetical order, because nlohmann::json sorts object keys by default. List order
 * matters throughout, since parents are written as indexes into the emitted objects and repeated
 * variables are numbered in sequence. The last test covers screen names derived from file paths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/tools/lvgl_migration.h"

namespace kav {
namespace {

// Leaves geometry, texts and colours unset, so a test sees the emitter's defaults wherever it does
// not fill in a field. Omitting the parent gives an empty optional, which differs from the text
// "NULL".
SkeletonObject object(std::string var, std::string api, std::string type, std::optional<std::string> parent = {}) {
  SkeletonObject o;
  o.var = std::move(var);
  o.api = std::move(api);
  o.widget_type = std::move(type);
  o.parent = std::move(parent);
  return o;
}

// Meets both conditions for being taken as the screen: created by lv_obj_create, with the parent
// "NULL". Objects that name "scr" as their parent therefore come out without a parent key.
SkeletonObject screen_object(std::optional<std::string> colour) {
  SkeletonObject o = object("scr", "lv_obj_create", "container", "NULL");
  o.bg_color = std::move(colour);
  return o;
}

TEST(SkeletonScene, AScreenWithoutObjectsGetsABackgroundInItsColour) {
  const std::vector<SkeletonObject> objects{screen_object("#102030")};
  EXPECT_EQ(write_json(migrate_emit_skeleton_scenes("home", objects, 320, 240, std::nullopt), JsonStyle::Compact),
            R"({"bg_color":"#102030","h":240,"objects":[{"color":"#102030","h":240,"name":"background","type":"rect",)"
            R"("w":320,"x":0,"y":0}],"screen":"home","w":320})");
  EXPECT_EQ(write_json(migrate_emit_skeleton_scenes("empty", {}, 10, 20, "/f.ttf"), JsonStyle::Compact),
            R"({"default_font_size":16,"font":"/f.ttf","h":20,"objects":[{"color":"#111827","h":20,)"
            R"("name":"background","type":"rect","w":10,"x":0,"y":0}],"screen":"empty","w":10})");
}

TEST(SkeletonScene, RepeatedVariablesGetNumberedNamesAroundExistingOnes) {
  std::vector<SkeletonObject> objects{object("title", "lv_label_create", "label"),
                                      object("title", "lv_label_create", "label")};
  nlohmann::json scene = migrate_emit_skeleton_scenes("s", objects, 100, 100, std::nullopt);
  EXPECT_EQ(scene["objects"][1]["name"], "title_2");
  // Adding a real "title_2" after both titles changes the name of the second one, which shows that
  // the emitter looks at the whole list before numbering. The fourth object then continues at 4
  // instead of starting again at 2.
  objects.push_back(object("title_2", "lv_label_create", "label"));
  objects.push_back(object("title", "lv_label_create", "label"));
  scene = migrate_emit_skeleton_scenes("s", objects, 100, 100, std::nullopt);
  EXPECT_EQ(scene["objects"][1]["name"], "title_3");
  EXPECT_EQ(scene["objects"][2]["name"], "title_2");
  EXPECT_EQ(scene["objects"][3]["name"], "title_4");
}

TEST(SkeletonScene, WritesEachWidgetWithItsKeysAndDefaults) {
  SkeletonObject button = object("ok", "lv_btn_create", "button", "scr");
  button.text = "OK";
  button.on_click = "on_ok";
  button.x = -4;
  button.y = 9;
  // Names "panel" as its parent but stands before it in the list, so the lookup finds nothing. The
  // later `child` has the same variable and parent, yet gets both a parent index and a numbered
  // name.
  SkeletonObject bare = object("plain", "lv_btn_create", "button", "panel");
  SkeletonObject panel = object("panel", "lv_obj_create", "container", "scr");
  // A negative radius is raised to 0 and still written, unlike an unset radius, which leaves no
  // key.
  panel.radius = -3;
  SkeletonObject child = object("plain", "lv_btn_create", "button", "panel");
  // Both sizes lie below the minimum and are raised to 4, instead of being replaced by the button
  // defaults of 120 by 44.
  child.width = 2;
  child.height = -7;
  SkeletonObject area = object("area", "lv_textarea_create", "label", "panel");
  // No object is called "ghost", so this parent is dropped without an error.
  SkeletonObject slider = object("level", "lv_slider_create", "slider", "ghost");
  slider.range_min = -10;
  slider.range_max = 10;
  slider.value = 3;
  slider.bg_color = "#000000";
  SkeletonObject grid = object("keys", "lv_btnmatrix_create", "grid");
  SkeletonObject logo = object("logo", "lv_img_create", "image");
  const std::vector<SkeletonObject> objects{screen_object(std::nullopt), button, bare, panel, child, area, slider,
                                            grid, logo, object("w", "lv_roller_create", "wheel"),
                                            object("d", "lv_dropdown_create", "dropdown"),
                                            object("c", "lv_chart_create", "chart"),
                                            object("t", "lv_switch_create", "toggle"),
                                            object("s", "lv_spinner_create", "spinner")};
  const nlohmann::json scene = migrate_emit_skeleton_scenes("main", objects, 480, 320, std::nullopt);
  EXPECT_FALSE(scene.contains("bg_color"));  // the screen object set no colour
  const nlohmann::json& list = scene["objects"];
  // Fourteen objects go in and thirteen come out, because the screen is not emitted. Indexes below
  // are therefore one less than positions in `objects`: the panel stands fourth in the input but
  // has index 2.
  ASSERT_EQ(list.size(), 13u);
  const auto compact = [&](std::size_t i) { return write_json(list[i], JsonStyle::Compact); };
  EXPECT_EQ(compact(0), R"({"bg_color":"#2563eb","callback":"on_ok","fg_color":"#ffffff","h":44,"name":"ok",)"
                        R"("text":"OK","type":"button","w":120,"x":-4,"y":9})");
  // A parent not emitted before gives no parent key; a button without text has no text colour.
  EXPECT_EQ(compact(1), R"({"bg_color":"#2563eb","h":44,"name":"plain","type":"button","w":120,"x":0,"y":0})");
  EXPECT_EQ(compact(2), R"({"h":60,"name":"panel","radius":0,"type":"container","w":100,"x":0,"y":0})");
  EXPECT_EQ(compact(3), R"({"bg_color":"#2563eb","h":4,"name":"plain_2","parent":2,"type":"button","w":4,"x":0,)"
                        R"("y":0})");
  EXPECT_EQ(compact(4), R"({"fg_color":"#ffffff","h":28,"input":true,"name":"area","parent":2,"text":"area",)"
                        R"("type":"label","w":140,"x":0,"y":0})");
  EXPECT_EQ(compact(5), R"({"bg_color":"#000000","fg_color":"#38bdf8","h":24,"max":10,"min":-10,"name":"level",)"
                        R"("type":"slider","value":3,"w":180,"x":0,"y":0})");
  // The container type comes with the grid's own default size and grey background; the plain panel
  // above has neither.
  EXPECT_EQ(compact(6), R"({"bg_color":"#334155","h":160,"name":"keys","type":"container","w":240,"x":0,"y":0})");
  EXPECT_EQ(compact(7), R"({"color":"#334155","h":60,"name":"logo","type":"rect","w":100,"x":0,"y":0})");
  // A wheel and a spinner get what their lowering requires: a row height and a colour.
  EXPECT_EQ(compact(8), R"({"fg_color":"#ffffff","h":120,"items":["Item 1","Item 2","Item 3"],"name":"w",)"
                        R"("type":"wheel","visible_rows":3,"w":120,"x":0,"y":0})");
  EXPECT_EQ(compact(9), R"({"h":36,"name":"d","options":["Option 1","Option 2"],"type":"dropdown","w":160,"x":0,)"
                        R"("y":0})");
  EXPECT_EQ(compact(10), R"({"fg_color":"#38bdf8","h":120,"name":"c","points":[0,0],"type":"chart","w":220,"x":0,)"
                         R"("y":0})");
  EXPECT_EQ(compact(11), R"({"h":30,"name":"t","type":"toggle","w":56,"x":0,"y":0})");
  EXPECT_EQ(compact(12), R"({"fg_color":"#38bdf8","h":48,"name":"s","type":"spinner","w":48,"x":0,"y":0})");
}

TEST(SkeletonScene, ScreenNamesKeepLettersAndDigitsOnly) {
  EXPECT_EQ(skeleton_screen_name("src/home-screen.c"), "home_screen");
  EXPECT_EQ(skeleton_screen_name("ui/Main.v2.cpp"), "Main_v2");
  // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
  // the "c" of "cran" is one.
  EXPECT_EQ(skeleton_screen_name("\xc3\xa9" "cran.c"), "_cran");  // one "_" per character
  // The byte 0xff cannot occur in valid UTF-8, so the whole stem is replaced, including its
  // readable letters.
  EXPECT_EQ(skeleton_screen_name("bad\xff.c"), "screen");
}

}  // namespace
}  // namespace kav
