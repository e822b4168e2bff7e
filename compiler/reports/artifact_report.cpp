// The artifact description of compiled screens and the cost report of a
// bundle: which bundle came out (size and checksum), what each screen offers
// to application code, how the bundle's bytes divide into members and
// overhead, and which encodings each screen uses.
//
// Both documents are written as text in one pass, the screens' sections
// streamed object by object; the functions that return a value read that text
// back, so a document has one writer whichever form a caller takes.

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/reports/reports.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/kavc_version.h"

namespace kav {
namespace {

/// The runtime API sections of the scenes, with the artifact record and the resource costs
/// when they are given; keys in byte order, as a value tree prints them.
void write_artifact_document(JsonWriter& writer, std::span<const SceneApiRecord> scenes,
                             const nlohmann::json* artifact, const nlohmann::json* costs) {
  writer.begin_object();
  if (artifact != nullptr) writer.key("artifact").value(*artifact);
  writer.key("kavc_version").value(kKavcVersion);
  if (costs != nullptr) writer.key("resource_costs").value(*costs);
  writer.key("scenes").begin_array();
  for (const SceneApiRecord& scene : scenes) write_scene_runtime_api(writer, scene);
  writer.end_array();
  writer.key("schema_version").value(2);
  writer.end_object();
}

/// The cost report's "resource_costs": codec uses across the scenes and the bundle's storage.
nlohmann::json artifact_resource_costs(std::span<const SceneApiRecord> scenes, std::span<const std::uint8_t> bundle) {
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
  return costs;
}

/// The document as a report file's bytes: pretty-printed, one line feed after it.
std::string artifact_document_text(std::span<const SceneApiRecord> scenes, const nlohmann::json* artifact,
                                   const nlohmann::json* costs) {
  JsonWriter writer(JsonStyle::Pretty);
  write_artifact_document(writer, scenes, artifact, costs);
  std::string text = writer.take();
  text.push_back('\n');
  return text;
}

}  // namespace

nlohmann::json artifact_record_json(std::span<const std::uint8_t> bundle) {
  nlohmann::json out = nlohmann::json::object();
  out["bytes"] = static_cast<std::uint64_t>(bundle.size());
  out["crc32"] = report_hex32(crc32(bundle));
  out["kind"] = "bundle";
  return out;
}

nlohmann::json agent_artifact_json(std::span<const SceneApiRecord> scenes, const nlohmann::json* artifact) {
  JsonWriter writer;
  write_artifact_document(writer, scenes, artifact, nullptr);
  return written_json(writer);
}

std::string agent_artifact_text(std::span<const SceneApiRecord> scenes) {
  return artifact_document_text(scenes, nullptr, nullptr);
}

nlohmann::json agent_artifact_cost_report(std::span<const SceneApiRecord> scenes,
                                          std::span<const std::uint8_t> bundle) {
  const nlohmann::json artifact = artifact_record_json(bundle);
  const nlohmann::json costs = artifact_resource_costs(scenes, bundle);
  JsonWriter writer;
  write_artifact_document(writer, scenes, &artifact, &costs);
  return written_json(writer);
}

std::string agent_artifact_cost_report_text(std::span<const SceneApiRecord> scenes,
                                            std::span<const std::uint8_t> bundle) {
  const nlohmann::json artifact = artifact_record_json(bundle);
  const nlohmann::json costs = artifact_resource_costs(scenes, bundle);
  return artifact_document_text(scenes, &artifact, &costs);
}

std::string agent_json_text(const nlohmann::json& value) { return write_json(value, JsonStyle::Pretty) + "\n"; }

}  // namespace kav
