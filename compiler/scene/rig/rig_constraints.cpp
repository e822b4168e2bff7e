// Constraints and two-bone IK chains of rig lowering. Constraint records are ordered by the
// position of their target joint, so the runtime applies them in the same parents-first
// order in which it evaluates joints; constraints on one joint keep their declared order.

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "compiler/scene/rig/rig_lowering.h"
#include "compiler/support/hash.h"
#include "compiler/support/number.h"
#include "compiler/support/text.h"
#include "format/ksb.h"

namespace kav {
namespace {

namespace constraint_rec = ksb::rig_constraint;

// The return after the switch covers a value that matches no case; it is written as a couple.
std::uint32_t kind_code(ConstraintKind kind) {
  switch (kind) {
    case ConstraintKind::Couple: return ksb::rig_constraint_kind::couple;
    case ConstraintKind::Aim: return ksb::rig_constraint_kind::aim;
    case ConstraintKind::LookAtX: return ksb::rig_constraint_kind::look_at_x;
    case ConstraintKind::LookAtY: return ksb::rig_constraint_kind::look_at_y;
  }
  return ksb::rig_constraint_kind::couple;
}

// The code goes into the record's flags field. An aim constraint arrives here as rotation,
// whatever property it declares.
std::uint32_t property_code(ConstraintProperty property) {
  switch (property) {
    case ConstraintProperty::Rotation: return ksb::rig_constraint_target::rotation;
    case ConstraintProperty::X: return ksb::rig_constraint_target::x;
    case ConstraintProperty::Y: return ksb::rig_constraint_target::y;
    case ConstraintProperty::Morph: return ksb::rig_constraint_target::morph;
  }
  return ksb::rig_constraint_target::rotation;
}

/// A joint's default angle in tenths of a degree, read straight from its definition.
std::int64_t default_angle_deci(const JointDef& joint) {
  // A joint without a rotation rests at 0. A plain number is the angle itself, while a range
  // supplies its default: 45.5 degrees become 455. The clamp keeps the result within the record's
  // signed 16 bits.
  if (!joint.rotation) return 0;
  const double degrees = std::holds_alternative<double>(*joint.rotation)
                             ? std::get<double>(*joint.rotation)
                             : std::get<AngleRange>(*joint.rotation).default_deg;
  return std::clamp<std::int64_t>(rig_round(degrees * 10.0), -32768, 32767);
}

/// Whether the lower joint of a chain can sit away from its parent on one axis: a declared
/// range decides its axis, otherwise the offset does.
bool axis_moves(const std::optional<ScalarRangeDef>& range, std::int64_t offset) {
  // A declared range of 0..0 pins the axis, even when the joint has a nonzero offset on it.
  if (range) return range->min != 0 || range->max != 0;
  return offset != 0;
}

/// Whether joint `lower` can be the lower joint of a chain whose upper joint is `upper`: its
/// direct parent.
bool ik_pair_holds(const JointDef& lower, std::string_view upper) { return lower.parent == upper; }

/// Whether joint `lower` can sit away from its parent, as the lower joint of a chain must.
bool ik_lower_moves(const JointDef& lower) {
  // A missing offset counts as 0, 0. One movable axis is enough.
  const std::array<std::int64_t, 2> offset = lower.offset.value_or(std::array<std::int64_t, 2>{0, 0});
  return axis_moves(lower.x, offset[0]) || axis_moves(lower.y, offset[1]);
}

/// The morph property of joint `joint`'s target, which a morph constraint on the joint drives;
/// null when it has no target or the target no morph.
const AddressableProperty* target_morph(const RigLowering& state, const JointDef& joint) {
  // The joint names its target, and the object list is searched for that name. The first object
  // with the name settles the answer: if it has no morph property, the search ends with null.
  if (!joint.target) return nullptr;
  for (const AddressableObject& object : state.input.compiled) {
    if (object.name != *joint.target) continue;
    for (const AddressableProperty& candidate : object.properties)
      if (candidate.name == "morph") return &candidate;
    return nullptr;
  }
  return nullptr;
}

/// How the refusals of a joint name that names nothing list the joints the check after the
/// lookup accepts there.
constexpr NamesMeant kMorphJointsMeant{"joints whose target has a morph", "no joint's target has a morph", "joint"};
constexpr NamesMeant kUpperJointsMeant{"the lower joint's parent", "the lower joint has no parent joint", "joint"};
constexpr NamesMeant kLowerJointsMeant{"moving joints under the upper joint", "no moving joint is under the upper joint",
                                       "joint"};

}  // namespace

// Converts an angle to tenths of a degree, so 360 becomes 3600. Finiteness is tested first because
// NaN compares false with the limit and would pass the second test. `path` should name the field
// that holds the angle, since the error points there.
std::expected<std::int16_t, Diagnostic> rig_constraint_decidegrees(double degrees, const std::string& path) {
  if (!std::isfinite(degrees) || std::abs(degrees) > 360.0) {
    return rig_fail(path, "constraint angle must be in -360..=360 degrees");
  }
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(rig_round(degrees * 10.0), -32768, 32767));
}

// Collects the chains of one rig for lower_rig_ik_chains, which checks them once the joints are
// known. Each entry keeps a pointer into `def`, so the definition must stay alive and in place
// until that call is done.
std::expected<void, Diagnostic> record_ik_chain_names(RigLowering& state, const std::string& rig,
                                                      const std::string& rig_path, const RigDef& def) {
  for (const auto& [name, chain] : def.ik_chains) {
    const std::string path = rig_path + ".ik_chains." + name;
    if (!is_rig_name(name)) {
      return rig_fail(path,
                  "ik_chains names must contain 1\u201363 ASCII letters, digits or underscores and not start with __");
    }
    std::string identifier = c_identifier(name);
    // A name without any usable character still needs an identifier.
    if (identifier.empty()) identifier = "_";
    // Uniqueness is tested on the identifier, not on the name, so two names that turn into the
    // same identifier clash. The set belongs to the state, so chains of different rigs clash as
    // well.
    if (!state.ik_identifiers.insert(identifier).second) return rig_fail(path, "duplicate IK chain identifier " + name);
    state.ik_chains.push_back(RigIkEntry{rig, name, path, &chain});
  }
  return {};
}

// Runs after the joints are placed, because it reads joint_map, joints and position. For each
// constraint it resolves the source, then the target, checks the numbers and appends one record.
// The first error ends the pass and leaves the records written so far in the state.
std::expected<void, Diagnostic> lower_rig_constraints(RigLowering& state) {
  // Counts the constraints of all rigs together, before any of them is lowered.
  const std::uint32_t limit = ksb::rig_limit::constraints;
  if (state.constraints.size() > limit) {
    return rig_fail("$.rigs", "a scene may contain at most " + std::to_string(limit) + " rig constraints");
  }
  for (const RigConstraintEntry& entry : state.constraints) {
    // Aim and both look-at kinds mark their rig; a rig with nothing but couples is not added here.
    if (entry.def->kind != ConstraintKind::Couple) state.look_rigs.insert(entry.rig);
  }
  const auto target_position = [&](const RigConstraintEntry& entry) -> std::uint32_t {
    const auto found = state.joint_map.find(entry.def->target);
    // An unknown target sorts behind the known ones instead of failing inside the comparison; the
    // loop below reports it with its path.
    return found == state.joint_map.end() ? std::numeric_limits<std::uint32_t>::max() : state.position[found->second];
  };
  // Pointers are sorted, so the entries in the state keep their declared order.
  std::vector<const RigConstraintEntry*> ordered;
  ordered.reserve(state.constraints.size());
  for (const RigConstraintEntry& entry : state.constraints) ordered.push_back(&entry);
  // Stability is what keeps the declared order on one joint: with targets at positions 3, 1, 3 the
  // result is the second, the first, then the third constraint.
  std::stable_sort(ordered.begin(), ordered.end(), [&](const RigConstraintEntry* a, const RigConstraintEntry* b) {
    return target_position(*a) < target_position(*b);
  });

  std::map<std::size_t, std::uint16_t> morph_slots;  // target joint -> its morph slot
  state.constraint_records.reserve(ordered.size() * constraint_rec::structure.size);
  for (const RigConstraintEntry* entry : ordered) {
    const ConstraintDef& def = *entry->def;
    const std::string& path = entry->path;
    // These defaults stay for the look-at kinds: a reference of 0 and 0xFFFF in place of a source
    // position. Aim replaces the reference, couple replaces both.
    std::int64_t reference = 0;
    std::uint16_t source_position = 0xFFFF;
    std::optional<std::size_t> source;
    // A copy, because an aim constraint overrides it below.
    ConstraintProperty property = def.property;
    if (def.kind == ConstraintKind::Couple) {
      // The source is resolved for couples alone; the other kinds ignore a declared one.
      const auto found = state.joint_map.find(def.source);
      if (found == state.joint_map.end()) return unknown_joint(state, path + ".source", "unknown constraint source joint", def.source);
      source = found->second;
      source_position = state.position[found->second];
      // A declared reference angle wins, otherwise the source joint's default angle is used. With
      // a default of 45 degrees and no ref_deg, the record holds 450.
      if (def.ref_deg) {
        auto angle = rig_constraint_decidegrees(*def.ref_deg, path + ".ref_deg");
        if (!angle) return std::unexpected(std::move(angle.error()));
        reference = *angle;
      } else {
        reference = default_angle_deci(*state.joints[found->second].def);
      }
    } else if (def.kind == ConstraintKind::Aim) {
      // An aim constraint without ref_deg refers to 0 degrees.
      auto angle = rig_constraint_decidegrees(def.ref_deg.value_or(0.0), path + ".ref_deg");
      if (!angle) return std::unexpected(std::move(angle.error()));
      reference = *angle;
      // Set before the target checks, so an aim constraint that declares the morph property is not
      // put through the morph rules.
      property = ConstraintProperty::Rotation;
    }
    const auto target = state.joint_map.find(def.target);
    if (target == state.joint_map.end()) {
      // A morph constraint drives its joint's target's morph: it is offered only a joint whose
      // target has one.
      if (property == ConstraintProperty::Morph)
        return unknown_joint_among(
            state, path + ".target", "unknown constraint target joint", def.target,
            [&](const JointDef& joint) { return target_morph(state, joint) != nullptr; }, kMorphJointsMeant);
      return unknown_joint(state, path + ".target", "unknown constraint target joint", def.target);
    }
    // Refused for rotation alone: a joint's angle may still drive its own x, y or morph. Both
    // sides are joint indices, so the joints are compared, not their names.
    if (def.kind == ConstraintKind::Couple && property == ConstraintProperty::Rotation && source == target->second) {
      return rig_fail(path, "couple constraint targeting rotation cannot use the same source and target " + def.source);
    }
    // At the limit, 120 x 256 = 30720 fits the signed 16-bit field, so the clamp further down
    // leaves accepted weights unchanged.
    if (!std::isfinite(def.weight) || def.weight < -120.0 || def.weight > 120.0) {
      return rig_fail(path + ".weight", "constraint weight must be in -120.0..=120.0");
    }
    // The limit of 360 applies to both ends whatever the property, so it also bounds x, y and
    // morph ranges.
    auto min_delta = rig_constraint_decidegrees(def.min_deg, path + ".min_deg");
    if (!min_delta) return std::unexpected(std::move(min_delta.error()));
    auto max_delta = rig_constraint_decidegrees(def.max_deg, path + ".max_deg");
    if (!max_delta) return std::unexpected(std::move(max_delta.error()));
    // Compared after the conversion to tenths, so two limits that round to the same tenth are
    // accepted.
    if (*min_delta > *max_delta) return rig_fail(path, "constraint min_deg must be <= max_deg");

    // Carries the morph slot for a morph constraint and stays 0 for the other properties.
    std::uint16_t reserved = 0;
    if (property == ConstraintProperty::Morph) {
      const JointDef& joint = *state.joints[target->second].def;
      // Two separate refusals follow: the joint has no target at all, or its target has no morph
      // property.
      if (!joint.target) return rig_fail(path, "morph constraint target joint " + joint.name + " has no target image");
      const AddressableProperty* morph = target_morph(state, joint);
      if (morph == nullptr) return rig_fail(path, "morph constraint target " + *joint.target + " must declare warp_grid or morph_to");
      // The declared numbers are compared with the morph's own limits, before any conversion to
      // tenths. With a morph of 0..100, a range of 0..120 is refused although it passes the limit
      // of 360.
      if (def.min_deg < static_cast<double>(morph->min) || def.max_deg > static_cast<double>(morph->max)) {
        return rig_fail(path, "morph constraint range " + format_float(def.min_deg) + "..=" + format_float(def.max_deg) +
                              " exceeds target range " + std::to_string(morph->min) + "..=" + std::to_string(morph->max));
      }
      const auto [slot, first] = morph_slots.emplace(target->second, morph->slot);
      if (!first && slot->second != morph->slot) {
        return rig_fail(path, "all morph constraints on one joint must drive the same morph slot");
      }
      // When joints share a slot, the later one in the sorted order replaces the earlier name.
      state.slot_drivers.insert_or_assign(morph->slot, joint.name);
      reserved = morph->slot;
    }

    // Joints are written as evaluation positions, not as indices into state.joints. The weight is
    // in 1/256 steps, so 0.5 becomes 128; the angles are in tenths of a degree.
    Record record(constraint_rec::structure);
    record.set(constraint_rec::kind, kind_code(def.kind))
        .set(constraint_rec::flags, property_code(property))
        .set(constraint_rec::target_joint, state.position[target->second])
        .set(constraint_rec::source_joint, source_position)
        .set_signed(constraint_rec::weight_q8,
                    std::clamp<std::int64_t>(rig_round(def.weight * 256.0), -32768, 32767))
        .set_signed(constraint_rec::min_delta_deci, *min_delta)
        .set_signed(constraint_rec::max_delta_deci, *max_delta)
        .set_signed(constraint_rec::ref_angle_deci, reference)
        .set(constraint_rec::reserved, reserved);
    if (auto added = record.append_to(state.constraint_records); !added) {
      return rig_fail("$.rigs", "internal error: " + added.error().message());
    }
  }
  // Properties of morph slots are driven too; other properties keep what the joint pass set.
  for (AddressableObject& object : state.input.compiled) {
    // This waits until the loop above has finished, because slot_drivers is complete only then. A
    // property whose slot has no driver is left untouched.
    for (AddressableProperty& property : object.properties) {
      const auto driver = state.slot_drivers.find(property.slot);
      if (driver != state.slot_drivers.end()) property.rig_joint = driver->second;
    }
  }
  return {};
}

// Checks the chains gathered by record_ik_chain_names and adds each to its rig's summaries. No
// binary records are written here. The first chain that fails ends the pass.
std::expected<void, Diagnostic> lower_rig_ik_chains(RigLowering& state) {
  for (const RigIkEntry& entry : state.ik_chains) {
    const IkChainDef& chain = *entry.def;
    const std::string& path = entry.path;
    // A name that names no joint is offered only one the checks below accept beside the other:
    // the upper joint is the lower one's parent, the lower one moves under the upper one.
    const auto upper = state.joint_map.find(chain.upper);
    // Both names are looked up before either is judged, so the error for an unknown one can use
    // the known one to narrow its suggestions.
    const auto lower = state.joint_map.find(chain.lower);
    if (upper == state.joint_map.end()) {
      // With both names unknown there is nothing to filter by, so the general joint error is used
      // and it points at the upper name.
      if (lower == state.joint_map.end())
        return unknown_joint(state, path + ".upper", "unknown IK chain upper joint", chain.upper);
      // The lower joint is known, so the suggestion is limited to its parent.
      const JointDef& known = *state.joints[lower->second].def;
      return unknown_joint_among(
          state, path + ".upper", "unknown IK chain upper joint", chain.upper,
          [&](const JointDef& joint) { return ik_pair_holds(known, joint.name); }, kUpperJointsMeant);
    }
    if (lower == state.joint_map.end())
      return unknown_joint_among(
          state, path + ".lower", "unknown IK chain lower joint", chain.lower,
          [&](const JointDef& joint) { return ik_pair_holds(joint, chain.upper) && ik_lower_moves(joint); },
          kLowerJointsMeant);
    const JointDef& lower_joint = *state.joints[lower->second].def;
    // A grandparent is refused too: the two bones must be adjacent joints.
    if (!ik_pair_holds(lower_joint, chain.upper)) {
      return rig_fail(path, "IK chain lower joint " + chain.lower + " must have direct parent " + chain.upper);
    }
    // With both coordinates 0 the lower bone would have no length. One nonzero coordinate is
    // enough.
    if (chain.end[0] == 0 && chain.end[1] == 0) {
      return rig_fail(path + ".end", "IK chain end must be a nonzero offset from the lower joint");
    }
    // The same rule for the upper bone, whose length is the distance between the two joints. An
    // offset does not help on an axis pinned by a range of 0..0.
    if (!ik_lower_moves(lower_joint)) {
      return rig_fail(path + ".lower",
                  "IK chain lower joint needs a nonzero offset from its parent or a movable x/y range");
    }
    // The sign picks one of the two ways a two-bone chain can bend; 0 would pick neither.
    if (chain.bend != 1 && chain.bend != -1) return rig_fail(path + ".bend", "IK chain bend must be 1 or -1");
    const double freq = chain.smooth_freq_hz;
    // Zero is let through as a value of its own, so 0.1 is refused while 0 and 0.2 are accepted.
    // NaN needs the separate test, since it compares false with both limits.
    if (!std::isfinite(freq) || (freq != 0.0 && (freq < 0.2 || freq > 25.0))) {
      return rig_fail(path + ".smooth_freq_hz", "IK chain smooth_freq_hz must be 0 (instant) or in 0.2..=25 Hz");
    }
    const double damping = chain.smooth_damping_ratio;
    if (!std::isfinite(damping) || (damping != 0.0 && (damping < 0.1 || damping > 4.0))) {
      return rig_fail(path + ".smooth_damping_ratio",
                  "IK chain smooth_damping_ratio must be 0 (runtime default) or in 0.1..=4");
    }
    // Converts to 1/256 steps: 25 Hz becomes 6400 and a damping ratio of 4 becomes 1024. The
    // smallest accepted values, 0.2 and 0.1, come out near 51 and 26, so they cannot be confused
    // with the special 0.
    const auto q8 = [](double value) {
      return static_cast<std::uint16_t>(std::clamp<std::int64_t>(rig_round(value * 256.0), 0, 65535));
    };
    // Indexing by rig creates its list at the first chain, and later chains follow in recorded
    // order. Both joints are stored by name and by the hash of the name.
    state.ik_summaries[entry.rig].push_back(RigIkChain{entry.name, chain.upper, chain.lower, fnv1a32(chain.upper),
                                                       fnv1a32(chain.lower), chain.end[0], chain.end[1],
                                                       chain.blend_ms, chain.release_blend_ms, q8(freq), q8(damping),
                                                       chain.bend});
  }
  return {};
}

}  // namespace kav
