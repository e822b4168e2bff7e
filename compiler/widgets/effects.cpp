// Procedural effect widgets: pulses, rings, liquid fills, shimmers, carousels of icons, flip
// cards and charging orbs. None of them is drawn from pixels at build time; each becomes an
// optional backing fill and one procedural command the runtime animates, driven by three
// binds (value, phase, playing) and, on request, one bind per tunable parameter. Carousels
// and flip cards carry their icons and faces as consecutive image references.

#include "compiler/widgets/effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/color.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/scene/context/resource_registry.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/context/scene_events.h"
#include "compiler/scene/lower/box_visuals.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/scene/lower/scene_images.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/support/shared_results.h"
#include "compiler/support/text.h"
#include "compiler/widget/widget.h"
#include "compiler/widgets/data_widget_codes.h"
#include "compiler/widgets/effect_assets.h"
#include "compiler/widgets/widget_families.h"
#include "format/ksb.h"

namespace kav {

namespace {

using nlohmann::json;
namespace effect_pk = ksb::procedural_kind;

// Narrows the format's kind constants to the one byte the command stores, so that comparisons and
// stored values use the same type.
constexpr std::uint8_t effect_kind_code(std::uint32_t code) { return static_cast<std::uint8_t>(code); }

// The three projections differ only in the stored kind. Image lists, binds, taps and bounds treat
// them alike, so a new carousel kind has to be added here to get that handling.
bool effect_is_carousel(std::uint8_t kind) {
  return kind == effect_kind_code(effect_pk::carousel) || kind == effect_kind_code(effect_pk::carousel_tilt) ||
         kind == effect_kind_code(effect_pk::carousel_perspective);
}
bool effect_is_flip(std::uint8_t kind) { return kind == effect_kind_code(effect_pk::flip_card); }
// Decides which unpictured effects may have a box that is not square; see effect_bounds_finding.
bool effect_is_shimmer(std::uint8_t kind) {
  return kind == effect_kind_code(effect_pk::shimmer) || kind == effect_kind_code(effect_pk::shimmer_soft) ||
         kind == effect_kind_code(effect_pk::shimmer_diagonal);
}

Diagnostic effect_finding(const DiagnosticCode& code, std::string message, const OptionalPath& file) {
  return diagnostic_with_file(make_diagnostic(code, std::move(message)), file);
}

// Both ends are inclusive.
struct EffectRangedKey {
  std::string_view key;
  std::int64_t min;
  std::int64_t max;
};
// These ranges are applied to an object of any effect kind, even where the kind does not use the
// member. They also keep later narrowing harmless: period_ms up to 60000 fits 16 bits and opacity
// up to 255 fits 8. The 0..11 for selected follows from the 12 icon maximum;
// lower_effect_image_sets then compares it with the actual count.
constexpr std::array<EffectRangedKey, 11> kEffectRangedKeys{{{"value", 0, 100},
                                                 {"selected", 0, 11},
                                                 {"phase", 0, 65535},
                                                 {"period_ms", 100, 60000},
                                                 {"opacity", 0, 255},
                                                 {"strength", 0, 100},
                                                 {"softness", 0, 100},
                                                 {"ripple", 0, 100},
                                                 {"depth", 0, 100},
                                                 {"spacing", 0, 100},
                                                 {"particles", 0, 6}}};

std::uint64_t effect_u64(const json& object, std::string_view key, std::uint64_t fallback) {
  return json_field_u64_or(object, key, fallback);
}

/// Which procedural kind the object asks for, or the finding that refuses it.
std::expected<std::uint8_t, Diagnostic> effect_kind_of(const json& object, std::string_view type, std::uint64_t index,
                                                       const OptionalPath& file) {
  // The effect member is tested before the type, so a recognised effect name decides the kind
  // whatever the type is.
  const std::string* effect = json_field_str_ptr(object, "effect");
  // The result has three states: an empty string when the member is absent, so the caller uses its
  // default; the text when it is one of the names; and nullopt when it is no string or an unknown
  // name, which the caller turns into a finding.
  const auto style_is = [&](std::string_view key, std::initializer_list<std::string_view> names) -> std::optional<std::string> {
    const json* value = json_member(object, key);
    if (value == nullptr) return std::string();
    if (!value->is_string()) return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    for (std::string_view name : names)
      if (text == name) return text;
    return std::nullopt;
  };
  if (effect && *effect == "pulse") return effect_kind_code(effect_pk::pulse);
  if (effect && *effect == "liquid") return effect_kind_code(effect_pk::liquid);
  if (effect && *effect == "ring") {
    // The style is only validated here, and an absent one passes as an empty string. All ring
    // styles share one kind; effect_options puts the style into the options instead.
    if (!style_is("ring_style", {"solid", "glow", "trail"}))
      return std::unexpected(effect_finding(data_widget_codes::kRingStyle, "ring_style requires solid, glow or trail", file));
    return effect_kind_code(effect_pk::ring);
  }
  if (effect && *effect == "shimmer") {
    const std::optional<std::string> style = style_is("shimmer_style", {"linear", "soft", "diagonal"});
    if (!style)
      return std::unexpected(
          effect_finding(data_widget_codes::kShimmerStyle, "shimmer_style requires linear, soft or diagonal", file));
    if (*style == "soft") return effect_kind_code(effect_pk::shimmer_soft);
    if (*style == "diagonal") return effect_kind_code(effect_pk::shimmer_diagonal);
    return effect_kind_code(effect_pk::shimmer);
  }
  if (type == "carousel") {
    // An absent projection gives an empty string, matches neither name below and ends as
    // perspective.
    const std::optional<std::string> projection = style_is("projection", {"flat", "tilt", "perspective"});
    if (!projection)
      return std::unexpected(effect_finding(data_widget_codes::kCarouselProjection,
                                            object_json_path(index, "projection") + ": expected flat, tilt or perspective",
                                            file));
    if (*projection == "flat") return effect_kind_code(effect_pk::carousel);
    if (*projection == "tilt") return effect_kind_code(effect_pk::carousel_tilt);
    return effect_kind_code(effect_pk::carousel_perspective);
  }
  if (type == "flip_card") return effect_kind_code(effect_pk::flip_card);
  if (type == "charging_orb") {
    // An absent style ends as halo, which is the energy_orb kind.
    const std::optional<std::string> style = style_is("style", {"liquid", "halo", "plasma"});
    if (!style)
      return std::unexpected(effect_finding(data_widget_codes::kOrbStyle,
                                            object_json_path(index, "style") + ": expected liquid, halo or plasma", file));
    // A liquid orb gets the same kind as the plain liquid effect. Code that must tell them apart,
    // such as the default backing, therefore needs the separate orb flag taken from the type.
    if (*style == "liquid") return effect_kind_code(effect_pk::liquid);
    if (*style == "plasma") return effect_kind_code(effect_pk::fusion_orb);
    return effect_kind_code(effect_pk::energy_orb);
  }
  return std::unexpected(effect_finding(data_widget_codes::kEffectKind, "effect requires pulse, ring, liquid or shimmer", file));
}

/// One tunable parameter of the runtime control table.
struct EffectControl {
  // `index` is the parameter number written into the property binding and also the case number in
  // effect_control_applies and effect_control_default, so the three have to change together.
  // `limit` is the upper bound given to the bind.
  std::string_view name;
  std::uint32_t limit;
  std::uint16_t index;
};
// The limits of the numeric entries repeat the maxima of kEffectRangedKeys. The 0 for image_set is
// a placeholder: expand_effect_controls uses the number of additional groups instead.
constexpr std::array<EffectControl, 10> kEffectControls{{{"strength", 100, 0},
                                                         {"softness", 100, 1},
                                                         {"ripple", 100, 2},
                                                         {"particles", 6, 3},
                                                         {"depth", 100, 4},
                                                         {"spacing", 100, 5},
                                                         {"period_ms", 60000, 6},
                                                         {"opacity", 255, 7},
                                                         {"fg_color", kUnbounded, 8},
                                                         {"image_set", 0, 9}}};

// Tells which controls a kind has, so that no bind is made for a parameter it lacks. A glowing
// ring gets strength, softness, period_ms, opacity and fg_color (0, 1, 6, 7, 8); a solid ring
// loses the first two. Index 9, image_set, falls to the default case and belongs to the pictured
// kinds.
bool effect_control_applies(std::uint16_t index, std::uint8_t kind, bool solid_ring) {
  const bool orb = kind == effect_kind_code(effect_pk::energy_orb) || kind == effect_kind_code(effect_pk::fusion_orb);
  const bool carousel = effect_is_carousel(kind);
  const bool flip = effect_is_flip(kind);
  switch (index) {
    case 0:
    case 1:
      return kind == effect_kind_code(effect_pk::pulse) || orb || kind == effect_kind_code(effect_pk::shimmer_soft) ||
             kind == effect_kind_code(effect_pk::shimmer_diagonal) || (kind == effect_kind_code(effect_pk::ring) && !solid_ring);
    case 2:
    case 3:
      return orb;
    case 4:
      return carousel || flip;
    case 5:
      return carousel;
    case 6:
    case 7:
      return true;
    case 8:
      return !carousel && !flip;
    default:
      return carousel || flip;
  }
}

// Strength to spacing repeat the fallbacks in effect_options. Change both together, or a bind
// would start at a different value from the one in the command. Opacity and colour do not come
// through here, because their starting values are passed to expand_effect_controls; image_set
// starts at 0, the primary group.
std::uint32_t effect_control_default(std::uint16_t index, std::uint8_t kind) {
  switch (index) {
    case 0: return 65;
    case 1: return 75;
    case 2: return 45;
    case 3: return 4;
    case 4: return 60;
    case 5: return 50;
    case 6: return effect_is_flip(kind) ? 560 : effect_is_carousel(kind) ? 280 : 2800;
    default: return 0;
  }
}

// `index` is the fill's position in the item list and means something only when `present` is set.
// `alpha` is the colour's own alpha, kept apart from the object's opacity so that a runtime
// opacity bind can carry it.
struct EffectBacking {
  bool present = false;
  std::uint32_t index = 0;
  std::uint8_t alpha = 255;
};

void effect_table_failure(const WidgetLoweringInput& input, const Error& error) {
  scene_table_diagnostic(error, input.index, input.diagnostics, input.file);
}

/// An effect's icon rendered at its thumbnail size and stored, or why it could not be.
using EffectIcon = std::expected<CompiledResource, std::string>;

/// The icons the scenes of one compile share, made once each.
struct EffectIcons {
  using Value = EffectIcon;
};

/// One icon of a carousel or flip card, decoded, fitted, dithered where asked and stored; a
/// project compile renders each once for all its scenes (the registry's copies of carousels
/// and flip cards stand in front of every scene).
std::shared_ptr<const EffectIcon> effect_icon(const FileReads& reads, const std::filesystem::path& path,
                                              const EffectThumbnail& size,
                                              bool dither, SurfaceFormat surface, std::uint32_t stride_alignment,
                                              SharedResults* shared) {
  // Fitting comes before dithering, because resizing afterwards would blend the dither pattern
  // away. The 16-bit casts hold since effect_thumbnail_size gives at most 256 per side.
  const auto make = [&]() -> EffectIcon {
    std::expected<DecodedImage, std::string> image = load_effect_image(reads, path, size.width, size.height, "contain");
    // The path is put in front of the message so that lower_effect_image_sets can find it there
    // and replace it with the name the scene uses.
    if (!image) return std::unexpected(path.string() + ": " + image.error());
    if (dither) dither_rgb565_gradients(*image);
    const GeneratedRaster raster{std::move(image->samples), static_cast<std::uint16_t>(size.width),
                                 static_cast<std::uint16_t>(size.height)};
    ImageResult<CompiledResource> stored = store_generated_raster(path, raster, surface, stride_alignment, true);
    if (!stored) return std::unexpected(fmt_image_error(stored.error()));
    return std::move(*stored);
  };
  // Without a shared store the icon is rendered anew on each call; only the caller's own map of
  // paths then avoids repeats.
  if (shared == nullptr) return std::make_shared<const EffectIcon>(make());
  // The key has to hold every input that changes the stored result. The fit is left out because it
  // is always "contain". A path a.png at 64x64, dithered, with surface 0 and stride alignment 4
  // gives "a.png:64x64:d:0:4".
  const std::string key = path.string() + ":" + std::to_string(size.width) + "x" +
                          std::to_string(size.height) + ":" + (dither ? "d" : "-") + ":" +
                          std::to_string(static_cast<int>(surface)) + ":" + std::to_string(stride_alignment);
  return shared->values<EffectIcons>().get_or_make(key, make);
}

}  // namespace

// Adds the binds for the tunable parameters and attaches them to a command that does not exist
// yet: `command` is the position it will take in the item list, so no item may be pushed between
// computing it and pushing the command. A false return means a diagnostic has been reported and
// the caller must stop. With neither runtime_style nor image sets it adds nothing and returns
// true.
bool expand_effect_controls(const WidgetLoweringInput& input, std::uint32_t command, std::uint8_t kind,
                            std::uint32_t color, std::uint8_t opacity, std::uint8_t fg_alpha, bool has_backing,
                            std::uint32_t backing_index, std::uint8_t backing_alpha) {
  const json& object = input.object;
  const json* style = json_member(object, "runtime_style");
  if (style && !style->is_boolean()) {
    input.diagnostics.push_back(
        effect_finding(data_widget_codes::kEffectControls, "runtime_style must be a boolean", input.file));
    return false;
  }
  const bool runtime_style = style && style->get<bool>();
  const json* sets_value = json_member(object, "image_sets");
  // Counts the additional groups only. image_set may therefore be 0 for the primary group up to
  // and including this count: with two additional groups, 0, 1 and 2 are accepted.
  const std::uint32_t sets = sets_value && sets_value->is_array() ? static_cast<std::uint32_t>(sets_value->size()) : 0;
  if (const json* chosen = json_member(object, "image_set")) {
    const std::optional<std::uint64_t> value = json_int64(*chosen) ? json_uint64(*chosen) : std::nullopt;
    if (!value || *value > sets) {
      input.diagnostics.push_back(effect_finding(data_widget_codes::kEffectImages,
                                                 "image_set must select an existing compiled image group", input.file));
      return false;
    }
  }
  // Only a written "solid" counts. An absent ring_style means trail in effect_options, and such a
  // ring keeps its strength and softness controls.
  const bool solid_ring = json_field_str_is(object, "ring_style", "solid");
  SceneContext& context = input.context;
  const auto& c = context.codes;
  for (const EffectControl& control : kEffectControls) {
    if (!effect_control_applies(control.index, kind, solid_ring)) continue;
    const bool image_set = control.index == 9;
    // image_set depends on there being additional groups, not on runtime_style; the other controls
    // need runtime_style to be true.
    if (image_set ? sets == 0 : !runtime_style) continue;
    // The object index keeps the names of different objects apart: the opacity of object 4 is
    // bound as "__obj4_opacity".
    const std::string name = "__obj" + std::to_string(input.index) + "_" + std::string(control.name);
    std::vector<std::uint32_t> targets{command};
    // Opacity also fades the backing, so a change of this bind has to reach both items.
    if (control.index == 7 && has_backing) targets.push_back(backing_index);
    Result<std::uint16_t> slot;
    if (control.index == 8) {
      slot = context_add_state_bind(context, name, static_cast<std::int32_t>(color), kSlotColor, c.bind_type.color,
                                    c.state_kind.color, kUnbounded, targets);
    } else {
      // Opacity uses the value the caller has already read and clamped. The others are read from
      // the object and capped at INT32_MAX, so the cast to a signed value cannot wrap.
      const std::int32_t initial =
          control.index == 7 ? opacity
                             : static_cast<std::int32_t>(std::min<std::uint64_t>(
                                   effect_u64(object, control.name, effect_control_default(control.index, kind)), INT32_MAX));
      slot = context_add_state_bind(context, name, initial, kSlotValue, c.bind_type.i32, c.state_kind.value,
                                    image_set ? sets : control.limit, targets);
    }
    if (!slot) {
      effect_table_failure(input, slot.error());
      return false;
    }
    // A plain opacity parameter has no place for a second factor. When the foreground has an alpha
    // of its own, or a backing must fade too, each item gets an opacity_u8 binding that carries
    // its own alpha beside the shared slot. Otherwise opacity is bound like any other procedural
    // parameter, with index 7.
    if (control.index == 7 && (fg_alpha != 255 || has_backing)) {
      context.command_properties[command].push_back(
          PropertyBinding{*slot, 0, fg_alpha, static_cast<std::uint8_t>(ksb::render_effect_kind::opacity_u8)});
      if (has_backing)
        context.command_properties[backing_index].push_back(
            PropertyBinding{*slot, 0, backing_alpha, static_cast<std::uint8_t>(ksb::render_effect_kind::opacity_u8)});
    } else {
      // The third field holds the number of additional groups for image_set and 0 for the other
      // parameters.
      context.command_properties[command].push_back(
          PropertyBinding{*slot, control.index, static_cast<std::uint16_t>(image_set ? sets : 0),
                          static_cast<std::uint8_t>(ksb::render_effect_kind::procedural_parameter)});
    }
  }
  return true;
}

// A flip card keeps its proportions at 0.8 of its size, with the longer side at most 256: 200x100
// gives 160x80, and 400x400 is scaled by 0.64 to 256x256. The floor of 8 matters because
// check_effect_image_sets comes here with sides whose bounds have not been checked.
EffectThumbnail effect_thumbnail_size(std::int64_t w, std::int64_t h, bool flip) {
  if (flip) {
    const double scale = std::min(256.0 / static_cast<double>(std::max(w, h)), 0.8);
    const auto side = [&](std::int64_t v) {
      return static_cast<std::uint32_t>(std::max<double>(std::round(static_cast<double>(v) * scale), 8.0));
    };
    return {side(w), side(h)};
  }
  const std::int64_t small = std::min(w, h);
  // Carousel icons are squares of two fifths of the shorter side, kept within 8..128: 100 gives 40
  // and 400 gives 128 instead of 160. Sides below 20 take the fixed 8 before any division, which
  // also keeps zero or negative sides out of the unsigned cast.
  const auto s = static_cast<std::uint32_t>(2 * small < 40 ? 8 : std::min<std::int64_t>(2 * small / 5, 128));
  return {s, s};
}

// Registers the images of all groups as one consecutive run and returns the image count of a group
// in the high 16 bits and the first reference in the low 16. Five icons starting at reference 10
// give 5 * 65536 + 10 = 327690. Image k of group g, with the primary group as 0, lies at first + g
// * count + k. The shape of the lists is checked before the first image is registered.
std::expected<std::uint32_t, Diagnostic> lower_effect_image_sets(const WidgetLoweringInput& input, std::int64_t w,
                                                                 std::int64_t h, bool flip) {
  const json& object = input.object;
  const auto fail = [&](std::string_view label, std::string text) {
    const std::string path = object_json_path(input.index) + "." + std::string(label);
    // The property is the label up to its first bracket, while the path keeps it whole:
    // "image_sets[1][2]" belongs to the property image_sets.
    const std::string property(label.substr(0, label.find('[')));
    return std::unexpected(object_diagnostic(flip ? data_widget_codes::kFlipImages : data_widget_codes::kCarouselIcons,
                                             path + ": " + text, input.index, path, property, input.file));
  };
  // A null value that stands in for an absent front or back. It is not a string, so the loop below
  // reports it as one more invalid path, under the right label.
  static const json kMissing;
  struct Entry {
    const json* value;
    std::string label;
  };
  std::vector<Entry> images;
  std::size_t count = 2;
  if (flip) {
    const json* front = json_member(object, "front");
    const json* back = json_member(object, "back");
    images.push_back({front ? front : &kMissing, "front"});
    images.push_back({back ? back : &kMissing, "back"});
  } else {
    const json* icons = json_member(object, "icons");
    if (icons == nullptr || !icons->is_array()) return fail("icons", "carousel requires icons");
    if (icons->size() < 3 || icons->size() > 12)
      return fail("icons", "carousel requires 3..12 icons and a selected index within the list");
    count = icons->size();
    for (std::size_t k = 0; k < count; ++k) images.push_back({&(*icons)[k], "icons[" + std::to_string(k) + "]"});
  }
  // Only an index past the end is caught here. A negative or non-integer value is left to the
  // range check in effect_member_finding.
  if (const json* selected = json_member(object, "selected"))
    if (const std::optional<std::int64_t> value = json_int64(*selected); value && *value >= 0 &&
                                                                           static_cast<std::uint64_t>(*value) >= count)
      return fail("selected", "carousel requires 3..12 icons and a selected index within the list");
  if (const json* sets = json_member(object, "image_sets")) {
    if (!sets->is_array()) return fail("image_sets", "image_sets must be an array of 1..3 additional image groups");
    if (sets->empty() || sets->size() > 3) return fail("image_sets", "image_sets requires 1..3 additional image groups");
    for (std::size_t g = 0; g < sets->size(); ++g) {
      const json& group = (*sets)[g];
      const std::string label = "image_sets[" + std::to_string(g) + "]";
      if (!group.is_array()) return fail(label, "each image set must be an array of paths");
      // The result has room for a single count, so groups of different lengths could not be
      // addressed from it.
      if (group.size() != count) return fail(label, "each image set must have the same image count as the primary group");
      for (std::size_t k = 0; k < count; ++k) images.push_back({&group[k], label + "[" + std::to_string(k) + "]"});
    }
  }
  // The helper reports into a list, so a local one is used to take its finding out and return it
  // like the others.
  if (input.resources == nullptr) {
    std::vector<Diagnostic> found;
    feature_unavailable_diagnostic("image resources", object_json_path(input.index, flip ? "front" : "icons"),
                                   input.index, found, input.file);
    return std::unexpected(std::move(found.front()));
  }
  ResourceRegistry& registry = *input.resources;
  // The first reference has to fit the low 16 bits of the result, so the whole run is measured
  // before anything is registered.
  if (registry.resource_refs.size() + images.size() > 65535)
    return fail(flip ? "front" : "icons", "carousel resource references exceed the scene limit");
  const EffectThumbnail size = effect_thumbnail_size(w, h, flip);
  // Taken before the loop. The loop then adds one reference per image, in list order, and nothing
  // else may register references in between or the run would have a gap.
  const auto first = static_cast<std::uint32_t>(registry.resource_refs.size());
  // Every image of the object is rendered at one size and fit: a path named twice (an icon
  // shared by two groups) is rendered and stored once, and only referenced again.
  std::map<std::filesystem::path, CompiledResource> rendered;
  for (const Entry& entry : images) {
    if (!entry.value->is_string()) return fail(entry.label, "image path must be a string");
    const auto& text = entry.value->get_ref<const std::string&>();
    if (trim_white_space(text).empty()) return fail(entry.label, "image path must not be empty");
    const std::filesystem::path path = object_file_path(input.reads, input.object, text, input.file);
    // The picture's failures name it as the scene does.
    const auto named = [&](std::string message) {
      rename_path_in_text(message, path, named_path(input.reads, path, input.file));
      return message;
    };
    // A repeated path skips the rendering but still registers a reference, because each image
    // needs its own place in the run.
    if (const auto known = rendered.find(path); known != rendered.end()) {
      const std::uint32_t key = image_resource_key(registry, known->second);
      if (ImageResult<std::uint16_t> ref = register_image_reference(registry, key, true); !ref)
        return fail(entry.label, fmt_image_error(ref.error()));
      continue;
    }
    // The error code overload does not throw. A path that cannot be examined counts as no
    // directory here and goes on to effect_icon, whose load then reports the failure.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
      return fail(entry.label, named(path.string() + ": expected an image file, found a directory"));
    // Only flip card faces are dithered, and only for pixel format 0; carousel icons are stored
    // undithered. Pixel formats above 2 use surface format 2.
    const std::shared_ptr<const EffectIcon> stored =
        effect_icon(input.reads, path, size, flip && input.pixel_format == 0,
                    static_cast<SurfaceFormat>(std::min<std::uint8_t>(input.pixel_format, 2)), registry.stride_alignment,
                    input.images != nullptr ? input.images->rules.images.shared : nullptr);
    if (!*stored) return fail(entry.label, named(stored->error()));
    // The same picture in two places is stored once; the references stay consecutive.
    const std::uint32_t key = image_resource_key(registry, **stored);
    rendered.emplace(path, **stored);
    if (ImageResult<std::uint16_t> ref = register_image_reference(registry, key, true); !ref)
      return fail(entry.label, fmt_image_error(ref.error()));
  }
  return static_cast<std::uint32_t>(count << 16) | first;
}

void check_effect_image_sets(const WidgetLoweringInput& input) {
  // Runs the same lowering for what it does to the registry and the shared icons; neither the
  // packed result nor a finding is passed on. The sides go in without the check of
  // effect_bounds_finding.
  const bool flip = input.type == "flip_card";
  (void)lower_effect_image_sets(input, widget_prop_int(input.object, "effect", "w"),
                                widget_prop_int(input.object, "effect", "h"), flip);
}

namespace {

// The first finding about the effect's own members: the charging state of an orb, a tunable
// value out of its range, the flipped and playing states.
std::optional<Diagnostic> effect_member_finding(const WidgetLoweringInput& input, bool orb) {
  const json& object = input.object;
  if (orb)
    if (const json* charging = json_member(object, "charging"); charging && !charging->is_boolean())
      return effect_finding(data_widget_codes::kChargingState, "charging must be a boolean", input.file);
  // Stops at the first bad member in table order. An absent member is accepted, while one that is
  // present must be an integer within its range: opacity 256 or "50" as text is refused. The
  // clamps and casts in lower_effect_widget come after this.
  for (const EffectRangedKey& ranged : kEffectRangedKeys) {
    const json* value = json_member(object, ranged.key);
    if (value == nullptr) continue;
    const std::optional<std::int64_t> number = json_int64(*value);
    if (!number || *number < ranged.min || *number > ranged.max)
      return effect_finding(data_widget_codes::kEffectValue,
                            object_json_path(input.index, ranged.key) + ": expected " + std::to_string(ranged.min) +
                                ".." + std::to_string(ranged.max),
                            input.file);
  }
  if (const json* flipped = json_member(object, "flipped"); flipped && !flipped->is_boolean())
    return effect_finding(data_widget_codes::kFlipState, "flipped must be a boolean", input.file);
  if (const json* playing = json_member(object, "playing"); playing && !playing->is_boolean())
    return effect_finding(data_widget_codes::kEffectPlaying, "playing must be a boolean", input.file);
  return std::nullopt;
}

// The finding when the effect's box is no static box of the sides its kind takes.
std::optional<Diagnostic> effect_bounds_finding(const WidgetLoweringInput& input, std::uint8_t kind, std::int64_t w,
                                                std::int64_t h) {
  const json& object = input.object;
  const std::uint64_t index = input.index;
  const bool pictured = effect_is_carousel(kind) || effect_is_flip(kind);
  // Pictured kinds need at least 32 pixels a side and the others 1; the upper limit of 512 is
  // shared.
  const std::int64_t least = pictured ? 32 : 1;
  const bool square_free = effect_is_shimmer(kind) || pictured;
  const bool templated = json_member(object, "template") != nullptr;
  if (!(w < least || w > 512 || h < least || h > 512 || (!square_free && w != h) || templated ||
        json_member(object, "__kav_dynamic")))
    return std::nullopt;
  // The finding names the field to change: the template, else the side out of range (a
  // layout may have set it), else the width of a box that is not square.
  const std::string_view field = templated ? "template" : (h < least || h > 512) && w >= least && w <= 512 ? "h" : "w";
  Diagnostic bounds = diagnostic_at_property(
      diagnostic_with_path_owned(
          effect_finding(data_widget_codes::kEffectBounds,
                         object_json_path(index) +
                             ": effects require static 1..512 pixel bounds (carousel/flip_card: 32..512), square "
                             "bounds except shimmer/carousel/flip_card, and no templates or dynamic geometry",
                         input.file),
          object_json_path(index)),
      static_cast<std::uint32_t>(index), field);
  // Bounds that are not square are made so by both sides: a use that gave either has the fault.
  if (field != "template") bounds.depends_on = {"w", "h"};
  return bounds;
}

// The fill behind the effect, when it has one: a rect behind a shimmer, an ellipse behind the
// others (a liquid orb has one of its own colour unless it names one).
EffectBacking push_effect_backing(const WidgetLoweringInput& input, std::uint8_t kind, bool orb, const DrawBox& box,
                                  std::uint8_t opacity) {
  std::optional<ParsedColor> backing = optional_color_property(
      input.object, "bg_color", input.pixel_format, static_cast<std::uint32_t>(input.index), input.diagnostics,
      input.file);
  // The default fill needs both the orb type and the liquid kind, so a plain liquid effect without
  // bg_color gets no backing.
  if (!backing && orb && kind == effect_kind_code(effect_pk::liquid))
    backing = parse_color(json("#153D4A"), input.pixel_format).value_or(ParsedColor{});
  if (!backing) return EffectBacking{};
  // The position is read before the push, when the list's size is the index the fill is about to
  // take.
  const EffectBacking fill{true, static_cast<std::uint32_t>(input.items.size()), backing->alpha};
  // The object's opacity and the colour's alpha are combined for the starting look; the returned
  // record keeps the alpha alone for expand_effect_controls.
  const std::uint8_t backing_opacity = mul255(opacity, backing->alpha);
  if (kind == effect_kind_code(effect_pk::shimmer))
    input.items.push_back(DrawItem{box, FillRect{backing->value, 0, false, backing_opacity, 0, 0, std::nullopt}});
  else
    input.items.push_back(DrawItem{box, FillEllipse{backing->value, 0, backing_opacity, std::nullopt}});
  return fill;
}

// The three state slots that drive the procedural command.
struct EffectSlots {
  std::uint16_t value = 0;
  std::uint16_t phase = 0;
  std::uint16_t playing = 0;
};

// The value, phase and playing binds of the effect's command, from the object's starting state:
// a carousel's value is its selected icon and its phase the turn that shows it, a flip card's
// its face; the others start at their written value and phase.
Result<EffectSlots> bind_effect_state(const WidgetLoweringInput& input, std::uint8_t kind, bool orb,
                                      std::uint32_t command, std::uint32_t per_group) {
  const json& object = input.object;
  const std::uint64_t index = input.index;
  const bool carousel = effect_is_carousel(kind);
  const bool flip = effect_is_flip(kind);
  SceneContext& context = input.context;
  const auto& c = context.codes;
  const std::string prefix = "__obj" + std::to_string(index) + "_";
  const bool flipped = json_field_bool_or(object, "flipped", false);
  const std::uint64_t selected = effect_u64(object, "selected", 0);
  // The value bind takes its name from a helper that is given the object, whereas phase and
  // playing use the fixed prefix.
  const std::string value_name = object_value_bind_name(object, index);
  const std::int64_t value_initial = flip ? (flipped ? 1 : 0)
                                          : carousel ? static_cast<std::int64_t>(selected)
                                                     : static_cast<std::int64_t>(effect_u64(object, "value", 100));
  // The highest valid value is the last image: five icons allow 0..4 and a flip card, with two
  // faces, 0..1. Other effects run to 100. per_group is at least 1 here, so the subtraction cannot
  // wrap.
  const std::uint32_t value_limit = carousel || flip ? per_group - 1 : 100;
  // A full turn is 65536 steps. Icon 2 of 5 starts at 2 * 65536 / 5 = 26214, and a flipped card at
  // half a turn, 32768. As selected is below per_group, the result stays below 65536 and within
  // the bind's limit.
  const std::int64_t phase_initial = flip ? (flipped ? 32768 : 0)
                                          : carousel ? static_cast<std::int64_t>(selected * 65536 / per_group)
                                                     : static_cast<std::int64_t>(effect_u64(object, "phase", 0));
  // Carousels start at rest and the other effects start playing, unless the object says otherwise.
  bool playing = json_field_bool_or(object, "playing", !carousel);
  // For an orb a written charging overrides playing, which serves only as the fallback.
  if (orb) playing = json_field_bool_or(object, "charging", playing);
  const std::array<std::uint32_t, 1> targets{command};
  const auto bind = [&](const std::string& name, std::int64_t initial, std::uint32_t limit) {
    return context_add_state_bind(context, name, static_cast<std::int32_t>(initial), kSlotValue, c.bind_type.i32,
                                  c.state_kind.value, limit, targets);
  };
  EffectSlots slots;
  Result<std::uint16_t> value_slot = bind(value_name, value_initial, value_limit);
  if (!value_slot) return std::unexpected(value_slot.error());
  slots.value = *value_slot;
  // A flip card's phase ends at half a turn, where its back is shown; the others may use the whole
  // 16-bit range.
  Result<std::uint16_t> phase_slot = bind(prefix + "phase", phase_initial, flip ? 32768 : 65535);
  if (!phase_slot) return std::unexpected(phase_slot.error());
  slots.phase = *phase_slot;
  Result<std::uint16_t> playing_slot = bind(prefix + "playing", playing ? 1 : 0, 1);
  if (!playing_slot) return std::unexpected(playing_slot.error());
  slots.playing = *playing_slot;
  return slots;
}

// The tunables the runtime reads for the effect's kind, each a byte.
ProceduralOptions effect_options(const json& object, std::uint8_t kind) {
  const bool carousel = effect_is_carousel(kind);
  const bool flip = effect_is_flip(kind);
  // Caps at 255 before the narrowing, so a larger number would saturate instead of wrapping round.
  const auto byte_of = [&](std::string_view key, std::uint64_t fallback) {
    return static_cast<std::uint8_t>(std::min<std::uint64_t>(effect_u64(object, key, fallback), 255));
  };
  // The last option byte has two uses: the particle count, or for a ring its style as 0 for solid,
  // 1 for glow and 2 for trail, the default.
  std::uint8_t bubbles = byte_of("particles", 4);
  if (kind == effect_kind_code(effect_pk::ring)) {
    const std::string style = json_field_str_or(object, "ring_style", "trail");
    bubbles = style == "solid" ? 0 : style == "glow" ? 1 : 2;
  }
  // The second and third bytes also change meaning with the kind. They hold depth and spacing for
  // a carousel, depth and ripple for a flip card, and softness and ripple for the rest.
  return ProceduralOptions{byte_of("strength", 65), carousel || flip ? byte_of("depth", 60) : byte_of("softness", 75),
                           carousel ? byte_of("spacing", 50) : byte_of("ripple", 45), bubbles};
}

// The effect's taps: a carousel or flip card always takes them, calling back on a change of
// value when it has a callback and no events of its own; the others only when asked.
Result<void> register_effect_events(const WidgetLoweringInput& input, bool pictured, const Rect16& hit) {
  const json& object = input.object;
  const bool events = json_member(object, "events") != nullptr;
  const bool callback = json_member(object, "callback") != nullptr;
  // With neither events nor a callback a pictured effect still gets a behaviour over its box, so
  // it can take taps without calling back.
  if (pictured && !events && !callback) return context_add_behavior_anon(input.context, input.index, hit);
  if (pictured && !events) {
    // The event is added to a copy because the scene's own object is read-only here and must keep
    // the members it was written with.
    json copy = object;
    copy["events"] = json::array({json{{"event", "value"}, {"action", "call"}}});
    return register_object_events(input.context, input.objects, copy, input.index, hit, input.rules,
                                  input.diagnostics, input.file);
  }
  if (events || callback)
    return register_object_events(input.context, input.objects, object, input.index, hit, input.rules,
                                  input.diagnostics, input.file);
  return {};
}

}  // namespace

// Lowers one effect in a fixed order: parent, kind, members, bounds, backing, images, controls,
// state binds, command, taps. A failing step reports its finding and ends the lowering. The order
// matters, because later steps rely on checked ranges and the binds refer to items by their
// position in the list.
void lower_effect_widget(const WidgetLoweringInput& input) {
  const json& object = input.object;
  const std::uint64_t index = input.index;
  std::vector<std::uint64_t> walk;
  const std::optional<ObjectOrigin> origin =
      validate_object_parent(input.objects, index, input.origins, input.diagnostics, input.file, walk);
  if (!origin) return;
  // Stores the resolved origin under this object's index, when the list has a place for it, before
  // the kind or size can be refused.
  if (index < input.origins.size()) input.origins[index] = *origin;
  const std::int64_t w = widget_prop_int(object, "effect", "w");
  const std::int64_t h = widget_prop_int(object, "effect", "h");
  const auto report = [&](Diagnostic diagnostic) { input.diagnostics.push_back(std::move(diagnostic)); };

  const std::expected<std::uint8_t, Diagnostic> chosen = effect_kind_of(object, input.type, index, input.file);
  if (!chosen) return report(chosen.error());
  const std::uint8_t kind = *chosen;
  const bool carousel = effect_is_carousel(kind);
  const bool flip = effect_is_flip(kind);
  // Taken from the type, because a liquid orb has the same kind as a plain liquid effect.
  const bool orb = input.type == "charging_orb";
  if (std::optional<Diagnostic> finding = effect_member_finding(input, orb)) return report(std::move(*finding));
  if (std::optional<Diagnostic> finding = effect_bounds_finding(input, kind, w, h)) return report(std::move(*finding));
  const std::optional<DrawBox> box = box_in_i16(origin->x, origin->y, w, h);
  if (!box) {
    check_rect_coordinate_range(index, input.diagnostics, input.file);
    return;
  }

  // The colour falls back in steps: the object's fg_color, then the default of its widget type,
  // then #38BDF8, and last an empty ParsedColor should the default not parse.
  const ParsedColor fg =
      optional_color_property(object, "fg_color", input.pixel_format, static_cast<std::uint32_t>(index),
                              input.diagnostics, input.file)
          .value_or(parse_color(json(widget_prop_str(object, input.type, "fg_color").value_or("#38BDF8")),
                                input.pixel_format)
                        .value_or(ParsedColor{}));
  const auto opacity = static_cast<std::uint8_t>(std::min<std::uint64_t>(effect_u64(object, "opacity", 255), 255));
  // The backing has to be pushed before the command's position is computed. It thereby comes ahead
  // of the command in the item list.
  const EffectBacking fill = push_effect_backing(input, kind, orb, *box, opacity);
  std::uint32_t color = fg.value;
  std::uint32_t per_group = 1;
  if (carousel || flip) {
    std::expected<std::uint32_t, Diagnostic> sets = lower_effect_image_sets(input, w, h, flip);
    if (!sets) return report(std::move(sets.error()));
    // For pictured kinds the command's colour field carries the packed image count and first
    // reference instead of a colour. The count is unpacked again because the state binds need it
    // for their limits and starting phase.
    color = *sets;
    per_group = *sets >> 16;
  }
  // Fixed here and used as the target of the binds below. The command itself is pushed only after
  // they exist, since it needs their slot numbers, so nothing else may be added to the items until
  // then.
  const auto command = static_cast<std::uint32_t>(input.items.size());
  if (!expand_effect_controls(input, command, kind, color, opacity, fg.alpha, fill.present, fill.index, fill.alpha))
    return;

  const Result<EffectSlots> slots = bind_effect_state(input, kind, orb, command, per_group);
  if (!slots) return effect_table_failure(input, slots.error());
  const auto period = static_cast<std::uint16_t>(effect_u64(object, "period_ms", flip ? 560 : 2800));
  // The command starts with the object's opacity multiplied by the foreground's alpha, the same
  // two factors that expand_effect_controls binds separately.
  input.items.push_back(DrawItem{*box, DrawProcedural{color, effect_options(object, kind), slots->phase, slots->playing,
                                                      period, kind, mul255(opacity, fg.alpha), slots->value}});

  if (Result<void> done = register_effect_events(input, carousel || flip, rect16_of(*box)); !done)
    effect_table_failure(input, done.error());
}

}  // namespace kav
