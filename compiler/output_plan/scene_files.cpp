// The files of one compiled scene beside its member, as pack and build write them: the font
// and image members, the resource budget report, the artifact manifest and the build manifest.

#include "compiler/output_plan/plan_internal.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/authoring/authoring.h"
#include "compiler/codegen/scene_manifest.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/reports/scene_reports.h"
#include "compiler/support/text.h"
#include "format/ksb.h"

namespace kav {

PlannedFile text_file(std::filesystem::path path, std::string_view text) {
  // Byte pointers, so that the copy is one block move rather than a conversion per character.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return {std::move(path), ByteBuffer(bytes, bytes + text.size())};
}

std::string screen_output_name(std::string_view screen, std::string_view screen_identifier,
                               std::string_view extension) {
  const bool plain = !screen.empty() && screen != "." && screen != ".." &&
                     screen.find_first_of(std::string_view("/\\\0:", 4)) == std::string_view::npos &&
                     screen.front() != '.';
  std::string name(plain ? screen : screen_identifier);
  name += extension;
  return name;
}

void add_scene_member_files(std::vector<PlannedFile>& files, const CompiledScene& scene,
                            const std::filesystem::path& directory, const std::string& stem) {
  std::size_t font = 0;
  for (const SceneFontMember& member : scene.lowered.font_members)
    files.push_back({directory / (stem + "_font" + std::to_string(font++) + ".kfb"), member.bytes});
  if (scene.lowered.image_member && !scene.lowered.image_member->bytes.empty())
    files.push_back({directory / (stem + ".krb"), scene.lowered.image_member->bytes});
}

void add_scene_reports(std::vector<PlannedFile>& files, const CompiledScene& scene, const TargetProfile& profile,
                       const std::filesystem::path& member, const std::filesystem::path& scene_path,
                       std::uint16_t scene_id) {
  for (SceneReportFile& report : scene_report_files(scene, profile, member, scene_path, scene_id))
    files.push_back(text_file(std::move(report.path), std::exchange(report.text, {})));
}

void add_scene_manifest(std::vector<PlannedFile>& files, const CompiledScene& scene, const TargetProfile& profile,
                        const std::filesystem::path& directory, const std::string& stem,
                        const std::filesystem::path& member, std::uint64_t member_bytes,
                        const std::filesystem::path& scene_path, std::string_view compiler_version) {
  // The manifest is made before anything is written, so the member's size comes from its
  // planned bytes.
  SceneManifest manifest = scene_manifest_input(scene, profile, utf8_lossy(scene_path.string()), compiler_version);
  manifest.outputs.push_back({"ksb", member, member_bytes});
  const std::vector<ResourceReportRecord> records = scene_resource_records(scene);
  for (ManifestResourceMember& resource : manifest.resources) {
    if (!resource.name.ends_with(".krb")) continue;
    for (const ResourceReportRecord& record : records) {
      for (const auto& [id, variant] : record.variants) {
        ManifestImage image;
        image.id = id;
        image.source = variant.source_path;
        image.width = variant.source_width;
        image.height = variant.source_height;
        image.codec = variant.codec;
        image.format = variant.pixel_format;
        image.cache = variant.cache_policy;
        image.requested = variant.requested_codec;
        image.selected_by = variant.selection_source;
        image.dither = variant.dither_stage;
        image.encoded_bytes = variant.encoded_bytes;
        image.decoded_bytes = variant.decoded_bytes;
        image.content_hash = variant.content_hash;
        image.scene_referenced = variant.scene_referenced;
        image.initially_visible = variant.initially_visible;
        resource.images.push_back(std::move(image));
      }
    }
    break;
  }
  const nlohmann::json usage = image_usage_json(records);
  const nlohmann::json notes =
      resource_budget_notes_json(records, profile.image_cache_budget_bytes, profile.image_cache_enabled);
  manifest.image_usage = &usage;
  manifest.budget_notes = &notes;
  files.push_back(text_file(directory / (stem + ".manifest.md"), scene_report_markdown(manifest)));
}

const ByteBuffer* linked_member_bytes(std::span<const BundleMember> members, std::string_view name) {
  for (const BundleMember& member : members)
    if (member.name == name) return &member.payload;
  return nullptr;
}

std::filesystem::path header_sidecar_path(const std::filesystem::path& header, std::string_view extension) {
  std::filesystem::path sidecar = header;
  sidecar.replace_extension(std::filesystem::path(std::string(extension)));
  return sidecar;
}

namespace {

/// Adds a member's bytes to the figure its name's ending says it holds: ".krb" images, ".kfb"
/// fonts, any other ending (a name shorter than the ending too) other resources.
void count_member(SceneStorage& storage, std::string_view name, std::uint64_t bytes) {
  if (name.ends_with(".krb")) storage.image_bytes += bytes;
  else if (name.ends_with(".kfb")) storage.font_bytes += bytes;
  else storage.other_bytes += bytes;
}

}  // namespace

SceneStorage scene_storage(const CompiledScene& scene) {
  const SceneIr& ir = scene.lowered;
  SceneStorage storage;
  // A screen is charged with the fonts it draws with, not with the project's whole set.
  for (const SceneFontMember* font : scene_referenced_fonts(scene))
    count_member(storage, font->name, font->bytes.size());
  if (ir.image_member) count_member(storage, ir.image_member->name, ir.image_member->bytes.size());
  // A baked tile is an image of the image member that a baked-tile reference names.
  for (const auto& [id, plan] : ir.image_plans) {
    const bool baked = std::any_of(ir.res_refs.begin(), ir.res_refs.end(), [&](const SceneResourceRef& ref) {
      return ref.resource_id == id && ref.kind == ksb::resource_kind::baked_tile;
    });
    if (baked) storage.baked_bytes += plan.payload_bytes;
  }
  return storage;
}

}  // namespace kav
