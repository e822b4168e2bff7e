#pragma once
// The report files of one compiled scene, as the build drivers write them
// beside its scene member: the resource budget report "<stem>.execution.json"
// (which `kavc bundle` and `font-link` read the "requirements" member back
// from) and the artifact manifest "<stem>.api.json".

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "compiler/reports/reports.h"

namespace kav {

struct CompiledScene;
struct TargetProfile;

/// The resource records of a compiled scene in member order: its image member, when it has
/// one, with one variant per stored image, then its font packs.
[[nodiscard]] std::vector<ResourceReportRecord> scene_resource_records(const CompiledScene& scene);

/// What a compiled scene offers to application code, with the scene id it has in its bundle.
[[nodiscard]] SceneApiRecord scene_api_record(const CompiledScene& scene, std::uint16_t scene_id);

/// The records of the scenes of one bundle, in bundle order, each with the scene id it was
/// compiled with (a project's scenes have their positions; a screen built on its own, its own).
[[nodiscard]] std::vector<SceneApiRecord> bundle_scene_api_records(std::span<const CompiledScene> scenes);

/// The final component of a scene file's path as the reports name it; "scene.json" when the
/// path has none or it is not valid UTF-8.
[[nodiscard]] std::string report_source_name(const std::filesystem::path& scene_path);

struct SceneReportFile {
  std::filesystem::path path;
  std::string text;
};

/// The report files of one scene whose member is written to `member` (a path ending in its
/// stem and ".ksb"): "<stem>.execution.json", then "<stem>.api.json", in its folder.
[[nodiscard]] std::vector<SceneReportFile> scene_report_files(const CompiledScene& scene,
                                                              const TargetProfile& profile,
                                                              const std::filesystem::path& member,
                                                              const std::filesystem::path& scene_path,
                                                              std::uint16_t scene_id);

/// The api document named after `beside` (a scene member, a bundle or an application header):
/// its extension replaced by "api.json"; a name without an extension gets ".api.json" appended.
[[nodiscard]] std::filesystem::path api_document_path(const std::filesystem::path& beside);

}  // namespace kav
