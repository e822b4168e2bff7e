#pragma once
// Which objects draw which resources, and whether each draw shows when the scene first
// appears. Computed once the draw list is final (after the passes, the bake, the wrap copies
// and the templates), so every command sits beside its real owner; the build reports read
// the image uses from it to tell which pictures the first frame needs.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/draw_item.h"
#include "compiler/scene/lower/resource_pruning.h"
#include "compiler/scene/lower/scene_ir.h"

namespace kav {

struct SceneContext;

/// How a command stands when the scene is first shown.
enum class InitialVisibility : std::uint8_t {
  OffScreen = 0,
  OnScreen = 1,
  /// On screen as a procedural item, whose picture the application selects at run time.
  OnScreenProcedural = 2,
};

/// One use of one resource reference by one command.
struct ResourceUsageRecord {
  std::uint64_t object_index = 0;
  std::optional<std::string> object_name;  ///< the owner's "name" when it is a string
  std::optional<std::string> codec;        ///< the owner's "codec"; never for a warp mask or a baked tile
  bool template_use = false;               ///< the command is template-local
  InitialVisibility visibility = InitialVisibility::OffScreen;
  friend bool operator==(const ResourceUsageRecord&, const ResourceUsageRecord&) = default;
};

/// The usage records of each resource id, in command order.
using ResourceResidency = std::map<std::uint32_t, std::vector<ResourceUsageRecord>>;

/// What the residency step reads: the final draw list with its owners, the reference table
/// the items index into and the context's groups and slots in their initial state.
struct ResidencyInputs {
  std::span<const DrawItem> items;
  std::span<const std::uint64_t> owners;            ///< one object per command
  std::span<const nlohmann::json> objects;
  std::span<const SceneResourceRef> refs;
  const SceneContext& context;
  std::span<const std::uint16_t> command_groups;    ///< transform group per command
  std::uint64_t scene_commands = 0;                 ///< commands before the template-local ones
  std::int32_t screen_w = 0;
  std::int32_t screen_h = 0;
  std::uint16_t static_flags = 0;                   ///< transform-group flag of fixed groups
  ProceduralCodes procedural;
};

/// The usage of every referenced resource. Commands of registry objects (`__kav_registry`)
/// are left out: the project places them in every scene only to register shared resources.
/// Template-local commands are recorded as template uses, off screen (their instances exist
/// only once the application fills the list).
[[nodiscard]] ResourceResidency collect_resource_residency(const ResidencyInputs& inputs);

/// The image uses the reports read: per picture of the image member (the references of
/// `picture_kinds`: stored images and the static bake's tiles), one row per object in
/// first-use order; an object is initially visible when one of its commands is on screen,
/// unresolved (none) when it only shows through a procedural selection, else not visible. A
/// baked tile's row is the object that owns the tile's command.
[[nodiscard]] std::map<std::uint32_t, std::vector<SceneImageUse>> image_uses_of_residency(
    const ResourceResidency& residency, std::span<const SceneResourceRef> refs,
    std::initializer_list<std::uint8_t> picture_kinds);

}  // namespace kav
