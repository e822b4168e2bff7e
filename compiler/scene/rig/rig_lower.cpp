// The joint pass of rig lowering. Rules run in a fixed order so the reported fault does not
// depend on incidental ordering: rigs in name order (read, constraints recorded, IK chain
// names, joint names), then the joint limit, parents and cycles, then joint by joint in
// record order (angle, offset, x, y, target, spring), then constraints and IK chains.

#include "compiler/scene/rig/rig_lower.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/suggest.h"
#include "compiler/frontend/frontend.h"
#include "compiler/scene/context/scene_context.h"
#include "compiler/scene/named_map.h"
#include "compiler/scene/rig/rig_codes.h"
#include "compiler/scene/rig/rig_lowering.h"
#include "compiler/scene/timeline/timeline_encode.h"
#include "compiler/scene/timeline/timeline_names.h"
#include "compiler/support/hash.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"
#include "compiler/widget/widget.h"
#include "format/ksb.h"

namespace kav {
namespace {

namespace joint_rec = ksb::rig_joint;

// Written wherever a record has no slot or no parent to name, so a reader must compare with it
// before using the field as an index.
constexpr std::uint16_t kNone = 0xFFFF;

// Takes 64 bits so that a value can be tested before it is narrowed to a 16-bit record field.
bool in_i16(std::int64_t value) { return value >= -32768 && value <= 32767; }

AddressableProperty joint_property(std::string name, std::int64_t min, std::int64_t max, std::uint16_t slot) {
  AddressableProperty property;
  property.name = std::move(name);
  property.codec = "direct";
  property.declared_type = "i32";
  property.storage = "i32";
  property.min = min;
  property.max = max;
  property.slot = slot;
  return property;
}

// Keeps the message of a failed slot push but reports it on $.rigs as a whole, not on the joint
// that asked for the slot.
std::expected<std::uint16_t, Diagnostic> push_slot(RigLowering& state, std::int32_t initial, std::int64_t min,
                                                   std::int64_t max) {
  auto slot = push_rig_state_slot(state.input.context, initial, min, max);
  if (!slot) return rig_fail("$.rigs", slot.error().message);
  return *slot;
}

/// A JSON number as a double, or none.
std::optional<double> number_at(const nlohmann::json& array, std::size_t index) {
  if (index >= array.size() || !array[index].is_number()) return std::nullopt;
  return array[index].get<double>();
}

/// The integer "w" or "h" of an object; absent, not an integer or below 1 gives 0.
std::int64_t object_extent(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  const auto extent = value != nullptr ? json_int64(*value) : std::nullopt;
  return extent && *extent >= 1 ? *extent : 0;
}

/// How the refusal of a joint name that names nothing lists the scene's joints.
constexpr NamesMeant kJointNamesMeant{"defined", "", "joint"};

/// How the refusal of a target that names nothing lists the objects a joint may move.
constexpr NamesMeant kMovableNamesMeant{"objects a joint can move", "no object a joint can move", "object"};

/// The objects joint `joint` may take for its target: those no other joint moves whose widget
/// moves the bounded x and y a rig target is given (scan_rig_targets), as the scene's checks of
/// those declarations judge them.
std::vector<std::uint64_t> objects_joint_may_target(const RigLowering& state, const JointDef& joint) {
  // Holds indices into the objects array, not names, because reach->of_path_among takes them
  // together with that array.
  std::vector<std::uint64_t> movable;
  const nlohmann::json& objects = state.input.objects;
  if (!objects.is_array()) return movable;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const std::string* name = json_field_str_ptr(objects[i], "name");
    const std::string* type = json_field_str_ptr(objects[i], "type");
    const WidgetSpec* widget = type != nullptr ? widget_registry_entry(*type) : nullptr;
    if (name == nullptr || widget == nullptr) continue;
    // lower_rigs fills target_joints before the first joint is lowered, so an object claimed by a
    // joint that comes later in record order is left out as well.
    if (const auto moved = state.target_joints.find(*name); moved != state.target_joints.end() && moved->second != joint.name)
      continue;
    // A rig moves objects of the scene, never a template's.
    if (bounded_declaration_holds(*widget, "x", objects[i], false, SvgState::ScenePass) &&
        bounded_declaration_holds(*widget, "y", objects[i], false, SvgState::ScenePass))
      movable.push_back(i);
  }
  return movable;
}

// The defaults are what a joint without a target writes: no flags, absent slots and zero geometry.
// The pivot and centre fields are in half pixels.
struct TargetFields {
  std::uint16_t flags = 0;
  std::uint16_t x_slot = kNone;
  std::uint16_t y_slot = kNone;
  std::uint16_t rot_slot = kNone;
  std::int64_t pivot_dx = 0;
  std::int64_t pivot_dy = 0;
  std::int64_t center_x = 0;
  std::int64_t center_y = 0;
};

// Resolves the object by name, collects its property slots, claims them for this joint and then
// works out the pivot geometry. The caller must have checked that def.target is set, as it is
// dereferenced at once. A refusal after the claims leaves them in slot_drivers, which does no harm
// because lower_rigs stops at the first error.
std::expected<TargetFields, Diagnostic> lower_target(RigLowering& state, const RigJointEntry& joint) {
  const JointDef& def = *joint.def;
  const std::string& target = *def.target;
  const std::string target_path = joint.path + ".target";
  const nlohmann::json& objects = state.input.objects;
  const nlohmann::json* object = nullptr;
  std::uint32_t object_index = 0;
  if (objects.is_array()) {
    // The first object with the name wins, and its index is kept because input.pivots is keyed by
    // it.
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const nlohmann::json* name = json_member(objects[i], "name");
      if (name != nullptr && name->is_string() && name->get_ref<const std::string&>() == target) {
        object = &objects[i];
        object_index = static_cast<std::uint32_t>(i);
        break;
      }
    }
  }
  if (object == nullptr) {
    Diagnostic unknown = rig_diagnostic(target_path, "unknown rig target object " + target);
    // The richer message needs the scene's written names and a real array; get_ref throws if the
    // JSON value is of another type. Without them the plain message stands.
    if (const NameReach* reach = state.input.context.written_names; reach != nullptr && objects.is_array()) {
      const std::vector<std::uint64_t> movable = objects_joint_may_target(state, def);
      const std::span<const nlohmann::json> array = objects.get_ref<const nlohmann::json::array_t&>();
      unknown = with_accepted_names_meant(std::move(unknown), target, reach->of_path(target_path),
                                          reach->of_path_among(target_path, movable, array),
                                          frontend::kObjectNamesMeant, kMovableNamesMeant);
    }
    return std::unexpected(std::move(unknown));
  }
  const auto compiled = std::find_if(state.input.compiled.begin(), state.input.compiled.end(),
                                     [&](const AddressableObject& candidate) { return candidate.name == target; });
  // An object can be present in the scene without having compiled properties, and then there are
  // no slots to drive, so this is refused apart from an unknown name.
  if (compiled == state.input.compiled.end()) return rig_fail(target_path, "rig target " + target + " has no compiled properties");
  // Gives no value for a property the object lacks. That is a refusal for x and y below but is
  // allowed for rotation, which leaves rot_slot absent.
  const auto slot_of = [&](std::string_view name) -> std::optional<std::uint16_t> {
    for (const AddressableProperty& property : compiled->properties) {
      if (property.name == name) return property.slot;
    }
    return std::nullopt;
  };
  TargetFields fields;
  const auto x = slot_of("x");
  if (!x) return rig_fail(target_path, "rig target " + target + " must have a writable x property");
  const auto y = slot_of("y");
  if (!y) return rig_fail(target_path, "rig target " + target + " must have a writable y property");
  fields.x_slot = *x;
  fields.y_slot = *y;
  const auto rotation = slot_of("rotation");
  fields.flags = static_cast<std::uint16_t>(ksb::rig_joint_flag::has_target);
  if (rotation) {
    fields.rot_slot = *rotation;
    // The set holds slots that count in tenths of a degree. The flag tells them apart in the
    // record from a rotation slot in other units.
    if (state.deci_degree_slots.contains(*rotation)) {
      fields.flags = static_cast<std::uint16_t>(fields.flags | ksb::rig_joint_flag::target_subdegree);
    }
  }
  // emplace does not overwrite, so the joint that claimed a slot first stays its driver and is the
  // one named in the error. mark_drivers later reads the same map to label the properties.
  std::vector<std::uint16_t> claims{fields.x_slot, fields.y_slot};
  if (rotation) claims.push_back(*rotation);
  for (std::uint16_t slot : claims) {
    const auto [driver, claimed] = state.slot_drivers.emplace(slot, def.name);
    if (!claimed) {
      return rig_fail(target_path, "target transform shares a property slot already driven by joint " + driver->second);
    }
  }

  // Geometry: the pivot in object pixels, moved into the trimmed picture's frame when the
  // picture was trimmed, and the drawn centre in half pixels.
  const double w = static_cast<double>(object_extent(*object, "w"));
  const double h = static_cast<double>(object_extent(*object, "h"));
  // Size of the picture before trimming, used only when both numbers are present.
  std::optional<std::pair<double, double>> source;
  if (const nlohmann::json* trim_src = json_member(*object, "__kav_trim_src"); trim_src != nullptr && trim_src->is_array()) {
    const auto sw = number_at(*trim_src, 0);
    const auto sh = number_at(*trim_src, 1);
    if (sw && sh) source = std::pair{*sw, *sh};
  }
  // Left, top, width and height of the part that was kept. An array of another length or with an
  // entry that is not a number is treated as absent.
  std::optional<std::array<double, 4>> trim;
  if (const nlohmann::json* box = json_member(*object, "__kav_trim"); box != nullptr && box->is_array() && box->size() == 4) {
    const auto tx = number_at(*box, 0), ty = number_at(*box, 1), tw = number_at(*box, 2), th = number_at(*box, 3);
    if (tx && ty && tw && th) trim = std::array{*tx, *ty, *tw, *th};
  }
  // Without a trim box the whole source counts as kept. The shift below then still corrects for an
  // object box larger or smaller than its source.
  if (!trim && source) trim = std::array{0.0, 0.0, source->first, source->second};
  double px = w / 2.0;
  double py = h / 2.0;
  // Set when neither a pivot nor a source size is known. The pivot is then the middle of the
  // object box already, and moving it by the trim would shift it off that middle.
  bool from_box = false;
  if (def.pivot) {
    px = (*def.pivot)[0];
    py = (*def.pivot)[1];
  } else if (source) {
    px = source->first / 2.0;
    py = source->second / 2.0;
  } else {
    from_box = true;
  }
  // Subtracts the cut-off margin, then adds half the difference between box and kept part, which
  // centres the picture in its box. With w = 44, a pivot x of 10 and a trim box [4, 6, 40, 50], px
  // becomes 10 - 4 + (44 - 40) / 2 = 8.
  if (!from_box && trim) {
    px = px - (*trim)[0] + (w - (*trim)[2]) / 2.0;
    py = py - (*trim)[1] + (h - (*trim)[3]) / 2.0;
  }
  // The centre lies at w / 2 pixels, which is w in half pixels, so the extent serves as the centre
  // without a division. An entry in input.pivots for this object replaces both values.
  std::int64_t cx = object_extent(*object, "w");
  std::int64_t cy = object_extent(*object, "h");
  if (const auto pivot = state.input.pivots.find(object_index); pivot != state.input.pivots.end()) {
    cx = pivot->second.first;
    cy = pivot->second.second;
  }
  if (!in_i16(cx)) return rig_fail(joint.path, "target center x exceeds rig bounds");
  if (!in_i16(cy)) return rig_fail(joint.path, "target center y exceeds rig bounds");
  fields.center_x = cx;
  fields.center_y = cy;
  // Distance from pivot to centre in half pixels; px is in pixels and therefore doubled. With cx =
  // 44 and px = 8 the result is 28, so the centre lies 14 pixels to the right of the pivot. A
  // pivot in the centre gives 0.
  fields.pivot_dx = rig_round(static_cast<double>(cx) - 2.0 * px);
  if (!in_i16(fields.pivot_dx)) return rig_fail(joint.path, "joint pivot x offset exceeds i16");
  fields.pivot_dy = rig_round(static_cast<double>(cy) - 2.0 * py);
  if (!in_i16(fields.pivot_dy)) return rig_fail(joint.path, "joint pivot y offset exceeds i16");
  return fields;
}

// Zeros in both coefficients are what a joint without a spring writes, and a raw spring that gives
// zero for either is refused below.
struct SpringFields {
  std::uint16_t stiffness = 0;
  std::uint16_t damping = 0;
  std::int64_t follow_parent_q8 = 0;
};

// Accepts two spellings of a spring. The physical one is converted from frequency and damping
// ratio, the raw one is stored as written, and both go through the same follow_parent checks at
// the end.
std::expected<SpringFields, Diagnostic> lower_spring(const RigJointEntry& joint) {
  const JointDef& def = *joint.def;
  if (!def.spring) return SpringFields{};
  const std::string path = joint.path + ".spring";
  SpringFields fields;
  double follow_parent = 0.0;
  if (const auto* physical = std::get_if<PhysicalJointSpring>(&*def.spring)) {
    const double f = physical->freq_hz;
    const double r = physical->damping_ratio;
    // NaN compares false with both ends of a range and would slip through, so isfinite is tested
    // as well.
    if (!std::isfinite(f) || !std::isfinite(r) || f < 0.2 || f > 25.0 || r < 0.05 || r > 4.0) {
      return rig_fail(path, "joint spring freq_hz must be in 0.2..=25.0 and damping_ratio in 0.05..=4.0");
    }
    // The usual spring relations for unit mass: stiffness is omega squared and damping is 2 *
    // ratio * omega. For 1 Hz and a ratio of 0.5, omega is about 6.283, which gives about 39.48
    // and 6.283 before motion_spring_coefficient encodes them.
    const double omega = 2.0 * std::numbers::pi * f;
    fields.stiffness = motion_spring_coefficient(omega * omega);
    fields.damping = motion_spring_coefficient(omega * 2.0 * r);
    follow_parent = physical->follow_parent;
  } else {
    const auto& raw = std::get<RawJointSpring>(*def.spring);
    if (raw.stiffness == 0 || raw.damping == 0) return rig_fail(path, "joint spring stiffness and damping must both be positive");
    fields.stiffness = raw.stiffness;
    fields.damping = raw.damping;
    follow_parent = raw.follow_parent;
  }
  if (!std::isfinite(follow_parent) || follow_parent < -4.0 || follow_parent > 4.0) {
    return rig_fail(path + ".follow_parent", "joint spring follow_parent must be in -4.0..=4.0");
  }
  // Stored with 8 fractional bits, so 0.5 becomes 128. After the range check above the value lies
  // within -1024..1024, well inside the clamp.
  fields.follow_parent_q8 = std::clamp<std::int64_t>(rig_round(follow_parent * 256.0), -32768, 32767);
  // Tested on the rounded value: an amount too small to survive the rounding counts as zero and
  // needs no parent.
  if (fields.follow_parent_q8 != 0 && !def.parent) {
    return rig_fail(path + ".follow_parent", "joint spring follow_parent requires a parent joint");
  }
  return fields;
}

// Writes one joint record, one addressable entry and one summary entry. It relies on
// check_joint_cycles having filled position and on lower_rigs having checked the parent names.
// Slots are pushed in the order angle, x, y, so reordering these steps would renumber the state
// slots as well as change which fault is reported first.
std::expected<void, Diagnostic> lower_joint(RigLowering& state, std::size_t index) {
  const RigJointEntry& joint = state.joints[index];
  const JointDef& def = *joint.def;
  // joint_map gives the index in reading order and position turns it into the record index.
  // Parents are placed first, so this is smaller than the joint's own index. The result of find is
  // dereferenced without a test, which holds because unknown parents have been refused before.
  const std::uint16_t parent_index =
      def.parent ? state.position[state.joint_map.find(*def.parent)->second] : kNone;

  auto angles = check_joint_rotation(def.rotation, joint.path + ".rotation");
  if (!angles) return std::unexpected(std::move(angles.error()));
  auto angle_slot = push_slot(state, angles->default_deci, angles->min_deci, angles->max_deci);
  if (!angle_slot) return std::unexpected(std::move(angle_slot.error()));
  // A joint's angle is kept in tenths of a degree, so its slot joins the set that is returned in
  // RigOutput.
  state.deci_degree_slots.insert(*angle_slot);
  // The joint becomes an addressable object of its own, with a rotation and, where ranges are
  // given, x and y. It is added to compiled only at the end, so a refused joint leaves no entry
  // there.
  AddressableObject pseudo{def.name, "joint", false, {}};
  pseudo.properties.push_back(joint_property("rotation", angles->min_deci, angles->max_deci, *angle_slot));

  // A missing offset means that the joint sits on its parent's origin. Both numbers must fit the
  // signed 16-bit fields of the record.
  const std::array<std::int64_t, 2> offset = def.offset.value_or(std::array<std::int64_t, 2>{0, 0});
  if (!in_i16(offset[0])) return rig_fail(joint.path, "joint offset_x exceeds i16 range");
  if (!in_i16(offset[1])) return rig_fail(joint.path, "joint offset_y exceeds i16 range");

  std::uint16_t local_slots[2] = {kNone, kNone};
  const std::optional<ScalarRangeDef>* axes[2] = {&def.x, &def.y};
  constexpr std::string_view kAxisNames[2] = {"x", "y"};
  for (int axis = 0; axis < 2; ++axis) {
    // An axis without a range gets neither a state slot nor a property, and its record field stays
    // kNone.
    if (!*axes[axis]) continue;
    const ScalarRangeDef& range = **axes[axis];
    auto initial = rig_scalar_range_check(range, joint.path, kAxisNames[axis]);
    if (!initial) return std::unexpected(std::move(initial.error()));
    auto slot = push_slot(state, *initial, range.min, range.max);
    if (!slot) return std::unexpected(std::move(slot.error()));
    local_slots[axis] = *slot;
    pseudo.properties.push_back(joint_property(std::string(kAxisNames[axis]), range.min, range.max, *slot));
  }

  TargetFields target;
  if (def.target) {
    auto lowered = lower_target(state, joint);
    if (!lowered) return std::unexpected(std::move(lowered.error()));
    target = *lowered;
  }
  auto spring = lower_spring(joint);
  if (!spring) return std::unexpected(std::move(spring.error()));

  Record record(joint_rec::structure);
  // The id is the hash of the name, not the name itself, which is why lower_rigs refuses two
  // joints whose names hash alike.
  record.set(joint_rec::id, fnv1a32(def.name))
      .set(joint_rec::parent_index, parent_index)
      .set(joint_rec::flags, target.flags)
      .set(joint_rec::angle_slot, *angle_slot)
      .set(joint_rec::local_x_slot, local_slots[0])
      .set(joint_rec::local_y_slot, local_slots[1])
      .set(joint_rec::target_x_slot, target.x_slot)
      .set(joint_rec::target_y_slot, target.y_slot)
      .set(joint_rec::target_rot_slot, target.rot_slot)
      .set_signed(joint_rec::offset_x, offset[0])
      .set_signed(joint_rec::offset_y, offset[1])
      .set_signed(joint_rec::pivot_dx_q1, target.pivot_dx)
      .set_signed(joint_rec::pivot_dy_q1, target.pivot_dy)
      .set_signed(joint_rec::center_x_q1, target.center_x)
      .set_signed(joint_rec::center_y_q1, target.center_y)
      .set_signed(joint_rec::min_angle_deci, angles->min_deci)
      .set_signed(joint_rec::max_angle_deci, angles->max_deci)
      .set(joint_rec::spring_stiffness, spring->stiffness)
      .set(joint_rec::spring_damping, spring->damping)
      .set_signed(joint_rec::follow_parent_q8, spring->follow_parent_q8);
  // The values were range checked above, so a failure here is reported as an internal error and
  // not as a fault of the scene.
  if (auto added = record.append_to(state.joint_records); !added) {
    return rig_fail("$.rigs", "internal error: " + added.error().message());
  }
  state.input.compiled.push_back(std::move(pseudo));
  // The summary is in degrees, so 1800 tenths become 180.0. Joints are added in record order,
  // which can differ from the order in which the rig lists them.
  state.joint_infos[joint.rig].push_back(RigJointInfo{def.name, def.parent, def.target, angles->min_deci / 10.0,
                                                      angles->max_deci / 10.0, fnv1a32(def.name)});
  return {};
}

/// Places every joint after its whole parent chain. The walk up a chain is a loop, not a
/// recursion, so a long or cyclic hierarchy cannot exhaust the stack.
std::expected<void, Diagnostic> check_joint_cycles(RigLowering& state) {
  // InProgress marks joints of the current walk only, because each finished walk turns its whole
  // chain into Placed. Meeting such a mark again therefore means that the walk has run into
  // itself.
  enum class Mark : std::uint8_t { None, InProgress, Placed };
  std::vector<Mark> marks(state.joints.size(), Mark::None);
  state.position.assign(state.joints.size(), 0);
  for (std::size_t start = 0; start < state.joints.size(); ++start) {
    std::vector<std::size_t> chain;
    std::size_t current = start;
    // Climbs from a joint to its ancestors and stops at one that is already placed or, through the
    // break, at a root. A joint placed by an earlier walk ends the loop at once with an empty
    // chain.
    while (marks[current] != Mark::Placed) {
      if (marks[current] == Mark::InProgress) {
        return rig_fail(state.joints[current].path, "cyclic joint hierarchy involving " + state.joints[current].def->name);
      }
      marks[current] = Mark::InProgress;
      chain.push_back(current);
      const auto& parent = state.joints[current].def->parent;
      if (!parent) break;
      current = state.joint_map.find(*parent)->second;
    }
    // The chain runs from child to ancestor, so it is placed in reverse. If the child is entry 0
    // and its parent entry 1, the chain is 0, 1, order becomes 1, 0 and position becomes 1, 0: the
    // parent gets record 0 and the child record 1.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      state.position[*it] = static_cast<std::uint16_t>(state.order.size());
      state.order.push_back(*it);
      marks[*it] = Mark::Placed;
    }
  }
  return {};
}

// Must run after the last joint is lowered, since a joint claims its slots only then. It sets
// rig_joint on each property and clears it where no joint drives the slot.
void mark_drivers(RigLowering& state) {
  for (AddressableObject& object : state.input.compiled) {
    for (AddressableProperty& property : object.properties) {
      const auto driver = state.slot_drivers.find(property.slot);
      property.rig_joint = driver != state.slot_drivers.end() ? std::optional(driver->second) : std::nullopt;
    }
  }
}

}  // namespace

// Shared by rig_fail and unknown_joint_among, so refusals built through either carry the code
// kRigInvalid and a path into the scene.
Diagnostic rig_diagnostic(const std::string& path, std::string message) {
  return diagnostic_with_path_owned(make_diagnostic(kRigInvalid, std::move(message)), path);
}

// Compares with explicit ASCII ranges, so the result does not depend on the locale and bytes of
// non-ASCII characters are refused. A leading digit or a single leading underscore is allowed:
// "_k" passes, "__k" does not.
bool is_rig_name(std::string_view name) {
  if (name.empty() || name.size() > 63 || name.starts_with("__")) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Turns degrees into tenths, so 30 becomes 300 and 3276.7 becomes 32767, the largest value that
// fits. The range is tested on 64 bits before the cast. NaN would come out as 0 here, so callers
// must refuse it first, as check_joint_rotation does.
std::expected<std::int16_t, Diagnostic> rig_angle_decidegrees(double degrees, const std::string& path) {
  const std::int64_t value = rig_round(degrees * 10.0);
  if (!in_i16(value)) {
    return rig_fail(path, "joint rotation " + format_float(degrees) + " exceeds -3276.8..=3276.7 degrees");
  }
  return static_cast<std::int16_t>(value);
}

// Fills default, minimum and maximum in that order. Without a rotation they are 0, -180 and 180. A
// single number becomes the default and widens the range if it lies outside: 30 keeps -180..180,
// while 270 gives -180..270.
std::expected<JointAngles, Diagnostic> check_joint_rotation(const std::optional<AngleDef>& rotation,
                                                            const std::string& path) {
  double values[3] = {0.0, -180.0, 180.0};
  if (rotation) {
    if (const double* fixed = std::get_if<double>(&*rotation)) {
      values[0] = *fixed;
      values[1] = std::min(*fixed, -180.0);
      values[2] = std::max(*fixed, 180.0);
    } else {
      const auto& range = std::get<AngleRange>(*rotation);
      values[0] = range.default_deg;
      values[1] = range.min;
      values[2] = range.max;
    }
  }
  // Has to come before the conversion, which would turn NaN into 0 without an error.
  for (double value : values) {
    if (!std::isfinite(value)) return rig_fail(path, "joint rotation must be finite");
  }
  std::int16_t deci[3] = {};
  for (int i = 0; i < 3; ++i) {
    auto converted = rig_angle_decidegrees(values[i], path);
    if (!converted) return std::unexpected(std::move(converted.error()));
    deci[i] = *converted;
  }
  // Compares the rounded tenths, not the numbers as written, so a difference lost in rounding is
  // not a fault. The message still shows the numbers as written.
  if (deci[1] > deci[0] || deci[0] > deci[2]) {
    return rig_fail(path, "joint rotation default " + format_float(values[0]) + " must stay within " +
                          format_float(values[1]) + "..=" + format_float(values[2]));
  }
  return JointAngles{deci[0], deci[1], deci[2]};
}

std::expected<std::int32_t, Diagnostic> rig_scalar_range_check(const ScalarRangeDef& range,
                                                               const std::string& joint_path, std::string_view axis) {
  // Only the outer ends are compared with the 32-bit limits. The ordering test then keeps the
  // default between them, so the cast below cannot lose bits.
  if (range.min < std::numeric_limits<std::int32_t>::min() || range.max > std::numeric_limits<std::int32_t>::max() ||
      range.min > range.default_value || range.default_value > range.max) {
    return rig_fail(joint_path + "." + std::string(axis),
                "joint " + std::string(axis) + " needs signed 32-bit values with min <= default <= max");
  }
  return static_cast<std::int32_t>(range.default_value);
}

// Adds a state slot with its starting value and a bind entry that carries the bounds. If the slot
// cannot be added, no bind entry is written.
Result<std::uint16_t> push_rig_state_slot(SceneContext& context, std::int32_t initial, std::int64_t min,
                                          std::int64_t max) {
  StateSlot state;
  state.value = initial;
  auto slot = context_push_state_slot(context, state, kOrderOrdinary);
  if (!slot) return slot;
  // The bind entry holds unsigned bounds. A range such as 0..100 is passed on, but one with a
  // negative minimum, such as -1800..1800, cannot be expressed and is written as the full range
  // 0..0xFFFFFFFF. Its real bounds are still kept in the property and, for angles, in the joint
  // record.
  const bool bounded = min >= 0 && min <= max && max <= 4294967295LL;
  context_push_bind_entry(context, *slot, kNone, context.codes.state_kind.value, 0, 0,
                          bounded ? static_cast<std::uint32_t>(min) : 0u,
                          bounded ? static_cast<std::uint32_t>(max) : 0xFFFFFFFFu);
  return slot;
}

// Makes one entry per rig that has joints, in name order. joints is taken by value so that its
// lists can be moved out; ik_chains is a reference and shrinks as lists are taken from it.
std::vector<RigSummary> collect_rig_entries(std::map<std::string, std::vector<RigJointInfo>> joints,
                                            const std::set<std::string>& look_rigs,
                                            std::map<std::string, std::vector<RigIkChain>>& ik_chains) {
  std::vector<RigSummary> entries;
  entries.reserve(joints.size());
  for (auto& [name, infos] : joints) {
    RigSummary entry{name, std::move(infos), {}, look_rigs.contains(name)};
    // extract removes the node and yields an empty handle if the rig has no chains, in which case
    // the entry keeps its empty list. Names without joints stay in the map.
    if (auto chains = ik_chains.extract(name)) entry.ik_chains = std::move(chains.mapped());
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Reads the rigs into flat lists first and lowers them afterwards, so that names can refer to
// joints in any rig. The input is const, yet the call adds state slots to the context and joint
// entries to the compiled objects it refers to. What was added before a refusal stays there, so
// the caller should not go on with that input after an error.
std::expected<RigOutput, Diagnostic> lower_rigs(const RigLowerInput& input) {
  RigLowering state(input);
  // Collects the rotation slots of images that count in tenths of a degree; object 3 is looked up
  // as __obj3_rotation. It runs before the rigs member is read because the set is returned even
  // for a scene without rigs.
  if (input.objects.is_array()) {
    for (std::size_t index = 0; index < input.objects.size(); ++index) {
      const nlohmann::json& object = input.objects[index];
      const nlohmann::json* type = json_member(object, "type");
      if (type == nullptr || *type != "image" || !input.images.rotation_uses_deci_degrees(object)) continue;
      const auto slot = input.context.bind_slots.find("__obj" + std::to_string(index) + "_rotation");
      if (slot != input.context.bind_slots.end()) state.deci_degree_slots.insert(slot->second);
    }
  }
  const nlohmann::json* rigs_member = json_member(input.document, "rigs");
  if (rigs_member == nullptr) return RigOutput{{}, {}, std::move(state.deci_degree_slots)};
  auto entries = deserialize_named_map(*rigs_member);
  if (!entries) return rig_fail("$.rigs", std::move(entries.error()));

  // Taken before joints are appended to compiled, so the collision test below compares joints with
  // scene objects and not with each other.
  const std::set<std::uint32_t> object_hashes = collect_name_hashes(input.compiled);
  std::set<std::string, std::less<>> object_names;
  for (const AddressableObject& object : input.compiled) object_names.insert(object.name);

  // The constraint and joint entries keep pointers into these definitions. Reserving the full
  // count keeps emplace_back from reallocating the vector while they are in use.
  state.rigs.reserve(entries->size());
  std::set<std::uint32_t> joint_ids;
  for (const auto& [rig_name, value] : *entries) {
    const std::string rig_path = "$.rigs." + rig_name;
    auto read = read_rig_def(value);
    if (!read) return rig_fail(rig_path, std::move(read.error()));
    const RigDef& rig = state.rigs.emplace_back(std::move(*read));
    if (rig.joints.empty()) return rig_fail(rig_path, "rig joints must be nonempty");
    for (std::size_t i = 0; i < rig.constraints.size(); ++i) {
      state.constraints.push_back(
          RigConstraintEntry{&rig.constraints[i], rig_name, rig_path + ".constraints[" + std::to_string(i) + "]"});
    }
    // Chain names are checked across rigs before the joints of this rig are looked at, so a second
    // chain named walk in another rig is refused even if its joints do not exist.
    if (auto chains = record_ik_chain_names(state, rig_name, rig_path, rig); !chains) {
      return std::unexpected(std::move(chains.error()));
    }
    for (std::size_t i = 0; i < rig.joints.size(); ++i) {
      const JointDef& joint = rig.joints[i];
      const std::string path = rig_path + ".joints[" + std::to_string(i) + "]";
      if (!is_rig_name(joint.name)) {
        return rig_fail(path,
                    "joint names must contain 1\u201363 ASCII letters, digits or underscores and not start with __");
      }
      const std::uint32_t id = fnv1a32(joint.name);
      // The hash is compared too, because two different names with the same hash would be
      // indistinguishable by id.
      if (object_names.contains(joint.name) || object_hashes.contains(id)) {
        return rig_fail(path, "joint " + joint.name + " collides with an existing scene object name or key");
      }
      // Neither container is reset between rigs, so joint names are unique in the whole scene. The
      // insert is reached only for a new name and fails if another name has the same hash.
      if (state.joint_map.contains(joint.name) || !joint_ids.insert(id).second) {
        return rig_fail(path, "duplicate joint name or hash: " + joint.name);
      }
      // An object can follow one joint only. The map is also used later to leave taken objects out
      // of suggestions.
      if (joint.target && !state.target_joints.emplace(*joint.target, joint.name).second) {
        return rig_fail(path, "multiple rig joints target the same object " + *joint.target);
      }
      // The index must be read before the push_back that creates the entry.
      state.joint_map.emplace(joint.name, state.joints.size());
      state.joints.push_back(RigJointEntry{&joint, rig_name, path});
    }
  }
  const std::uint32_t joint_limit = ksb::rig_limit::joints;
  if (state.joints.size() > joint_limit) {
    return rig_fail("$.rigs", "a scene may contain at most " + std::to_string(joint_limit) + " rig joints");
  }
  // Runs once all rigs are read, so a parent may be written after its child or belong to another
  // rig. check_joint_cycles and lower_joint dereference the lookup without a test and depend on
  // this pass.
  for (const RigJointEntry& joint : state.joints) {
    if (joint.def->parent && !state.joint_map.contains(*joint.def->parent)) {
      return unknown_joint(state, joint.path + ".parent", "unknown parent joint", *joint.def->parent);
    }
  }
  if (auto placed = check_joint_cycles(state); !placed) return std::unexpected(std::move(placed.error()));
  state.joint_records.reserve(state.joints.size() * joint_rec::structure.size);
  for (std::size_t index : state.order) {
    if (auto lowered = lower_joint(state, index); !lowered) return std::unexpected(std::move(lowered.error()));
  }
  // Labels the properties between the joint pass and the constraint pass, when the claims made by
  // lower_target are complete.
  mark_drivers(state);
  if (auto lowered = lower_rig_constraints(state); !lowered) return std::unexpected(std::move(lowered.error()));
  if (auto lowered = lower_rig_ik_chains(state); !lowered) return std::unexpected(std::move(lowered.error()));

  // Sections are added only when they have records, joints before constraints, so a scene without
  // constraints yields a single section.
  RigOutput out;
  if (!state.joint_records.empty()) {
    out.sections.push_back(motion_section(std::move(state.joint_records), ksb::section::rig_joints, joint_rec::structure.size));
  }
  if (!state.constraint_records.empty()) {
    out.sections.push_back(motion_section(std::move(state.constraint_records), ksb::section::rig_constraints,
                                      ksb::rig_constraint::structure.size));
  }
  out.summaries = collect_rig_entries(std::move(state.joint_infos), state.look_rigs, state.ik_summaries);
  out.deci_degree_slots = std::move(state.deci_degree_slots);
  return out;
}

// Returns std::unexpected, which converts to a std::expected of whatever value type the caller
// returns, so it can be used directly in a return statement.
std::unexpected<Diagnostic> rig_fail(const std::string& path, std::string message) {
  return std::unexpected(rig_diagnostic(path, std::move(message)));
}

// The plain form, for places where no further check narrows the choice: any defined joint counts
// as accepted.
std::unexpected<Diagnostic> unknown_joint(const RigLowering& state, const std::string& path, std::string_view refusal,
                                          const std::string& name) {
  return unknown_joint_among(state, path, refusal, name, [](const JointDef&) { return true; }, kJointNamesMeant);
}

// Builds two name lists, the defined joints and those that pass accepts, and hands both over so
// that a suggestion is one the later checks would take. For elbowss as the target of a morph
// constraint, elbows is defined but not accepted, so elbow is offered.
std::unexpected<Diagnostic> unknown_joint_among(const RigLowering& state, const std::string& path,
                                                std::string_view refusal, const std::string& name,
                                                const std::function<bool(const JointDef&)>& accepts,
                                                const NamesMeant& accepted_meant) {
  NamesInReach joints;
  NamesInReach accepted;
  for (const auto& [joint, index] : state.joint_map) {
    joints.names.push_back(joint);
    if (accepts(*state.joints[index].def)) accepted.names.push_back(joint);
  }
  return std::unexpected(with_accepted_names_meant(rig_diagnostic(path, std::string(refusal) + " " + name), name,
                                                   joints, accepted, kJointNamesMeant, accepted_meant));
}

// NaN has no integer value, so it is mapped to 0 before the conversion. Callers that must refuse
// NaN have to test for it themselves.
std::int64_t rig_round(double value) {
  if (std::isnan(value)) return 0;
  return round_to<std::int64_t>(value);
}

}  // namespace kav
