// The progress widget: its builder hands the bar to scene lowering's progress lowering,
// which the template stage shares.

#include "compiler/scene/lower/progress_bar.h"
#include "compiler/widgets/widget_families.h"

namespace kav {

void build_progress_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w,
                           std::int64_t h, const WidgetLoweringInput& input) {
  lower_progress_widget(object, input.index, x, y, w, h, input.items, input.context, input.diagnostics, input.file,
                        input.pixel_format);
}

}  // namespace kav
