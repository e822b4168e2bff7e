#pragma once
// What the source questions share; private to compiler/authoring.

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "compiler/authoring/authoring.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

struct InspectionRecord;

/// Appends {"kind", "pointer", "value"} for every reference member below `value`.
void collect_source_references(const nlohmann::json& value, std::string_view prefix, nlohmann::json& references);
/// The document each file entry of the record's inspection points into (null when unknown).
[[nodiscard]] std::vector<nlohmann::json> inspection_file_documents(std::span<const nlohmann::json> files,
                                                                    const InspectionRecord& record);
/// The scene as the front end expands it, without "components" and component marks.
[[nodiscard]] AuthoringResult preprocessed_scene_form(const FileReads& reads, std::string_view text,
                                                      const OptionalPath& path, const OptionalPath& components_dir);
/// Removes "__kav_component_source" from every object at every depth.
void strip_component_source_marks(nlohmann::json& value);
/// The message of the first diagnostic (empty for none).
[[nodiscard]] std::string first_diagnostic_message(std::span<const Diagnostic> diagnostics);

}  // namespace kav
