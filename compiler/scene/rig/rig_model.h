#pragma once
// The rigs of a scene file as read: one RigDef per entry of the scene's "rigs" object, with
// its joints, constraints and two-bone IK chains. The reader checks forms, widths, required
// and unlisted keys only; ranges, names, parents and targets are rig lowering's rules
// (rig_lower.h). A failure is one message without a place; rig lowering reports it at the
// rig's path.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/support/result.h"

namespace kav {

/// A rotation range in degrees.
struct AngleRange {
  double default_deg = 0.0;
  double min = -180.0;
  double max = 180.0;
  friend bool operator==(const AngleRange&, const AngleRange&) = default;
};
/// A joint rotation: a fixed angle in degrees, or a range.
using AngleDef = std::variant<double, AngleRange>;

struct PhysicalJointSpring {
  double freq_hz = 0.0;
  double damping_ratio = 0.0;
  double follow_parent = 0.0;
  friend bool operator==(const PhysicalJointSpring&, const PhysicalJointSpring&) = default;
};
struct RawJointSpring {
  std::uint16_t stiffness = 0;
  std::uint16_t damping = 0;
  double follow_parent = 0.0;
  friend bool operator==(const RawJointSpring&, const RawJointSpring&) = default;
};
using JointSpringDef = std::variant<PhysicalJointSpring, RawJointSpring>;

/// The movable range of one axis of a joint.
struct ScalarRangeDef {
  std::int64_t default_value = 0;
  std::int64_t min = 0;
  std::int64_t max = 0;
  friend bool operator==(const ScalarRangeDef&, const ScalarRangeDef&) = default;
};

struct JointDef {
  std::string name;
  std::optional<std::string> parent;
  std::optional<std::string> target;
  std::optional<std::array<std::int64_t, 2>> offset;
  std::optional<std::array<double, 2>> pivot;
  std::optional<AngleDef> rotation;
  std::optional<JointSpringDef> spring;
  std::optional<ScalarRangeDef> x;
  std::optional<ScalarRangeDef> y;
  friend bool operator==(const JointDef&, const JointDef&) = default;
};

struct IkChainDef {
  std::string upper;
  std::string lower;
  std::array<std::int16_t, 2> end{};
  std::int8_t bend = 0;
  std::uint16_t blend_ms = 180;
  std::uint16_t release_blend_ms = 260;
  double smooth_freq_hz = 6.0;
  double smooth_damping_ratio = 0.96;
  friend bool operator==(const IkChainDef&, const IkChainDef&) = default;
};

enum class ConstraintKind : std::uint8_t { Couple, Aim, LookAtX, LookAtY };
enum class ConstraintProperty : std::uint8_t { Rotation, X, Y, Morph };

/// One constraint; `source` only for couple, `property` is rotation for aim, `ref_deg` is
/// optional for couple, 0 by default for aim and absent for the look-at kinds.
struct ConstraintDef {
  ConstraintKind kind = ConstraintKind::Couple;
  std::string target;
  std::string source;
  ConstraintProperty property = ConstraintProperty::Rotation;
  double weight = 0.0;
  double min_deg = -90.0;
  double max_deg = 90.0;
  std::optional<double> ref_deg;
  friend bool operator==(const ConstraintDef&, const ConstraintDef&) = default;
};

struct RigDef {
  std::vector<JointDef> joints;
  std::vector<ConstraintDef> constraints;
  std::map<std::string, IkChainDef> ik_chains;  ///< ascending byte order of chain names
  friend bool operator==(const RigDef&, const RigDef&) = default;
};

/// One rig entry's JSON value as a RigDef, or the reader's failure text.
[[nodiscard]] std::expected<RigDef, std::string> read_rig_def(const nlohmann::json& value);

/// A joint's "rotation" value on its own, or "data did not match any variant of untagged
/// enum AngleDef".
[[nodiscard]] std::expected<AngleDef, std::string> read_angle_def(const nlohmann::json& value);

}  // namespace kav
