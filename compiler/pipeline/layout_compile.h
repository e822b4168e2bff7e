#pragma once
// The layout advice of a compiled screen: the project tools judge the scene text with the
// pictures its compile stored, and never see the scene compile itself. The build asks for it
// when its inputs switch it on.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "compiler/tools/tools.h"

namespace kav {

struct CompiledScene;
class FileReads;

/// The stored pictures of a compiled scene in member order.
[[nodiscard]] std::vector<LayoutImageRecord> layout_image_records(const CompiledScene& scene);

/// The advice on `scene`, compiled from `text` (its components merged in, no shared object in
/// front), as the switches ask for it; none with both switches off.
[[nodiscard]] std::vector<Diagnostic> scene_layout_advice(const FileReads& reads, std::string_view text,
                                                          const std::optional<std::filesystem::path>& path,
                                                          const CompiledScene& scene, LayoutSwitches switches);

}  // namespace kav
