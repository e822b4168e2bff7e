// The residency step: every resource reference of every command, with the command's owner
// and whether the command shows in the scene's first frame.

#include "compiler/scene/lower/resource_residency.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/geometry.h"
#include "compiler/support/json_access.h"

namespace kav {

namespace {

using nlohmann::json;

// An owner index past the objects arrives as a null `owner`: the record then still holds the
// index, the template flag and the visibility, with neither name nor codec.
ResourceUsageRecord residency_usage_record(const json* owner, std::uint64_t index, bool owners_picture,
                                           bool template_use, InitialVisibility visibility) {
  ResourceUsageRecord record;
  record.object_index = index;
  record.template_use = template_use;
  record.visibility = visibility;
  if (owner == nullptr) return record;
  record.object_name = json_field_str(*owner, "name");
  // A mask shapes another picture and a baked tile paints several objects at once: the
  // owner's codec choice is about a picture of its own.
  if (owners_picture) record.codec = json_field_str(*owner, "codec");
  return record;
}

InitialVisibility residency_visibility(const ResidencyInputs& in, const DrawItem& item, std::uint64_t command) {
  // Template-local commands are settled before the geometry test, so only commands below
  // `scene_commands` are looked up in the groups and the context.
  if (command >= in.scene_commands) return InitialVisibility::OffScreen;
  if (!draw_item_initially_on_screen(item, command, in.context, in.command_groups, in.screen_w, in.screen_h,
                                     in.static_flags))
    return InitialVisibility::OffScreen;
  return std::holds_alternative<DrawProcedural>(item.params) ? InitialVisibility::OnScreenProcedural
                                                             : InitialVisibility::OnScreen;
}

}  // namespace

ResourceResidency collect_resource_residency(const ResidencyInputs& in) {
  ResourceResidency residency;
  // The two lists are read side by side, so the shorter one sets the end and neither is read past
  // its size.
  const std::size_t count = std::min(in.items.size(), in.owners.size());
  for (std::size_t c = 0; c < count; ++c) {
    const DrawItem& item = in.items[c];
    const std::uint64_t owner = in.owners[c];
    const json* object = owner < in.objects.size() ? &in.objects[owner] : nullptr;
    if (object != nullptr && json_field_is_true(*object, "__kav_registry")) continue;
    const auto [first, refs] =
        draw_item_res_ref_range(in.procedural, in.context.command_properties, static_cast<std::uint32_t>(c), item);
    // The warp mask is a reference of its own beside the item's range: with image 1 and mask 3, as
    // in the test, the range gives 1 and this gives 3.
    std::optional<std::uint16_t> mask;
    if (const auto* fit = std::get_if<BlitImageFit>(&item.params); fit != nullptr && fit->warp)
      mask = fit->warp->mask_ref;
    if (refs == 0 && !mask) continue;
    const bool template_use = c >= in.scene_commands;
    const InitialVisibility visibility = residency_visibility(in, item, c);
    // Records are filed under the resource id and not the table index, so references that share an
    // id share one list. An index past the table adds nothing.
    auto record_use = [&](std::uint64_t ref, bool owners_picture) {
      if (ref >= in.refs.size()) return;
      residency[in.refs[ref].resource_id].push_back(
          residency_usage_record(object, owner, owners_picture, template_use, visibility));
    };
    const bool tile = std::holds_alternative<DrawStaticTile>(item.params);
    // The sum is taken in 64 bits, so it cannot wrap round to a small index before the bounds
    // check in `record_use`.
    for (std::uint64_t k = 0; k < refs; ++k) record_use(std::uint64_t{first} + k, !tile);
    if (mask) record_use(*mask, false);
  }
  return residency;
}

std::map<std::uint32_t, std::vector<SceneImageUse>> image_uses_of_residency(
    const ResourceResidency& residency, std::span<const SceneResourceRef> refs,
    std::initializer_list<std::uint8_t> picture_kinds) {
  // A resource counts as a picture when at least one of its references has a wanted kind; the
  // residency records themselves do not keep the kind.
  std::set<std::uint32_t> images;
  for (const SceneResourceRef& ref : refs)
    if (std::find(picture_kinds.begin(), picture_kinds.end(), ref.kind) != picture_kinds.end())
      images.insert(ref.resource_id);
  std::map<std::uint32_t, std::vector<SceneImageUse>> uses;
  for (const auto& [resource, records] : residency) {
    if (!images.contains(resource)) continue;
    std::vector<SceneImageUse>& rows = uses[resource];
    // Per row: whether some draw is plainly on screen, and whether one shows procedurally.
    std::vector<std::pair<bool, bool>> shown;
    std::map<std::uint64_t, std::size_t> row_of;  // object -> its row: no linear search per draw
    for (const ResourceUsageRecord& record : records) {
      // `rows.size()` is the index the new row will get, since the row is pushed only afterwards.
      // When the object already has a row, `try_emplace` changes nothing and `at` leads to that
      // row.
      const auto [at, added] = row_of.try_emplace(record.object_index, rows.size());
      if (added) {
        SceneImageUse use;
        use.object_index = record.object_index;
        use.object_name = record.object_name;
        use.template_use = record.template_use;
        rows.push_back(std::move(use));
        shown.emplace_back(false, false);
      }
      // Bound after the push, which may move the rows to new storage.
      SceneImageUse& row = rows[at->second];
      // The mask's record carries no codec; the picture's own record may.
      if (!row.authored_codec) row.authored_codec = record.codec;
      row.template_use = row.template_use || record.template_use;
      std::pair<bool, bool>& seen = shown[at->second];
      seen.first = seen.first || record.visibility == InitialVisibility::OnScreen;
      seen.second = seen.second || record.visibility == InitialVisibility::OnScreenProcedural;
    }
    // A plain draw outweighs a procedural one, and either outweighs an off-screen one: records
    // OffScreen, OnScreenProcedural and OnScreen give true, the first two alone give none, and the
    // first alone gives false.
    for (std::size_t k = 0; k < rows.size(); ++k)
      rows[k].initially_visible = shown[k].first ? std::optional(true)
                                  : shown[k].second ? std::nullopt
                                                    : std::optional(false);
  }
  return uses;
}

}  // namespace kav
