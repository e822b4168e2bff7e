/*
 * Answers questions about a lowered draw command from its variant alone, and binds a state slot to
 * an item that already exists. The kinds that report a slot and the kinds that accept one later
 * differ: an arc or a procedural item reports its slot but ignores a later binding.
 */
#include "compiler/scene/draw_item.h"

namespace kav {

namespace {

// A lambda that names a kind wins over the `auto` one, so visitors list the exceptions and let the
// generic lambda take the rest.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
// GCC deduces this from the aggregate; clang 16 still needs the guide.
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Holds only while DrawKind and DrawParams list the kinds in the same order: DrawStaticTile is
// index 12 in both.
DrawKind draw_item_kind(const DrawItem& item) { return static_cast<DrawKind>(item.params.index()); }

DrawBox draw_item_box(const DrawItem& item) { return item.box; }

bool draw_item_paints(const DrawItem& item) {
  if (const auto* fill = std::get_if<FillRect>(&item.params)) return fill->opacity != 0;
  if (const auto* fill = std::get_if<FillRoundRect>(&item.params)) return fill->opacity != 0;
  return true;
}

// The generic lambda also wraps DrawProcedural's plain integer, so that kind reports a slot even
// when it is 0.
std::optional<std::uint16_t> draw_item_state_slot(const DrawItem& item) {
  return std::visit(
      Overloaded{
          [](const DrawInstances&) -> std::optional<std::uint16_t> { return std::nullopt; },
          [](const DrawNeedle&) -> std::optional<std::uint16_t> { return std::nullopt; },
          [](const DrawStaticTile&) -> std::optional<std::uint16_t> { return std::nullopt; },
          [](const auto& p) -> std::optional<std::uint16_t> { return p.state_slot; },
      },
      item.params);
}

void draw_item_set_state_slot(std::span<DrawItem> items, std::size_t index, std::uint16_t slot) {
  if (index >= items.size()) return;
  // A kind with a `state_slot` and no empty lambda here becomes bindable.
  std::visit(Overloaded{
                 [](DrawInstances&) {},
                 [](DrawArc&) {},
                 [](DrawNeedle&) {},
                 [](DrawProcedural&) {},
                 [](DrawStaticTile&) {},
                 [slot](auto& p) { p.state_slot = slot; },
             },
             items[index].params);
}

bool draw_item_follows_value(const DrawItem& item) {
  if (const auto* fill = std::get_if<FillRect>(&item.params)) return fill->value_mode != 0;
  if (const auto* fill = std::get_if<FillRoundRect>(&item.params)) return fill->value_mode != 0;
  if (const auto* arc = std::get_if<DrawArc>(&item.params)) return arc->value_mode != 0;
  return std::holds_alternative<DrawProcedural>(item.params);
}

}  // namespace kav
