// The checks of one scene member: metadata, commands, bind index, resource
// references, timelines and rigs, in that order, each section split only
// after its byte size matches its count; and the call actions of a bundle's
// scenes with the action descriptors of their component members.

#include "compiler/bundle/bundle.h"
#include "compiler/bundle/review_internal.h"

#include <set>

#include <nlohmann/json.hpp>

#include "format/common.h"
#include "format/kavb.h"
#include "format/kmd.h"
#include "format/ksb.h"

namespace kav::bundle_detail {
namespace {

using nlohmann::json;

// Returns a pointer into the map, so it is valid only while the caller's section map lives. Null
// means the section is absent. Each caller decides whether that is an error, as for metadata and
// commands, or an empty result, as for rig joints.
const SectionData* find_scene_section(const SectionMap& sections, const SectionSpec& spec) {
  const auto found = sections.find(spec.type_code);
  return found == sections.end() ? nullptr : &found->second;
}

// Clips claim consecutive, non-empty, non-overlapping track ranges in table order that
// together cover every track.
ReadResult<json> inspect_timelines(const SectionMap& sections, std::uint32_t version_minor,
                                   std::uint32_t motion_minor, SceneMotionCounts& counts) {
  namespace clip = ksb::timeline_clip;
  namespace track = ksb::timeline_track;
  namespace flag = ksb::timeline_clip_flag;
  const SectionData* clips = find_scene_section(sections, ksb::section::timeline_clips);
  const SectionData* tracks = find_scene_section(sections, ksb::section::timeline_tracks);
  const SectionData* keys = find_scene_section(sections, ksb::section::timeline_keys);
  json timelines = json::array();
  // A scene without timelines has none of the three sections, which is valid. One or two of them
  // without the rest is refused, since clips refer to tracks and the set is only usable whole.
  if (!clips && !tracks && !keys) return timelines;
  if (!clips || !tracks || !keys) return std::unexpected(read_failure("incomplete KSB timeline section set"));
  // The counts are filled before the tables are checked, so after a failure they may be partly
  // set. The caller drops them together with the error.
  counts.timeline_clips = clips->count;
  counts.timeline_tracks = tracks->count;
  counts.timeline_keys = keys->count;

  auto track_table = split_table_records(tracks->bytes, tracks->count, track::structure.size);
  if (!track_table) return std::unexpected(std::move(track_table.error()));
  // A stiffness other than zero is what marks a track as a spring track.
  for (std::uint32_t i = 0; i < track_table->count; ++i)
    if (track_table->record(track::structure, i).get(track::spring_stiffness) != 0) ++counts.timeline_spring_tracks;
  // Keys are checked only for a byte size that fits their count. Their contents are not read here.
  if (auto key_table = split_table_records(keys->bytes, keys->count, ksb::timeline_key::structure.size); !key_table)
    return std::unexpected(std::move(key_table.error()));
  auto clip_table = split_table_records(clips->bytes, clips->count, clip::structure.size);
  if (!clip_table) return std::unexpected(std::move(clip_table.error()));

  // Any bit outside these four makes the clip invalid, so a new clip flag has to be added here
  // before scenes that use it are accepted.
  const std::uint64_t known_flags = flag::auto_play | flag::loop | flag::alternate | flag::additive;
  // Holds the number of tracks taken by the clips so far, which is also the first track the next
  // clip must name. With 5 tracks, a first clip of 3 starts at 0, and the second must start at 3
  // and take 1 or 2.
  std::uint64_t claimed = 0;
  for (std::uint32_t i = 0; i < clip_table->count; ++i) {
    const auto row = clip_table->record(clip::structure, i);
    // A maximum delay of zero means no loop delay. The minimum must then be zero too, because a
    // maximum below the minimum is refused.
    const std::uint64_t flags = row.get(clip::flags);
    const std::uint64_t delay_min = row.get(clip::loop_delay_min_ms);
    const std::uint64_t delay_max = row.get(clip::loop_delay_max_ms);
    const std::uint64_t duration = row.get(clip::duration_ms);
    // Loop delays came with a later scene format, and a pose (no duration) never loops.
    if ((flags & ~known_flags) != 0 || delay_max < delay_min ||
        (delay_max != 0 && (version_minor < motion_minor || duration == 0)))
      return std::unexpected(read_failure("invalid timeline clip flags or loop delay range"));
    const std::uint64_t track_count = row.get(clip::track_count);
    // The subtraction cannot wrap: claimed starts at zero and grows only by amounts that passed
    // this test, so it stays at or below the track count.
    if (track_count == 0 || track_count > tracks->count - claimed || row.get(clip::first_track) != claimed)
      return std::unexpected(read_failure("invalid timeline clip track range"));
    if ((flags & flag::additive) != 0) counts.timeline_additive_tracks += static_cast<std::uint32_t>(track_count);
    timelines.push_back(json{{"additive", (flags & flag::additive) != 0},
                             {"alternate", (flags & flag::alternate) != 0},
                             {"auto_play", (flags & flag::auto_play) != 0},
                             {"blend_ms", row.get(clip::blend_ms)},
                             {"duration_ms", duration},
                             {"id", hex32(static_cast<std::uint32_t>(row.get(clip::id)))},
                             {"is_pose", duration == 0},
                             {"loop", (flags & flag::loop) != 0},
                             {"loop_delay_ms", json::array({delay_min, delay_max})},
                             {"track_count", track_count}});
    claimed += track_count;
  }
  // Catches tracks left over after the last clip, including a table with tracks but no clips at
  // all.
  if (claimed != tracks->count) return std::unexpected(read_failure("unclaimed timeline tracks"));
  return timelines;
}

// Parents come before their children; 65535 marks a root.
ReadResult<json> inspect_rig_joints(const SectionMap& sections, SceneMotionCounts& counts) {
  namespace joint = ksb::rig_joint;
  // The same value has two uses below: as a parent it marks a root, and as a target slot it marks
  // a property that is not bound.
  constexpr std::uint64_t kNone = 0xFFFF;
  json joints = json::array();
  const SectionData* section = find_scene_section(sections, ksb::section::rig_joints);
  if (!section) return joints;
  counts.rig_joints = section->count;
  auto table = split_table_records(section->bytes, section->count, joint::structure.size);
  if (!table) return std::unexpected(std::move(table.error()));
  for (std::uint32_t i = 0; i < table->count; ++i) {
    const auto row = table->record(joint::structure, i);
    const std::uint64_t parent = row.get(joint::parent_index);
    if (parent != kNone) {
      // Requiring a smaller index rules out a joint that is its own parent, and any cycle, so the
      // joints can be processed in one forward pass.
      if (parent >= i) return std::unexpected(read_failure("invalid rig joint parent index"));
      // Each joint with a parent counts as one pair. Three joints with the parents 65535, 0 and 1
      // give two pairs.
      ++counts.rig_ik_pairs;
    }
    if (row.get(joint::spring_stiffness) != 0) ++counts.rig_spring_joints;
    // The slots count only when the target flag is set. A joint with x and y bound and rotation at
    // 65535 adds two target properties.
    if ((row.get(joint::flags) & ksb::rig_joint_flag::has_target) != 0)
      for (const auto& slot : {joint::target_x_slot, joint::target_y_slot, joint::target_rot_slot})
        if (row.get(slot) != kNone) ++counts.rig_target_properties;
    // The parent is reported as stored, so a root shows 65535 in the report.
    joints.push_back(json{{"id", hex32(static_cast<std::uint32_t>(row.get(joint::id)))}, {"parent_index", parent}});
  }
  return joints;
}

// Checks the constraints and adds to the counts, but reports no rows of its own, hence the void
// result. A scene without the section passes with a count of zero.
ReadResult<void> inspect_rig_constraints(const SectionMap& sections, std::uint32_t version_minor,
                                         std::uint32_t motion_minor, SceneMotionCounts& counts) {
  namespace constraint = ksb::rig_constraint;
  const SectionData* section = find_scene_section(sections, ksb::section::rig_constraints);
  if (!section) return {};
  counts.rig_constraints = section->count;
  auto table = split_table_records(section->bytes, section->count, constraint::structure.size);
  if (!table) return std::unexpected(std::move(table.error()));
  for (std::uint32_t i = 0; i < table->count; ++i) {
    // The flags field is compared as a whole value, not tested bit by bit. Rows of other targets
    // are skipped without further checks.
    if (table->record(constraint::structure, i).get(constraint::flags) != ksb::rig_constraint_target::morph) continue;
    if (version_minor < motion_minor)
      return std::unexpected(read_failure("morph constraints require a newer scene format"));
    // Morph constraints add to the same counter as the joint targets, so the total covers both
    // tables.
    ++counts.rig_target_properties;
  }
  return {};
}

}  // namespace

// Turns the counts into the motion part of the report. They must be complete by then, so this
// comes after the timeline, joint and constraint checks. A new counter has to be added here by
// hand to be reported.
json scene_motion_json(const SceneMotionCounts& c) {
  return json{{"rig_constraints", c.rig_constraints},
              {"rig_ik_pairs", c.rig_ik_pairs},
              {"rig_joints", c.rig_joints},
              {"rig_spring_joints", c.rig_spring_joints},
              {"rig_target_properties", c.rig_target_properties},
              {"timeline_additive_tracks", c.timeline_additive_tracks},
              {"timeline_clips", c.timeline_clips},
              {"timeline_keys", c.timeline_keys},
              {"timeline_spring_tracks", c.timeline_spring_tracks},
              {"timeline_tracks", c.timeline_tracks}};
}

// Checks one scene and builds its report. The first failure ends the work, and no partial report
// is returned. The member id goes only into the report and the metadata message, and is not
// compared with the scene id in the metadata, which is reported beside it.
ReadResult<SceneInspection> inspect_scene_member(const FormatCatalog& catalog, std::uint32_t member_id,
                                                 std::span<const std::uint8_t> member) {
  namespace meta = ksb::scene_meta;
  auto sections = parse_section_directory(catalog.ksb, member);
  if (!sections) return std::unexpected(std::move(sections.error()));
  auto version_minor = read_field(member, common::file_header::version_minor);
  if (!version_minor) return std::unexpected(std::move(version_minor.error()));
  // The format version that brought loop delays and morph constraints.
  const std::uint32_t motion_minor = ksb::feature::motion_extensions.minor;

  const SectionData* meta_section = find_scene_section(*sections, ksb::section::scene_meta);
  // The metadata is a single structure, not a table, so its directory count must be zero and its
  // size exact.
  if (!meta_section || meta_section->count != 0 || meta_section->bytes.size() != meta::structure.size)
    return std::unexpected(read_failure("scene metadata does not match member " + std::to_string(member_id)));
  // The result is dereferenced without a test of its own. That relies on the exact size check just
  // above, which has to stay in front of it.
  const auto scene_meta = *RecordView<meta::Tag>::at(meta::structure, meta_section->bytes);
  const std::uint64_t state_slot_count = scene_meta.get(meta::state_slot_count);

  const SectionData* commands = find_scene_section(*sections, ksb::section::commands);
  if (!commands) return std::unexpected(read_failure("missing required section"));
  // The command count is stored twice, in the section directory and in the metadata, and the two
  // must agree before the table is split.
  if (commands->count != scene_meta.get(meta::cmd_count))
    return std::unexpected(read_failure("scene command count mismatch"));
  auto command_table = split_table_records(commands->bytes, commands->count, ksb::command::structure.size);
  if (!command_table) return std::unexpected(std::move(command_table.error()));
  // Only the opcodes are checked against the known codes here. The operands of a command are not
  // looked at.
  for (std::uint32_t i = 0; i < command_table->count; ++i) {
    const auto code = static_cast<std::uint32_t>(command_table->record(ksb::command::structure, i).get(ksb::command::opcode));
    if (!code_name(ksb::opcode::group, code))
      return std::unexpected(read_failure("unknown command opcode: " + std::to_string(code)));
  }

  SceneInspection out;
  json bindings = json::array();
  const std::uint64_t bind_count = scene_meta.get(meta::bind_count);
  // The bind index may be missing only when the metadata counts no binds. When it is present, its
  // count must match the metadata exactly.
  if (const SectionData* binds = find_scene_section(*sections, ksb::section::bind_index)) {
    namespace bind = ksb::bind_index_entry;
    if (binds->count != bind_count) return std::unexpected(read_failure("scene bind count mismatch"));
    auto table = split_table_records(binds->bytes, binds->count, bind::structure.size);
    if (!table) return std::unexpected(std::move(table.error()));
    // Holds the bind ids met so far, to refuse duplicates. Slots are not tracked, so two different
    // ids may share one slot.
    std::set<std::uint64_t> seen;
    for (std::uint32_t i = 0; i < table->count; ++i) {
      const auto row = table->record(bind::structure, i);
      const std::uint64_t id = row.get(bind::bind_id);
      const std::uint64_t slot = row.get(bind::state_slot);
      // Slots count from zero, so a scene with 4 state slots accepts 0 to 3, and a scene without
      // slots can have no binds.
      if (slot >= state_slot_count || !seen.insert(id).second)
        return std::unexpected(read_failure("invalid scene bind identity or state slot"));
      auto type = enum_value_name(ksb::bind_type::group, static_cast<std::uint32_t>(row.get(bind::type)), "bind type");
      if (!type) return std::unexpected(std::move(type.error()));
      bindings.push_back(json{{"id", id}, {"state_slot", slot}, {"type", std::move(*type)}});
    }
  } else if (bind_count != 0) {
    return std::unexpected(read_failure("scene bind index is missing"));
  }

  json refs = json::array();
  // The metadata is not consulted for a reference count, so a missing section simply gives an
  // empty list.
  if (const SectionData* section = find_scene_section(*sections, ksb::section::res_refs)) {
    namespace ref = ksb::res_ref;
    auto table = split_table_records(section->bytes, section->count, ref::structure.size);
    if (!table) return std::unexpected(std::move(table.error()));
    for (std::uint32_t i = 0; i < table->count; ++i) {
      const auto row = table->record(ref::structure, i);
      if (row.get(ref::reserved) != 0)
        return std::unexpected(read_failure("invalid resource reference reserved field"));
      auto kind = enum_value_name(ksb::resource_kind::group, static_cast<std::uint32_t>(row.get(ref::kind)), "resource reference kind");
      if (!kind) return std::unexpected(std::move(kind.error()));
      // The entry is marked unresolved because only the scene member is at hand here, and nothing
      // in it tells whether the resource exists.
      refs.push_back(json{{"flags", row.get(ref::flags)},
                          {"id", row.get(ref::resource_id)},
                          {"kind", std::move(*kind)},
                          {"resolved", false}});
    }
  }

  // The three motion checks add to the same counts in out.motion. All of them must run before the
  // report is put together, because it takes its motion part from there.
  auto timelines = inspect_timelines(*sections, *version_minor, motion_minor, out.motion);
  if (!timelines) return std::unexpected(std::move(timelines.error()));
  auto joints = inspect_rig_joints(*sections, out.motion);
  if (!joints) return std::unexpected(std::move(joints.error()));
  if (auto constraints = inspect_rig_constraints(*sections, *version_minor, motion_minor, out.motion); !constraints)
    return std::unexpected(std::move(constraints.error()));

  auto pixel_format =
      enum_value_name(common::pixel_format::group, static_cast<std::uint32_t>(scene_meta.get(meta::color_profile)), "scene pixel format");
  if (!pixel_format) return std::unexpected(std::move(pixel_format.error()));
  auto content_id = read_field(member, common::file_header::content_id);
  if (!content_id) return std::unexpected(std::move(content_id.error()));

  // The motion counts go into the report as JSON and also stay in the result as numbers, so a
  // caller can use them without parsing the report.
  out.report = json{{"bindings", std::move(bindings)},
                    {"content_id", *content_id},
                    {"height", scene_meta.get(meta::screen_h)},
                    {"id", member_id},
                    {"metadata_scene_id", scene_meta.get(meta::scene_id)},
                    {"motion", scene_motion_json(out.motion)},
                    {"pixel_format", std::move(*pixel_format)},
                    {"resource_refs", std::move(refs)},
                    {"rig_joints", std::move(*joints)},
                    {"timelines", std::move(*timelines)},
                    {"width", scene_meta.get(meta::screen_w)}};
  return out;
}

}  // namespace kav::bundle_detail

namespace kav {

// Gathers actions by member id. A scene and a component member with the same id share one summary,
// in whichever order they appear in the bundle, and members of other kinds are passed over. An
// error in one member ends the whole collection.
ReadResult<std::map<std::uint32_t, SceneActionSummary>> collect_bundle_actions(const FormatCatalog& catalog,
                                                                               std::span<const std::uint8_t> bundle) {
  using bundle_detail::read_failure;
  using bundle_detail::split_table_records;
  auto entries = parse_bundle_directory(bundle);
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::map<std::uint32_t, SceneActionSummary> summaries;
  for (const BundleEntryView& entry : *entries) {
    if (entry.kind == kavb::member_kind::ksb) {
      auto sections = parse_section_directory(catalog.ksb, entry.bytes);
      if (!sections) return std::unexpected(std::move(sections.error()));
      // The lookup creates the summary, so a scene without any actions still gets an entry in the
      // result.
      SceneActionSummary& summary = summaries[entry.id];
      // Missing metadata is no error here, unlike in inspect_scene_member. The command count then
      // keeps its initial value.
      if (const auto meta = sections->find(ksb::section::scene_meta.type_code); meta != sections->end()) {
        auto count = bundle_detail::read_field(meta->second.bytes, ksb::scene_meta::cmd_count);
        if (!count) return std::unexpected(std::move(count.error()));
        summary.command_count = *count;
      }
      if (const auto actions = sections->find(ksb::section::action_table.type_code); actions != sections->end()) {
        namespace action = ksb::action_entry;
        auto table = split_table_records(actions->second.bytes, actions->second.count, action::structure.size);
        if (!table) return std::unexpected(std::move(table.error()));
        for (std::uint32_t i = 0; i < table->count; ++i) {
          const auto row = table->record(action::structure, i);
          // Other kinds of action are skipped. The ids go into a set, so several actions that call
          // the same id leave one entry.
          if (row.get(action::action) == ksb::action::call)
            summary.callback_ids.insert(static_cast<std::uint32_t>(row.get(action::action_id)));
        }
      }
    } else if (entry.kind == kavb::member_kind::kmd) {
      auto sections = parse_section_directory(catalog.kmd, entry.bytes);
      if (!sections) return std::unexpected(std::move(sections.error()));
      SceneActionSummary& summary = summaries[entry.id];
      if (const auto actions = sections->find(kmd::section::actions.type_code); actions != sections->end()) {
        namespace descriptor = kmd::action_descriptor;
        auto table = split_table_records(actions->second.bytes, actions->second.count, descriptor::structure.size);
        if (!table) return std::unexpected(std::move(table.error()));
        for (std::uint32_t i = 0; i < table->count; ++i) {
          const auto row = table->record(descriptor::structure, i);
          // When an action id occurs twice, the later row replaces the earlier key. Rows (7, 100)
          // and (7, 200) leave 200 for id 7.
          summary.kmd_action_keys.insert_or_assign(static_cast<std::uint16_t>(row.get(descriptor::action_id)),
                                                   static_cast<std::uint32_t>(row.get(descriptor::key)));
        }
      }
      // Set even when the component member has no action section, so a caller can tell a component
      // without actions from a scene that has no component member.
      summary.has_kmd = true;
    }
  }
  return summaries;
}

}  // namespace kav
