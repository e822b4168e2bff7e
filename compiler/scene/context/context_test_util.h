/*
 * Lets a test run on after a failed lookup or result: the failure is recorded as non-fatal, and a
 * zero code or a default value is handed back in its place.
 */
#pragma once
// Test helpers: a context over the built-in catalog and short draw items.

#include <gtest/gtest.h>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/draw_item.h"
#include "format/catalog.h"

namespace kav::testing_context {

inline const FormatCatalog& catalog() { return format_catalog(); }

inline std::uint32_t ksb_code(std::string_view group, std::string_view value) {
  auto code = format_enum_value(catalog().ksb, group, value);
  EXPECT_TRUE(code.has_value()) << group << "." << value;
  return code.value_or(0);
}

inline SceneContext make_context(std::uint8_t pixel_format = 0) {
  return scene_context_new(pixel_format);
}

inline DrawItem fill(std::optional<std::uint16_t> slot = std::nullopt, std::uint8_t value_mode = 0) {
  FillRect rect;
  rect.state_slot = slot;
  rect.value_mode = value_mode;
  return DrawItem{DrawBox{0, 0, 10, 10}, rect};
}

// A non-void T must be default-constructible, since an error yields T{}; the void case returns
// nothing after the check.
template <typename T>
T ok(Result<T> result) {
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  if constexpr (!std::is_void_v<T>) return result ? std::move(*result) : T{};
}

}  // namespace kav::testing_context
