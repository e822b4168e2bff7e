/*
 * Copies a lowered scene's image plans into records and passes them, with the scene's document, to
 * check_scene_layout, whose findings come back unchanged.
 */
#include "compiler/pipeline/layout_compile.h"

#include "compiler/pipeline/pipeline.h"

namespace kav {

std::vector<LayoutImageRecord> layout_image_records(const CompiledScene& scene) {
  std::vector<LayoutImageRecord> records;
  const SceneIr& ir = scene.lowered;
  // A scene without an image member gives no records, even if image_plans has entries.
  if (!ir.image_member) return records;
  for (const auto& [id, plan] : ir.image_plans)
    records.push_back(LayoutImageRecord{plan.source, plan.codec, plan.width, plan.height, plan.payload_bytes,
                                        plan.runtime_bytes, plan.vector_stats.has_value(), plan.animation_marker});
  return records;
}

std::vector<Diagnostic> scene_layout_advice(const FileReads& reads, const nlohmann::json& document,
                                            const std::optional<std::filesystem::path>& path,
                                            const CompiledScene& scene, LayoutSwitches switches) {
  // Leaving here spares a compile with both switches off the building of the records.
  if (!switches.any()) return {};
  return check_scene_layout(reads, document, path, layout_image_records(scene), switches);
}

}  // namespace kav
