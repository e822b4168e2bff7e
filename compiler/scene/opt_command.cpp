/*
 * Copies the box and paint traits of each draw item into a flat record, so that later steps can
 * compare commands without opening the params variant.
 */
#include "compiler/scene/opt_command.h"

namespace kav {

std::vector<OptCommand> opt_command_from_draw_item(std::span<const DrawItem> items, std::uint64_t start,
                                                   std::uint32_t background) {
  std::vector<OptCommand> records;
  records.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    OptCommand record;
    record.x1 = item.box.x1;
    record.y1 = item.box.y1;
    record.x2 = item.box.x2;
    record.y2 = item.box.y2;
    record.source_index = start + i;
    const bool bound = draw_item_state_slot(item).has_value();
    switch (draw_item_kind(item)) {
      case DrawKind::FillRect: {
        const auto& fill = std::get<FillRect>(item.params);
        record.opaque = fill.opaque;
        record.dynamic = bound;
        record.mergeable = true;
        // The two halves do not overlap: color 2 with opacity 255 gives 0x2000000FF.
        record.merge_key = static_cast<std::uint64_t>(fill.color) << 32 | fill.opacity;
        // With grad_dir 1 and value_mode 2 the low half is 0x102, from which opt_command_grad_dir
        // reads back 1.
        record.fill_style = static_cast<std::uint64_t>(fill.grad_color) << 32 |
                            static_cast<std::uint64_t>(fill.grad_dir) << 8 | fill.value_mode;
        record.background_fill = fill.opacity == 255 && fill.color == background;
        break;
      }
      case DrawKind::BlitOpaque:
        // A bound blit is not counted as opaque, whereas a bound fill keeps its own opaque flag.
        record.opaque = !bound;
        record.dynamic = bound;
        break;
      case DrawKind::DrawNeedle:
      case DrawKind::DrawProcedural:
        // Dynamic even when the item has no state slot.
        record.dynamic = true;
        break;
      case DrawKind::DrawInstances:
      case DrawKind::DrawStaticTile:
        break;
      default:
        record.dynamic = bound;
        break;
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace kav
