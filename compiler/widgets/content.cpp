// The registry objects the project compile places in front of a scene for their resources.
// An image registers its picture as an image object would (the caller drops the command);
// the families whose lowering this build does not hold yet are reported at their member
// instead of being left without their pictures. Carousels and flip cards register their image
// groups the way their drawn objects do, so a scene that shows them finds the pictures in place.

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/helpers.h"
#include "compiler/support/json_access.h"
#include "compiler/widgets/effects.h"
#include "compiler/widgets/widget_families.h"

namespace kav {

namespace {

using nlohmann::json;

void unavailable(const WidgetLoweringInput& input, std::string_view what, std::string_view key) {
  feature_unavailable_diagnostic(what, object_json_path(input.index, key), input.index, input.diagnostics,
                                 input.file);
}

}  // namespace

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
  if (input.type == "spinner") unavailable(input, "image resources", "image");
}

}  // namespace kav
