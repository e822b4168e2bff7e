// The progress widget: its builder hands the bar to scene lowering's progress lowering,
// which the template stage shares.

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/progress_bar.h"
#include "compiler/support/json_access.h"
#include "compiler/widgets/widget_families.h"

namespace kav {

void build_progress_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w,
                           std::int64_t h, const WidgetLoweringInput& input) {
  // The builder's copy has lost a visibility bind, which scene lowering binds itself; a bar
  // without a colour is judged by the object as written.
  if (json_member(object, "fg_color") == nullptr && object_runtime_reach(input.object)) {
    report_missing_visual_color(input.object, "progress", "fg_color", input.index, input.diagnostics, input.file);
    return;
  }
  lower_progress_widget(object, input.index, x, y, w, h, input.items, input.context, input.diagnostics, input.file,
                        input.pixel_format);
}

}  // namespace kav
