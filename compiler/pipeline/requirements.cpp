// One screen's share of the runtime's slot pools, computed from its compiled tables.

#include <algorithm>
#include <cstdint>
#include <limits>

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

/// Text states are the template slots of kind 0.
std::uint64_t text_states(const TemplateRecord& entry) {
  return static_cast<std::uint64_t>(
      std::count_if(entry.slots.begin(), entry.slots.end(), [](const TemplateSlot& slot) { return slot.kind == 0; }));
}

}  // namespace

ProjectRequirements scene_requirement_counts(const SceneIr& scene) {
  ProjectRequirements needs;
  needs.scene_count = 1;
  needs.dynamic_image_slots = static_cast<std::uint32_t>(scene.image_object_count);
  for (const TemplateRecord& entry : scene.templates) {
    needs.component_instances += entry.max_instances;
    needs.instance_states_per_slot =
        std::max(needs.instance_states_per_slot, static_cast<std::uint32_t>(entry.slots.size()));
  }
  const std::uint32_t typed = scene.typed_bind_count > kSaturated ? kSaturated
                                                                   : static_cast<std::uint32_t>(scene.typed_bind_count);
  needs.text_slots = typed;
  needs.glyph_run_slots = typed;
  for (const TemplateRecord& entry : scene.templates) {
    const std::uint32_t texts = saturating_product(entry.max_instances, text_states(entry));
    needs.text_slots = saturating_add(needs.text_slots, texts);
    needs.glyph_run_slots = saturating_add(needs.glyph_run_slots, texts);
  }
  needs.glyph_run_slots = saturating_add(needs.glyph_run_slots, 2);
  return needs;
}

}  // namespace kav
