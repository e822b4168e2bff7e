#pragma once
// The runtime-addressable view of a lowered scene: each lowered object with its named
// properties (bind, state slot, stored range, how the value is encoded). Scene lowering fills
// it once; the component table, timelines and rigs read it. Rig lowering appends one
// pseudo-object per joint and marks the properties joints drive, so timelines refuse to
// animate them directly.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kav {

/// One named, runtime-addressable property of a lowered object.
struct AddressableProperty {
  std::string name;
  std::optional<std::string> rig_joint;  ///< the joint that drives it, set by rig lowering
  std::string codec = "direct";          ///< "direct", "bool_0_1", "bool_0_100", "range_0_100"
  std::string declared_type = "i32";     ///< "bool", "color", "i32", "u32", ...
  std::string storage = "i32";           ///< kind of the state slot: "visible", "color", "i32", ...
  std::int64_t min = 0;                  ///< range in the stored unit (tenths of a degree, 1/65536)
  std::int64_t max = 0;
  std::uint16_t slot = 0;
  std::uint16_t bind_id = 0xFFFF;        ///< the bind that drives it; 0xFFFF without one
  friend bool operator==(const AddressableProperty&, const AddressableProperty&) = default;
};

/// One lowered object as the component table, timelines and rigs see it.
struct AddressableObject {
  std::string name;
  std::string type;      ///< widget type, "joint" for a rig joint
  bool is_private = false;  ///< its properties are not addressable by name
  std::vector<AddressableProperty> properties;
  std::optional<std::uint64_t> object = std::nullopt;  ///< its index in the scene's objects; none for a joint
  /// The bind id of a "value" made from a dynamic x or y position, when there is one.
  std::optional<std::uint16_t> position_value_bind = std::nullopt;
  friend bool operator==(const AddressableObject&, const AddressableObject&) = default;
};

}  // namespace kav
