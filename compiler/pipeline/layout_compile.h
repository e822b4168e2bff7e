#pragma once
// The layout check's compile, answered by this pipeline: the project tools ask for a scene
// text's findings and stored pictures and never see the scene compile itself.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "compiler/tools/tools.h"

namespace kav {

struct SceneServices;
struct CompiledScene;

/// The stored pictures of a compiled scene in member order.
[[nodiscard]] std::vector<LayoutImageRecord> layout_image_records(const CompiledScene& scene);

/// Compiles with compile_scene_text over services that outlive the object.
class PipelineLayoutCompiler final : public LayoutSceneCompiler {
 public:
  explicit PipelineLayoutCompiler(const SceneServices& services) : services_(services) {}
  [[nodiscard]] std::expected<LayoutCompiledScene, std::vector<Diagnostic>> compile_scene_text(
      std::string_view text, const std::optional<std::filesystem::path>& path) const override;

 private:
  const SceneServices& services_;
};

}  // namespace kav
