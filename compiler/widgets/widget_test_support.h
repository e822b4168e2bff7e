/*
 * Gathers the state one widget lowering works on, so a test can start from a short JSON array of
 * objects. `Tables` parses the array, `input` passes its members on to a lowering, and `codes`
 * lists what was reported. Nothing here clears the items or diagnostics between calls.
 */
#pragma once
// One scene's lowering tables for widget tests (private to compiler/widgets tests).

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/scene/context/context_test_util.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/widget_lowering.h"
#include "compiler/support/json.h"

namespace kav::widget_test {

struct Tables {
  nlohmann::json document;
  std::vector<nlohmann::json> objects;
  std::vector<DrawItem> items;
  SceneContext context = testing_context::make_context(kPixelFormatRgb888);
  ObjectOrigins origins;
  std::vector<Diagnostic> diagnostics;
  std::optional<std::filesystem::path> file;
  FileReads reads;  ///< what pictures and fonts are read through
  SceneBindRules rules;
  std::string type;
  std::uint8_t pixel_format = kPixelFormatRgb888;  ///< how colours are packed

  // A text that does not parse fails the test without stopping it and leaves the object list
  // empty. `document` holds its own copy of the array, so a later edit of `objects` does not reach
  // it.
  explicit Tables(std::string_view objects_text) {
    auto parsed = parse_json(objects_text);
    EXPECT_TRUE(parsed.has_value()) << objects_text;
    objects = parsed ? parsed->get<std::vector<nlohmann::json>>() : std::vector<nlohmann::json>{};
    document = nlohmann::json::object({{"objects", objects}});
    origins.resize(objects.size());
  }

  /// The input for object `index`, its type read from the object.
  WidgetLoweringInput input(std::uint64_t index) {
    // `index` is not checked here and must be below `objects.size()`.
    type = object_type(objects[index]);
    return WidgetLoweringInput{document, objects[index], type, objects,      index, items, context,
                               origins,  diagnostics,    file, reads,   pixel_format, rules};
  }

  std::vector<std::string> codes() const {
    std::vector<std::string> out;
    for (const Diagnostic& d : diagnostics) out.push_back(d.code);
    return out;
  }
};

// The arguments are not in `FillRect` order: `fill(box, c, 128)` gives `FillRect{c, 0, false, 128,
// 0, 0, nullopt}`, a flat colour at opacity 128.
inline DrawItem fill(DrawBox box, std::uint32_t color, std::uint8_t opacity = 255, bool opaque = false,
                     std::uint32_t grad = 0, std::uint8_t dir = 0) {
  return DrawItem{box, FillRect{color, grad, opaque, opacity, 0, dir, std::nullopt}};
}

inline DrawItem round_fill(DrawBox box, std::uint32_t color, std::uint16_t radius, std::uint16_t stroke = 0,
                           std::uint8_t opacity = 255, std::uint8_t mode = 0) {
  return DrawItem{box, FillRoundRect{color, radius, stroke, opacity, 0, mode, std::nullopt}};
}

}  // namespace kav::widget_test
