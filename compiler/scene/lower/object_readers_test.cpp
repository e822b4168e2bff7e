/*
 * Checks the object readers against small JSON literals, mostly the awkward ones: wrong types,
 * negative numbers, fractions, nulls and missing keys. Tables of cases cover the opacity,
 * alignment and value bind readers, and single expectations cover the visual, bind and
 * generated-member readers. The last test works on a temporary folder with real files, because
 * resolving a path depends on what exists on disk.
 */
#include "compiler/scene/lower/object_readers.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using nlohmann::json;

using testing::json_of;

TEST(ObjectReaders, OpacitiesClampOrFallBack) {
  struct Case {
    std::string_view object;
    int opacity, border, background;
  };
  // Values above 255 clamp, while a negative number, a fraction or a text falls back to the
  // default. Both roads end at 255, so the rows with 0, 7 and 128 are the ones that show real
  // values getting through.
  const Case cases[] = {
      {R"({})", 255, 255, 255},
      {R"({"opacity":300,"border_opacity":1000,"bg_opacity":128})", 255, 255, 128},
      {R"({"opacity":-5,"border_opacity":0.5,"bg_opacity":"x"})", 255, 255, 255},
      {R"({"opacity":0,"border_opacity":7,"bg_opacity":0})", 0, 7, 0},
      {R"({"bg_opacity":4000})", 255, 255, 255},
  };
  for (const Case& c : cases) {
    // Names the failing row by its JSON text, since the expectations below are shared by the whole
    // table.
    SCOPED_TRACE(c.object);
    const json object = json_of(c.object);
    EXPECT_EQ(object_opacity(object), c.opacity);
    EXPECT_EQ(object_border_opacity(object), c.border);
    EXPECT_EQ(object_bg_opacity(object), c.background);
  }
}

TEST(ObjectReaders, TextAlignCodes) {
  // Numeric codes are one higher than the results: 2 gives 1 and 3 gives 2. The neighbours 1 and 4
  // are there to pin both edges, and "Center" pins the case-sensitive match.
  const std::pair<std::string_view, int> cases[] = {
      {R"({"text_align":"center"})", 1}, {R"({"text_align":2})", 1},      {R"({"text_align":"right"})", 2},
      {R"({"text_align":3})", 2},        {R"({"text_align":"Center"})", 0}, {R"({"text_align":1})", 0},
      {R"({"text_align":4})", 0},        {R"({"text_align":null})", 0},    {R"({})", 0},
  };
  for (const auto& [text, code] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(object_text_align(json_of(text)), code);
  }
}

TEST(ObjectReaders, VisualAndEventPredicates) {
  // A border colour alone is not enough. Width 0, a negative width and a width written as text
  // each leave the object without a border.
  EXPECT_FALSE(object_has_border(json_of(R"({"border_color":"#fff","border_width":0})")));
  EXPECT_FALSE(object_has_border(json_of(R"({"border_color":"#fff","border_width":-1})")));
  EXPECT_FALSE(object_has_border(json_of(R"({"border_color":"#fff","border_width":"2"})")));
  EXPECT_TRUE(object_has_border(json_of(R"({"border_color":"#fff","border_width":2})")));
  EXPECT_TRUE(object_has_visual(json_of(R"({"text":"a"})")));
  EXPECT_FALSE(object_has_visual(json_of(R"({"text":""})")));
  // One shadow key is enough to count as a shadow, without any colour.
  EXPECT_TRUE(object_has_visual(json_of(R"({"shadow_offset_y":4})")));
  EXPECT_TRUE(object_has_visual(json_of(R"({"outline_color":"#fff","outline_width":1})")));
  EXPECT_FALSE(object_has_visual(json_of(R"({"outline_color":"#fff"})")));
  // Colour keys count by presence, so even null makes the object visual.
  EXPECT_TRUE(object_has_visual(json_of(R"({"fill":null})")));
  EXPECT_TRUE(object_has_visual_color_key(json_of(R"({"color":5})")));
}

TEST(ObjectReaders, BindTargets) {
  EXPECT_EQ(dyn_bind_visible_target(json_of(R"({"bind":"b"})")), std::nullopt);
  EXPECT_EQ(dyn_bind_visible_target(json_of(R"({"bind":"b","bind_target":"visible"})")), "b");
  // The generated member wins over the author's bind, even where that bind aims at another
  // property.
  EXPECT_EQ(dyn_bind_visible_target(json_of(R"({"bind":"b","bind_target":"color","__kav_dyn_bind_visible":"v"})")),
            "v");
  // A generated member that is not text is skipped rather than treated as an error, and the
  // author's bind is used again.
  EXPECT_EQ(dyn_bind_visible_target(json_of(R"({"bind":"b","bind_target":"visible","__kav_dyn_bind_visible":7})")),
            "b");
  // The same object gives no visibility bind above; a plain bind is taken for the colour but not
  // for visibility.
  EXPECT_EQ(dyn_bind_color_target(json_of(R"({"bind":"b"})")), "b");
  EXPECT_EQ(dyn_bind_color_target(json_of(R"({"bind":"b","bind_target":"text"})")), std::nullopt);
  // A numeric target names no property, so the bind is read as if it had no target.
  EXPECT_EQ(dyn_bind_color_target(json_of(R"({"bind":"b","bind_target":5})")), "b");
  EXPECT_EQ(dyn_bind_resource_target(json_of(R"({"bind":"b","bind_target":"resource"})")), "b");
  EXPECT_EQ(dyn_bind_resource_target(json_of(R"({"bind":"b","bind_target":"color","__kav_dyn_bind_resource":"r"})")),
            "r");
  EXPECT_EQ(bind_target_of(json_of(R"({"bind":"b","bind_target":"color"})"), "shape"), "b");
  // The same bind is refused for any type but "shape" and "chart", and a chart in turn needs the
  // target spelled out.
  EXPECT_EQ(bind_target_of(json_of(R"({"bind":"b","bind_target":"color"})"), "rect"), std::nullopt);
  EXPECT_EQ(bind_target_of(json_of(R"({"bind":"b"})"), "chart"), std::nullopt);
}

TEST(ObjectReaders, AValueBindIsTheAuthorsOnlyWhenItDrivesTheValue) {
  struct Case {
    std::string object;
    std::optional<std::string> bind;
    bool clock_hands_named;
  };
  // The last two columns are independent. The row with target 7 has a value bind but no named
  // hands, and the row with bind 3 has named hands but no value bind, because one reader asks for
  // text and the other just for the key.
  const Case cases[] = {
      {R"({"bind":"level"})", "level", true},
      {R"({"bind":"level","bind_target":"value"})", "level", false},
      {R"({"bind":"level","bind_target":7})", "level", false},  // not a text: no target named
      {R"({"bind":"shown","bind_target":"visible"})", std::nullopt, false},
      {R"({"bind":"caption","bind_target":"text"})", std::nullopt, false},
      {R"({"bind_target":"value"})", std::nullopt, false},
      {R"({"bind":3})", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const json object = json_of(c.object);
    EXPECT_EQ(object_value_bind(object), c.bind);
    // Where the author's bind does not drive the value, the generated name takes its place, built
    // here from index 4.
    EXPECT_EQ(object_value_bind_name(object, 4), c.bind.value_or("__obj4_value"));
    EXPECT_EQ(clock_hands_named_by_bind(object), c.clock_hands_named);
  }
}

TEST(ObjectReaders, GeneratedMembers) {
  // Each property breaks or keeps one rule: "w" has a fractional default, "h" a negative minimum,
  // and "x" a maximum beyond the signed 64-bit range.
  const json object = json_of(R"({"__kav_dynamic":{"opacity":{"min":0,"max":255,"default":128},
      "w":{"min":0,"max":10,"default":128.0},"h":{"min":-10,"max":255,"default":3},
      "x":{"min":0,"max":18446744073709551615,"default":1}},"__kav_theme_bg_color":"accent",
      "__kav_theme_border_color":5})");
  EXPECT_EQ(dynamic_default_value(object, "opacity"), (DynamicDefault{0, 255, 128}));
  // 128.0 is a whole number but is stored as floating point, which is enough to reject the
  // declaration.
  EXPECT_EQ(dynamic_default_value(object, "w"), std::nullopt);
  EXPECT_EQ(dynamic_default_value(object, "h"), (DynamicDefault{-10, 255, 3}));
  // Minimum and default are fine here, yet the maximum alone discards the whole declaration.
  EXPECT_EQ(dynamic_default_value(object, "x"), std::nullopt);
  EXPECT_EQ(dynamic_default_value(object, "radius"), std::nullopt);
  EXPECT_EQ(theme_property_ref(object, "bg_color"), "accent");
  // A theme reference that is not text counts as absent.
  EXPECT_EQ(theme_property_ref(object, "border_color"), std::nullopt);
  EXPECT_EQ(object_type(json_of(R"({"type":"rect"})")), "rect");
  EXPECT_EQ(object_type(json_of(R"({"type":3})")), "");
}

// A file an object names lies beside the scene that names it; a registry object's paths were
// resolved once already, from the scene that named them, and stand as they are.
TEST(ObjectReaders, FilePathsResolveOnceFromTheSceneThatNamesThem) {
  const testing::TempDir dir;
  // This font exists while "Missing.ttf" does not, which separates the two outcomes of resolving
  // below.
  dir.write("fonts/a.ttf", "font");
  dir.write("scenes/home.json", "{}");
  const std::filesystem::path scene = dir / "scenes" / "home.json";
  const FileReads reads;
  const json own = json_of(R"({"type":"label"})");
  // The path starts from the folder of the scene file, not from the file itself, so ".." leads out
  // of "scenes". For a file that exists the result comes back without the "..".
  EXPECT_EQ(object_file_path(reads, own, "../fonts/a.ttf", scene), dir / "fonts" / "a.ttf");
  // A missing file keeps the joined path: its reader names it.
  EXPECT_EQ(object_file_path(reads, own, "../fonts/Missing.ttf", scene), dir / "scenes" / "../fonts/Missing.ttf");
  // An absolute path is not joined to the scene's folder.
  EXPECT_EQ(object_file_path(reads, own, "/abs/Missing.ttf", scene), "/abs/Missing.ttf");
  const json registry = json_of(R"({"type":"label","__kav_registry":true})");
  // The text comes back untouched with its ".." parts, and the scene passed in has no influence.
  // Joining it a second time would put "scenes" in front of a path that is already complete.
  EXPECT_EQ(object_file_path(reads, registry, "../scenes/../fonts/Missing.ttf", scene),
            "../scenes/../fonts/Missing.ttf");
}

}  // namespace
}  // namespace kav
