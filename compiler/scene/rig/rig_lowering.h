#pragma once
// Private to rig lowering: the working state of one lower_rigs call, shared by the joint pass
// (rig_lower.cpp) and the constraint and IK chain passes (rig_constraints.cpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/diagnostics/suggest.h"
#include "compiler/scene/rig/rig_lower.h"

namespace kav {

struct RigJointEntry {
  const JointDef* def = nullptr;
  std::string rig;
  std::string path;  ///< "$.rigs.<rig>.joints[<i>]"
};

struct RigConstraintEntry {
  const ConstraintDef* def = nullptr;
  std::string rig;
  std::string path;
};

struct RigIkEntry {
  std::string rig;
  std::string name;
  std::string path;
  const IkChainDef* def = nullptr;
};

struct RigLowering {
  explicit RigLowering(const RigLowerInput& lower_input) : input(lower_input) {}

  const RigLowerInput& input;
  std::vector<RigDef> rigs;  ///< kept alive for the entries' pointers
  std::vector<RigJointEntry> joints;
  std::map<std::string, std::size_t, std::less<>> joint_map;
  /// Each object a joint targets, with that joint: one joint at most moves an object.
  std::map<std::string, std::string, std::less<>> target_joints;
  std::vector<std::size_t> order;
  std::vector<std::uint16_t> position;  ///< by joint list index
  std::map<std::uint16_t, std::string> slot_drivers;
  std::vector<RigConstraintEntry> constraints;
  std::vector<RigIkEntry> ik_chains;
  std::set<std::string> ik_identifiers;
  std::set<std::uint16_t> deci_degree_slots;
  std::map<std::string, std::vector<RigJointInfo>> joint_infos;
  std::set<std::string> look_rigs;
  std::map<std::string, std::vector<RigIkChain>> ik_summaries;
  ByteBuffer joint_records;
  ByteBuffer constraint_records;
};

/// Checks one rig's IK chain names and records the chains.
[[nodiscard]] std::expected<void, Diagnostic> record_ik_chain_names(RigLowering& state, const std::string& rig,
                                                                    const std::string& rig_path, const RigDef& def);
/// The constraint records, the look flags and the morph drivers.
[[nodiscard]] std::expected<void, Diagnostic> lower_rig_constraints(RigLowering& state);
/// The IK chain checks and their summary entries.
[[nodiscard]] std::expected<void, Diagnostic> lower_rig_ik_chains(RigLowering& state);

/// 1 to 63 ASCII letters, digits or underscores, not starting with "__".
[[nodiscard]] bool is_rig_name(std::string_view name);

/// A rig finding at `path`, as the failure of a lowering step.
[[nodiscard]] std::unexpected<Diagnostic> rig_fail(const std::string& path, std::string message);
/// The finding of a joint name at `path` that names no joint of the scene's rigs: `refusal`
/// and the name, then the joints there are and the near one in its place.
[[nodiscard]] std::unexpected<Diagnostic> unknown_joint(const RigLowering& state, const std::string& path,
                                                        std::string_view refusal, const std::string& name);
/// As unknown_joint, offering only the joints `accepts` holds, those the check after the lookup
/// accepts there, listed as `accepted_meant` says (as all joints when it holds every one).
[[nodiscard]] std::unexpected<Diagnostic> unknown_joint_among(const RigLowering& state, const std::string& path,
                                                              std::string_view refusal, const std::string& name,
                                                              const std::function<bool(const JointDef&)>& accepts,
                                                              const NamesMeant& accepted_meant);
/// `value` rounded half away from zero, saturating; NaN gives 0.
[[nodiscard]] std::int64_t rig_round(double value);

}  // namespace kav
