#include "compiler/pipeline/layout_compile.h"

#include "compiler/pipeline/pipeline.h"

namespace kav {

std::vector<LayoutImageRecord> layout_image_records(const CompiledScene& scene) {
  std::vector<LayoutImageRecord> records;
  const SceneIr& ir = scene.lowered;
  if (!ir.image_member) return records;
  for (const auto& [id, plan] : ir.image_plans)
    records.push_back(LayoutImageRecord{plan.source, plan.codec, plan.width, plan.height, plan.payload_bytes,
                                        plan.runtime_bytes, plan.vector_stats.has_value(), plan.animation_marker});
  return records;
}

std::expected<LayoutCompiledScene, std::vector<Diagnostic>> PipelineLayoutCompiler::compile_scene_text(
    std::string_view text, const std::optional<std::filesystem::path>& path) const {
  std::vector<Diagnostic> diagnostics;
  std::optional<CompiledScene> scene = ::kav::compile_scene_text(text, path, services_, diagnostics);
  if (!scene) return std::unexpected(std::move(diagnostics));
  return LayoutCompiledScene{std::move(diagnostics), layout_image_records(*scene)};
}

}  // namespace kav
