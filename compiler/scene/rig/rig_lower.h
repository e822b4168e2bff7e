#pragma once
// Rig lowering: checks the scene's "rigs" against its objects and lowers them into what the
// scene member and the runtime need. Each joint becomes a 44-byte `rig_joint` record (parents
// first, since the runtime evaluates joints in record order and joints refer to each other
// by position), an angle state slot and optional x and y slots, and a "joint" pseudo-object
// so timelines, binds and code generation address joint properties like object properties.
// Constraints become 16-byte `rig_constraint` records; IK chains become summary entries for
// the generated C functions. The first broken rule ends the call with one KAVC-RS-RIG
// diagnostic at a path into the scene file.
//
// Scene lowering calls lower_rigs once, after every object is lowered and before the scene
// member is written; the sections go into the member, the summaries to code generation and
// the deci-degree slots to the timeline compile.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/binary/binary.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/addressable.h"
#include "compiler/scene/rig/rig_model.h"
#include "compiler/support/result.h"

namespace kav {

struct SceneContext;

/// One joint as code generation sees it.
struct RigJointInfo {
  std::string name;
  std::optional<std::string> parent;
  std::optional<std::string> target;
  double min_deg = 0.0;  ///< min_angle_deci / 10
  double max_deg = 0.0;
  std::uint32_t id = 0;  ///< FNV-1a of the name
  friend bool operator==(const RigJointInfo&, const RigJointInfo&) = default;
};

/// One checked two-bone IK chain, for the generated start and release functions.
struct RigIkChain {
  std::string name;
  std::string upper;
  std::string lower;
  std::uint32_t upper_id = 0;
  std::uint32_t lower_id = 0;
  std::int16_t end_x = 0;
  std::int16_t end_y = 0;
  std::uint16_t blend_ms = 0;
  std::uint16_t release_blend_ms = 0;
  std::uint16_t smooth_freq_q8 = 0;
  std::uint16_t smooth_damping_q8 = 0;
  std::int8_t bend = 1;
  friend bool operator==(const RigIkChain&, const RigIkChain&) = default;
};

/// One rig's entry, in ascending order of rig names.
struct RigSummary {
  std::string name;
  std::vector<RigJointInfo> joints;  ///< in joint (record) order
  std::vector<RigIkChain> ik_chains;
  bool has_look_at = false;  ///< the rig has an aim or look-at constraint
  friend bool operator==(const RigSummary&, const RigSummary&) = default;
};

struct RigOutput {
  /// "rig_joints" then "rig_constraints", each only when it has records.
  std::vector<ContainerSection> sections;
  std::vector<RigSummary> summaries;
  /// State slots whose rotation values are tenths of a degree.
  std::set<std::uint16_t> deci_degree_slots;
};

/// Object index to the doubled centre of the SVG element that image lowering placed with a
/// canvas layout, relative to the object's origin.
using RigPivotTable = std::map<std::uint32_t, std::pair<std::int64_t, std::int64_t>>;

/// What rig lowering asks of image lowering.
class RigImageRules {
 public:
  virtual ~RigImageRules() = default;
  /// Whether this image object's rotation slot counts tenths of a degree.
  [[nodiscard]] virtual bool rotation_uses_deci_degrees(const nlohmann::json& object) const = 0;
};

struct RigLowerInput {
  const nlohmann::json& document;            ///< the scene document (its "rigs" member)
  const nlohmann::json& objects;             ///< the expanded objects array
  std::vector<AddressableObject>& compiled;  ///< gains joint pseudo-objects; drivers are marked
  SceneContext& context;                     ///< gains state slots and bind index entries
  const RigPivotTable& pivots;
  const RigImageRules& images;
};

[[nodiscard]] std::expected<RigOutput, Diagnostic> lower_rigs(const RigLowerInput& input);

/// A joint angle triple in tenths of a degree.
struct JointAngles {
  std::int16_t default_deci = 0;
  std::int16_t min_deci = -1800;
  std::int16_t max_deci = 1800;
  friend bool operator==(const JointAngles&, const JointAngles&) = default;
};

/// (default, min, max) of a joint rotation: none is 0 in -180..180, a fixed angle widens the
/// bounds to include it.
[[nodiscard]] std::expected<JointAngles, Diagnostic> check_joint_rotation(const std::optional<AngleDef>& rotation,
                                                                          const std::string& path);
/// round(degrees * 10) within i16.
[[nodiscard]] std::expected<std::int16_t, Diagnostic> rig_angle_decidegrees(double degrees, const std::string& path);
/// The range's default when min <= default <= max within i32.
[[nodiscard]] std::expected<std::int32_t, Diagnostic> rig_scalar_range_check(const ScalarRangeDef& range,
                                                                             const std::string& joint_path,
                                                                             std::string_view axis);
/// A constraint angle (|degrees| <= 360) in tenths of a degree.
[[nodiscard]] std::expected<std::int16_t, Diagnostic> rig_constraint_decidegrees(double degrees,
                                                                                 const std::string& path);
/// A plain value slot with its bind index entry (no bind, no targets); the entry's range is
/// (min, max) when it fits 0..=u32 max, else unbounded.
[[nodiscard]] Result<std::uint16_t> push_rig_state_slot(SceneContext& context, std::int32_t initial, std::int64_t min,
                                                        std::int64_t max);

/// The rig entries in ascending rig-name order: joints moved from `joints`, IK chains moved
/// out of `ik_chains` (rigs without chains get none), the look flag from `look_rigs`.
[[nodiscard]] std::vector<RigSummary> collect_rig_entries(std::map<std::string, std::vector<RigJointInfo>> joints,
                                                          const std::set<std::string>& look_rigs,
                                                          std::map<std::string, std::vector<RigIkChain>>& ik_chains);

/// A KAVC-RS-RIG error at `path`.
[[nodiscard]] Diagnostic rig_diagnostic(const std::string& path, std::string message);

}  // namespace kav
