// The static bake. It takes the longest prefix of the draw list that runtime state never
// reaches (no slot, no bind, no hit, no visibility group, no moving or runtime object, only
// fills, texts and stored images), picks the region to render, paints it, registers the
// image and replaces the baked commands by one static tile. Any refusal leaves every input
// exactly as it was.

#include "compiler/scene/passes/static_bake.h"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/project/profile.h"
#include "compiler/scene/passes/bake_canvas.h"
#include "compiler/scene/passes/passes_codes.h"
#include "compiler/scene/screen_background.h"
#include "compiler/support/hash.h"
#include "compiler/support/json_access.h"
#include "format/common.h"
#include "format/krb.h"
#include "format/ksb.h"

namespace kav {

namespace {

using nlohmann::json;

// Replaces the opening commands of a draw list with one tile command and the image it shows, in
// two phases. The first phase only reads its input: it marks what runtime state touches, measures
// the run that may be baked, grows a region over it and paints that region on a private canvas,
// and it may still give up. The second phase appends the image and its reference, shrinks the
// items and owners together, and then renumbers the tables that store command positions. Nothing
// is rolled back, so refusals have to come before the first append.
constexpr std::uint64_t kNoBakeParent = UINT64_MAX;

/// Commands that runtime state refers to, by position.
std::vector<std::uint8_t> bake_dynamic_commands(const StaticBakeInput& in) {
  const std::size_t n = in.items.size();
  std::vector<std::uint8_t> dynamic(n, 0);
  // Positions past the end of the list are ignored, so a table entry that names no command cannot
  // write outside the vector.
  const auto mark = [&](std::uint64_t c) {
    if (c < n) dynamic[c] = 1;
  };
  const SceneContext& context = in.context;
  // Marking only the first command of a hit object is enough, because the bake takes a prefix and
  // stops at the first mark. An object with commands 4 to 6 marks 4, and the run then ends at 4 at
  // the latest.
  for (const BehaviorTarget& hit : context.behavior_targets)
    if (hit.object < in.ranges.size() && in.ranges[hit.object].flag != 0 && in.ranges[hit.object].count != 0)
      mark(in.ranges[hit.object].first);
  // The first command stands for the whole group for the same reason. An empty group is skipped,
  // since its first position then covers no command.
  for (const RenderEffect& group : context.effects)
    if (group.command_count != 0) mark(group.first_command);
  for (const auto& [command, bindings] : context.command_properties) mark(command);
  for (const BindRecord& bind : context.binds)
    for (std::uint32_t target : bind.targets) mark(target);
  // References of other kinds carry numbers that are not command positions, so the kind is checked
  // before marking.
  for (const TargetRef& ref : context_target_ref_list(context))
    if (ref.kind == context.codes.effect_kind.command) mark(ref.target);
  // Hit geometry names a command of its own; keep it out of the bake whatever it is.
  for (const BehaviorTarget& hit : context.behavior_targets)
    if (hit.command) mark(*hit.command);
  return dynamic;
}

/// Objects whose commands may change or move: runtime objects, moving containers and
/// objects, overlays; then every object below one of them.
std::vector<std::uint8_t> bake_dynamic_objects(const StaticBakeInput& in, std::span<const json> objects,
                                               const std::vector<std::uint64_t>& parents) {
  const std::size_t n = objects.size();
  std::vector<std::uint8_t> own(n, 0);
  // This pass records only an object's own reasons to stay out of the bake; what it inherits from
  // its parents is added below.
  for (std::size_t i = 0; i < n; ++i) {
    // The runtime flags may cover fewer objects than the scene has; an object beyond them counts
    // as not runtime.
    if (i < in.runtime_objects.size() && in.runtime_objects[i]) own[i] = 1;
    if (json_member(objects[i], "__kav_overlay") != nullptr) own[i] = 1;
  }
  for (const auto& [object, container] : in.context.navigation_containers)
    if (object < n) own[object] = 1;
  for (const DynamicPosition& entry : in.context.dynamic_positions)
    if (entry.object < n) own[entry.object] = 1;
  // Resolved once per object, parents first; a parent cycle stops where it closes.
  std::vector<std::int8_t> below(n, -1);
  std::vector<std::uint8_t> on_chain(n, 0);
  std::vector<std::uint64_t> chain;
  // Each walk climbs from an object towards its root and leaves a final value on everything it
  // visited, so later walks stop early and the total work stays linear in the number of objects.
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t k = i;
    chain.clear();
    // The climb ends at a missing parent (its marker is never below n), at an ancestor already
    // resolved, or at an object already on this chain.
    while (k < n && below[k] < 0 && !on_chain[k]) {
      on_chain[k] = 1;
      chain.push_back(k);
      k = parents[k];
    }
    std::int8_t value = k < n && below[k] >= 0 ? below[k] : 0;
    // Unwinding starts at the topmost object, so a parent's value is known before its child needs
    // it. If object 0 has parent 2 and only 2 moves, the chain is 0, 2: object 2 resolves to 1
    // first, and 0 then inherits it.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      value = static_cast<std::int8_t>(value || own[*it]);
      below[*it] = value;
      on_chain[*it] = 0;
    }
  }
  std::vector<std::uint8_t> result(n);
  for (std::size_t i = 0; i < n; ++i) result[i] = below[i] > 0 ? 1 : 0;
  return result;
}

// Asked while the run is being measured, so a refusal here only shortens the prefix. A command
// that passes but then fails to paint abandons the whole bake instead.
bool bake_kind_allowed(const DrawItem& item, const BakeSources& sources) {
  switch (draw_item_kind(item)) {
    case DrawKind::FillRect:
    case DrawKind::FillRoundRect:
    case DrawKind::DrawGlyphRun:
      return true;
    case DrawKind::BlitOpaque:
    case DrawKind::BlitAlpha: {
      const std::uint16_t ref = std::holds_alternative<BlitOpaque>(item.params) ? std::get<BlitOpaque>(item.params).res_ref
                                                                                 : std::get<BlitAlpha>(item.params).res_ref;
      const std::optional<BakeImage> image = sources.image(ref);
      // An image that is unknown or held in any codec but the plain stored one ends the run.
      return image && image->codec == common::codec::store;
    }
    default:
      return false;
  }
}

/// Paints commands start..end-1; false when one of them cannot be painted.
bool paint_bake_region(BakeCanvas& canvas, std::span<const DrawItem> items, const BakeRegion& region,
                       const BakeSources& sources) {
  // Commands are painted in list order, since later ones must cover or blend over earlier ones.
  // Only the canvas is written, so stopping halfway leaves the scene tables untouched.
  for (std::size_t p = region.start; p < region.end; ++p) {
    const DrawItem& item = items[p];
    if (const auto* fill = std::get_if<FillRect>(&item.params)) {
      paint_bake_fill_rect(canvas, item.box, *fill);
    } else if (const auto* round = std::get_if<FillRoundRect>(&item.params)) {
      paint_bake_round_rect(canvas, item.box, *round);
    } else if (const auto* run = std::get_if<DrawGlyphRun>(&item.params)) {
      if (!paint_bake_glyph_run(canvas, item.box, *run, sources)) return false;
    } else if (const auto* blit = std::get_if<BlitOpaque>(&item.params)) {
      const std::optional<BakeImage> image = sources.image(blit->res_ref);
      if (!image || !blit_image_to_canvas(canvas, item.box, *image, 255, false)) return false;
    } else if (const auto* alpha = std::get_if<BlitAlpha>(&item.params)) {
      const std::optional<BakeImage> image = sources.image(alpha->res_ref);
      if (!image || !blit_image_to_canvas(canvas, item.box, *image, alpha->opacity, true)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Shared edges count as inside, so a box lies inside itself.
bool box_inside(const DrawBox& inner, const DrawBox& outer) {
  return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}

/// A full-opacity plain fill without a slot: it paints its own colour over its whole box.
bool is_plain_opaque_fill(const DrawItem& item) {
  const auto* fill = std::get_if<FillRect>(&item.params);
  return fill != nullptr && fill->opacity == 255 && fill->grad_dir == ksb::grad_dir::none && fill->value_mode == 0 &&
         !fill->state_slot;
}

/// Renumbers every stored command position after positions start..end-1 became one tile at
/// `start`: later positions move down, baked ones now name the tile.
void renumber_after_bake(StaticBakeInput& in, std::size_t start, std::size_t end, std::uint64_t tile_owner) {
  // The tile keeps one place, so one position fewer than the number of baked commands disappears.
  // With start 1 and end 4, two go: 0 stays, 1 to 3 become 1, 4 becomes 2 and 5 becomes 3.
  const std::uint32_t removed = static_cast<std::uint32_t>(end - start - 1);
  const auto moved = [&](std::uint64_t c) -> std::uint64_t {
    if (c < start) return c;
    if (c >= end) return c - removed;
    return start;
  };
  const std::uint64_t s = start, e = end;
  for (ObjectCommandRange& range : in.ranges) {
    // Ranges with a zero flag are left alone; only the tile's owner may gain a range, further
    // down.
    if (range.flag == 0) continue;
    const std::uint64_t first = range.first;
    const std::uint64_t last = first + range.count;  // exclusive
    // A range that ends at or before the tile keeps both its start and its count.
    if (last <= s) continue;
    if (first >= e) {
      range.first = static_cast<std::uint32_t>(first - removed);
    } else if (first >= s && last <= e) {
      // All of this object's commands went into the image, so its range is emptied; the tile is
      // credited to a single owner below.
      range = ObjectCommandRange{};
    } else if (first < s && last <= e) {
      // Only the tail was baked, so the range is cut back to end just before the tile.
      range.count = static_cast<std::uint16_t>(s - first);
    } else if (first < s) {
      // The range covers the baked span on both sides, so it keeps its start and already includes
      // the tile. Ten commands from 0 with 2 to 4 baked become eight.
      range.count = static_cast<std::uint16_t>(range.count - removed);
    } else {
      // Only the head was baked. What is left starts right after the tile and has as many commands
      // as lay past the old end.
      range.first = static_cast<std::uint32_t>(s + 1);
      range.count = static_cast<std::uint16_t>(last - e);
    }
  }
  // The loop above left the tile out of any range that was not spanning it, so the owner of the
  // first baked command gets it back here.
  if (tile_owner < in.ranges.size()) {
    ObjectCommandRange& owner = in.ranges[tile_owner];
    if (owner.flag == 0) {
      owner = ObjectCommandRange{1, static_cast<std::uint32_t>(s), 1};
    } else if (owner.first >= s) {
      // The owner's head was baked, so its range is pulled back by one to take in the tile.
      // Commands 0 to 4 with 0 to 2 baked became start 1, count 2, and now become start 0, count
      // 3.
      owner.first = static_cast<std::uint32_t>(s);
      owner.count = static_cast<std::uint16_t>(owner.count + 1);
    } else if (std::uint64_t{owner.first} + owner.count <= s) {
      // The owner's range was cut to end at the tile, so one more command makes it include the
      // tile. A range reaching past the tile matches no branch, because it already counts it.
      owner.count = static_cast<std::uint16_t>(owner.count + 1);
    }
  }
  SceneContext& context = in.context;
  // The run stops before the first command of every non-empty group, so such groups lie wholly
  // behind the region: only their start moves and their count holds.
  for (RenderEffect& group : context.effects)
    if (group.command_count != 0 && group.first_command >= e) group.first_command -= removed;
  for (BindRecord& bind : context.binds)
    for (std::uint32_t& target : bind.targets) target = static_cast<std::uint32_t>(moved(target));
  for (std::uint32_t& target : context.target_pool) target = static_cast<std::uint32_t>(moved(target));
  // The positions are the keys of this map, so it is rebuilt rather than edited in place.
  std::map<std::uint32_t, std::vector<PropertyBinding>> properties;
  for (auto& [command, bindings] : context.command_properties)
    properties.insert_or_assign(static_cast<std::uint32_t>(moved(command)), std::move(bindings));
  context.command_properties = std::move(properties);
  for (BehaviorTarget& hit : context.behavior_targets)
    if (hit.command) hit.command = static_cast<std::uint32_t>(moved(*hit.command));
  // Several baked members collapse into the tile's position, which the set then holds once.
  std::set<std::uint64_t> decorations;
  for (std::uint64_t c : context.command_set) decorations.insert(moved(c));
  context.command_set = std::move(decorations);
  // This vector is indexed by command position. The entry at start is kept for the tile and the
  // rest of the span is removed; the end is clamped because the vector may be shorter than the
  // list.
  if (context.command_groups.size() > start)
    context.command_groups.erase(context.command_groups.begin() + static_cast<std::ptrdiff_t>(start) + 1,
                                 context.command_groups.begin() +
                                     static_cast<std::ptrdiff_t>(std::min(end, context.command_groups.size())));
  const std::uint8_t command_kind = context.codes.effect_kind.command;
  context_rebuild_target_refs(context, [&](std::uint8_t kind, std::uint32_t target, std::vector<std::uint32_t>& out) {
    // Only references of the command kind are positions; the others pass through unchanged.
    out.push_back(kind == command_kind ? static_cast<std::uint32_t>(moved(target)) : target);
  });
  // The passes' map, or the identity when they kept every command in place, carried on.
  if (in.command_map.empty()) {
    // The items have already been shrunk, so adding the removed count gives the length before the
    // bake. Calling this before the erase would make the map too long.
    in.command_map.resize(in.items.size() + removed);
    for (std::size_t c = 0; c < in.command_map.size(); ++c) in.command_map[c] = CommandMapEntry{true, c};
  }
  // Entries for commands the passes dropped have no position to move and stay as they are.
  for (CommandMapEntry& entry : in.command_map)
    if (entry.kept) entry.position = moved(entry.position);
}

}  // namespace

// Works in 64 bits so that wide rows do not wrap. A width of 50 at 2 bytes is 100 raw bytes; with
// an alignment of 64 that gives 163 / 64 = 2 units, so 128.
std::uint64_t bake_row_stride(std::uint64_t width, std::uint32_t bytes_per_pixel, std::uint32_t stride_alignment) {
  const std::uint64_t alignment = std::max<std::uint32_t>(stride_alignment, 1);
  const std::uint64_t raw = width * bytes_per_pixel;
  return (raw + alignment - 1) / alignment * alignment;
}

// Keeps the last candidate that satisfied both limits while growing, so a longer region replaces a
// shorter one. An empty interval, or one starting past the list, gives none.
std::optional<BakeRegion> choose_bake_region(std::span<const DrawItem> items, std::size_t first, std::size_t run_end,
                                             std::int32_t screen_w, std::int32_t screen_h,
                                             std::uint32_t bytes_per_pixel, std::uint32_t stride_alignment,
                                             std::uint64_t max_bytes, std::uint32_t min_commands) {
  std::optional<BakeRegion> candidate;
  run_end = std::min(run_end, items.size());
  if (first >= run_end) return candidate;
  DrawBox raw = items[first].box;
  for (std::size_t k = 1; first + k <= run_end; ++k) {
    if (k > 1) {
      const DrawBox& b = items[first + k - 1].box;
      // The union is kept unclamped and clamped afresh on each step.
      raw = DrawBox{std::min(raw.x1, b.x1), std::min(raw.y1, b.y1), std::max(raw.x2, b.x2), std::max(raw.y2, b.y2)};
    }
    const std::int32_t x1 = std::max<std::int32_t>(raw.x1, 0);
    const std::int32_t y1 = std::max<std::int32_t>(raw.y1, 0);
    const std::int32_t x2 = std::min<std::int32_t>(raw.x2, screen_w);
    const std::int32_t y2 = std::min<std::int32_t>(raw.y2, screen_h);
    // A union still wholly off the screen is no candidate yet, but a later command can bring it
    // into view, so the search goes on.
    if (x2 <= x1 || y2 <= y1) continue;
    const std::uint64_t bytes =
        bake_row_stride(static_cast<std::uint64_t>(x2 - x1), bytes_per_pixel, stride_alignment) *
        static_cast<std::uint64_t>(y2 - y1);
    // The union never shrinks, so neither does its byte size; once over the limit, no longer
    // region can fit again.
    if (max_bytes != 0 && bytes > max_bytes) break;
    // The casts below lose nothing: after the checks above, the clamped edges lie between 0 and
    // the boxes' own coordinates.
    if (k >= min_commands)
      candidate = BakeRegion{first, first + k,
                             DrawBox{static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                                     static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2)},
                             bytes};
  }
  return candidate;
}

std::vector<std::uint64_t> collect_object_parents(std::span<const json> objects) {
  // Entries start as the no-parent marker, which a missing, negative or non-numeric parent leaves
  // in place.
  std::vector<std::uint64_t> parents(objects.size(), kNoBakeParent);
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const json* parent = json_member(objects[i], "parent");
    if (parent != nullptr && parent->is_number_unsigned()) parents[i] = parent->get<std::uint64_t>();
  }
  return parents;
}

std::optional<std::string> bake_static_scene(StaticBakeInput& in) {
  const TargetProfile& profile = in.profile;
  // A minimum of 0 switches the bake off. Argb8888 is refused too, which leaves only targets of 2
  // or 3 bytes per pixel.
  if (profile.static_bake_min_commands == 0 || profile.pixel_format == PixelFormat::Argb8888) return std::nullopt;
  // Owners run parallel to the items and are indexed by the same position, so differing lengths
  // mean no bake.
  if (in.owners.size() != in.items.size()) return std::nullopt;
  const bool rgb565 = profile.pixel_format == PixelFormat::Rgb565;
  const std::uint32_t bytes_per_pixel = rgb565 ? 2 : 3;
  const json* objects_value = json_member(in.root, "objects");
  std::span<const json> objects;
  if (objects_value != nullptr && objects_value->is_array()) {
    const auto& array = objects_value->get_ref<const json::array_t&>();
    // The span borrows the array inside the scene root and copies nothing. If there is no object
    // array it stays empty, and no object counts as moving.
    objects = std::span<const json>(array.data(), array.size());
  }
  const std::vector<std::uint64_t> parents = collect_object_parents(objects);
  const std::vector<std::uint8_t> dynamic = bake_dynamic_commands(in);
  const std::vector<std::uint8_t> moving_objects = bake_dynamic_objects(in, objects, parents);

  // The bakeable run: a prefix of static commands.
  std::size_t run = 0;
  // The run ends at the first command that may not be baked, even if static ones follow, because
  // the tile has to stay beneath everything left in the list.
  for (; run < in.items.size(); ++run) {
    const DrawItem& item = in.items[run];
    if (!bake_kind_allowed(item, in.sources) || draw_item_state_slot(item) || dynamic[run]) break;
    const std::uint64_t owner = run < in.owners.size() ? in.owners[run] : kNoBakeParent;
    if (owner < moving_objects.size() && moving_objects[owner]) break;
  }
  if (run < profile.static_bake_min_commands) return std::nullopt;

  // The canvas never grows past the cap, whatever the profile allows.
  const std::uint64_t profile_limit = profile.static_bake_max_bytes;
  // A profile limit of 0 means no limit of its own, so the cap alone applies; otherwise the
  // smaller of the two wins.
  const std::uint64_t limit = profile_limit == 0 ? kStaticBakeByteCap : std::min(profile_limit, kStaticBakeByteCap);
  const auto region_from = [&](std::size_t first, std::uint64_t max_bytes) {
    return choose_bake_region(in.items, first, run, in.screen_w, in.screen_h, bytes_per_pixel,
                              profile.stride_alignment, max_bytes, profile.static_bake_min_commands);
  };
  const bool dynamic_background = screen_background_is_dynamic(in.root);
  std::optional<BakeRegion> region = region_from(0, limit);
  // Repeats the choice with only the profile's limit, to learn later whether the built-in cap cut
  // the region short. No region counts as end 0.
  std::uint64_t uncapped_end = region_from(0, profile_limit).value_or(BakeRegion{}).end;
  std::uint32_t background = screen_background_colour(in.root, static_cast<std::uint8_t>(profile.pixel_format));
  bool on_first_fill = false;
  const DrawItem& first = in.items.front();
  // The run must exceed the minimum because this alternative leaves the first fill out of the
  // image and still needs enough commands.
  if (is_plain_opaque_fill(first) && profile.static_bake_min_commands < run) {
    const std::optional<BakeRegion> inner = region_from(1, limit);
    // The smaller region must lie on the fill, so that the fill's colour is its true backdrop. It
    // wins if there is no other region, or if it reaches at least as far for at most half the
    // bytes.
    if (inner && box_inside(inner->box, first.box) &&
        (!region || (inner->end >= region->end && 2 * inner->bytes <= region->bytes))) {
      region = inner;
      uncapped_end = region_from(1, profile_limit).value_or(BakeRegion{}).end;
      // The fill stays in the draw list, and the canvas starts in its colour instead of the
      // screen's.
      background = std::get<FillRect>(first.params).color;
      on_first_fill = true;
    }
  }
  if (!region) return std::nullopt;
  // A background that changes at run time cannot be painted into the image: only a region
  // whose own first command hides it completely may be baked.
  if (dynamic_background && !on_first_fill &&
      !(is_plain_opaque_fill(in.items[region->start]) && box_inside(region->box, in.items[region->start].box)))
    return std::nullopt;

  BakeCanvas canvas = make_bake_canvas(rgb565, region->box, background);
  if (!paint_bake_region(canvas, in.items, *region, in.sources)) return std::nullopt;
  const std::uint64_t stride = bake_row_stride(static_cast<std::uint64_t>(canvas.width()), bytes_per_pixel,
                                               profile.stride_alignment);
  // The reference is a 16-bit index and the stride a 32-bit field, so values that would not fit
  // end the bake. This is the last refusal; the input is modified only after it.
  if (in.res_refs.size() > 0xFFFE || stride > 0xFFFFFFFFu) return std::nullopt;

  BakedImage image;
  image.resource_id = in.next_resource_id;
  image.name = "<static bake>";
  image.data = encode_bake_canvas(canvas, static_cast<std::uint32_t>(stride));
  image.stride = static_cast<std::uint32_t>(stride);
  // The hash and size are taken from the encoded bytes, so both have to follow the encoding.
  image.content_hash = crc32(image.data);
  image.data_size = static_cast<std::uint32_t>(image.data.size());
  image.width = static_cast<std::uint16_t>(canvas.width());
  image.height = static_cast<std::uint16_t>(canvas.height());
  image.pixel_format = static_cast<std::uint8_t>(rgb565 ? common::pixel_format::rgb565 : common::pixel_format::rgb888);
  image.alpha_mode = static_cast<std::uint8_t>(common::alpha_mode::opaque);
  image.codec = static_cast<std::uint8_t>(common::codec::store);
  image.cache_policy = static_cast<std::uint8_t>(krb::cache_policy::mmap_direct);
  // Built before the image is moved away below, because it reads the image's fields.
  const std::string summary = std::to_string(region->end - region->start) + " commands -> " +
                              std::to_string(image.width) + "x" + std::to_string(image.height) + " tile (" +
                              std::to_string(image.data_size) + " bytes)";
  // The new entry's index is the table's length before the append.
  const auto res_ref = static_cast<std::uint16_t>(in.res_refs.size());
  in.baked_images.push_back(std::move(image));
  in.res_refs.push_back(SceneResourceRef{in.next_resource_id, static_cast<std::uint8_t>(ksb::resource_kind::baked_tile)});

  if (uncapped_end > region->end)
    in.diagnostics.push_back(make_diagnostic(
        passes_codes::kStaticBakeCapped,
        "the static bake stops at " + std::to_string(kStaticBakeByteCap) + " image bytes; the commands after " +
            std::to_string(region->end) + " stay in the draw list (set static_bake_max_bytes to choose the limit)"));

  const std::size_t start = region->start;
  const std::size_t end = region->end;
  // Read before the erase, while the position still names the first baked command.
  const std::uint64_t tile_owner = in.owners[start];
  DrawItem tile{region->box, DrawStaticTile{res_ref, 0, 0}};
  // All but the first baked command are erased, and the tile then overwrites that one; the owners
  // below shrink by the same span to stay parallel.
  in.items.erase(in.items.begin() + static_cast<std::ptrdiff_t>(start) + 1,
                 in.items.begin() + static_cast<std::ptrdiff_t>(end));
  in.items[start] = std::move(tile);
  in.owners.erase(in.owners.begin() + static_cast<std::ptrdiff_t>(start) + 1,
                  in.owners.begin() + static_cast<std::ptrdiff_t>(end));
  // Runs last, because it derives the old list length from the shortened items.
  renumber_after_bake(in, start, end, tile_owner);
  return summary;
}

}  // namespace kav
