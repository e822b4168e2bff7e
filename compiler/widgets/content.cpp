// The image part a widget or box may carry, and the registry objects the project compile
// places in front of a scene for their resources. Images need the image subsystem, which this
// build does not reach yet: an object that carries one is reported at that member instead of
// being drawn without it.

#include <nlohmann/json.hpp>

#include "compiler/scene/lower/helpers.h"
#include "compiler/support/json_access.h"
#include "compiler/widgets/widget_families.h"

namespace kav {

namespace {

using nlohmann::json;

void unavailable(const WidgetLoweringInput& input, std::string_view what, std::string_view key) {
  feature_unavailable_diagnostic(what, object_json_path(input.index, key), input.index, input.diagnostics,
                                 input.file);
}

}  // namespace

void lower_image_object(const WidgetLoweringInput& input) {
  if (json_member(input.object, "image")) unavailable(input, "images", "image");
}

void lower_registry_object(const WidgetLoweringInput& input) {
  // Only images, spinners, carousels and flip cards register anything; other registry
  // objects (the invisible labels of font packs) serve the font stages alone.
  if (input.type == "image" || input.type == "spinner" || input.type == "carousel" || input.type == "flip_card")
    unavailable(input, "image resources", "image");
}

}  // namespace kav
