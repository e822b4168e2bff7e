#include "compiler/pipeline/project_compile.h"
#include "compiler/pipeline/pipeline_codes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/codec/codec.h"
#include "compiler/codec/codec_codes.h"
#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/frontend/frontend.h"
#include "compiler/pipeline/kmd_member.h"
#include "compiler/pipeline/layout_compile.h"
#include "compiler/pipeline/project_c_names.h"
#include "compiler/pipeline/project_link_codes.h"
#include "compiler/pipeline/screen_compile.h"
#include "compiler/pipeline/storage_report.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/project/scene_load.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/scene/lower/scene_images.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/parallel_work.h"
#include "compiler/support/path.h"
#include "compiler/support/shared_results.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/ksb.h"

namespace kav {
namespace {

using json = nlohmann::json;

void project_append_all(std::vector<Diagnostic>& to, std::vector<Diagnostic> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

/// One scene between load and compile: its file and its document as loaded (component
/// definitions embedded when a components directory was given).
struct ProjectLoadedScene {
  std::filesystem::path path;
  json value;
  /// The scene's inspection record, made from its text as written, when inspection is asked.
  std::unique_ptr<InspectionSink> record;
};

/// One scene loaded, or the findings that refuse it.
std::expected<std::optional<ProjectLoadedScene>, std::vector<Diagnostic>> load_project_scene(
    const ProjectCompileInputs& in, const FileReads& reads, const std::filesystem::path& path) {
  std::expected<std::string, Diagnostic> text = read_scene_text(reads, path);
  if (!text) return std::unexpected(std::vector<Diagnostic>{std::move(text.error())});
  std::unique_ptr<InspectionSink> record = in.inspect ? in.inspect->make_record(reads, *text, path) : nullptr;
  if (in.components_dir) {
    auto merged = load_scene_document(reads, *text, path, *in.components_dir, record.get());
    if (!merged) return std::unexpected(std::move(merged.error()));
    *text = std::move(*merged);
  }
  // Root warnings are reported again by the scene's own compile. The checks hand back the
  // document they parsed, so the text is read once here.
  std::optional<json> document;
  std::vector<Diagnostic> root = parse_scene_root(*text, path, document);
  if (has_error(root)) {
    // The scene stops here; what its component uses and their definitions hold is said now too.
    if (document) check_component_uses(*document, path, root);
    return std::unexpected(std::move(root));
  }
  if (!document) return std::nullopt;
  return ProjectLoadedScene{path, std::move(*document), std::move(record)};
}

/// Load: read, merge the components, check the root, the scenes on the compile's jobs, each
/// into its own slot, so the result is that of a load in order. Every scene is tried so the
/// author sees all load failures at once; the first one already refuses the project.
std::vector<ProjectLoadedScene> load_project_scenes(const ProjectCompileInputs& in, const FileReads& reads,
                                                    std::vector<Diagnostic>& diagnostics) {
  std::vector<std::expected<std::optional<ProjectLoadedScene>, std::vector<Diagnostic>>> slots(in.scenes.size());
  for_each_item(in.scenes.size(), work_threads(in.jobs, in.scenes.size()),
                [&](std::size_t i) { slots[i] = load_project_scene(in, reads, in.scenes[i]); });
  std::vector<ProjectLoadedScene> loaded;
  for (auto& slot : slots) {
    if (!slot) project_append_all(diagnostics, std::move(slot.error()));
    else if (*slot) loaded.push_back(std::move(**slot));
  }
  return loaded;
}

/// The shared registry of a project of two or more scenes, from expanded copies of them.
std::expected<SharedRegistry, std::vector<Diagnostic>> project_registry(const FileReads& reads,
                                                                        const std::vector<ProjectLoadedScene>& scenes,
                                                                        std::uint32_t max_font_packs, unsigned jobs) {
  if (scenes.size() < 2) return SharedRegistry{};
  std::vector<json> copies(scenes.size());
  std::vector<std::vector<ObjectSource>> sources(scenes.size());
  for_each_item(scenes.size(), work_threads(jobs, scenes.size()), [&](std::size_t i) {
    copies[i] = scenes[i].value;
    if (copies[i].is_object()) {
      // The copies only show which resources are used; their findings are the compile's.
      std::vector<Diagnostic> discarded;
      sources[i] =
          expand_scene_document(copies[i], discarded, FrontEndServices{production_rig_target_scan(), nullptr}).source_map;
    }
  });
  std::vector<ExpandedSceneCopy> views;
  for (std::size_t i = 0; i < scenes.size(); ++i) views.push_back(ExpandedSceneCopy{scenes[i].path, &copies[i]});
  auto registry = collect_scene_resources(reads, views, max_font_packs);
  if (registry) registry->scene_sources = std::move(sources);
  return registry;
}

/// One scene's compile: its text with the registry in front, what its seed continues from, and
/// what came back.
struct ProjectSceneJob {
  std::string text;
  std::string advice_text;  ///< the scene as loaded, for the layout advice; empty without it
  std::optional<SharedResourceSeed> shared_seed;
  std::optional<CompiledScene> compiled;
  std::vector<Diagnostic> diagnostics;
};

ProjectSceneJob prepare_scene_job(const ProjectLoadedScene& scene, const SharedRegistry& registry, bool advice) {
  ProjectSceneJob job;
  json value = scene.value;
  // The advice judges the author's objects alone, without the registry's in front of them.
  if (advice) job.advice_text = write_json(value, JsonStyle::Compact);
  if (registry.has_resource_paths)
    job.shared_seed = SharedResourceSeed{registry.registry_seed, write_json(value, JsonStyle::Compact)};
  place_registry_objects(value, registry.objects);
  job.text = write_json(value, JsonStyle::Compact);
  return job;
}

/// Compiles the jobs, several at once when allowed. Each job owns its output, so the
/// results do not depend on which thread ran which scene. Every worker reads through a copy of
/// `reads`: the texts that stand in for the scenes, the workspace, and the one record of the
/// files read, so a file one worker has read the others find there.
void run_scene_jobs(std::vector<ProjectSceneJob>& jobs, const std::vector<ProjectLoadedScene>& scenes,
                    const ProjectCompileInputs& in, const FileReads& reads, unsigned threads) {
  // What several scenes make alike (the registry's renders, pictures, animations, clips) is made
  // once: the scenes' image compilers share one store of results.
  SharedResults shared_renders;
  SceneServices services =
      production_scene_services(format_catalog(), in.profile, in.passes, in.slot_limits, in.images, reads);
  SceneImageServices images = in.images.scene();
  images.rules.images.shared = &shared_renders;
  services.lowering.images = &images;
  const auto compile_one = [&](std::size_t i) {
    if (in.watcher != nullptr) in.watcher->scene_started(i);
    // The text stays with the job: its findings are placed against the file as written
    // afterwards. Each scene fills its own record, so scenes on several threads share none.
    // Its gotos were checked against the whole project at load.
    jobs[i].compiled = compile_screen(ScreenJob{.text = jobs[i].text,
                                                .path = scenes[i].path,
                                                .scene_id = static_cast<std::uint32_t>(i),
                                                .debug = in.debug,
                                                .shared_seed = std::move(jobs[i].shared_seed),
                                                .record = scenes[i].record.get(),
                                                .alone = false},
                                      services, jobs[i].diagnostics);
  };
  if (threads <= 1 || jobs.size() <= 1) {
    for (std::size_t i = 0; i < jobs.size(); ++i) compile_one(i);
    return;
  }
  // What every scene shares (the registry's pictures and glyph packs, the fonts' files) is
  // made by the first scene, on this thread, before the others start: scenes started at once
  // would each make it again. The others then find the files already read in the record of
  // `reads` and the rest in the caches of whoever runs the compile.
  std::vector<std::exception_ptr> failures(jobs.size());
  try {
    compile_one(0);
  } catch (...) {
    failures[0] = std::current_exception();
  }
  // An exception inside a worker would end the process; it is carried to this thread instead
  // and thrown here, as a serial compile would have thrown it.
  for_each_item(jobs.size() - 1, work_threads(threads, jobs.size() - 1), [&](std::size_t k) {
    try {
      compile_one(k + 1);
    } catch (...) {
      failures[k + 1] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

/// The header fields that tell which build made a member rather than what it holds: its
/// checksum and its content id. Two members that differ in nothing else are one member.
constexpr std::array<FieldSpec, 2> kBuildStampFields{common::file_header::crc32, common::file_header::content_id};
static_assert(kBuildStampFields[0].offset + kBuildStampFields[0].width <= kBuildStampFields[1].offset,
              "the stamps are walked in the order they lie in the header");

/// Two members are one when they differ at most in their build stamps.
bool same_font_member(const ByteBuffer& a, const ByteBuffer& b) {
  if (a.size() != b.size()) return false;
  std::size_t from = 0;
  for (const FieldSpec& stamp : kBuildStampFields) {
    const std::size_t to = std::min<std::size_t>(stamp.offset, a.size());
    if (!std::equal(a.begin() + from, a.begin() + to, b.begin() + from)) return false;
    from = std::min<std::size_t>(stamp.offset + stamp.width, a.size());
  }
  return std::equal(a.begin() + from, a.end(), b.begin() + from);
}

/// A member's bytes with its build stamps zeroed: two members the same up to these are the
/// same member.
ByteBuffer member_identity_bytes(ByteView bytes) {
  ByteBuffer out(bytes.begin(), bytes.end());
  for (const FieldSpec& stamp : kBuildStampFields) {
    if (out.size() <= stamp.offset) break;
    const std::size_t end = std::min<std::size_t>(stamp.offset + stamp.width, out.size());
    std::fill(out.begin() + stamp.offset, out.begin() + end, std::uint8_t{0});
  }
  return out;
}

std::string link_hex8(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text.push_back(kDigits[(value >> shift) & 0xF]);
  return text;
}

/// The first scene that brought a member under its id.
struct LinkedMemberSource {
  std::string scene;  ///< the scene's screen identifier
  std::string name;
  const ByteBuffer* bytes = nullptr;
};

/// "resource_id 0x0007 (font0.kfb) differs between scene a (...) and scene b (...)" with where
/// the two members first differ once their header checksum and content id are set aside.
Diagnostic resource_conflict_diagnostic(std::uint32_t id, const LinkedMemberSource& first, std::string_view scene,
                                        const ByteBuffer& bytes) {
  const ByteBuffer a = member_identity_bytes(*first.bytes);
  const ByteBuffer b = member_identity_bytes(bytes);
  char head[16];
  std::snprintf(head, sizeof head, "0x%04x", static_cast<unsigned>(id));
  std::string where;
  if (a != b) {
    const auto mismatch = std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())),
                                        b.begin());
    const auto at = static_cast<std::uint64_t>(mismatch.first - a.begin());
    where = at < common::file_header::structure.size
                ? " (first difference in the FILE HEADER at byte " + std::to_string(at) + ")"
                    : " (first difference at byte " + std::to_string(at) + " of the payload)";
  }
  return make_diagnostic(kResourceConflictCode,
                         "resource_id " + std::string(head) + " (" + first.name + ") differs between scene " +
                             first.scene + " (" + std::to_string(a.size()) + " bytes, content id=" +
                             link_hex8(crc32(a)) + ") and scene " + std::string(scene) + " (" +
                             std::to_string(b.size()) + " bytes, content id=" + link_hex8(crc32(b)) + ")" + where);
}

/// Every font a scene member references must be the bundle's font member of that ordinal and
/// carry the referenced content id: the runtime refuses the bundle otherwise.
std::optional<Diagnostic> check_font_references(const std::vector<BundleMember>& members) {
  std::map<std::uint16_t, std::uint32_t> font_content;
  for (const BundleMember& m : members) {
    if (m.kind != kavb::member_kind::kfb) continue;
    if (auto header = RecordView<common::file_header::Tag>::at(common::file_header::structure, m.payload))
      font_content[m.id] = static_cast<std::uint32_t>(header->get(common::file_header::content_id));
  }
  const std::uint32_t record_size = ksb::res_ref::structure.size;
  for (const BundleMember& m : members) {
    // A member too short for its header has no section directory.
    if (m.kind != kavb::member_kind::ksb) continue;
    auto sections = parse_section_directory(format_catalog().ksb, m.payload);
    if (!sections) continue;
    const auto refs = sections->find(ksb::section::res_refs.type_code);
    if (refs == sections->end()) continue;
    std::uint16_t ordinal = 0;
    for (std::uint32_t j = 0; j < refs->second.count; ++j) {
      auto record = RecordView<ksb::res_ref::Tag>::at(ksb::res_ref::structure, refs->second.bytes,
                                                      static_cast<std::size_t>(j) * record_size);
      if (!record)
        return make_diagnostic(kFontOrderCode, "scene " + m.name + " res_ref[" + std::to_string(j) +
                                                   "] lies beyond its section");
      if (record->get(ksb::res_ref::kind) != ksb::resource_kind::font) continue;
      const auto resource = static_cast<std::uint32_t>(record->get(ksb::res_ref::resource_id));
      const std::string head = "scene " + m.name + " FONT res_ref[" + std::to_string(j) + "] expects asset " +
                               link_hex8(resource) + " but ";
      const auto font = font_content.find(ordinal);
      if (font == font_content.end())
        return make_diagnostic(kFontOrderCode, head + "no KFB member with id=" + std::to_string(ordinal) +
                                                   " exists in the bundle");
      if (font->second != resource)
        return make_diagnostic(kFontOrderCode, head + "KFB member " + std::to_string(ordinal) + " carries content_id " +
                                                   link_hex8(font->second) +
                                                   "; the runtime rejects this bundle with \"Missing font asset\" "
                                                   "(KAV_ERR_NO_MEM)");
      ++ordinal;
    }
  }
  return std::nullopt;
}

}  // namespace

ProjectRequirements merged_requirements(const std::vector<CompiledScene>& scenes) {
  ProjectRequirements total;
  for (const CompiledScene& scene : scenes) merge_requirement_counts(total, scene.requirements);
  total.scene_count = static_cast<std::uint32_t>(std::min<std::size_t>(scenes.size(), 0xFFFFFFFFu));
  return total;
}

std::string scene_kmd_member_name(const CompiledScene& scene) { return scene.screen.screen_identifier + ".kmd"; }

KmdResult<ByteBuffer> build_scene_kmd(const CompiledScene& scene, const TargetProfile& profile, bool debug) {
  return build_kmd(static_cast<std::uint16_t>(scene.scene_index), scene.components, scene.lowered.context_names,
                   profile.profile_id, scene.content_id_seed, debug, scene.lowered.image_object_count);
}

std::expected<LinkedBundle, std::vector<Diagnostic>> link_bundle_members(std::vector<CompiledScene> scenes,
                                                                         std::vector<Diagnostic> diagnostics,
                                                                         const ProjectRequirements& needs,
                                                                         const TargetProfile& profile, bool debug,
                                                                         bool deployable) {
  // Linking stops at its first failure, which is then the whole answer.
  const auto fail = [](Diagnostic d) { return std::unexpected(std::vector<Diagnostic>{std::move(d)}); };

  // Fonts by ordinal: the registry gives every scene the project's packs in one order, so a
  // scene whose k-th font differs from another's would reference the wrong glyphs.
  std::vector<const SceneFontMember*> fonts;
  std::map<std::uint32_t, LinkedMemberSource> members_by_id;
  std::vector<ByteView> images;
  for (const CompiledScene& scene : scenes) {
    for (std::size_t k = 0; k < scene.lowered.font_members.size(); ++k) {
      const SceneFontMember& font = scene.lowered.font_members[k];
      if (k < fonts.size()) {
        if (!same_font_member(fonts[k]->bytes, font.bytes))
          return fail(make_diagnostic(kFontOrderConflictCode,
                                      "font pack ordinal " + std::to_string(k) + " differs in scene " +
                                          scene.screen.screen_identifier +
                                          "; all packed scenes must use the same ordered font set"));
        continue;
      }
      fonts.push_back(&font);
    }
    // Members are shared by their id: a second scene must bring the same bytes under it.
    for (const SceneFontMember& font : scene.lowered.font_members) {
      const auto [at, fresh] =
          members_by_id.emplace(font.identity, LinkedMemberSource{scene.screen.screen_identifier, font.name, &font.bytes});
      if (!fresh && !same_font_member(*at->second.bytes, font.bytes))
        return fail(resource_conflict_diagnostic(font.identity, at->second, scene.screen.screen_identifier, font.bytes));
    }
    if (scene.lowered.image_member && !scene.lowered.image_member->bytes.empty())
      images.emplace_back(scene.lowered.image_member->bytes);
  }
  // A lone scene's member goes through the merge as well: the linked member's content id is
  // then that of the images it holds, never the seed of the scene that brought them.
  ByteBuffer image_member;
  if (!images.empty()) {
    auto merged = merge_resource_members(images, profile.profile_id, profile.resource_alignment);
    if (!merged) return fail(krb_merge_diagnostic(merged.error()));
    image_member = std::move(*merged);
  }

  std::vector<BundleMember> members;
  std::map<std::uint16_t, std::uint16_t> next_id;
  const auto add = [&](std::string name, ByteBuffer payload) -> std::optional<Diagnostic> {
    auto kind = member_kind_of(name, payload);
    if (!kind) return make_diagnostic(kBundleMemberCode, kind.error().message());
    members.push_back(BundleMember{std::move(name), std::move(payload), *kind, next_id[*kind]++});
    return std::nullopt;
  };
  for (const CompiledScene& scene : scenes)
    if (auto failed = add(scene.screen.screen_identifier + ".ksb", scene.ksb)) return fail(std::move(*failed));
  if (deployable) {
    for (const CompiledScene& scene : scenes) {
      auto kmd = build_scene_kmd(scene, profile, debug);
      if (!kmd) return fail(make_diagnostic(kKmdCode, kmd.error().message()));
      if (auto failed = add(scene_kmd_member_name(scene), std::move(*kmd))) return fail(std::move(*failed));
    }
  }
  for (std::size_t k = 0; k < fonts.size(); ++k)
    if (auto failed = add("font" + std::to_string(k) + ".kfb", fonts[k]->bytes)) return fail(std::move(*failed));
  if (!image_member.empty())
    if (auto failed = add("images.krb", std::move(image_member))) return fail(std::move(*failed));

  if (std::optional<Diagnostic> missing = check_font_references(members)) return fail(std::move(*missing));

  const FormatVersion version = deployable ? kavb::feature::deployable : kavb::version;
  auto bytes = write_bundle_with_requirements(members, version.major, version.minor, needs);
  if (!bytes) return fail(make_diagnostic(kBundleWriteCode, bytes.error().message()));
  if (std::optional<Diagnostic> over = bundle_storage_report(profile, *bytes, members)) return fail(std::move(*over));
  return LinkedBundle{std::move(scenes), std::move(members), std::move(*bytes), std::move(diagnostics), needs};
}

std::expected<CompiledProject, std::vector<Diagnostic>> compile_project_screens(const ProjectCompileInputs& in) {
  // Every file is read once for the whole compile: into the caller's record when it keeps
  // one, else into one of the compile's own. The scenes' workers read through it and write
  // nothing.
  const FileReads reads = in.reads.recorded().read_only();

  std::vector<Diagnostic> diagnostics;
  if (in.scenes.size() > 0x10000) {
    diagnostics.push_back(make_diagnostic(
        kProjectSceneCountCode, "project has " + std::to_string(in.scenes.size()) +
                                    " scenes; scene ids are 16-bit, so one bundle holds at most 65536 scenes"));
    return std::unexpected(std::move(diagnostics));
  }

  std::vector<ProjectLoadedScene> scenes = load_project_scenes(in, reads, diagnostics);
  if (has_error(diagnostics)) return std::unexpected(std::move(diagnostics));

  for (const ProjectLoadedScene& scene : scenes) {
    std::vector<Diagnostic> warnings;
    check_goto_targets(scene.value, scenes.size(), scene.path, warnings);
    project_append_all(diagnostics, std::move(warnings));
  }

  auto registry = project_registry(reads, scenes, in.slot_limits.max_font_packs, in.jobs);
  if (!registry) {
    project_append_all(diagnostics, std::move(registry.error()));
    return std::unexpected(std::move(diagnostics));
  }

  // The registry's objects stand in front of each scene's own; node ids count from them.
  for (ProjectLoadedScene& scene : scenes)
    if (scene.record) scene.record->set_object_offset(registry->objects.size());
  std::vector<ProjectSceneJob> jobs(scenes.size());
  for_each_item(scenes.size(), work_threads(in.jobs, scenes.size()), [&](std::size_t i) {
    jobs[i] = prepare_scene_job(scenes[i], *registry, in.layout_advice.any());
    // The job's text stands for the scene from here on: its document is not held beside it.
    scenes[i].value = json();
  });
  run_scene_jobs(jobs, scenes, in, reads, in.jobs);

  const std::uint64_t shift = registry->objects.size();
  // A registry object's finding is its origin's: it goes to the screen whose object brought it
  // in, named by that screen's file. The plan's placing step keeps it once, where that object
  // may already have reported it itself.
  std::vector<std::vector<Diagnostic>> moved(jobs.size());
  for (ProjectSceneJob& job : jobs)
    for (MovedRegistryFinding& found : take_registry_findings(job.diagnostics, *registry))
      if (found.scene < moved.size()) moved[found.scene].push_back(std::move(found.diagnostic));
  // Advice on a project that does not compile would be about screens that may still change.
  const bool advise = in.layout_advice.any() && std::none_of(jobs.begin(), jobs.end(), [](const ProjectSceneJob& job) {
                        return !job.compiled || has_error(job.diagnostics);
                      });
  std::vector<CompiledScene> compiled;
  compiled.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    ProjectSceneJob& job = jobs[i];
    rebase_diagnostic_object_indexes(job.diagnostics, shift);
    if (advise)
      project_append_all(job.diagnostics, scene_layout_advice(reads, job.advice_text, scenes[i].path, *job.compiled,
                                                              in.layout_advice));
    for (Diagnostic& found : moved[i]) found = diagnostic_with_file(std::move(found), scenes[i].path);
    project_append_all(job.diagnostics, std::move(moved[i]));
    if (job.compiled) {
      rebase_diagnostic_object_indexes(job.compiled->lowered.diagnostics, shift);
      rebase_image_objects(job.compiled->lowered, shift);
      compiled.push_back(std::move(*job.compiled));
      job.compiled.reset();
    }
    project_append_all(diagnostics, std::move(job.diagnostics));
  }
  // The scenes' texts (and the advice's) are not needed by the link.
  std::vector<ProjectSceneJob>().swap(jobs);
  if (has_error(diagnostics)) return std::unexpected(std::move(diagnostics));
  return CompiledProject{std::move(compiled), std::move(diagnostics)};
}

std::optional<Diagnostic> bundle_font_limit_finding(std::size_t packs, std::size_t scenes,
                                                    std::uint32_t max_font_packs) {
  if (packs <= max_font_packs) return std::nullopt;
  return make_diagnostic(kBundleFontLimitCode,
                         "bundle requires " + std::to_string(packs) + " distinct (font, size) packs across " +
                             std::to_string(scenes) + " scenes; --max-font-packs is " +
                             std::to_string(max_font_packs) +
                             ". Reuse font sizes or raise the limit to match the target runtime capacity");
}

std::size_t distinct_font_packs(std::span<const CompiledScene> scenes) {
  std::set<FontPackKey> packs;
  for (const CompiledScene& scene : scenes)
    packs.insert(scene.lowered.font_packs.begin(), scene.lowered.font_packs.end());
  return packs.size();
}

std::optional<Diagnostic> project_capacity_finding(const ProjectRequirements& needs,
                                                   const ProjectRequirementLimits& limits) {
  std::optional<std::string> over = requirement_config_rows(needs, limits);
  if (!over) return std::nullopt;
  return make_diagnostic(kProjectCapacityCode, std::move(*over));
}

}  // namespace kav
