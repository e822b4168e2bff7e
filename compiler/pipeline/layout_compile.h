#pragma once
// The layout advice of a compiled screen: the project tools judge the scene's document with the
// pictures its compile stored, and never see the scene compile itself. The build asks for it
// when its inputs switch it on.

#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/tools/tools.h"

namespace kav {

struct CompiledScene;
class FileReads;

/// The stored pictures of a compiled scene in member order.
[[nodiscard]] std::vector<LayoutImageRecord> layout_image_records(const CompiledScene& scene);

/// The advice on `scene`, compiled from `document` as its load left it (its components merged
/// in, no shared object in front), as the switches ask for it; none with both switches off.
[[nodiscard]] std::vector<Diagnostic> scene_layout_advice(const FileReads& reads, const nlohmann::json& document,
                                                          const std::optional<std::filesystem::path>& path,
                                                          const CompiledScene& scene, LayoutSwitches switches);

}  // namespace kav
