#pragma once
// The hook by which a scene compile runs rigs and timelines, in the order they depend on
// each other: rig lowering first (it adds joint pseudo-objects, marks the properties joints
// drive and reports which slots count tenths of a degree), then the timeline compile over
// the result. Scene lowering calls it once after every object is lowered; the KSB writer
// appends `sections` to the scene member, code generation reads the summaries.

#include <cstdint>
#include <set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/binary/binary.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/scene/rig/rig_lower.h"
#include "compiler/scene/timeline/timeline_compile.h"

namespace kav {

struct SceneMotion {
  /// "rig_joints", "rig_constraints", then the three timeline sections; each only when it
  /// has records.
  std::vector<ContainerSection> sections;
  std::vector<RigSummary> rigs;
  std::vector<ClipSummary> clips;
  std::set<std::uint16_t> negative_morph_slots;
};

class SceneAnimation;

/// Image lowering's answer to rig lowering, read from the object's own keys.
[[nodiscard]] const RigImageRules& object_rig_image_rules();

/// The timeline and rig service of a real compile: the timeline name pass and
/// lower_scene_motion.
[[nodiscard]] const SceneAnimation& scene_motion_animation();

/// Rigs then timelines of one scene. `rigs.document` also supplies the "timelines" member,
/// `timelines` is its name table from the name pass. On failure, the first broken rule of the
/// rigs, or the first of each timeline that breaks one.
[[nodiscard]] std::expected<SceneMotion, std::vector<Diagnostic>> lower_scene_motion(const RigLowerInput& rigs,
                                                                                     const TimelineNameTable& timelines,
                                                                                     std::uint8_t pixel_format);

}  // namespace kav
