// Movable ranges for rig targets. A target may be thrown past the screen edge by a joint, so
// its range reaches at least 256 pixels (or twice its own size, or one screen) beyond either
// side; sums saturate so a huge authored size cannot wrap the range around.

#include "compiler/scene/rig/rig_targets.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/scene/rig/rig_lower.h"
#include "compiler/scene/rig/rig_model.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"

namespace kav {
namespace {

// Gathers the target names of the joints in all rigs into one set, so an object driven by several
// joints is listed once. Malformed rigs and joints are skipped one at a time, and the rest still
// count.
std::set<std::string, std::less<>> joint_targets(const nlohmann::json& rigs) {
  std::set<std::string, std::less<>> targets;
  for (const auto& [name, rig] : rigs.items()) {
    const nlohmann::json* joints = json_member(rig, "joints");
    if (joints == nullptr || !joints->is_array()) continue;
    for (const nlohmann::json& joint : *joints) {
      const nlohmann::json* target = json_member(joint, "target");
      if (target != nullptr && target->is_string()) targets.insert(target->get<std::string>());
    }
  }
  return targets;
}

/// How far beyond the screen a target may travel along one axis.
std::int64_t travel(const nlohmann::json& object, std::string_view size_key, std::int64_t screen) {
  // A missing, unreadable, zero or negative size counts as 0, leaving the screen or the 256 floor
  // to decide. On a 320 pixel axis a size of 100 doubles to 200 and is raised to 320, while 1000
  // gives 2000; a size of 60 on a 240 pixel axis ends at 256.
  const nlohmann::json* size = json_member(object, size_key);
  const std::optional<std::int64_t> value = size != nullptr ? json_int64(*size) : std::nullopt;
  std::int64_t extent = value && *value >= 1 ? sat_mul(*value, 2) : 0;
  extent = std::max(extent, screen);
  return extent < 257 ? 256 : extent;
}

// The old position becomes the default, or 0 when it is missing or unreadable. It also takes part
// in both bounds, so the default lies inside the range even for an object placed far off screen.
// Position 10 with extent and screen both 320 gives -320 to 640.
void make_movable(nlohmann::json& object, const char* key, std::int64_t extent, std::int64_t screen) {
  auto member = object.find(key);
  // A position that is already an object is taken as a declaration and keeps its own bounds, so
  // scanning the same objects twice changes nothing more.
  if (member != object.end() && member->is_object()) return;
  const std::int64_t value = member != object.end() ? json_int64(*member).value_or(0) : 0;
  object[key] = nlohmann::json{{"default", value},
                               {"min", std::min(value, sat_sub(0, extent))},
                               {"max", std::max(value, sat_add(extent, screen))}};
}

}  // namespace

// Works in place, and returns before touching any object when no joint names a target. Joints
// reach objects by name only, so an object without a string name is passed over.
void scan_rig_targets(nlohmann::json& objects, const nlohmann::json* rigs, std::int64_t screen_w,
                      std::int64_t screen_h) {
  if (rigs == nullptr || !rigs->is_object() || !objects.is_array()) return;
  const auto targets = joint_targets(*rigs);
  if (targets.empty()) return;
  for (nlohmann::json& object : objects) {
    const nlohmann::json* name = json_member(object, "name");
    if (name == nullptr || !name->is_string() || !targets.contains(name->get_ref<const std::string&>())) continue;
    const std::int64_t ex = travel(object, "w", screen_w);
    const std::int64_t ey = travel(object, "h", screen_h);
    make_movable(object, "x", ex, screen_w);
    make_movable(object, "y", ey, screen_h);
    const nlohmann::json* type = json_member(object, "type");
    // Only images gain a rotation, and a "rotation" member that is already there stays, whatever
    // its kind.
    if (type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "image" &&
        !object.contains("rotation"))
      object["rotation"] = 0;
  }
}

}  // namespace kav

// Target images: how far each can turn, from the sum of the angle bounds along its joint's
// parent chain, and a box that holds it at every one of those angles.

namespace kav {
namespace {

// One joint's own angle bounds and its links, held as names. Parents are looked up only after all
// joints are read, so a child may be listed before its parent.
struct JointScan {
  std::optional<std::string> parent;
  std::optional<std::string> target;
  std::int64_t min = 0;  ///< tenths of a degree
  std::int64_t max = 0;
};

/// Parent chains longer than any legal rig (or cyclic ones) are taken as a full turn.
constexpr int kChainCap = 65;

std::optional<std::string> string_member(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Joints of all rigs go into one map keyed by name, so a repeated name keeps the joint read last.
// Unnamed joints are dropped, as no parent link could find them.
std::map<std::string, JointScan> scan_joints(const nlohmann::json& rigs) {
  std::map<std::string, JointScan> joints;
  for (const auto& [rig_name, rig] : rigs.items()) {
    const nlohmann::json* list = json_member(rig, "joints");
    if (list == nullptr || !list->is_array()) continue;
    for (const nlohmann::json& joint : *list) {
      const auto name = string_member(joint, "name");
      if (!name) continue;
      std::optional<AngleDef> rotation;
      if (const nlohmann::json* value = json_member(joint, "rotation"); value != nullptr) {
        // A rotation that cannot be read is treated like one that was not given.
        if (auto read = read_angle_def(*value)) rotation = *read;
      }
      // The empty second argument goes with the lenient reading: a refused joint is just left out,
      // so its target gets no entry and a chain that reaches it ends there.
      const auto angles = check_joint_rotation(rotation, "");
      if (!angles) continue;
      joints.insert_or_assign(*name, JointScan{string_member(joint, "parent"), string_member(joint, "target"),
                                               angles->min_deci, angles->max_deci});
    }
  }
  return joints;
}

/// Target object name to the summed (min, max) rotation of its joint's chain, in tenths.
std::map<std::string, std::pair<std::int64_t, std::int64_t>> target_rotations(const std::map<std::string, JointScan>& joints) {
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> table;
  // Sums the bounds from the joint up to its root. A hand of -45 to 45 degrees on an arm of -30 to
  // 30 gives -750 to 750 tenths, the worst case with both joints at the same limit.
  for (const auto& [name, joint] : joints) {
    if (!joint.target) continue;
    std::int64_t low = joint.min;
    std::int64_t high = joint.max;
    int added = 1;
    const JointScan* current = &joint;
    while (current->parent) {
      const auto parent = joints.find(*current->parent);
      if (parent == joints.end()) break;
      // Without this stop a cycle of parents would loop for ever. A chain of 65 joints is still
      // summed exactly; one more parent replaces the sum with -180 to 180 degrees.
      if (added == kChainCap) {
        low = -1800;
        high = 1800;
        break;
      }
      low += parent->second.min;
      high += parent->second.max;
      ++added;
      current = &parent->second;
    }
    // Joints are visited in name order, so when two of them share a target the later name decides
    // its range.
    table.insert_or_assign(*joint.target, std::pair{low, high});
  }
  return table;
}

std::optional<double> number_member(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// Only a JSON true counts; a 1 or a "yes" reads as false.
bool is_true(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = json_member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// The largest scale the box must allow for, at most 4. A scalable picture may grow at run time, so
// its max_scale counts and the result is at least 1: max_scale 2 without a scale gives 2.
// Otherwise the authored scale is used, with a floor of 0.0625.
double picture_scale(const nlohmann::json& object) {
  const double scale = number_member(object, "scale").value_or(1.0);
  const double s = is_true(object, "scalable")
                       ? std::max({1.0, number_member(object, "max_scale").value_or(1.0), scale})
                       : std::max(0.0625, scale);
  return std::min(s, 4.0);
}

/// Moves a free-standing picture so its opaque centre stays where it was drawn.
void recentre(nlohmann::json& object, std::string_view key, std::optional<std::int64_t> authored_size,
              std::uint32_t source, std::uint32_t box_start, std::uint32_t box_size, std::int64_t extent) {
  // The contains test comes first because operator[] on a mutable object would insert a null
  // member for a missing key.
  nlohmann::json* position = object.contains(key) ? &object[std::string(key)] : nullptr;
  if (position == nullptr) return;
  const auto value = json_int64(*position);
  if (!value) return;
  // Converts picture pixels to drawn pixels: a 100 pixel source authored at 200 gives 2. No
  // authored size gives 1, and a zero source is kept out of the division.
  const double k = source == 0 ? 1.0
                               : static_cast<double>(authored_size.value_or(source)) / static_cast<double>(source);
  // Finds the drawn centre of the opaque box, then steps back half the new extent. At position 10,
  // a box starting at 2 and 4 wide has its centre at 14, so an extent of 10 moves the position to
  // 9.
  const double moved = static_cast<double>(*value) + (box_start + box_size / 2.0) * k - static_cast<double>(extent) / 2.0;
  *position = round_to<std::int64_t>(moved);
}

}  // namespace

// The width at angle t is x|cos t| + y|sin t|, which peaks at the full diagonal when a corner
// direction lines up with the axis. The height is the same sum with the sides swapped, so one
// lambda serves both.
std::pair<std::int64_t, std::int64_t> rotated_extent(std::int64_t a, std::int64_t b, double c, double d, double s) {
  const double lo = std::min(c, d);
  const double hi = std::max(c, d);
  const double x = static_cast<double>(a) * s;
  const double y = static_cast<double>(b) * s;
  const double diagonal = std::hypot(x, y);
  const auto radians = [](double degrees) { return degrees * std::numbers::pi / 180.0; };
  // The sum repeats every 180 degrees, so this takes the first angle at or above lo that is
  // equivalent to phi and asks whether it is within hi. For 26.6 degrees, the range 0 to 90
  // reaches it and -10 to 10 does not.
  const auto reached = [&](double phi) { return lo + rem_euclid(phi - lo, 180.0) <= hi; };
  const auto extent = [&](double along, double across) {
    if (hi - lo >= 180.0) return diagonal;
    const double phi = std::atan2(across, along) * 180.0 / std::numbers::pi;
    if (reached(phi) || reached(-phi)) return diagonal;
    // With no peak inside the range, the largest value lies at one of its ends, as the turning
    // points left at multiples of 90 degrees are minima.
    return std::max({along, along * std::abs(std::cos(radians(lo))) + across * std::abs(std::sin(radians(lo))),
                     along * std::abs(std::cos(radians(hi))) + across * std::abs(std::sin(radians(hi)))});
  };
  const auto finish = [](double value, std::int64_t original) {
    std::int64_t size = saturating_cast<std::int64_t>(std::ceil(value));
    // Growth split evenly on both sides keeps the picture's centre on a whole pixel.
    if ((size - original) % 2 != 0) size = sat_add(size, 1);
    // For 100 x 50 turned by 10 degrees the width 107.2 becomes 108, then 112 with the margin; the
    // height 66.6 becomes 67, is evened to 68 and ends at 72. The final max matters for scales
    // below 1, where the turned box may be smaller than the original.
    return std::max(sat_add(size, 4), original);
  };
  return {finish(extent(x, y), a), finish(extent(y, x), b)};
}

void plan_rig_target_images(nlohmann::json& document, const std::optional<std::filesystem::path>& scene_file,
                            const FileReads& reads, const RigTargetImages& images) {
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> rotations;
  if (const nlohmann::json* rigs = json_member(document, "rigs"); rigs != nullptr && rigs->is_object()) {
    rotations = target_rotations(scan_joints(*rigs));
  }
  // The contains test must precede the indexing, which would otherwise add an "objects" member to
  // the document.
  if (!document.is_object() || !document.contains("objects") || !document["objects"].is_array()) return;
  for (nlohmann::json& object : document["objects"]) {
    const auto type = string_member(object, "type");
    if (!type || *type != "image") continue;
    if (is_true(object, "dynamic_image") || object.contains("canvas")) continue;
    const auto fit = string_member(object, "fit");
    const bool native = fit && *fit == "native";
    const bool trim = is_true(object, "trim_transparent");
    const auto name = string_member(object, "name");
    const auto target = name ? rotations.find(*name) : rotations.end();
    const bool is_target = target != rotations.end();
    // The full turn stands for images no joint drives; a target replaces it with its chain's range
    // in degrees.
    double low = -180.0;
    double high = 180.0;
    if (is_target) {
      // A target needs trimming or native fit to be prepared, while any other image needs both.
      if (!trim && !native) continue;
      low = static_cast<double>(target->second.first) / 10.0;
      high = static_cast<double>(target->second.second) / 10.0;
    } else if (!(native && trim)) {
      continue;
    }
    const auto image = string_member(object, "image");
    if (!image) continue;
    const std::filesystem::path path = resolve_path_from_base(reads, *image, scene_file);
    if (images.is_svg(path) || images.is_video(reads, path)) continue;
    RigTargetImages::Probe probe;
    // Warped and masked pictures are measured whole, so their box starts at 0, 0 and no
    // "__kav_trim" is written for them below.
    const bool whole = object.contains("warp_grid") || object.contains("alpha_mask");
    if (whole) {
      const auto size = images.decoded_size(reads, path);
      if (!size) continue;
      probe = RigTargetImages::Probe{size->first, size->second, 0, 0, size->first, size->second};
    } else {
      const auto bounds = images.opaque_bounds(reads, path);
      if (!bounds) continue;
      probe = *bounds;
    }
    // Objects that do not count tenths get bounds in whole degrees, halves going outward: -7.5 to
    // 7.5 becomes -8 to 8.
    if (!images.rotation_uses_deci_degrees(object)) {
      low = round_half_away(low);
      high = round_half_away(high);
    }
    const auto [width, height] = rotated_extent(probe.w, probe.h, low, high, picture_scale(object));
    // The authored sizes have to be read before "w" and "h" are overwritten, because recentre
    // derives the old drawing scale from them.
    const auto authored_w = object.contains("w") ? json_int64(object["w"]) : std::nullopt;
    const auto authored_h = object.contains("h") ? json_int64(object["h"]) : std::nullopt;
    object["fit"] = "native";
    object["w"] = width;
    object["h"] = height;
    if (!is_target) {
      recentre(object, "x", authored_w, probe.width, probe.x, probe.w, width);
      recentre(object, "y", authored_h, probe.height, probe.y, probe.h, height);
    }
    if (!whole) object["__kav_trim"] = nlohmann::json::array({probe.x, probe.y, probe.w, probe.h});
    object["__kav_trim_src"] = nlohmann::json::array({probe.width, probe.height});
  }
}

}  // namespace kav
