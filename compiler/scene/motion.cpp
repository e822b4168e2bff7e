#include "compiler/scene/motion.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"

namespace kav {

std::expected<SceneMotion, Diagnostic> lower_scene_motion(const RigLowerInput& rigs, std::uint8_t pixel_format) {
  auto lowered = lower_rigs(rigs);
  if (!lowered) return std::unexpected(std::move(lowered.error()));
  // After rig lowering: timelines must see joint pseudo-objects and the properties that
  // joints drive, and take degrees on every slot that holds tenths of a degree.
  auto timelines = lower_scene_timelines(json_member(rigs.document, "timelines"), rigs.compiled,
                                         lowered->deci_degree_slots, pixel_format);
  if (!timelines) return std::unexpected(std::move(timelines.error()));
  SceneMotion motion;
  motion.sections = std::move(lowered->sections);
  for (ContainerSection& section : timelines->sections) motion.sections.push_back(std::move(section));
  motion.rigs = std::move(lowered->summaries);
  motion.clips = std::move(timelines->clip_summaries);
  motion.negative_morph_slots = std::move(timelines->negative_morph_slots);
  return motion;
}

}  // namespace kav
