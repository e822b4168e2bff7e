#pragma once
// What a layout refuses of its own settings, whatever the scenes hold: the build refuses it
// before it compiles, and a road that tells such a fault before anything else asks it first.

#include <cstdint>
#include <optional>
#include <string>

#include "compiler/output_plan/output_plan.h"

namespace kav {

/// The setting of a layout a refusal is about.
enum class LayoutSetting : std::uint8_t {
  Symbol,  ///< the bundle's symbol, which names the application header's C functions
  Output,  ///< where the bundle goes
};

struct LayoutRefusal {
  LayoutSetting setting = LayoutSetting::Symbol;
  std::string message;
};

/// Why `layout` cannot build, whatever its scenes, or none: the refusal its answers carry.
[[nodiscard]] std::optional<LayoutRefusal> refuse_layout(const PlanLayout& layout);

}  // namespace kav
