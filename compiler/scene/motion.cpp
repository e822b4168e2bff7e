/*
 * Lowers the rigs of a scene, compiles its timelines against the result and merges both into one
 * SceneMotion. The SceneAnimation service defined here only forwards to the free functions, so a
 * call through the interface and a direct call take the same path. The timeline name table has to
 * be collected first, since the lowering step takes it as an argument.
 */
#include "compiler/scene/motion.h"

#include <nlohmann/json.hpp>

#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/lower/lower.h"
#include "compiler/scene/rig/rig_targets.h"
#include "compiler/scene/timeline/timeline_names.h"
#include "compiler/support/json_access.h"

namespace kav {

namespace {

class ObjectRotationRules final : public RigImageRules {
 public:
  bool rotation_uses_deci_degrees(const nlohmann::json& object) const override {
    // The leading :: selects the namespace function; the bare name would find this member and
    // recurse without end.
    return ::kav::rotation_uses_deci_degrees(object);
  }
};

class MotionAnimation final : public SceneAnimation {
 public:
  std::expected<TimelineNameTable, Diagnostic> collect_timeline_names(const nlohmann::json& root) const override {
    return ::kav::collect_timeline_names(json_member(root, "timelines"));
  }
  std::expected<SceneMotion, std::vector<Diagnostic>> lower_motion(const RigLowerInput& input,
                                                                   const TimelineNameTable& timelines,
                                                                   std::uint8_t pixel_format) const override {
    return lower_scene_motion(input, timelines, pixel_format);
  }
};

}  // namespace

const RigImageRules& object_rig_image_rules() {
  // Built on the first call and kept until the program exits, so callers may hold the reference.
  static const ObjectRotationRules rules;
  return rules;
}

const SceneAnimation& scene_motion_animation() {
  static const MotionAnimation animation;
  return animation;
}

std::expected<SceneMotion, std::vector<Diagnostic>> lower_scene_motion(const RigLowerInput& rigs,
                                                                       const TimelineNameTable& timelines,
                                                                       std::uint8_t pixel_format) {
  auto lowered = lower_rigs(rigs);
  // A rig failure ends the step with that single diagnostic, and the timelines are not compiled.
  if (!lowered) return std::unexpected(std::vector<Diagnostic>{std::move(lowered.error())});
  // After rig lowering: timelines must see joint pseudo-objects and the properties that
  // joints drive, and take degrees on every slot that holds tenths of a degree.
  auto compiled = lower_scene_timelines(json_member(rigs.document, "timelines"), timelines, rigs.compiled,
                                        lowered->deci_degree_slots, pixel_format, rigs.context.written_names);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  SceneMotion motion;
  motion.sections = std::move(lowered->sections);
  // Timeline sections go behind the rig sections already moved in, which keeps the order
  // SceneMotion documents. The moves empty both intermediate results.
  for (ContainerSection& section : compiled->sections) motion.sections.push_back(std::move(section));
  motion.rigs = std::move(lowered->summaries);
  motion.clips = std::move(compiled->clip_summaries);
  motion.negative_morph_slots = std::move(compiled->negative_morph_slots);
  return motion;
}

}  // namespace kav
