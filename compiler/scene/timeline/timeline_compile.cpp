// Checks run in a fixed order so the reported fault does not depend on incidental ordering:
// clip by clip in the order of the scene's timeline name table, that is by name hash (read,
// clip rules, tracks in file order, auto_play claims, track limit), then records in slot and
// key order. Each clip reports its first fault; a refused clip claims nothing the clips after
// it are judged against. The count and the names were checked by the name pass that made the
// table.

#include "compiler/scene/timeline/timeline_compile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/suggest.h"
#include "compiler/frontend/frontend.h"
#include "compiler/scene/named_map.h"
#include "compiler/scene/timeline/timeline_encode.h"
#include "compiler/scene/timeline/timeline_model.h"
#include "compiler/scene/timeline/timeline_names.h"
#include "compiler/support/hash.h"
#include "compiler/support/number.h"
#include "format/ksb.h"

namespace kav {
namespace {

namespace clip_rec = ksb::timeline_clip;
namespace track_rec = ksb::timeline_track;
namespace key_rec = ksb::timeline_key;

std::unexpected<TimelineError> timeline_fail(std::string path, std::string message) {
  return std::unexpected(TimelineError{std::move(path), std::move(message)});
}

/// The runtime has no back easings: both back presets travel as cubic curves.
std::uint32_t interpolation_code(Interpolation interpolation) {
  namespace codes = ksb::timeline_interpolation;
  switch (interpolation) {
    case Interpolation::Step: return codes::step;
    case Interpolation::Linear: return codes::linear;
    case Interpolation::EaseIn: return codes::ease_in;
    case Interpolation::EaseOut: return codes::ease_out;
    case Interpolation::EaseInOut: return codes::ease_in_out;
    default: return codes::cubic_bezier;
  }
}

std::uint32_t value_type_code(std::string_view type) {
  namespace codes = ksb::timeline_value_type;
  if (type == "signed") return codes::signed_;
  if (type == "unsigned") return codes::unsigned_;
  if (type == "visible") return codes::visible;
  if (type == "color") return codes::color;
  return codes::boolean;
}

struct SpringCoefficients {
  std::uint16_t stiffness = 0;
  std::uint16_t damping = 0;
};

std::expected<SpringCoefficients, std::string> spring_coefficients(const std::optional<SpringSpec>& spring) {
  if (!spring) return SpringCoefficients{};
  if (const auto* physical = std::get_if<PhysicalSpring>(&*spring)) {
    const double f = physical->freq_hz;
    const double r = physical->damping_ratio;
    if (!std::isfinite(f) || !std::isfinite(r) || f < 0.2 || f > 25.0 || r < 0.05 || r > 4.0) {
      return std::unexpected("spring freq_hz must be in 0.2..=25.0 and damping_ratio in 0.05..=4.0");
    }
    const double w = 2.0 * std::numbers::pi * f;
    return SpringCoefficients{motion_spring_coefficient(w * w), motion_spring_coefficient(w * (2.0 * r))};
  }
  const auto& raw = std::get<RawSpring>(*spring);
  if (raw.stiffness == 0 || raw.damping == 0) return std::unexpected("spring stiffness and damping must both be positive");
  return SpringCoefficients{raw.stiffness, raw.damping};
}

/// A track after the first pass, kept under its slot.
struct ResolvedTrack {
  std::string path;
  const Track* track = nullptr;
  std::vector<Keyframe> keys;
  const AddressableProperty* property = nullptr;
  std::string value_type;
  SpringCoefficients spring;
};

/// The first addressable object named `target` and its first addressable property `name`.
const AddressableProperty* find_property(std::span<const AddressableObject> objects, std::string_view target,
                                         std::string_view name) {
  for (const AddressableObject& object : objects) {
    if (object.is_private || object.name.starts_with("__") || object.name != target) continue;
    for (const AddressableProperty& property : object.properties) {
      if (!property.name.starts_with("__kav_") && property.name == name) return &property;
    }
    return nullptr;
  }
  return nullptr;
}

/// Whether some object, one a timeline can address or not, is called `target`.
bool names_an_object(std::span<const AddressableObject> objects, std::string_view target) {
  return std::any_of(objects.begin(), objects.end(),
                     [&](const AddressableObject& object) { return object.name == target; });
}

const AddressableObject* owner_of(std::span<const AddressableObject> objects, const AddressableProperty* property) {
  for (const AddressableObject& object : objects) {
    for (const AddressableProperty& candidate : object.properties) {
      if (&candidate == property) return &object;
    }
  }
  return nullptr;
}

/// What a track drives on its target: the property, and the kind of its values
/// (check_timeline_target_property).
struct TrackTarget {
  const AddressableProperty* property = nullptr;
  std::string value_type;
};

bool is_numeric(std::string_view value_type) { return value_type == "signed" || value_type == "unsigned"; }

/// Whether a track whose values are numeric or not (`numeric`) may filter them with `spring`:
/// only a numeric track of a clip that is no pose.
bool spring_applies(const SpringCoefficients& spring, bool numeric, bool pose) {
  return spring.stiffness == 0 || (numeric && !pose);
}

/// The property track `track` of `clip` names on the object called `target`, and the kind of
/// its values; or why the track cannot drive it there: no object bears the name (refused on the
/// name), the object lacks the property or a timeline cannot drive it, or the clip adds values
/// that are not numbers.
std::expected<TrackTarget, TimelineError> track_target(std::span<const AddressableObject> objects, const Clip& clip,
                                                      const Track& track, std::string_view target,
                                                      const std::string& track_path) {
  const AddressableProperty* property = find_property(objects, target, track.property);
  if (property == nullptr) {
    const std::string refusal = std::string(target) + "." + track.property + " is not a writable named property";
    // A target that names no object is refused on its name; a property the object lacks,
    // on the track.
    if (!names_an_object(objects, target))
      return std::unexpected(TimelineError{track_path + ".target", refusal, std::string(target), track.property});
    return timeline_fail(track_path, refusal);
  }
  auto value_type = check_timeline_target_property(*owner_of(objects, property), *property);
  if (!value_type) return timeline_fail(track_path, std::move(value_type.error()));
  if (clip.additive && !is_numeric(*value_type)) return timeline_fail(track_path, "additive timelines only support numeric tracks");
  return TrackTarget{property, std::move(*value_type)};
}

/// The objects and joints track `track` of `clip` can drive: those it would take for its target
/// with nothing else changed, its spring as it applies to each.
std::set<std::string, std::less<>> targets_track_drives(std::span<const AddressableObject> objects, const Clip& clip,
                                                        bool pose, const Track& track, const std::string& track_path) {
  const auto spring = spring_coefficients(track.spring);
  std::set<std::string, std::less<>> drives;
  for (const AddressableObject& object : objects) {
    const auto driven = track_target(objects, clip, track, object.name, track_path);
    if (driven && (!spring || spring_applies(*spring, is_numeric(driven->value_type), pose))) drives.insert(object.name);
  }
  return drives;
}

std::unexpected<TimelineError> internal(const FieldError& error) {
  return timeline_fail("$.timelines", "internal error: " + error.message());
}

/// The scene-wide output and running counts while clips are written.
struct TimelineWriter {
  std::span<const AddressableObject> objects;
  const std::set<std::uint16_t>& rig_rotation_slots;
  std::uint8_t pixel_format;
  ByteBuffer clips, tracks, keys;
  std::uint32_t track_records = 0;
  std::uint32_t key_records = 0;
  std::map<std::uint16_t, std::string> auto_play_claims;  // slot -> timeline name
  CompiledTimelines out;

  std::expected<void, TimelineError> write_clip(const std::string& name, const std::string& path,
                                                const nlohmann::json& value);
  std::expected<void, TimelineError> write_track(const Clip& clip, bool pose, const ResolvedTrack& resolved,
                                                 ClipSummary& summary);
};

/// What a clip may have written before it failed, so that a refused clip leaves the tables
/// as they were and the clips after it are judged on their own.
struct WriterMark {
  std::size_t clips = 0, tracks = 0, keys = 0, summaries = 0;
  std::uint32_t track_records = 0, key_records = 0;
  std::map<std::uint16_t, std::string> auto_play_claims;
  std::set<std::uint16_t> negative_morph_slots;

  explicit WriterMark(const TimelineWriter& w)
      : clips(w.clips.size()), tracks(w.tracks.size()), keys(w.keys.size()), summaries(w.out.clip_summaries.size()),
        track_records(w.track_records), key_records(w.key_records), auto_play_claims(w.auto_play_claims),
        negative_morph_slots(w.out.negative_morph_slots) {}

  void restore(TimelineWriter& w) {
    w.clips.resize(clips);
    w.tracks.resize(tracks);
    w.keys.resize(keys);
    w.out.clip_summaries.resize(summaries);
    w.track_records = track_records;
    w.key_records = key_records;
    w.auto_play_claims = std::move(auto_play_claims);
    w.out.negative_morph_slots = std::move(negative_morph_slots);
  }
};

std::expected<void, TimelineError> TimelineWriter::write_clip(const std::string& name, const std::string& path,
                                                              const nlohmann::json& value) {
  auto read = read_clip(value);
  if (!read) return timeline_fail(path, std::move(read.error()));
  const Clip& clip = *read;
  if (clip.tracks.empty()) return timeline_fail(path, "tracks must be nonempty");

  std::uint16_t delay_min = 0;
  std::uint16_t delay_max = 0;
  if (clip.loop_delay_ms) {
    delay_min = clip.loop_delay_ms->first;
    delay_max = clip.loop_delay_ms->second.value_or(delay_min);
    if (delay_min > delay_max) return timeline_fail(path + ".loop_delay_ms", "loop_delay_ms minimum must be <= maximum");
  }
  const bool pose = clip.duration_ms == 0;
  if (pose && (clip.loop || clip.alternate || clip.additive || delay_max > 0)) {
    return timeline_fail(path, "zero-duration pose timelines cannot enable loop, alternate, additive or loop_delay_ms");
  }
  const std::uint32_t track_limit = ksb::timeline_limit::tracks_per_clip;
  if (clip.tracks.size() > track_limit) {
    return timeline_fail(path, "a timeline may contain at most " + std::to_string(track_limit) + " tracks");
  }

  std::map<std::uint16_t, ResolvedTrack> by_slot;
  for (std::size_t index = 0; index < clip.tracks.size(); ++index) {
    const Track& track = clip.tracks[index];
    const std::string track_path = path + ".tracks[" + std::to_string(index) + "]";
    auto driven = track_target(objects, clip, track, track.target, track_path);
    if (!driven) {
      // A target that names nothing is offered only what the track can drive.
      if (driven.error().unknown_target)
        driven.error().drivable_targets = targets_track_drives(objects, clip, pose, track, track_path);
      return std::unexpected(std::move(driven.error()));
    }
    const AddressableProperty* property = driven->property;
    const bool numeric = is_numeric(driven->value_type);
    auto spring = spring_coefficients(track.spring);
    if (!spring) return timeline_fail(track_path + ".spring", std::move(spring.error()));
    if (!spring_applies(*spring, numeric, pose)) {
      return timeline_fail(track_path + ".spring", "spring filtering requires a non-pose numeric track");
    }
    if (track.value && track.keyframes) {
      return timeline_fail(track_path, "specify either value or keyframes on a track, not both");
    }
    if (!track.value && !track.keyframes) return timeline_fail(track_path, "a track requires either keyframes or a constant value");
    std::vector<Keyframe> keys;
    if (track.value) {
      keys.push_back(Keyframe{0, *track.value, std::nullopt, std::nullopt});
    } else {
      keys = *track.keyframes;
    }
    if (pose && keys.size() != 1) {
      return timeline_fail(track_path, "a zero-duration pose track must contain exactly one value at 0 ms");
    }
    if (by_slot.contains(property->slot)) return timeline_fail(track_path, "multiple tracks write the same property slot");
    by_slot.emplace(property->slot,
                    ResolvedTrack{track_path, &track, std::move(keys), property, std::move(driven->value_type), *spring});
  }

  if (clip.auto_play && !clip.additive) {
    for (const auto& [slot, resolved] : by_slot) {
      const auto [claim, claimed] = auto_play_claims.emplace(slot, name);
      if (!claimed) {
        return timeline_fail(path, "auto_play timeline " + name + " shares a property slot with auto_play timeline " +
                              claim->second);
      }
    }
  }
  const std::uint32_t first_track = track_records;
  if (first_track + by_slot.size() > 65535) return timeline_fail(path, "scene exceeds the timeline track limit");

  std::uint32_t flags = 0;
  if (clip.auto_play) flags |= ksb::timeline_clip_flag::auto_play;
  if (clip.loop) flags |= ksb::timeline_clip_flag::loop;
  if (clip.alternate) flags |= ksb::timeline_clip_flag::alternate;
  if (clip.additive) flags |= ksb::timeline_clip_flag::additive;
  Record record(clip_rec::structure);
  record.set(clip_rec::id, fnv1a32(name))
      .set(clip_rec::duration_ms, clip.duration_ms)
      .set(clip_rec::first_track, first_track)
      .set(clip_rec::track_count, by_slot.size())
      .set(clip_rec::flags, flags)
      .set(clip_rec::blend_ms, clip.blend_ms)
      .set(clip_rec::loop_delay_min_ms, delay_min)
      .set(clip_rec::loop_delay_max_ms, delay_max);
  if (auto added = record.append_to(clips); !added) return internal(added.error());

  ClipSummary summary{name, {}, fnv1a32(name), clip.duration_ms, clip.blend_ms,
                      clip.auto_play, clip.loop, clip.alternate, clip.additive};
  for (const auto& [slot, resolved] : by_slot) {
    if (auto written = write_track(clip, pose, resolved, summary); !written) return written;
  }
  out.clip_summaries.push_back(std::move(summary));
  return {};
}

std::expected<void, TimelineError> TimelineWriter::write_track(const Clip& clip, bool pose,
                                                               const ResolvedTrack& resolved, ClipSummary& summary) {
  const Track& track = *resolved.track;
  const std::uint32_t first_key = key_records;
  if (resolved.keys.empty() || resolved.keys.front().time_ms != 0 || first_key + resolved.keys.size() > 65535) {
    return timeline_fail(resolved.path, "a track needs a key at 0 ms and the scene may contain at most 65535 keys");
  }
  const bool step_only = pose || resolved.value_type == "boolean" || resolved.value_type == "visible";
  const std::string step_message =
      pose ? "pose tracks require step interpolation" : "boolean properties require step interpolation";
  Interpolation interpolation = Interpolation::Linear;
  if (step_only) {
    if (track.interpolation && *track.interpolation != Interpolation::Step) return timeline_fail(resolved.path, step_message);
    interpolation = Interpolation::Step;
  } else if (track.interpolation) {
    interpolation = *track.interpolation;
  }
  auto track_points = check_timeline_bezier(interpolation, track.bezier);
  if (!track_points) return timeline_fail(resolved.path + ".bezier", std::move(track_points.error()));

  Record record(track_rec::structure);
  record.set(track_rec::property, resolved.property->slot)
      .set(track_rec::value_type, value_type_code(resolved.value_type))
      .set(track_rec::interpolation, interpolation_code(interpolation))
      .set(track_rec::first_key, first_key)
      .set(track_rec::key_count, resolved.keys.size())
      .set(track_rec::spring_stiffness, resolved.spring.stiffness)
      .set(track_rec::spring_damping, resolved.spring.damping);
  if (auto added = record.append_to(tracks); !added) return internal(added.error());
  ++track_records;

  for (std::size_t index = 0; index < resolved.keys.size(); ++index) {
    const Keyframe& key = resolved.keys[index];
    const std::string key_path = resolved.path + ".keyframes[" + std::to_string(index) + "]";
    if (key.time_ms > clip.duration_ms || (index > 0 && key.time_ms <= resolved.keys[index - 1].time_ms)) {
      return timeline_fail(key_path, "key times must increase strictly and stay within the clip");
    }
    const Interpolation key_interpolation = key.interpolation.value_or(interpolation);
    if (step_only && key_interpolation != Interpolation::Step) return timeline_fail(key_path + ".interpolation", step_message);
    ControlPointBytes points = *track_points;
    if (key.interpolation || key.bezier) {
      auto own = check_timeline_bezier(key_interpolation, key.bezier);
      if (!own) return timeline_fail(key_path + ".bezier", std::move(own.error()));
      points = *own;
    }
    auto encoded = encode_timeline_value(key.value, *resolved.property, clip.additive, rig_rotation_slots,
                                         pixel_format);
    if (!encoded) return timeline_fail(key_path + ".value", std::move(encoded.error()));
    if (resolved.property->name == "morph" && static_cast<std::int32_t>(*encoded) < 0 &&
        resolved.property->min < 0 && !clip.additive) {
      out.negative_morph_slots.insert(resolved.property->slot);
    }
    Record key_record(key_rec::structure);
    key_record.set(key_rec::time_ms, key.time_ms)
        .set(key_rec::value, static_cast<std::uint32_t>(static_cast<std::uint64_t>(*encoded) & 0xFFFFFFFFu))
        .set(key_rec::interpolation, interpolation_code(key_interpolation))
        .set_signed(key_rec::bezier_x1_q6, points[0])
        .set_signed(key_rec::bezier_y1_q6, points[1])
        .set_signed(key_rec::bezier_x2_q6, points[2])
        .set_signed(key_rec::bezier_y2_q6, points[3]);
    if (auto added = key_record.append_to(keys); !added) return internal(added.error());
    ++key_records;
  }
  summary.tracks.push_back(TrackSummary{track.target, track.property,
                                        static_cast<std::uint16_t>(resolved.keys.size()), resolved.spring.stiffness != 0});
  return {};
}

}  // namespace

std::expected<CompiledTimelines, std::vector<TimelineError>> compile_timelines(
    const nlohmann::json& timelines, const TimelineNameTable& names, std::span<const AddressableObject> objects,
    const std::set<std::uint16_t>& rig_rotation_slots, std::uint8_t pixel_format) {
  const auto whole_member = [](std::string message) {
    return std::unexpected(std::vector<TimelineError>{TimelineError{"$.timelines", std::move(message)}});
  };
  auto entries = deserialize_named_map(timelines);
  if (!entries) return whole_member(std::move(entries.error()));
  // The name pass checked the count and the names and ordered them by hash; a clip's record
  // goes where its table entry says, so actions that name the clip find it there.
  std::vector<std::pair<std::string, const nlohmann::json*>> by_clip(names.size());
  for (const auto& [name, clip] : names) {
    const auto entry = entries->find(name);
    if (clip >= by_clip.size() || entry == entries->end())
      return whole_member("the timeline name table does not match the timelines member");
    by_clip[clip] = {name, &entry->second};
  }
  if (by_clip.size() != entries->size()) return whole_member("the timeline name table does not match the timelines member");

  // Every clip is judged: a refused one is rolled back and reported with its own first fault,
  // the faults in the order of the names as the file's member lists them.
  TimelineWriter writer{objects, rig_rotation_slots, pixel_format, {}, {}, {}, 0, 0, {}, {}};
  std::map<std::string, TimelineError> refused;
  for (const auto& [name, value] : by_clip) {
    WriterMark mark(writer);
    if (auto written = writer.write_clip(name, "$.timelines." + name, *value); !written) {
      mark.restore(writer);
      refused.emplace(name, std::move(written.error()));
    }
  }
  if (!refused.empty()) {
    std::vector<TimelineError> faults;
    for (auto& [name, fault] : refused) faults.push_back(std::move(fault));
    return std::unexpected(std::move(faults));
  }
  CompiledTimelines out = std::move(writer.out);
  out.track_records = writer.track_records;
  out.key_records = writer.key_records;
  if (!writer.clips.empty()) {
    out.sections.push_back(motion_section(std::move(writer.clips), ksb::section::timeline_clips, clip_rec::structure.size));
    out.sections.push_back(
        motion_section(std::move(writer.tracks), ksb::section::timeline_tracks, track_rec::structure.size));
    out.sections.push_back(motion_section(std::move(writer.keys), ksb::section::timeline_keys, key_rec::structure.size));
  }
  return out;
}

std::expected<CompiledTimelines, std::vector<Diagnostic>> lower_scene_timelines(
    const nlohmann::json* timelines, const TimelineNameTable& names, std::span<const AddressableObject> objects,
    const std::set<std::uint16_t>& rig_rotation_slots, std::uint8_t pixel_format, const NameReach* reach) {
  if (timelines == nullptr) return CompiledTimelines{};
  auto compiled = compile_timelines(*timelines, names, objects, rig_rotation_slots, pixel_format);
  if (compiled) return std::move(*compiled);
  std::vector<Diagnostic> found;
  for (TimelineError& fault : compiled.error()) {
    Diagnostic failed = timeline_diagnostic(fault.path, std::move(fault.message));
    if (fault.unknown_target && reach != nullptr) {
      // A track names the objects the author wrote, and the joints of the scene's rigs; it is
      // offered only those whose property it can drive.
      NamesInReach meant = reach->of_path(fault.path);
      for (const AddressableObject& object : objects)
        if (object.type == "joint") meant.names.push_back(object.name);
      std::sort(meant.names.begin(), meant.names.end());
      meant.names.erase(std::unique(meant.names.begin(), meant.names.end()), meant.names.end());
      const std::string label = "objects whose " + fault.property + " the track can drive";
      const std::string none = "no object whose " + fault.property + " the track can drive";
      if (!std::binary_search(meant.names.begin(), meant.names.end(), *fault.unknown_target))
        failed = with_accepted_names_meant(std::move(failed), *fault.unknown_target, meant,
                                           names_among(meant, fault.drivable_targets), frontend::kObjectNamesMeant,
                                           NamesMeant{label, none, "object"});
    }
    found.push_back(std::move(failed));
  }
  return std::unexpected(std::move(found));
}

std::uint16_t motion_spring_coefficient(double value) {
  if (std::isnan(value)) return 1;
  return static_cast<std::uint16_t>(std::clamp<std::int64_t>(round_to<std::int64_t>(value), 1, 65535));
}

ContainerSection motion_section(ByteBuffer data, SectionSpec spec, std::uint32_t record_size) {
  ContainerSection section;
  section.count = static_cast<std::uint32_t>(data.size() / record_size);
  section.data = std::move(data);
  section.alignment = 4;
  section.section_type = spec.type_code;
  section.required = true;
  return section;
}

}  // namespace kav
