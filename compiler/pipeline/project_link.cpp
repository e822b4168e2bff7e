// The link of a compiled project: its scenes' members, the component members of a deployable
// bundle, the fonts by ordinal and the pictures merged into one image member, written as one
// bundle with the project's requirements; and the checks of what one bundle of the compiled
// screens would carry (font packs, the runtime's capacity).

#include "compiler/pipeline/project_compile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "compiler/codec/codec.h"
#include "compiler/codec/codec_codes.h"
#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/pipeline/kmd_member.h"
#include "compiler/pipeline/pipeline_codes.h"
#include "compiler/pipeline/project_link_codes.h"
#include "compiler/pipeline/storage_report.h"
#include "compiler/support/hash.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/ksb.h"

namespace kav {
namespace {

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

std::optional<Diagnostic> project_capacity_finding(const ProjectRequirements& needs,
                                                   const ProjectRequirementLimits& limits) {
  std::optional<std::string> over = requirement_config_rows(needs, limits);
  if (!over) return std::nullopt;
  return make_diagnostic(kProjectCapacityCode, std::move(*over));
}

}  // namespace kav
