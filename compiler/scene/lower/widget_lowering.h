#pragma once
// What scene lowering asks of widget lowering, which lives in a higher area
// (compiler/widgets) and is handed in by the pipeline: the dispatcher that lowers an object
// of a widget type, the image and text carried by an inline box, and the side effects of a
// registry object. Each call appends draw items, slots, binds and hit entries to the tables
// of the input and its findings to the input's list.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/draw_item.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/scene/lower/text_measuring.h"

namespace kav {

struct SceneContext;
struct ResourceRegistry;
struct SceneImageServices;
struct ImageRequest;
struct ImageSourceResult;
class ObjectBindRules;
class FileReads;

/// Everything lowering passes for one object, all borrowed from scene lowering.
struct WidgetLoweringInput {
  const nlohmann::json& document;  ///< the expanded scene
  const nlohmann::json& object;    ///< may be a copy without input members (a non-interactive arc)
  std::string_view type;
  std::span<const nlohmann::json> objects;
  std::uint64_t index = 0;
  std::vector<DrawItem>& items;
  SceneContext& context;
  ObjectOrigins& origins;
  std::vector<Diagnostic>& diagnostics;
  const std::optional<std::filesystem::path>& file;
  const FileReads& reads;  ///< what the object's pictures and fonts are read through
  std::uint8_t pixel_format = 0;
  const ObjectBindRules& rules;
  const TextMeasuring& text = unavailable_text_measuring();  ///< for placing texts
  /// Fonts, glyph runs, texts and images of the scene; none where lowering has no fonts yet,
  /// and then texts are refused by name.
  ResourceRegistry* resources = nullptr;
  /// The image compilers; none where the caller has no images, and then images are refused by name.
  const SceneImageServices* images = nullptr;
  /// The scene's fonts could not be had (their finding stands) and its glyph packs are empty:
  /// the walk goes on to judge every other object, and a text leaves out its glyphs without
  /// a further word.
  bool fonts_refused = false;
  /// The objects back to front as the front end expanded them (a use's members where the use
  /// is written, though expansion appends them).
  std::span<const std::uint64_t> object_order = {};
};

/// What the template stage has decided about a template member's picture before it asks for
/// its registration.
struct TemplateImageNeeds {
  bool vector_svg = false;      ///< an SVG drawing kept as vectors
  bool runtime_placed = false;  ///< the runtime places the picture in its box (blit_image_fit)
  /// Opacity x image_opacity is not whole on a picture the runtime places: the picture is
  /// refused once its registration has been checked.
  bool translucent_placed = false;
};

class WidgetLowering {
 public:
  virtual ~WidgetLowering() = default;
  /// True when `input.type` has a lowering of its own (whatever it reported on the way);
  /// false when scene lowering lowers the object itself or refuses the type.
  [[nodiscard]] virtual bool lower_widget_object(const WidgetLoweringInput& input) const = 0;
  /// The `image` and then the `text` an inline box carries; `color_bind` tells the text
  /// that the object's colour is bound at run time.
  virtual void lower_box_content(const WidgetLoweringInput& input, bool color_bind) const = 0;
  /// An object the project compile placed in front of the scene for its resources only;
  /// lowering keeps its slots and binds and drops its commands.
  virtual void lower_registry_object(const WidgetLoweringInput& input) const = 0;
  /// A template member's picture, whose `request` already names the source resolved inside
  /// the project and the size to store: the member's storage options read, the picture
  /// compiled and registered. Appends its findings and answers none when refused. Without
  /// image lowering (the default) template images are refused by name.
  [[nodiscard]] virtual std::optional<ImageSourceResult> register_template_image(const WidgetLoweringInput& input,
                                                                               const ImageRequest& request,
                                                                               TemplateImageNeeds needs) const;
};

}  // namespace kav
