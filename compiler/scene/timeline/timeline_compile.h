#pragma once
// The scene's timelines into the scene member's three timeline sections: one clip record per
// timeline in ascending order of the name hash, its track records in ascending slot order and
// their keys in time order. Every rule the runtime relies on is checked on the way; each
// timeline's first failure is reported with a path into the scene file, and any stops the
// compile.
//
// The scene compile calls lower_scene_timelines once per scene, after lowering and rig
// lowering (timelines must see which properties joints drive), and appends the sections to
// the scene member.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/binary/binary.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/addressable.h"
#include "compiler/scene/timeline/timeline_names.h"
#include "compiler/support/result.h"

namespace kav {

class NameReach;

struct TrackSummary {
  std::string target;
  std::string property;
  std::uint16_t key_count = 0;
  bool has_spring = false;
  friend bool operator==(const TrackSummary&, const TrackSummary&) = default;
};

/// One compiled clip as later stages (code generation, reports) see it.
struct ClipSummary {
  std::string name;
  std::vector<TrackSummary> tracks;  ///< in record order (ascending slot)
  std::uint32_t name_hash = 0;
  std::uint32_t duration_ms = 0;
  std::uint16_t blend_ms = 0;
  bool auto_play = false;
  bool loop = false;
  bool alternate = false;
  bool additive = false;
  friend bool operator==(const ClipSummary&, const ClipSummary&) = default;
};

struct CompiledTimelines {
  /// Empty without timelines, else "timeline_clips", "timeline_tracks", "timeline_keys".
  std::vector<ContainerSection> sections;
  std::vector<ClipSummary> clip_summaries;
  /// Morph slots that a non-additive timeline drives below zero.
  std::set<std::uint16_t> negative_morph_slots;
  std::uint64_t track_records = 0;
  std::uint64_t key_records = 0;
};

struct TimelineError {
  std::string path;
  std::string message;
  /// A track's target that names no object a timeline can address; the path is its "target".
  std::optional<std::string> unknown_target{};
  /// With it, the property the track names, and the objects and joints the track can drive.
  std::string property{};
  std::set<std::string, std::less<>> drivable_targets{};
  friend bool operator==(const TimelineError&, const TimelineError&) = default;
};

/// Compiles the `timelines` member against the lowered objects, one clip per entry of `names`
/// (the scene's name table from collect_timeline_names) at the table's clip index.
/// `rig_rotation_slots` are the slots that hold tenths of a degree; `pixel_format` is 0
/// RGB565, 1 RGB888, 2 ARGB8888. On failure, the first fault of every refused timeline in
/// byte order of the names (or one fault of the whole member).
[[nodiscard]] std::expected<CompiledTimelines, std::vector<TimelineError>> compile_timelines(
    const nlohmann::json& timelines, const TimelineNameTable& names, std::span<const AddressableObject> objects,
    const std::set<std::uint16_t>& rig_rotation_slots, std::uint8_t pixel_format);

/// The scene compile's entry: nothing without a member (null `timelines`), else
/// compile_timelines with each fault as a KAVC-RS-TIMELINE diagnostic with a path. A target
/// that names nothing is offered, of the names the author wrote (`reach`; none offers none) and
/// the rig joints, those whose property the track can drive.
[[nodiscard]] std::expected<CompiledTimelines, std::vector<Diagnostic>> lower_scene_timelines(
    const nlohmann::json* timelines, const TimelineNameTable& names, std::span<const AddressableObject> objects,
    const std::set<std::uint16_t>& rig_rotation_slots, std::uint8_t pixel_format, const NameReach* reach = nullptr);

}  // namespace kav
