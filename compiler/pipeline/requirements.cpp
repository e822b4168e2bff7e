// One screen's share of the runtime's slot pools, computed from its compiled records: the
// component table's lists, grids and stack views, the lowered templates, the text binds, the
// image objects and the image member's plan. The bundle's record merges these, and every
// header, report and capacity check reads that one record.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>

#include "compiler/codegen/codegen.h"
#include "compiler/pipeline/pipeline.h"

namespace kav {
namespace {

constexpr std::uint32_t kSaturated = std::numeric_limits<std::uint32_t>::max();

std::uint32_t saturating_add(std::uint32_t a, std::uint64_t b) {
  const std::uint64_t sum = std::uint64_t{a} + b;
  return sum > kSaturated ? kSaturated : static_cast<std::uint32_t>(sum);
}

std::uint32_t saturating_product(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t product = a * b;  // both factors fit 32 bits, so the product fits 64
  return product > kSaturated ? kSaturated : static_cast<std::uint32_t>(product);
}

std::uint32_t saturated_u32(std::uint64_t value) {
  return value > kSaturated ? kSaturated : static_cast<std::uint32_t>(value);
}

/// Text states are the template slots of kind 0.
std::uint32_t text_states(const TemplateRecord& entry) {
  return static_cast<std::uint32_t>(
      std::count_if(entry.slots.begin(), entry.slots.end(), [](const TemplateSlot& slot) { return slot.kind == 0; }));
}

/// The templates the runtime recycles as rows of a list, wheel, grid or message list: their
/// texts live in the list's own pool, not in the scene's text slots.
std::set<std::uint16_t> list_template_ids(const std::vector<RetainedComponent>& components) {
  std::set<std::uint16_t> ids;
  for (const RetainedComponent& component : components)
    if (component.list) ids.insert(component.list->template_id);
  return ids;
}

}  // namespace

std::uint32_t scene_dynamic_image_slots(const CompiledScene& scene) {
  // A figure past 32 bits stays at the largest one, so a capacity check still refuses it.
  return saturated_u32(count_list_row_slots(scene.components, scene.lowered.image_object_count));
}

ProjectRequirements scene_requirement_counts(const CompiledScene& scene) {
  const SceneIr& ir = scene.lowered;
  ProjectRequirements needs;
  needs.scene_count = 1;
  const std::set<std::uint16_t> list_templates = list_template_ids(scene.components);
  needs.list_count = static_cast<std::uint32_t>(std::count_if(
      scene.components.begin(), scene.components.end(), [](const RetainedComponent& c) { return c.list.has_value(); }));
  needs.dynamic_image_slots = scene_dynamic_image_slots(scene);
  for (const TemplateRecord& entry : ir.templates) {
    needs.component_instances += entry.max_instances;
    needs.instance_states_per_slot =
        std::max(needs.instance_states_per_slot, static_cast<std::uint32_t>(entry.slots.size()));
  }
  for (const auto& [id, plan] : ir.image_plans)
    if (plan.animation_marker != 0) ++needs.asset_anims;
  for (const RetainedComponent& component : scene.components)
    if (component.stack_view)
      needs.stack_view_max_depth =
          std::max(needs.stack_view_max_depth, saturated_u32(static_cast<std::uint64_t>(
                                                   std::max<std::int64_t>(component.stack_view->capacity, 0))));
  const std::uint32_t typed = saturated_u32(ir.typed_bind_count);
  needs.text_slots = typed;
  needs.glyph_run_slots = typed;
  for (std::size_t k = 0; k < ir.templates.size(); ++k) {
    const TemplateRecord& entry = ir.templates[k];
    const std::uint32_t states = text_states(entry);
    const std::uint32_t texts = saturating_product(entry.max_instances, states);
    needs.glyph_run_slots = saturating_add(needs.glyph_run_slots, texts);
    if (k <= 0xFFFF && list_templates.contains(static_cast<std::uint16_t>(k))) {
      needs.list_max_slots = std::max<std::uint32_t>(needs.list_max_slots, entry.max_instances);
      needs.list_text_slots = std::max(needs.list_text_slots, states);
    } else {
      needs.text_slots = saturating_add(needs.text_slots, texts);
    }
  }
  needs.glyph_run_slots = saturating_add(needs.glyph_run_slots, 2);
  return needs;
}

}  // namespace kav
