/*
 * Builds the authoring schema in memory and checks it from three sides: its members and versions,
 * the hash over its widgets, and the exact form of selected values. Many checks compare compact
 * JSON text instead of JSON values, because text also fixes array order and how a number is
 * written. Expected values are mostly literals, so changing a constant, a limit or a table entry
 * fails here until the new value is confirmed. Each test builds its own document and shares no
 * state with the others.
 */
#include "compiler/authoring/authoring.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

// The JSON object iterates in sorted key order, so expected lists have to be alphabetical,
// whatever order the builder wrote the members in.
std::vector<std::string> keys_of(const nlohmann::json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(AuthoringSchema, HoldsSevenMembersAndNineConstructs) {
  const nlohmann::json schema = build_authoring_schema();
  EXPECT_EQ(keys_of(schema), (std::vector<std::string>{"authoring", "capabilities", "compiler_version",
                                                       "protocol_version", "registry_hash", "schema_version",
                                                       "widgets"}));
  EXPECT_EQ(keys_of(schema["authoring"]),
            (std::vector<std::string>{"component", "interaction", "raster_warp", "rig", "scene_keys", "style",
                                      "template", "theme", "timeline"}));
  EXPECT_EQ(schema["protocol_version"], 1);
  EXPECT_EQ(schema["schema_version"], 2);
  EXPECT_EQ(schema["compiler_version"], "0.13.0");
  EXPECT_EQ(write_json(schema["capabilities"], JsonStyle::Compact),
            R"(["widget_registry","authoring","canvas_resource_views"])");
  // Widgets are keyed by name, so two registry entries with one name would collapse into a single
  // member and make this count fall short.
  EXPECT_EQ(schema["widgets"].size(), widget_registry().widgets.size());
}

TEST(AuthoringSchema, TheRegistryHashCoversTheWidgetsObjectOnly) {
  const nlohmann::json schema = build_authoring_schema();
  const std::string hash = schema["registry_hash"].get<std::string>();
  // Six characters for "crc32:" and eight hex digits.
  ASSERT_EQ(hash.size(), 14u);
  // Recomputed from the widgets inside the finished document, as a client could do it, so the hash
  // must match what was really delivered.
  EXPECT_EQ(hash, "crc32:" + hex32_text(crc32(write_json(schema["widgets"], JsonStyle::Compact))).substr(2));
  EXPECT_TRUE(json_equal(schema["widgets"], schema_widget_list()));
  // Built twice, the document is the same.
  EXPECT_EQ(write_json(schema, JsonStyle::Compact), write_json(build_authoring_schema(), JsonStyle::Compact));
}

TEST(AuthoringSchema, NumbersAreIntegersExceptTheAnglePrecision) {
  const nlohmann::json schema = build_authoring_schema();
  const nlohmann::json& authoring = schema["authoring"];
  // Compared as text because a JSON comparison treats 2 and 2.0 as equal, while the written form
  // tells them apart.
  EXPECT_EQ(write_json(authoring["rig"]["angle_precision_deg"], JsonStyle::Compact), "0.1");
  EXPECT_EQ(write_json(authoring["raster_warp"], JsonStyle::Compact),
            R"({"field":"warp_grid","forms":["point_list","points_object","preset_object"],"grid_sizes":[2,3],)"
            R"("presets":["turn_x","turn_y","bend_x","breathe"],"signed_morph":[-100,100],"strength":[-100,100],)"
            R"("turn_x_tilt":[-32,32],"widget":"image"})");
  EXPECT_EQ(authoring["component"]["max_nesting_depth"], 8);
  EXPECT_EQ(authoring["timeline"]["max_tracks_per_clip"], 128);
  EXPECT_EQ(write_json(authoring["interaction"]["unavailable_actions"], JsonStyle::Compact),
            R"({"back":{"alternatives":["call","stack_pop"],"reason":"No public runtime navigation-history dispatcher"}})");
  // Counts the offered actions of all families together, so offering or withdrawing one in the
  // table changes this number.
  EXPECT_EQ(authoring["interaction"]["actions"].size(), 22u);
  EXPECT_EQ(write_json(authoring["interaction"]["events"], JsonStyle::Compact),
            R"(["click","press","release","long","value","cancel"])");
  // Guards the object form; a lost pair of braces in the builder would give an array of two
  // strings.
  EXPECT_EQ(write_json(authoring["theme"]["reference"], JsonStyle::Compact), R"({"theme":"<name>"})");
  EXPECT_EQ(write_json(authoring["template"]["member_fields"], JsonStyle::Compact),
            R"(["dynamic_color","dynamic_image"])");
}

}  // namespace
}  // namespace kav
