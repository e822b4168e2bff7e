// The checks of one compiled animation payload (header, frame table, flag
// combinations, span palette, frame ranges and the grouped-DEFLATE
// directory) and the runtime motion capacity of a bundle's scenes.

#include "compiler/bundle/review_internal.h"

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/krb.h"

namespace kav::bundle_detail {
namespace {

using nlohmann::json;

// Shared by five refusals in inspect_animation_member, so a caller can't tell from the text which
// header, flag or palette rule failed.
constexpr std::string_view kHeaderOrFrames = "invalid animation header or frame table";

// Each group covers consecutive frames and decodes to `raw_size` bytes in which its frames
// lie back to back from 0; the groups' compressed bytes follow the table in group order and
// end exactly at the payload's end.
ReadResult<void> inspect_deflate_directory(std::span<const std::uint8_t> payload, std::uint64_t directory,
                                           const RecordTable& frames, std::uint64_t flags) {
  namespace head = krb::anim_deflate_header;
  namespace group = krb::anim_deflate_group;
  namespace frame = krb::anim_frame;
  // `directory` is the offset just behind the frame table and the palette, if there is one. The
  // fields read below are found relative to it.
  if (payload.size() < directory) return std::unexpected(read_failure("truncated animation extension"));
  auto group_count = read_field(payload, head::group_count, directory);
  if (!group_count) return std::unexpected(std::move(group_count.error()));
  auto max_group_bytes = read_field(payload, head::max_group_bytes, directory);
  if (!max_group_bytes) return std::unexpected(std::move(max_group_bytes.error()));
  // Span animations have their own ceiling on decoded group size, so the flags must be validated
  // before this call.
  const std::uint64_t byte_limit = (flags & krb::anim_flag::spans) != 0 ? krb::anim_span_limit::max_group_bytes
                                                                       : krb::anim_deflate_limit::max_group_bytes;
  // A group holds at least one frame, so more groups than frames can't be valid. This also bounds
  // the loop below by the frame count.
  if (*group_count == 0 || *group_count > frames.count || *max_group_bytes == 0 || *max_group_bytes > byte_limit)
    return std::unexpected(read_failure("invalid animation DEFLATE directory"));
  auto reserved = read_field(payload, head::reserved, directory);
  if (!reserved) return std::unexpected(std::move(reserved.error()));
  if (*reserved != 0) return std::unexpected(read_failure("invalid animation DEFLATE directory"));

  const std::uint64_t table_start = directory + head::structure.size;
  // The count is widened to 64 bits before multiplying, so a huge stored value can't wrap to a
  // small table end and slip past the size check.
  const std::uint64_t table_end = table_start + std::uint64_t{*group_count} * group::structure.size;
  if (table_end > payload.size()) return std::unexpected(read_failure("truncated animation DEFLATE groups"));

  // Running cursors: where the next group's compressed bytes and first frame must start. Comparing
  // each row with them rules out gaps, overlaps and reordering without a second pass.
  std::uint64_t next_data = table_end;
  std::uint64_t next_frame = 0;
  std::uint64_t largest_raw = 0;
  for (std::uint64_t g = 0; g < *group_count; ++g) {
    // The view is dereferenced unchecked because table_end was already shown to lie within the
    // payload.
    const auto row = *RecordView<group::Tag>::at(group::structure, payload,
                                                static_cast<std::size_t>(table_start + g * group::structure.size));
    const std::uint64_t data_off = row.get(group::data_off);
    const std::uint64_t data_size = row.get(group::data_size);
    const std::uint64_t raw_size = row.get(group::raw_size);
    const std::uint64_t first_frame = row.get(group::first_frame);
    const std::uint64_t frame_count = row.get(group::frame_count);
    // The order of these tests matters. `data_off <= payload.size()` comes before the subtraction
    // from the size, and `first_frame == next_frame` before the one from the frame count, so
    // neither unsigned difference can wrap. Once all frames are taken, the remaining count is 0
    // and a further group fails, since it needs at least one frame.
    const bool valid = data_off == next_data && data_size >= 1 && data_off <= payload.size() &&
                       data_size <= payload.size() - data_off && data_size <= raw_size &&
                       raw_size <= *max_group_bytes && first_frame == next_frame && frame_count >= 1 &&
                       frame_count <= krb::anim_deflate_limit::max_group_frames &&
                       frame_count <= frames.count - first_frame;
    if (!valid) return std::unexpected(read_failure("invalid animation DEFLATE group range"));
    std::uint64_t decoded = 0;
    // In a grouped animation qoi_off counts from the start of the decoded group, not of the
    // payload. With raw_size 8 and two frames of 4 bytes, `decoded` goes 0, 4, 8 and the stored
    // offsets must be 0 and 4.
    for (std::uint64_t f = first_frame; f < first_frame + frame_count; ++f) {
      const auto record = frames.record(frame::structure, static_cast<std::size_t>(f));
      const std::uint64_t off = record.get(frame::qoi_off);
      const std::uint64_t size = record.get(frame::qoi_size);
      // `decoded` never exceeds raw_size here, because each accepted size fits in what was left,
      // so `raw_size - decoded` can't wrap.
      if (off != decoded || off > raw_size || size < 1 || size > raw_size - decoded)
        return std::unexpected(read_failure("animation frame is outside its decoded DEFLATE group"));
      decoded += size;
    }
    // Catches a group that decodes to more than its frames use, such as frames totalling 8 in a
    // group of 9.
    if (decoded != raw_size) return std::unexpected(read_failure("animation frames do not cover their DEFLATE group"));
    next_data += data_size;
    next_frame = first_frame + frame_count;
    largest_raw = std::max(largest_raw, raw_size);
  }
  // Each row was checked against its predecessor; these are the conditions that need the whole
  // table. No frame may be left over, no byte may follow the last group, and the declared maximum
  // must equal the largest raw_size exactly: 9 is refused when the largest group is 8.
  if (next_frame != frames.count || next_data != payload.size() || largest_raw != *max_group_bytes)
    return std::unexpected(read_failure("incomplete animation DEFLATE frame coverage"));
  return {};
}

}  // namespace

// Validates first and builds the report last, so a refused payload yields an error and no partial
// JSON. Header and flag rules come before the frame ranges because they decide where the data
// starts and what a frame's offset is relative to.
ReadResult<json> inspect_animation_member(const FormatCatalog& /*catalog*/, std::span<const std::uint8_t> payload) {
  namespace head = krb::anim_header;
  namespace frame = krb::anim_frame;
  namespace flag = krb::anim_flag;
  // The accepted bits are gathered from the flag table, so a row added there is accepted here too;
  // any combination rule for it must be added below.
  std::uint64_t known = 0;
  for (const catalog_tables::EnumRow& row : flag::group.rows) known |= row.code;

  const auto header = RecordView<head::Tag>::at(head::structure, payload);
  if (!header) return std::unexpected(read_failure(std::string(kHeaderOrFrames)));
  const std::uint64_t frame_count = header->get(head::frame_count);
  const std::uint64_t flags = header->get(head::flags);
  const std::uint64_t palette = header->get(head::reserved);
  const std::uint64_t table_end = head::structure.size + frame_count * frame::structure.size;
  const bool spans = (flags & flag::spans) != 0;
  // Later code depends on `payload.size() >= table_end`: it makes `payload.size() - table_end` and
  // the subspan of the frame table valid.
  if (frame_count == 0 || payload.size() < table_end || (flags & ~known) != 0 || (palette != 0 && !spans))
    return std::unexpected(read_failure(std::string(kHeaderOrFrames)));
  // For span animations the header's reserved word counts the palette's two-byte entries.
  if (spans && (palette > krb::anim_span_limit::max_palette_entries ||
                (flags & ~std::uint64_t{flag::spans | flag::deflate_groups}) != 0 ||
                payload.size() - table_end < 2 * palette))
    return std::unexpected(read_failure(std::string(kHeaderOrFrames)));
  // An external delta is limited to a single frame and can't be combined with JPEG frames or
  // DEFLATE groups.
  if ((flags & flag::external_delta) != 0 &&
      (frame_count != 1 || (flags & (flag::jpeg_frames | flag::deflate_groups)) != 0))
    return std::unexpected(read_failure(std::string(kHeaderOrFrames)));
  if ((flags & flag::jpeg_frames) != 0 && (flags & (flag::multi_patch | flag::deflate_groups | flag::native_patches)) != 0)
    return std::unexpected(read_failure(std::string(kHeaderOrFrames)));

  // First byte behind the palette: 256 entries push it 512 bytes past the frame table. It is the
  // DEFLATE directory's offset or the lowest offset a plain frame may use.
  const std::uint64_t data_start = table_end + (spans ? 2 * palette : 0);
  const RecordTable frames{payload.subspan(head::structure.size, static_cast<std::size_t>(table_end - head::structure.size)),
                           static_cast<std::uint32_t>(frame_count), frame::structure.size};
  if ((flags & flag::deflate_groups) != 0) {
    if (auto directory = inspect_deflate_directory(payload, data_start, frames, flags); !directory)
      return std::unexpected(std::move(directory.error()));
  } else {
    // Without groups, qoi_off counts from the start of the payload. Frames are checked one by one,
    // so they may share bytes or appear in any order. An empty frame passes, even at the very end,
    // unless the animation uses spans, where the size must at least hold the span frame's header
    // structure.
    for (std::uint32_t i = 0; i < frames.count; ++i) {
      const auto record = frames.record(frame::structure, i);
      const std::uint64_t off = record.get(frame::qoi_off);
      const std::uint64_t size = record.get(frame::qoi_size);
      // `off` is compared with the size first so that `payload.size() - off` can't wrap.
      if (off < data_start || off > payload.size() || size > payload.size() - off ||
          (spans && size < krb::anim_span_frame::structure.size))
        return std::unexpected(read_failure("animation frame payload is outside its data"));
    }
  }

  json stored = json::array();
  json effective = json::array();
  std::uint64_t cycle = 0;
  // Stored values are kept beside the effective ones, so a reader can tell a real 100 from the
  // fallback. The cycle sums the effective ones: 0, 40, 0 gives 100 + 40 + 100 = 240.
  for (std::uint32_t i = 0; i < frames.count; ++i) {
    const std::uint64_t interval = frames.record(frame::structure, i).get(frame::duration_ms);
    // The player falls back to 100 ms for a frame stored without an interval.
    const std::uint64_t shown = interval == 0 ? 100 : interval;
    stored.push_back(interval);
    effective.push_back(shown);
    cycle += shown;
  }
  std::vector<std::string_view> set_flags;
  for (const catalog_tables::EnumRow& row : flag::group.rows)
    if ((flags & row.code) != 0) set_flags.push_back(row.value);
  // Sorting by name makes the reported list independent of the order of the flag table.
  std::sort(set_flags.begin(), set_flags.end());
  json flag_names = json::array();
  for (std::string_view name : set_flags) flag_names.push_back(name);
  return json{{"cycle_duration_ms", cycle},
              {"flags", std::move(flag_names)},
              {"frame_count", frame_count},
              {"frame_intervals_ms", std::move(effective)},
              {"loop_count", header->get(head::loop_count)},
              {"stored_frame_intervals_ms", std::move(stored)},
              {"timeline_scope", "resource_member"},
              {"timing_scope",
               "runtime nominal intervals; zero entries use the player's 100 ms fallback; not measured presentation"}};
}

// Sizes are taken from the largest value of each counter over the scenes, so the result covers
// every scene given.
json compute_motion_capacity(std::span<const SceneMotionCounts> scenes, std::uint32_t active_ik) {
  SceneMotionCounts most;
  // Each counter is maximised on its own, so `most` may describe no single scene: one with 3 clips
  // and 1 joint and one with 1 clip and 5 joints give 3 clips and 5 joints.
  for (const SceneMotionCounts& s : scenes) {
    most.timeline_clips = std::max(most.timeline_clips, s.timeline_clips);
    most.timeline_tracks = std::max(most.timeline_tracks, s.timeline_tracks);
    most.timeline_spring_tracks = std::max(most.timeline_spring_tracks, s.timeline_spring_tracks);
    most.timeline_additive_tracks = std::max(most.timeline_additive_tracks, s.timeline_additive_tracks);
    most.rig_joints = std::max(most.rig_joints, s.rig_joints);
    most.rig_target_properties = std::max(most.rig_target_properties, s.rig_target_properties);
    most.rig_ik_pairs = std::max(most.rig_ik_pairs, s.rig_ik_pairs);
  }
  const std::uint32_t joints = most.rig_joints;
  // `active_ik` caps the slots: 3 pairs with a cap of 1 need 1 slot, and 1 pair with a cap of 4
  // also needs 1.
  const std::uint32_t ik = std::min(most.rig_ik_pairs, active_ik);
  // The runtime's own arithmetic is 32-bit.
  const std::uint32_t embedded_springs = joints + 2 * ik + (joints != 0 ? 2u : 0u);
  // The spring map is sized by all tracks as soon as one spring track exists, while the states
  // count spring tracks alone: 6 tracks of which 2 are springs give 6 map entries and 2 states.
  // For the embedded springs above, 5 joints and 2 IK slots give 5 + 2 * 2 + 2 = 11.
  return json{{"rig_embedded_spring_states", embedded_springs},
              {"rig_ik_slots", ik},
              {"rig_joint_states", joints},
              {"rig_look_at_slots", joints != 0 ? 1u : 0u},
              {"rig_updates", most.rig_target_properties},
              {"timeline_additive_slots", most.timeline_additive_tracks},
              {"timeline_blend_values", most.timeline_tracks},
              {"timeline_players", most.timeline_clips},
              {"timeline_spring_map_entries", most.timeline_spring_tracks != 0 ? most.timeline_tracks : 0u},
              {"timeline_spring_states", most.timeline_spring_tracks},
              {"timeline_updates", most.timeline_tracks}};
}

}  // namespace kav::bundle_detail
