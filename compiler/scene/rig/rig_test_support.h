#pragma once
// Shared by the rig lowering tests: a small lowered scene and a runner that keeps the
// context and compiled objects for inspection.

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/rig/rig_lower.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"

namespace kav::rig_test {

inline nlohmann::json json_of(std::string_view text) { return *parse_json(text); }

inline std::string hex(const std::vector<std::uint8_t>& bytes) {
  return testing::spaced_hex(bytes);
}

/// Image rotation slots count tenths of a degree when the object asks for "subdegree".
class FakeImageRules final : public RigImageRules {
 public:
  bool rotation_uses_deci_degrees(const nlohmann::json& object) const override {
    return object.contains("subdegree");
  }
};

inline AddressableProperty slot_property(std::string name, std::uint16_t slot, std::int64_t min = 0,
                                         std::int64_t max = 0) {
  return AddressableProperty{std::move(name), std::nullopt, "direct", "i32", "i32", min, max, slot};
}

/// One scene: its document, the expanded objects, the compiled objects and a fresh context.
struct RigScene {
  nlohmann::json document;
  nlohmann::json objects;
  std::vector<AddressableObject> compiled;
  SceneContext context = scene_context_new(0);
  RigPivotTable pivots;
  FakeImageRules images;

  std::expected<RigOutput, Diagnostic> lower() {
    return lower_rigs(RigLowerInput{document, objects, compiled, context, pivots, images});
  }
};

/// Images "img" (100 x 60, slots x 20, y 21, rotation 22), "pic" (slots 30..32, morph 33 in
/// 0..50), "label" (slots 40, 41, no rotation), "bare" (no properties) and "loose" (objects
/// only), with `rigs` as the document's rigs.
inline RigScene scene_with(std::string_view rigs) {
  RigScene scene;
  scene.document = json_of("{\"w\": 320, \"h\": 240, \"rigs\": " + std::string(rigs) + "}");
  scene.objects = json_of(R"([
      {"type": "image", "name": "img", "w": 100, "h": 60},
      {"type": "image", "name": "pic", "w": 40, "h": 40, "subdegree": true},
      {"type": "label", "name": "label", "w": 10, "h": 10},
      {"type": "box", "name": "bare"},
      {"type": "box", "name": "loose"}])");
  scene.compiled = {
      AddressableObject{"img", "image", false, {slot_property("x", 20), slot_property("y", 21), slot_property("rotation", 22)}},
      AddressableObject{"pic", "image", false,
                        {slot_property("x", 30), slot_property("y", 31), slot_property("rotation", 32),
                         slot_property("morph", 33, 0, 50)}},
      AddressableObject{"label", "label", false, {slot_property("x", 40), slot_property("y", 41)}},
      AddressableObject{"bare", "box", false, {}},
  };
  scene.context.bind_slots.emplace("__obj1_rotation", 32);
  return scene;
}

}  // namespace kav::rig_test
