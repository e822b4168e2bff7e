#include "compiler/reports/scene_reports.h"

#include <map>

#include <nlohmann/json.hpp>

#include "compiler/pipeline/pipeline.h"
#include "compiler/project/profile.h"
#include "compiler/scene/timeline/timeline_names.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

/// The expanded object index of every named object; the first object of a name wins.
std::map<std::string, std::uint64_t> object_indexes_by_name(const nlohmann::json& document) {
  std::map<std::string, std::uint64_t> out;
  const auto objects = document.is_object() ? document.find("objects") : document.end();
  if (!document.is_object() || objects == document.end() || !objects->is_array()) return out;
  for (std::size_t i = 0; i < objects->size(); ++i) {
    const nlohmann::json& object = (*objects)[i];
    if (!object.is_object()) continue;
    const auto name = object.find("name");
    if (name != object.end() && name->is_string()) out.emplace(name->get<std::string>(), i);
  }
  return out;
}

}  // namespace

std::vector<ResourceReportRecord> scene_resource_records(const CompiledScene& scene) {
  std::vector<ResourceReportRecord> records;
  for (const SceneFontMember& member : scene.lowered.font_members) {
    ResourceReportRecord record;
    record.kind = "font";
    record.font = FontDetails{member.glyph_count, member.charset, member.link_policy, member.pixel_size};
    record.source_path = member.source;
    record.blob_bytes = member.bytes.size();
    record.asset_id = member.identity;
    records.push_back(std::move(record));
  }
  return records;
}

SceneApiRecord scene_api_record(const CompiledScene& scene, std::uint16_t scene_id) {
  const SceneIr& ir = scene.lowered;
  SceneApiRecord out;
  out.screen = scene.screen.screen;
  out.stem = scene.screen.screen_identifier;
  out.scene_id = scene_id;
  out.content_id = scene.content_id_seed;

  std::map<std::uint16_t, std::uint16_t> bind_of_slot;
  for (const BindRecord& bind : ir.bind_index) bind_of_slot.emplace(bind.slot, bind.bind_id);
  const std::map<std::string, std::uint64_t> indexes = object_indexes_by_name(scene.document);
  std::map<std::uint64_t, std::vector<std::uint32_t>> hits_of_object;
  for (std::size_t i = 0; i < ir.hit_index.size(); ++i)
    hits_of_object[ir.hit_index[i].object].push_back(static_cast<std::uint32_t>(i));

  for (const AddressableObject& object : ir.addressable) {
    ApiObject api;
    api.name = object.name;
    api.type = object.type;
    api.is_private = object.is_private;
    for (const AddressableProperty& property : object.properties) {
      ApiProperty p;
      p.name = property.name;
      p.derived_from_joint = property.rig_joint;
      p.codec = property.codec;
      p.value_kind = property.declared_type;
      p.min = property.min;
      p.max = property.max;
      if (const auto bind = bind_of_slot.find(property.slot); bind != bind_of_slot.end()) p.bind_id = bind->second;
      p.timeline_writable = check_timeline_target_property(object, property).has_value();
      api.properties.push_back(std::move(p));
    }
    // Joints are no authored objects and own no hit entries.
    if (object.type != "joint")
      if (const auto index = indexes.find(object.name); index != indexes.end())
        if (const auto hits = hits_of_object.find(index->second); hits != hits_of_object.end())
          api.hit_indices = hits->second;
    out.objects.push_back(std::move(api));
  }
  for (std::size_t i = 0; i < ir.templates.size(); ++i)
    out.templates.push_back({static_cast<std::uint16_t>(i), ir.templates[i].hit_first, ir.templates[i].hit_count});
  for (const auto& [name, action] : ir.context_names) out.callbacks.emplace(name, action);
  for (const auto& [name, id] : ir.bind_ids) out.binds.emplace(id, name);
  out.timelines = ir.motion.clips;
  out.rigs = ir.motion.rigs;
  for (const ResourceReportRecord& record : scene_resource_records(scene))
    for (const auto& [id, variant] : record.variants) out.resource_codecs.push_back(variant.codec);
  return out;
}

std::string report_source_name(const std::filesystem::path& scene_path) {
  const std::string name = scene_path.filename().string();
  if (name.empty() || !is_valid_utf8(name)) return "scene.json";
  return name;
}

std::vector<SceneReportFile> scene_report_files(const CompiledScene& scene, const TargetProfile& profile,
                                                const std::filesystem::path& member,
                                                const std::filesystem::path& scene_path, std::uint16_t scene_id) {
  const std::vector<ResourceReportRecord> records = scene_resource_records(scene);
  ResourceBudgetInput budget;
  budget.scene = scene.screen.screen;
  budget.source = report_source_name(scene_path);
  budget.profile = &profile;
  budget.content_id = scene.content_id_seed;
  budget.requirements = &scene.requirements;
  budget.records = records;

  std::filesystem::path execution = member;
  execution.replace_extension(".execution.json");
  std::filesystem::path api = member;
  api.replace_extension(".api.json");
  const SceneApiRecord record = scene_api_record(scene, scene_id);
  std::vector<SceneReportFile> files;
  files.push_back({execution, resource_budget_text(budget)});
  files.push_back({api, agent_json_text(agent_artifact_json(std::span<const SceneApiRecord>(&record, 1), nullptr))});
  return files;
}

SceneReportFile bundle_cost_report_file(std::span<const SceneApiRecord> scenes, std::span<const std::uint8_t> bundle,
                                        const std::filesystem::path& api_header) {
  std::filesystem::path path = api_header;
  path.replace_extension(".api.json");
  return {path, agent_json_text(agent_artifact_cost_report(scenes, bundle))};
}

}  // namespace kav
