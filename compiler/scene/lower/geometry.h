#pragma once
// Where objects sit on the screen: absolute origins through the `parent` chain (with its
// cycle and range checks), the signed 16-bit box checks that decide whether anything can be
// drawn, the bounds of draw items, two tree predicates, and whether a draw item shows in the
// scene's initial state. Every walk over parents is a loop bounded by the object count, so
// a deep or cyclic chain can neither overflow the stack nor hang.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/draw_item.h"

namespace kav {

struct SceneContext;
struct Rect16;

using OptionalPath = std::optional<std::filesystem::path>;

/// An object's absolute origin; 64-bit so that offsets add up without wrapping (sums
/// saturate), the 16-bit range being checked only when a box is drawn.
struct ObjectOrigin {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const ObjectOrigin&, const ObjectOrigin&) = default;
};

/// One entry per object: its origin once resolved. Kept for the whole scene, so that each
/// chain is resolved once.
using ObjectOrigins = std::vector<std::optional<ObjectOrigin>>;

/// The absolute origin of object `index` (below the object count), resolving its parents
/// into `origins`. A parent outside the objects ("KAVC-RS-PARENT-RANGE"), the object itself
/// or a cycle ("KAVC-RS-PARENT-CYCLE") gives none and one finding; an object whose chain
/// runs into such a failure gives none and no finding of its own. `parent_walk` holds the
/// chain being resolved and is empty again on return.
[[nodiscard]] std::optional<ObjectOrigin> validate_object_parent(std::span<const nlohmann::json> objects,
                                                                 std::uint64_t index, ObjectOrigins& origins,
                                                                 std::vector<Diagnostic>& diagnostics,
                                                                 const OptionalPath& file,
                                                                 std::vector<std::uint64_t>& parent_walk);
/// validate_object_parent with a fresh walk.
[[nodiscard]] std::optional<ObjectOrigin> object_absolute_origin(std::span<const nlohmann::json> objects,
                                                                 std::uint64_t index, ObjectOrigins& origins,
                                                                 std::vector<Diagnostic>& diagnostics,
                                                                 const OptionalPath& file);

/// The box (x, y, x + w, y + h) when all four values lie in -32768..32767 (no overflow).
[[nodiscard]] std::optional<DrawBox> box_in_i16(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);
/// The same box in the context's corner naming.
[[nodiscard]] Rect16 rect16_of(DrawBox box);

/// Appends "KAVC-RS-OBJECT-BOUNDS" for object `index`; its caller then draws nothing.
void check_rect_coordinate_range(std::uint64_t index, std::vector<Diagnostic>& diagnostics, const OptionalPath& file);
/// Whether width and height are both at least 1; "KAVC-RS-INVALID-SIZE" when not.
[[nodiscard]] bool check_positive_size(std::string_view type, std::int64_t w, std::int64_t h, std::uint64_t index,
                                       std::vector<Diagnostic>& diagnostics, const OptionalPath& file);

/// The union of the boxes of the items that paint; of all items when none paints; none for
/// an empty list.
[[nodiscard]] std::optional<DrawBox> draw_items_bounds(std::span<const DrawItem> items);
/// The union of all boxes; none for an empty list.
[[nodiscard]] std::optional<DrawBox> draw_items_union_bounds(std::span<const DrawItem> items);

/// `ancestor` is `start` or is reached from it through `parent` links.
[[nodiscard]] bool object_in_subtree(std::span<const nlohmann::json> objects, std::uint64_t start,
                                     std::uint64_t ancestor);
/// Some JSON object of the scene has `parent` equal to `index`.
[[nodiscard]] bool object_has_children(std::span<const nlohmann::json> objects, std::uint64_t index);
/// The object's `parent` when it is a non-negative integer below the object count.
[[nodiscard]] std::optional<std::uint64_t> object_parent(std::span<const nlohmann::json> objects,
                                                        std::uint64_t index);

/// Whether item `index` of the draw list shows on a screen of `screen_w` x `screen_h` (each
/// 0..32767) in the scene's initial state: its visibility groups, a transparent alpha blit,
/// and its transform groups' initial offsets and viewports. `static_flags` marks the groups
/// whose offsets count from their origin.
[[nodiscard]] bool draw_item_initially_on_screen(const DrawItem& item, std::uint64_t index,
                                                 const SceneContext& context,
                                                 std::span<const std::uint16_t> command_groups,
                                                 std::int32_t screen_w, std::int32_t screen_h,
                                                 std::uint16_t static_flags);

}  // namespace kav
