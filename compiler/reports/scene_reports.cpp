/*
 * Turns a compiled scene into the records that the reports are written from, and those records
 * into report texts. scene_resource_records collects the image and font rows, while
 * scene_api_record joins the header input, the lowered scene and the document into one API
 * description. scene_report_files uses both and returns paths paired with their texts, leaving the
 * writing to its caller. bundle_scene_api_records does the API half for several scenes. Nothing is
 * kept between calls: the results depend on the arguments alone.
 */
#include "compiler/reports/scene_reports.h"

#include <algorithm>
#include <map>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/bundle/bundle.h"
#include "compiler/pipeline/generated_outputs.h"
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
  // A document that is no object, has no "objects" or holds something other than an array there
  // yields an empty map, not an error. The checks run in this order so that the iterator is
  // dereferenced only when it points at a member.
  if (!document.is_object() || objects == document.end() || !objects->is_array()) return out;
  // The index is the position in the whole array, so skipped entries still count: in [{}, {"name":
  // "a"}] the name "a" maps to 1. Numbering only the named objects would break the match with the
  // object numbers in the hit index.
  for (std::size_t i = 0; i < objects->size(); ++i) {
    const nlohmann::json& object = (*objects)[i];
    if (!object.is_object()) continue;
    const auto name = object.find("name");
    // emplace leaves an existing entry alone, which is what makes the first object of a name win.
    if (name != object.end() && name->is_string()) out.emplace(name->get<std::string>(), i);
  }
  return out;
}

/// One stored image as the report rows describe it: its plan, and the objects that draw it.
ImageVariantRecord image_variant_of_plan(const ResourcePlan& plan, const std::vector<SceneImageUse>* uses) {
  ImageVariantRecord v;
  v.source_path = plan.source;
  v.pixel_format = plan.pixel_format;
  v.alpha_mode = plan.alpha_mode;
  v.codec = plan.codec;
  v.cache_policy = plan.cache_policy;
  v.selection_source = plan.selection;
  v.dither_stage = plan.dither;
  v.encoded_bytes = plan.payload_bytes;
  v.decoded_bytes = plan.runtime_bytes;
  v.content_hash = plan.content_hash;
  v.frame_count = plan.animation_marker;
  // The extra payload pair is read as pixel counts only when the marker is nonzero; otherwise both
  // fields keep their defaults.
  if (plan.animation_marker != 0) {
    v.patch_pixels = plan.payload_extra.first;
    v.full_frame_pixels = plan.payload_extra.second;
  }
  v.scratch_bytes = plan.deflate_workspace_bytes;
  // The plan has one size, so the source and stored dimensions are reported as equal.
  v.source_width = v.stored_width = plan.width;
  v.source_height = v.stored_height = plan.height;
  if (plan.vector_stats)
    v.vector = VectorFacts{plan.vector_stats->paths, plan.vector_stats->points, plan.vector_stats->morph};
  // The codec asked for is the first drawing object's own choice; without one the build chose.
  v.requested_codec = "auto";
  // A null pointer means that no use was recorded for this image. The variant then stays at "auto"
  // with no use rows.
  if (uses != nullptr) {
    for (const SceneImageUse& use : *uses) {
      // Uses without an authored codec are passed over, and the first one that names a codec other
      // than "auto" settles the value. Later choices do not replace it, though each use row keeps
      // its own.
      if (use.authored_codec && v.requested_codec == "auto") v.requested_codec = *use.authored_codec;
      ImageUseRow row;
      row.object_index = use.object_index;
      row.object_name = use.object_name;
      row.authored_codec = use.authored_codec;
      row.template_use = use.template_use;
      row.initially_visible = use.initially_visible;
      v.uses.push_back(std::move(row));
      // An unresolved use (a procedural selection) does not make the variant initially visible.
      v.initially_visible = v.initially_visible || use.initially_visible.value_or(false);
    }
    v.scene_referenced = !uses->empty();
  }
  return v;
}

}  // namespace

// Gives at most one image record, holding a variant per stored image, followed by one record per
// font member. A scene with neither gives an empty vector.
std::vector<ResourceReportRecord> scene_resource_records(const CompiledScene& scene) {
  std::vector<ResourceReportRecord> records;
  // The image member comes first, as the scene's members are written.
  const SceneIr& ir = scene.lowered;
  // Both the member and at least one plan are needed, since the record takes its name and size
  // from the member and its variants from the plans.
  if (ir.image_member && !ir.image_plans.empty()) {
    ResourceReportRecord record;
    record.kind = "image";
    record.source_path = ir.image_member->name;
    // This is the size of the whole member, shared by its variants; the size of a single image is
    // in the variant's encoded_bytes.
    record.blob_bytes = ir.image_member->bytes.size();
    for (const auto& [image_id, plan] : ir.image_plans) {
      const auto uses = ir.image_uses.find(image_id);
      record.variants.emplace_back(image_id,
                                   image_variant_of_plan(plan, uses == ir.image_uses.end() ? nullptr : &uses->second));
    }
    records.push_back(std::move(record));
  }
  // Font records carry their details in the font field and have no variants, so loops over
  // variants pass over them.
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

// Walks the retained components of the header input and completes each from two lookups by name:
// the addressable objects for privacy, joints and timeline use, and the document index for hits.
// Scene-wide lists follow. The scene id comes from the caller and is not read from the scene.
SceneApiRecord scene_api_record(const CompiledScene& scene, std::uint16_t scene_id) {
  const SceneIr& ir = scene.lowered;
  // The sidecar names what the headers define, so it reads the records they are written from.
  const SceneHeaderInput header = scene_header_input(scene);
  SceneApiRecord out;
  out.screen = scene.screen.screen;
  out.stem = header.stem;
  out.scene_id = scene_id;
  out.content_id = scene.content_id_seed;

  const std::map<std::string, std::uint64_t> indexes = object_indexes_by_name(scene.document);
  // Inverts the hit index: the position is the hit number and the entry names the document object.
  // Entries for objects 5, 2, 5 become 5 with hits 0 and 2, and 2 with hit 1, so each object's
  // hits are in ascending order.
  std::map<std::uint64_t, std::vector<std::uint32_t>> hits_of_object;
  for (std::size_t i = 0; i < ir.hit_index.size(); ++i)
    hits_of_object[ir.hit_index[i].object].push_back(static_cast<std::uint32_t>(i));

  // The first addressable object of each name, found once rather than searched per component.
  std::map<std::string_view, const AddressableObject*> addressable_by_name;
  // The keys are views of names owned by the scene and the values point into its list, so the map
  // is valid only while the scene is unchanged. The first object of a name is kept.
  for (const AddressableObject& object : ir.addressable) addressable_by_name.emplace(object.name, &object);

  for (const RetainedComponent& component : header.objects.components) {
    ApiObject api;
    api.name = component.name;
    api.type = component.type;
    // What timelines and rigs know of the object: which properties a joint drives and which a
    // timeline may animate.
    const auto found = addressable_by_name.find(component.name);
    // A component without an addressable counterpart is still reported, with the default privacy
    // and no joint or timeline facts.
    const AddressableObject* addressable = found == addressable_by_name.end() ? nullptr : found->second;
    if (addressable != nullptr) api.is_private = addressable->is_private;
    for (const ComponentProperty& property : component.properties) {
      ApiProperty p;
      p.name = property.name;
      p.codec = property.codec;
      p.value_kind = property.value_type;
      p.min = property.min_value;
      p.max = property.max_value;
      p.bind_id = property.bind;
      p.writable = property.writable;
      // Matches properties by name and stops at the first match. The timeline flag is whether the
      // timeline check returns a value, so it follows the same check instead of a separate list of
      // names.
      if (addressable != nullptr)
        for (const AddressableProperty& known : addressable->properties)
          if (known.name == property.name) {
            p.derived_from_joint = known.rig_joint;
            p.timeline_writable = check_timeline_target_property(*addressable, known).has_value();
            break;
          }
      api.properties.push_back(std::move(p));
    }
    api.region = component.region;
    if (component.list) api.list_template = component.list->template_id;
    // Grid and message list components hold their template id in a nested list, unlike plain
    // lists.
    if (component.grid) api.grid_template = component.grid->list.template_id;
    if (component.message_list) api.message_list_template = component.message_list->list.template_id;
    api.reflow = component.layout.has_value();
    // Goes from name to document index to hits. If either step finds nothing, the hit list stays
    // empty.
    if (const auto index = indexes.find(component.name); index != indexes.end())
      if (const auto hits = hits_of_object.find(index->second); hits != hits_of_object.end())
        api.hit_indices = hits->second;
    out.objects.push_back(std::move(api));
  }
  // A template's id is its position in the lowered list. A first hit of 10 with a count of 3
  // stands for hits 10, 11 and 12.
  for (std::size_t i = 0; i < ir.templates.size(); ++i)
    out.templates.push_back({static_cast<std::uint16_t>(i), ir.templates[i].hit_first, ir.templates[i].hit_count});
  for (const auto& [name, action] : header.actions) out.callbacks.emplace(name, action);
  // The header maps names to ids; the record is keyed by id so that an object's bind id can be
  // looked up directly.
  for (const auto& [name, id] : header.binds) out.binds.emplace(id, name);
  out.timelines = ir.motion.clips;
  out.rigs = ir.motion.rigs;
  // Adds one codec per stored image, repeats included. Fonts add none because they have no
  // variants.
  for (const ResourceReportRecord& record : scene_resource_records(scene))
    for (const auto& [id, variant] : record.variants) out.resource_codecs.push_back(variant.codec);
  return out;
}

// Keeps the order of the input and takes each id from the scene's own index, narrowed to 16 bits.
std::vector<SceneApiRecord> bundle_scene_api_records(std::span<const CompiledScene> scenes) {
  std::vector<SceneApiRecord> records;
  records.reserve(scenes.size());
  for (const CompiledScene& scene : scenes)
    records.push_back(scene_api_record(scene, static_cast<std::uint16_t>(scene.scene_index)));
  return records;
}

// Drops the directories and always returns a nonempty, valid UTF-8 name. A path that ends in a
// separator has an empty filename and so gets the fallback.
std::string report_source_name(const std::filesystem::path& scene_path) {
  const std::string name = scene_path.filename().string();
  if (name.empty() || !is_valid_utf8(name)) return "scene.json";
  return name;
}

// Returns the resource budget first and the API document second, with both paths derived from the
// member path. The scene path supplies only the source name shown in the budget.
std::vector<SceneReportFile> scene_report_files(const CompiledScene& scene, const TargetProfile& profile,
                                                const std::filesystem::path& member,
                                                const std::filesystem::path& scene_path, std::uint16_t scene_id) {
  const std::vector<ResourceReportRecord> records = scene_resource_records(scene);
  ResourceBudgetInput budget;
  budget.scene = scene.screen.screen;
  budget.source = report_source_name(scene_path);
  // The budget holds the addresses of the profile and of the scene's requirements, so both must
  // stay alive until its text has been made below.
  budget.profile = &profile;
  budget.content_id = scene.content_id_seed;
  budget.requirements = &scene.requirements;
  budget.records = records;

  // The sidecar `kavc bundle` reads the scene's requirements back from.
  const std::filesystem::path execution = requirements_sidecar_path(member);
  const std::filesystem::path api = api_document_path(member);
  const SceneApiRecord record = scene_api_record(scene, scene_id);
  std::vector<SceneReportFile> files;
  files.push_back({execution, resource_budget_text(budget)});
  // The artifact writer takes a span of scenes, so the single local record is passed as a span of
  // length one and must outlive the call.
  files.push_back({api, agent_artifact_text(std::span<const SceneApiRecord>(&record, 1))});
  return files;
}

// Only the last extension is replaced: "home.bin" becomes "home.api.json" and "a.b.bin" becomes
// "a.b.api.json". A name without an extension has the new one appended.
std::filesystem::path api_document_path(const std::filesystem::path& beside) {
  std::filesystem::path path = beside;
  path.replace_extension(".api.json");
  return path;
}

}  // namespace kav
