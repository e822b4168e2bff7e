// The artifact description of compiled screens and the cost report of a
// bundle: which bundle came out (size and checksum), what each screen offers
// to application code, how the bundle's bytes divide into members and
// overhead, and which encodings each screen uses.

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/reports/reports.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/kavc_version.h"

namespace kav {

nlohmann::json artifact_record_json(std::span<const std::uint8_t> bundle) {
  nlohmann::json out = nlohmann::json::object();
  out["bytes"] = static_cast<std::uint64_t>(bundle.size());
  out["crc32"] = report_hex32(crc32(bundle));
  out["kind"] = "bundle";
  return out;
}

nlohmann::json agent_artifact_json(std::span<const SceneApiRecord> scenes, const nlohmann::json* artifact) {
  nlohmann::json sections = nlohmann::json::array();
  for (const SceneApiRecord& scene : scenes) sections.push_back(agent_scene_runtime_api(scene));
  nlohmann::json out = nlohmann::json::object();
  if (artifact != nullptr) out["artifact"] = *artifact;
  out["kavc_version"] = std::string(kKavcVersion);
  out["scenes"] = std::move(sections);
  out["schema_version"] = 2;
  return out;
}

nlohmann::json agent_artifact_cost_report(std::span<const SceneApiRecord> scenes,
                                          std::span<const std::uint8_t> bundle) {
  const nlohmann::json artifact = artifact_record_json(bundle);
  nlohmann::json out = agent_artifact_json(scenes, &artifact);

  // Codec names in byte order, each with the ids of the scenes that use it.
  std::map<std::string, std::set<std::uint16_t>> uses;
  for (const SceneApiRecord& scene : scenes)
    for (const std::string& codec : scene.resource_codecs) uses[codec].insert(scene.scene_id);
  nlohmann::json encoding_uses = nlohmann::json::array();
  for (const auto& [codec, ids] : uses)
    encoding_uses.push_back(nlohmann::json{{"code", codec}, {"scenes", ids}});

  std::optional<nlohmann::json> storage = bundle_byte_breakdown(bundle);
  nlohmann::json costs = nlohmann::json::object();
  costs["encoding_uses"] = std::move(encoding_uses);
  costs["linked_decoder_bytes"] = nullptr;
  costs["notes"] = nlohmann::json::array(
      {"Storage is read from the final bundle layout and counts shared members once.",
       "Encoding uses are grouped across scenes; runtime-link reports identify optional providers. Linked code "
       "costs require the target linker map, including runtime-created resources.",
       "Scene decode estimates and individual allocation peaks are not an application RAM peak."});
  costs["runtime_peak_bytes"] = nullptr;
  costs["storage"] = storage ? std::move(*storage) : nlohmann::json(nullptr);
  out["resource_costs"] = std::move(costs);
  return out;
}

std::string agent_json_text(const nlohmann::json& value) { return write_json(value, JsonStyle::Pretty) + "\n"; }

Result<void> agent_write_json(const std::filesystem::path& path, const nlohmann::json& value) {
  if (path.has_parent_path()) {
    if (Result<void> made = fs_create_dir_all(path.parent_path()); !made) return made;
  }
  return fs_write(path, agent_json_text(value));
}

Result<void> write_artifact_cost_report(const std::filesystem::path& path, std::span<const SceneApiRecord> scenes,
                                        std::span<const std::uint8_t> bundle) {
  return agent_write_json(path, agent_artifact_cost_report(scenes, bundle));
}

Result<void> write_artifact_manifest(const std::filesystem::path& path, const SceneApiRecord& scene) {
  return agent_write_json(path, agent_artifact_json(std::span<const SceneApiRecord>(&scene, 1), nullptr));
}

}  // namespace kav
