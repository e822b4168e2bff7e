#pragma once
// What the layout a composite is placed in decides of its size, read before the composites
// are expanded. A composite needs its size to expand; one placed where its parent's layout
// sizes it (a stretching row or column across, a row or column it grows in along, a grid
// cell) is expanded at a stand-in size and takes the size layout gives it once layout has
// run (fit_composites_to_layout), where that size is judged.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kav::frontend {

/// One side of a composite's box as the layout of its parent decides it.
struct LayoutGivenSide {
  bool given = false;   ///< the layout sizes this side, whatever is written
  std::string why_not;  ///< when the parent lays the composite out and leaves this side as written: why
  std::int64_t most = 0;  ///< the parent's own extent along this side, when written: the most layout gives
};

struct LayoutGivenSides {
  LayoutGivenSide w;
  LayoutGivenSide h;
  [[nodiscard]] const LayoutGivenSide& side(std::string_view name) const { return name == "w" ? w : h; }
};

/// The sides of `composite` (its own style taken) that the layout of its parent sizes. The
/// parent is the object of `objects` its "parent_name" names (the last of a shared name) or
/// its "parent" index names, read with its own style from the root `styles` (may be null).
[[nodiscard]] LayoutGivenSides layout_given_sides(const nlohmann::json& objects, const nlohmann::json& composite,
                                                  const nlohmann::json* styles);

/// Whether `side` ("w" or "h") of `composite` is left for layout: absent, or an integer below 1.
[[nodiscard]] bool size_left_unwritten(const nlohmann::json& composite, std::string_view side);

}  // namespace kav::frontend
