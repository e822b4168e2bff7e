// The registry objects the project compile places in front of a scene for their resources.
// An image registers its picture and a spinner its rendered animation as their drawn objects
// would (the caller drops the commands). Carousels and flip cards register their image groups
// the way their drawn objects do, so a scene that shows them finds the pictures in place.

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/helpers.h"
#include "compiler/support/json_access.h"
#include "compiler/widgets/effects.h"
#include "compiler/widgets/spinner.h"
#include "compiler/widgets/widget_families.h"

namespace kav {

void lower_registry_object(const WidgetLoweringInput& input) {
  // Only images, spinners, carousels and flip cards register anything; other registry
  // objects (the invisible labels of font packs) serve the font stages alone.
  if (input.type == "image") {
    lower_image_object(input, true);
    return;
  }
  if (input.type == "carousel" || input.type == "flip_card") {
    check_effect_image_sets(input);
    return;
  }
  // A spinner registers its rendered animation; the draw item it makes is dropped.
  if (input.type == "spinner") lower_spinner_widget(input, native_spinner_encoder());
}

}  // namespace kav
