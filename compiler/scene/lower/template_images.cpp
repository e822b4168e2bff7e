// Template pictures and template progress bars. Both end in one template-local command whose
// state slot is the member's slot position in its template: the runtime swaps the picture
// (a resource slot) or cuts the fill (a value slot) per instance.
//
// A template instance carries nothing but its slots, so every picture feature that needs a
// scene-wide bind (warp and mask, morph, runtime rotation, tint, scaling, canvases) is refused
// before any file is read; the findings name the scene image that can do it instead.

#include "compiler/scene/lower/template_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/checks/color.h"
#include "compiler/diagnostics/error_kinds.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/image/image.h"
#include "compiler/scene/context/image_rules.h"
#include "compiler/scene/context/registry_codes.h"
#include "compiler/scene/context/scene_events.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/dynamic_binds.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/progress_bar.h"
#include "compiler/scene/lower/scene_images.h"
#include "compiler/scene/lower/template_codes.h"
#include "compiler/scene/lower/widget_lowering.h"
#include "compiler/scene/lower/template_text.h"
#include "compiler/support/json_access.h"
#include "compiler/vector/image_options.h"
#include "compiler/vector/vector.h"
#include "compiler/vector/vector_codes.h"
#include "compiler/video/video_tools.h"
#include "compiler/widget/widget.h"
#include "format/common.h"
#include "format/ksb.h"

namespace kav {

// Turns one picture or progress bar member of a template into draw items in `state.items` and
// instance slots in the template record. The two free functions at the end build a short-lived
// `TemplateMemberLowering` over that shared state and run one of its two paths. The picture path
// goes through every refusal first, then asks the widget service to register the picture, maps the
// reference into the scene's table, adds the slot and pushes the blit. This default method is what
// a widget service without template pictures answers: it reports the feature as unavailable and
// returns nothing, which ends the member. Failures go to the diagnostics list, not to the caller.
std::optional<ImageSourceResult> WidgetLowering::register_template_image(const WidgetLoweringInput& input,
                                                                         const ImageRequest&,
                                                                         TemplateImageNeeds) const {
  feature_unavailable_diagnostic("template images", object_json_path(input.index, "image"), input.index,
                                 input.diagnostics, input.file);
  return std::nullopt;
}

namespace {

using nlohmann::json;

/// The fits a template picture may take; anything else is refused by name.
constexpr std::array<std::string_view, 5> kTemplatePictureFits{"stretch", "fill", "cover", "native", "contain"};

/// A numeric property an instance may set, the suffix of its slot and the effect it drives.
struct TemplateDynamicKey {
  // The property name looked up among the member's dynamic declarations.
  std::string_view key;
  // Joined to the slot stem with an underscore: suffix `W` on a member named ICON gives the slot
  // `ICON_W`.
  std::string_view suffix;
  std::uint8_t effect;
};

// A declared dynamic rotation counts as turning whatever its default is. A plain rotation is
// accepted only when it is a number equal to zero, so 15, 360 and the text "0" all count as
// turning.
bool template_picture_turns(const json& member) {
  const json* dynamic = json_member(member, "__kav_dynamic");
  if (dynamic != nullptr && dynamic->is_object() && json_member(*dynamic, "rotation") != nullptr) return true;
  const json* rotation = json_member(member, "rotation");
  return rotation != nullptr && !(rotation->is_number() && rotation->get<double>() == 0.0);
}


// Holds references into the lowering state, the template record and the object list, so it must
// not outlive the call that builds it, and the object list must stay in place while it works.
struct TemplateMemberLowering {
  LoweringState& state;
  TemplateRecord& record;
  std::uint64_t index;
  const json& member;
  std::string type;
  bool over_box = false;  ///< the member's box was drawn under the picture already

  // The index is used without a check and must name an existing entry of `state.objects`.
  TemplateMemberLowering(LoweringState& s, TemplateRecord& r, std::uint64_t i)
      : state(s), record(r), index(i), member(s.objects[i]), type(object_type(s.objects[i])) {}

  // For findings built by other helpers, which know the problem but not the scene file; the path
  // is added here.
  void attach(Diagnostic diagnostic) {
    state.diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), state.in.path));
  }
  // For findings that belong to one property: the JSON path is built from the member's index and
  // the property name.
  void report(const DiagnosticCode& code, std::string message, std::string_view property) {
    state.diagnostics.push_back(object_diagnostic(code, std::move(message), index, object_json_path(index, property),
                                                  property, state.in.path));
  }
  /// A restriction without a place: the whole member is what cannot be instantiated.
  void report_unplaced(const DiagnosticCode& code, std::string message) {
    attach(make_diagnostic(code, std::move(message)));
  }
  void unavailable(std::string_view what, std::string_view key) {
    feature_unavailable_diagnostic(what, object_json_path(index, key), index, state.diagnostics, state.in.path);
  }

  // The common start of the member's slot names: its name when it has one, as in `ICON_IMAGE`,
  // otherwise a stem made from the object index, as in `__obj2_IMAGE`.
  std::string slot_stem() const { return template_slot_stem(member, index); }

  // The result is the slot's position in the template, which a command stores as its state slot.
  // Callers stop on an empty result, so no command carries a position that was not handed out.
  std::optional<std::uint16_t> add_slot(TemplateSlot slot) {
    return append_template_slot(state, record, std::move(slot), index);
  }

  /// The member's box at its template-local origin; none (reported) when it has none.
  std::optional<DrawBox> member_box() {
    const std::optional<ObjectOrigin> at = template_member_origin(state, record, index);
    if (!at) return std::nullopt;
    const std::int64_t w = widget_prop_int(member, type, "w");
    const std::int64_t h = widget_prop_int(member, type, "h");
    // Placeholder members skip the size check; the others must have a positive width and height.
    if (!json_field_is_true(member, "__kav_placeholder") &&
        !check_positive_size(type, w, h, index, state.diagnostics, state.in.path))
      return std::nullopt;
    // The box is kept as edges, not as a size: x 4 with width 16 becomes x1 4 and x2 20. Those
    // edges must fit 16 bits.
    const std::optional<DrawBox> box = box_in_i16(at->x, at->y, w, h);
    // The conversion itself only returns nothing, so the finding has to be raised here.
    if (!box) check_rect_coordinate_range(index, state.diagnostics, state.in.path);
    return box;
  }

  /// Declared dynamic values become numeric slots of the instance on `command`.
  void add_dynamic_slots(std::span<const TemplateDynamicKey> keys, std::uint32_t command) {
    const std::string stem = slot_stem();
    for (const TemplateDynamicKey& key : keys)
      if (const std::optional<DynamicDefault> declared = dynamic_default_value(member, key.key)) {
        // Kind 2 is also the kind of a bar's value slot. The slot is bound to the command number
        // and the effect, so `command` must be the item the property belongs to.
        TemplateSlot slot{stem + "_" + std::string(key.suffix), 2, command, key.effect};
        // The default is held to the 32-bit range of the slot: 3000000000 becomes 2147483647
        // instead of wrapping to a negative number.
        slot.value = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(declared->value, INT32_MIN, INT32_MAX));
        // The first slot that cannot be added ends the loop; those added before it stay in the
        // record.
        if (!add_slot(std::move(slot))) return;
      }
  }

  void register_events(DrawBox box) {
    if (json_member(member, "events") == nullptr && json_member(member, "callback") == nullptr) return;
    // Problems can come back in two ways: as findings written to the list passed in, or as the
    // returned error, which is turned into a finding below.
    if (Result<void> done = register_object_events(state.context, state.objects, member, index, rect16_of(box),
                                                   state.rules, state.diagnostics, state.in.path);
        !done)
      scene_table_diagnostic(done.error(), index, state.diagnostics, state.in.path);
  }

  // ---- Pictures -----------------------------------------------------------------------

  /// The restrictions that need no file; false when the member was refused.
  bool picture_allowed_before_source() {
    // The presence of either key is enough to refuse; the value is not looked at.
    if (json_member(member, "warp_grid") || json_member(member, "alpha_mask")) {
      report_unplaced(lower_codes::kImageWarp, "use a named scene image for a warp or alpha mask");
      return false;
    }
    // For `svg_layout` only the value "canvas" is refused here, while either morph key is refused
    // whatever it holds.
    if (json_member(member, "morph_to") || json_member(member, "morph") ||
        json_field_str_is(member, "svg_layout", "canvas")) {
      report_unplaced(kVectorMorph, "template SVG morphing and canvas layout are not supported; use a named scene image");
      return false;
    }
    if (json_member(member, "canvas")) {
      unavailable("template image canvases", "canvas");
      return false;
    }
    return true;
  }

  // The checks run in a fixed order and the first refusal ends the member, so the order decides
  // which finding is shown. No slot or item is added until registration has succeeded, so a
  // refused picture leaves no half-built command behind.
  void lower_picture() {
    const json* image = json_member(member, "image");
    if (image == nullptr) return;
    if (!image->is_string()) {
      report(kImageSourceCode, "image object requires image", "image");
      return;
    }
    const auto& authored = image->get_ref<const std::string&>();
    if (authored.empty()) {
      report(kImageSourceCode, "image path must not be empty", "image");
      return;
    }
    // Runs before the box is computed, so a warped picture with a bad size gets the warp finding
    // alone.
    if (!picture_allowed_before_source()) return;
    const std::optional<DrawBox> box = member_box();
    if (!box) return;
    // Both are needed: the services hold the rules used to read the picture, and the resource
    // registry is indexed later to find its reference.
    if (state.services.images == nullptr || state.resources == nullptr) {
      unavailable("template images", "image");
      return;
    }
    const SceneImageServices& services = *state.services.images;

    // The source, beside the scene file as every scene picture is.
    const std::filesystem::path source = resolve_path_from_base(state.in.reads, authored, state.in.path);
    // An error means bad raster options, while an empty result means the picture is not baked from
    // SVG. A baked SVG with fit "zoom" therefore fails here, with a finding on `svg_mode`, and
    // never reaches the fit check below.
    VectorResult<std::optional<SvgRasterSpec>> svg = parse_svg_options(member, source);
    if (!svg) {
      attach(svg_raster_option_diagnostic(svg.error(), static_cast<std::uint32_t>(index)));
      return;
    }
    const std::optional<SvgRasterSpec>& baked = *svg;
    // Only an SVG that stays an SVG counts as vector. A baked one is handled as a bitmap from here
    // on.
    const bool vector = has_svg_extension(source) && !baked;

    if (template_picture_turns(member)) {
      // A bitmap in an ARGB8888 scene gets the pixel format as the reason. In the other cases the
      // template is what stands in the way, so the feature is reported as unavailable.
      if (!vector && state.pixel_format == kPixelFormatArgb8888)
        report(lower_codes::kImageRotation, "bitmap rotation requires an RGB565 or RGB888 scene", "rotation");
      else
        unavailable("template image rotation", "rotation");
      return;
    }
    const std::string fit = json_field_str_or(member, "fit", "stretch");
    if (std::find(kTemplatePictureFits.begin(), kTemplatePictureFits.end(), fit) == kTemplatePictureFits.end()) {
      report(lower_codes::kImageFit, "unsupported image fit: " + fit, "fit");
      return;
    }
    // Every tinted member ends here. A vector picture is pointed to a named scene image; for a
    // bitmap the wording comes from the shared tint check.
    if (json_member(member, "tint") != nullptr) {
      if (vector)
        report_unplaced(kVectorTint,
                        "template SVG images use source colors; use a named scene image for runtime tint updates");
      else if (std::optional<Diagnostic> refused = check_vector_tint(member, VectorImageFacts{type, source, {}, false}))
        attach(std::move(*refused));
      return;
    }
    // A scale of exactly 1 changes nothing and is let through; any other number, or a value that
    // is not a number, is refused.
    const json* scale = json_member(member, "scale");
    const bool unscaled = scale == nullptr || (scale->is_number() && scale->get<double>() == 1.0);
    if (json_field_bool_or(member, "scalable", false) || !unscaled) {
      // When the scale is absent or 1, the `scalable` flag must be the cause, so the finding
      // points there; otherwise it points at `scale`.
      unavailable("template image scaling", unscaled ? "scalable" : "scale");
      return;
    }
    std::expected<std::optional<VideoOptions>, VideoError> video_options =
        parse_video_options(state.in.reads, source, member);
    // An error is a bad use of video options, such as `video_start_ms` on a PNG. A result holding
    // no options means an ordinary picture.
    if (!video_options) {
      report(lower_codes::kVideo, video_error_text(state.in.reads, video_options.error(), state.in.path), "image");
      return;
    }
    if (std::optional<Diagnostic> refused = check_vector_element(member, VectorImageFacts{type, source, {}, vector})) {
      attach(std::move(*refused));
      return;
    }
    if (vector)
      if (std::expected<VectorExtent, Diagnostic> extent = check_vector_size(member); !extent) {
        attach(std::move(extent.error()));
        return;
      }
    if (!dynamic_declarations_allowed(vector)) return;

    // Stored at the drawn size and copied, unless the runtime places it inside the box.
    const bool placed = vector || (!baked && fit != "stretch" && fit != "fill");
    const std::uint8_t opacity = object_opacity(member);
    const auto image_opacity = static_cast<std::uint8_t>(json_field_u64_or(member, "image_opacity", 255) & 0xFF);
    // Multiplies the two opacities on a 0..255 scale, adding 127 to round to nearest. 128 with 255
    // gives (32640 + 127) / 255 = 128, and 128 with 128 gives 64.
    const auto combined = static_cast<std::uint8_t>((std::uint32_t{opacity} * image_opacity + 127) / 255);
    const std::int64_t w = box->x2 - box->x1;
    const std::int64_t h = box->y2 - box->y1;

    ImageRequest request;
    request.source = source;
    request.width = static_cast<std::uint64_t>(w);
    request.height = static_cast<std::uint64_t>(h);
    // A baked SVG takes its fit and alignment when it is rasterized at the drawn size, which is
    // why it is never placed by the runtime.
    if (baked) request.svg_raster = SvgRasterOptions{baked->fit, baked->position_x, baked->position_y};
    request.svg_element = json_field_str(member, "svg_element");
    const bool video = video_options->has_value();
    request.video = *video_options;
    // A video keeps the drawn size in its request even when the runtime places it.
    if (placed && !video) {
      // A picture the runtime places is stored at its own size; only its header is read.
      std::expected<std::pair<std::uint32_t, std::uint32_t>, ImageError> size;
      if (vector) {
        size = svg_source_size(state.in.reads, source, request.svg_element);
      } else if (ImageResult<ImageDimensions> dims =
                     read_image_dimensions(state.in.reads, source, services.rules.images.containers)) {
        size = std::pair{dims->width, dims->height};
      } else {
        size = std::unexpected(std::move(dims.error()));
      }
      if (!size) {
        report(kResourceImageCode, image_error_text(state.in.reads, size.error(), state.in.path), "image");
        return;
      }
      // A side of zero would leave the runtime nothing to scale from.
      if (size->first == 0 || size->second == 0) {
        report(kImageSourceCode, object_json_path(index) + " image source has zero size", "image");
        return;
      }
      // Replaces the drawn size: a 40 x 10 picture with fit "contain" in a 20 x 20 box is
      // requested as 40 x 10.
      request.width = size->first;
      request.height = size->second;
    }

    TemplateImageNeeds needs;
    needs.vector_svg = vector;
    needs.runtime_placed = placed;
    needs.translucent_placed = placed && combined != 255;
    const std::optional<ImageSourceResult> registered =
        state.services.widgets.register_template_image(state.widget_input(index, member, type), request, needs);
    // No finding is added here; reporting the reason is the job of the method called.
    if (!registered) return;
    const std::optional<std::uint16_t> reference = scene_reference(registered->reference);
    if (!reference) return;

    // The number the blit will get once it is pushed. The slot needs it first and the blit needs
    // the slot's position, so no other item may be pushed in between.
    const auto command = static_cast<std::uint32_t>(state.items.size());
    TemplateSlot picture{slot_stem() + "_IMAGE", kSlotResource, command, 0};
    // The default picture of an instance that sets nothing is the one the member names.
    picture.value = *reference;
    const std::optional<std::uint16_t> slot = add_slot(std::move(picture));
    if (!slot) return;
    const std::size_t start = state.items.size();
    if (placed) {
      BlitImageFit item;
      item.res_ref = *reference;
      item.min_scale_q8 = 128;   // 0.5, the runtime's default range; a template never scales
      item.max_scale_q8 = 1024;  // 4.0
      item.fit_mode = fit_mode_code(baked ? std::string_view("stretch") : std::string_view(fit));
      item.position_x = position_byte("position_x");
      item.position_y = position_byte("position_y");
      item.vector = vector;
      item.state_slot = *slot;
      state.items.push_back(DrawItem{*box, std::move(item)});
    } else if (combined == 255 && registered->resource.alpha_mode == common::alpha_mode::opaque) {
      state.items.push_back(DrawItem{*box, BlitOpaque{*reference, *slot}});
    } else {
      // Reached when the picture has an alpha channel or the combined opacity is below 255; the
      // plain copy above can blend neither.
      state.items.push_back(DrawItem{*box, BlitAlpha{*reference, combined, registered->resource.alpha_mode, *slot}});
    }
    record_commands(state, index, start);
    const auto& effect = state.context.codes.render_effect;
    // The image's declarations were checked above: only those a template instance can set remain.
    const std::array<TemplateDynamicKey, 5> keys{{
        {"x", "X", effect.translate_x},
        {"y", "Y", effect.translate_y},
        {"w", "W", effect.width},
        {"h", "H", effect.height},
        {"opacity", "OPACITY", effect.opacity},
    }};
    // Added after the picture's slot, so `ICON_IMAGE` comes before `ICON_X`. Both name the same
    // command.
    add_dynamic_slots(keys, command);
    register_events(*box);
  }

  /// The member's dynamic declarations against what an image in a template can bind.
  bool dynamic_declarations_allowed(bool vector) {
    const WidgetSpec* spec = widget_registry_entry("image");
    if (spec == nullptr) {
      unavailable("the image widget's declarations", "image");
      return false;
    }
    // Errors are all collected before refusing, so several bad declarations show up together.
    // Findings of lower severity are dropped.
    bool refused = false;
    for (Diagnostic& found : lower_dynamic_template(*spec, member, static_cast<std::uint32_t>(index), true,
                                                    vector ? SvgState::Svg : SvgState::NotSvg))
      if (found.severity == Severity::Error) {
        attach(std::move(found));
        refused = true;
      }
    return !refused;
  }

  /// The registry's reference as an index of the scene's reference table, which the static
  /// bake may already have extended past the registry's own references.
  std::optional<std::uint16_t> scene_reference(std::uint16_t registry_reference) {
    const std::vector<ResourceRef>& refs = state.resources->resource_refs;
    // Checked before the reference is used as an index into the registry.
    if (registry_reference >= refs.size()) {
      unavailable("a template image reference outside the registry", "image");
      return std::nullopt;
    }
    const SceneResourceRef wanted = scene_resource_ref(refs[registry_reference]);
    // The search compares the entries themselves, so two members showing the same picture share
    // one entry.
    const auto found = std::find(state.res_refs.begin(), state.res_refs.end(), wanted);
    if (found != state.res_refs.end()) return static_cast<std::uint16_t>(found - state.res_refs.begin());
    // The value `kNone16` stands for no reference, so the table must stop before an index could
    // reach it.
    if (state.res_refs.size() >= kNone16) {
      scene_table_diagnostic(Error{ErrorKind::OutOfRange, "the scene needs more than 65535 resource references", 0},
                             index, state.diagnostics, state.in.path);
      return std::nullopt;
    }
    state.res_refs.push_back(wanted);
    return static_cast<std::uint16_t>(state.res_refs.size() - 1);
  }

  // "stretch" and "fill" share the last code. Bitmaps with those fits are not placed, so in
  // practice a vector picture is what brings them here.
  static std::uint8_t fit_mode_code(std::string_view fit) {
    if (fit == "contain") return static_cast<std::uint8_t>(ksb::image_fit::contain);
    if (fit == "cover") return static_cast<std::uint8_t>(ksb::image_fit::cover);
    if (fit == "native") return static_cast<std::uint8_t>(ksb::image_fit::native);
    return static_cast<std::uint8_t>(ksb::image_fit::stretch);
  }

  /// round(position x 255) half away from zero, clamped to 0..255; a NaN gives 0.
  std::uint8_t position_byte(std::string_view key) const {
    const double scaled = std::round(json_field_number_or(member, key, 0.5) * 255.0);
    // Written as a negation because every comparison with NaN is false; `scaled < 0.0` would let
    // NaN through to the cast.
    if (!(scaled >= 0.0)) return 0;
    return static_cast<std::uint8_t>(std::min(scaled, 255.0));
  }

  // ---- Progress bars ------------------------------------------------------------------

  void lower_progress() {
    const std::optional<DrawBox> box = member_box();
    if (!box) return;
    const auto object_index = static_cast<std::uint32_t>(index);
    // Bar properties are looked up under this one widget name, so "progress" and "progress_bar"
    // members share their defaults and messages.
    constexpr std::string_view kBar = "progress";
    const std::int64_t radius_value = widget_prop_int(member, kBar, "radius");
    // A negative radius reads as out of range, like one above 65535; the fill reports it.
    const std::uint64_t radius = radius_value < 0 ? UINT64_MAX : static_cast<std::uint64_t>(radius_value);
    const std::uint8_t opacity = object_opacity(member);
    // Taken before the background is drawn, so the recorded range covers both fills.
    const std::size_t start = state.items.size();
    if (const std::optional<ParsedColor> background = optional_color_property(
            member, "bg_color", state.pixel_format, object_index, state.diagnostics, state.in.path)) {
      const std::size_t before = state.items.size();
      push_fill_item(*box, background->value, radius, background->alpha, opacity, std::nullopt, 0, index, state.items,
                     state.diagnostics, state.in.path);
      // The push may add nothing, so the last item is touched only when the list has grown. Only
      // the background is marked opaque here; the foreground is cut by its value and does not
      // cover the whole box.
      if (state.items.size() > before)
        if (auto* fill = std::get_if<FillRect>(&state.items.back().params)) fill->opaque = fill->opacity == 255;
    }
    const std::optional<ParsedColor> foreground =
        optional_color_property(member, "fg_color", state.pixel_format, object_index, state.diagnostics, state.in.path);
    if (!foreground) {
      // Only a missing key gets the warning. The background stays and is recorded, but the member
      // gets no value slot and no events.
      if (json_member(member, "fg_color") == nullptr)
        check_visual_color_present(kBar, "fg_color", index, state.diagnostics, state.in.path);
      record_commands(state, index, start);
      return;
    }
    const bool vertical = widget_prop_bool(member, kBar, "vertical");
    const std::int64_t minimum = widget_prop_int(member, kBar, "min");
    const std::int64_t maximum = widget_prop_int(member, kBar, "max");
    // 5 in 0..10 gives 50, 1 in 0..8 is 12.5 and gives 12, and a value past the end gives 100.
    const std::int64_t percent = value_to_percent(progress_value(member, minimum), minimum, maximum);
    const auto& codes = state.context.codes;
    const std::size_t before = state.items.size();
    push_fill_item(*box, foreground->value, radius, foreground->alpha, opacity, std::nullopt,
                   vertical ? codes.value_mode.height : codes.value_mode.width, index, state.items, state.diagnostics,
                   state.in.path);
    record_commands(state, index, start);
    // The range is recorded first, so a background survives when the foreground adds no item.
    // Without a foreground there is nothing for a slot to drive.
    if (state.items.size() == before) return;
    const auto command = static_cast<std::uint32_t>(before);
    TemplateSlot value{slot_stem() + "_VALUE", 2, command,
                       vertical ? codes.render_effect.height : codes.render_effect.width};
    value.value = static_cast<std::int32_t>(percent);
    const std::optional<std::uint16_t> slot = add_slot(std::move(value));
    if (!slot) return;
    // Here the command comes before its slot, because the push may add nothing. The position is
    // therefore written into the finished item.
    draw_item_set_state_slot(state.items, command, *slot);
    const auto& effect = codes.render_effect;
    // A bar can also bind its radius and alignment, which the picture path does not offer.
    const std::array<TemplateDynamicKey, 8> keys{{
        {"x", "X", effect.translate_x},
        {"y", "Y", effect.translate_y},
        {"w", "W", effect.width},
        {"h", "H", effect.height},
        {"radius", "RADIUS", effect.radius},
        {"opacity", "OPACITY", effect.opacity},
        {"position_x", "POSITION_X", static_cast<std::uint8_t>(ksb::render_effect_kind::position_x)},
        {"position_y", "POSITION_Y", static_cast<std::uint8_t>(ksb::render_effect_kind::position_y)},
    }};
    add_dynamic_slots(keys, command);
    register_events(*box);
  }
};

}  // namespace

void lower_template_image_member(LoweringState& state, TemplateRecord& record, std::uint64_t index,
                                 bool over_box) {
  TemplateMemberLowering lowering(state, record, index);
  lowering.over_box = over_box;
  lowering.lower_picture();
}

void lower_template_progress_member(LoweringState& state, TemplateRecord& record, std::uint64_t index) {
  // The temporary lives until the call ends; its results are left in `state` and `record`.
  TemplateMemberLowering(state, record, index).lower_progress();
}

}  // namespace kav
