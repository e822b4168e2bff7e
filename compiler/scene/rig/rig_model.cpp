// The record readers of the rig model. The untagged forms (AngleDef, JointSpringDef) show
// only their summary message; the tagged constraints show their variant's own failures.

#include "compiler/scene/rig/rig_model.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/support/json_record.h"

namespace kav {
namespace {

// The order is that of the ConstraintKind enumerators: the reader below casts a name's index
// straight to the enum, so "look_at_x" at index 2 becomes LookAtX. Adding or moving a kind means
// changing both lists together, and the switch on the kind too.
constexpr std::array<std::string_view, 4> kConstraintKinds{"couple", "aim", "look_at_x", "look_at_y"};
// Also in enumerator order, since read_json_enum is handed only the names and the enum to fill,
// with no mapping between them.
constexpr std::array<std::string_view, 4> kConstraintProperties{"rotation", "x", "y", "morph"};

/// The aim variant holds ref_deg as a plain number with a default; it is copied over after
/// the read so every kind shares one record.
struct AimFields {
  ConstraintDef def;
  // A plain double, unlike the optional in ConstraintDef, so an aim that writes null here is
  // refused, whereas a couple may write null.
  double ref_deg = 0.0;
};

}  // namespace

JsonResult<void> read_json_field(JsonIn& in, ConstraintProperty& out) {
  return read_json_enum(in, out, kConstraintProperties);
}

// Tries a plain number first, then the range object, and assigns `out` only once a form has read
// in full. So 30 gives a fixed angle, and {"min": -45} gives the range 0, -45, 180, with the gaps
// filled from AngleRange's initialisers.
JsonResult<void> read_json_field(JsonIn& in, AngleDef& out) {
  // Unlisted keys are passed over here, unlike in a joint or a rig, and the array form is refused,
  // so [0, -45, 45] matches neither form.
  static const JsonRecord<AngleRange> range = JsonRecord<AngleRange>("struct Range")
                                                  .defaulted("default", &AngleRange::default_deg)
                                                  .defaulted("min", &AngleRange::min)
                                                  .defaulted("max", &AngleRange::max)
                                                  .skip_unknown_keys()
                                                  .object_form_only();
  return in.read_one_of("AngleDef", {
                                        [&](JsonIn& value) -> JsonResult<void> {
                                          double fixed = 0.0;
                                          if (auto read = value.read(fixed); !read) return read;
                                          out = fixed;
                                          return {};
                                        },
                                        [&](JsonIn& value) -> JsonResult<void> {
                                          AngleRange parsed;
                                          if (auto read = read_json_record(value, parsed, range); !read) return read;
                                          out = parsed;
                                          return {};
                                        },
                                    });
}

// The physical form comes first and skips keys it doesn't know, so an object with freq_hz,
// damping_ratio, stiffness and damping together reads as physical. One with only freq_hz and
// stiffness lacks a required key in both forms and matches neither.
JsonResult<void> read_json_field(JsonIn& in, JointSpringDef& out) {
  static const JsonRecord<PhysicalJointSpring> physical =
      JsonRecord<PhysicalJointSpring>("struct Physical")
          .required("freq_hz", &PhysicalJointSpring::freq_hz)
          .required("damping_ratio", &PhysicalJointSpring::damping_ratio)
          .defaulted("follow_parent", &PhysicalJointSpring::follow_parent)
          .skip_unknown_keys()
          .object_form_only();
  // Stiffness and damping are 16-bit unsigned whole numbers, so 70000 or 300.5 fails this form.
  static const JsonRecord<RawJointSpring> raw = JsonRecord<RawJointSpring>("struct Raw")
                                                    .required("stiffness", &RawJointSpring::stiffness)
                                                    .required("damping", &RawJointSpring::damping)
                                                    .defaulted("follow_parent", &RawJointSpring::follow_parent)
                                                    .skip_unknown_keys()
                                                    .object_form_only();
  return in.read_one_of("JointSpringDef", {
                                              [&](JsonIn& value) -> JsonResult<void> {
                                                PhysicalJointSpring spring;
                                                if (auto read = read_json_record(value, spring, physical); !read)
                                                  return read;
                                                out = spring;
                                                return {};
                                              },
                                              [&](JsonIn& value) -> JsonResult<void> {
                                                RawJointSpring spring;
                                                if (auto read = read_json_record(value, spring, raw); !read) return read;
                                                out = spring;
                                                return {};
                                              },
                                          });
}

// Nothing here compares the three numbers, so a default outside min and max still reads.
JsonResult<void> read_json_field(JsonIn& in, ScalarRangeDef& out) {
  static const JsonRecord<ScalarRangeDef> record = JsonRecord<ScalarRangeDef>("struct ScalarRangeDef")
                                                       .required("default", &ScalarRangeDef::default_value)
                                                       .required("min", &ScalarRangeDef::min)
                                                       .required("max", &ScalarRangeDef::max);
  return read_json_record(in, out, record);
}

// The order of these calls is the order of the array form, name at position 0 and y at 8. An
// `optional` field may be missing from an object but needs its place in an array, if only as null;
// a `defaulted` one may be left off the end. So ["arm"] fails for want of parent, and ["arm",
// null, null] is enough.
JsonResult<void> read_json_field(JsonIn& in, JointDef& out) {
  static const JsonRecord<JointDef> record = JsonRecord<JointDef>("struct JointDef")
                                                 .required("name", &JointDef::name)
                                                 .optional("parent", &JointDef::parent)
                                                 .optional("target", &JointDef::target)
                                                 .defaulted("offset", &JointDef::offset)
                                                 .defaulted("pivot", &JointDef::pivot)
                                                 .defaulted("rotation", &JointDef::rotation)
                                                 .defaulted("spring", &JointDef::spring)
                                                 .defaulted("x", &JointDef::x)
                                                 .defaulted("y", &JointDef::y);
  return read_json_record(in, out, record);
}

// The required fields take the first four positions, so ["arm", "hand", [0, 5], -1] is a whole
// chain and the rest keep IkChainDef's initialisers: 180, 260, 6.0 and 0.96. Those members aren't
// optionals, so an explicit null is refused instead of standing for the default.
JsonResult<void> read_json_field(JsonIn& in, IkChainDef& out) {
  static const JsonRecord<IkChainDef> record = JsonRecord<IkChainDef>("struct IkChainDef")
                                                   .required("upper", &IkChainDef::upper)
                                                   .required("lower", &IkChainDef::lower)
                                                   .required("end", &IkChainDef::end)
                                                   .required("bend", &IkChainDef::bend)
                                                   .defaulted("blend_ms", &IkChainDef::blend_ms)
                                                   .defaulted("release_blend_ms", &IkChainDef::release_blend_ms)
                                                   .defaulted("smooth_freq_hz", &IkChainDef::smooth_freq_hz)
                                                   .defaulted("smooth_damping_ratio", &IkChainDef::smooth_damping_ratio);
  return read_json_record(in, out, record);
}

// Picks a static record by the kind tag, reads the remaining fields with it into a fresh
// ConstraintDef, and hands that over only on success. Each kind lists just the keys it takes, so a
// source or property on an aim is an unknown field rather than being ignored.
JsonResult<void> read_json_field(JsonIn& in, ConstraintDef& out) {
  // Property has a default but sits before the required weight, so an array can't stop short of
  // weight. An alias fills the same member as its main name, and giving both min and min_deg is
  // refused as a duplicate.
  static const JsonRecord<ConstraintDef> couple = JsonRecord<ConstraintDef>("struct variant ConstraintDef::Couple")
                                                      .required("target", &ConstraintDef::target)
                                                      .required("source", &ConstraintDef::source)
                                                      .defaulted("property", &ConstraintDef::property)
                                                      .required("weight", &ConstraintDef::weight)
                                                      .defaulted("min_deg", &ConstraintDef::min_deg)
                                                      .alias("min")
                                                      .defaulted("max_deg", &ConstraintDef::max_deg)
                                                      .alias("max")
                                                      // Optional, and so its array position may be left off.
                                                      .defaulted("ref_deg", &ConstraintDef::ref_deg);
  // The target, weight and limits lie inside AimFields::def, one level below what a member pointer
  // on AimFields can name, so each is registered on `def` with a small function that reads into
  // the right member. The plain ref_deg lies in AimFields itself and needs none.
  static const JsonRecord<AimFields> aim =
      JsonRecord<AimFields>("struct variant ConstraintDef::Aim")
          .required("target", &AimFields::def, [](JsonIn& value, ConstraintDef& def) {
            return read_json_field(value, def.target);
          })
          .required("weight", &AimFields::def, [](JsonIn& value, ConstraintDef& def) {
            return read_json_field(value, def.weight);
          })
          .defaulted("min_deg", &AimFields::def, [](JsonIn& value, ConstraintDef& def) {
            return read_json_field(value, def.min_deg);
          })
          .alias("min")
          .defaulted("max_deg", &AimFields::def, [](JsonIn& value, ConstraintDef& def) {
            return read_json_field(value, def.max_deg);
          })
          .alias("max")
          .defaulted("ref_deg", &AimFields::ref_deg);
  // The two look-at kinds take the same fields and differ only in the name their failures show.
  // Neither lists source or ref_deg, so a look-at that gives one is refused.
  const auto look_at = [](std::string expected) {
    return JsonRecord<ConstraintDef>(std::move(expected))
        .required("target", &ConstraintDef::target)
        .defaulted("property", &ConstraintDef::property)
        .required("weight", &ConstraintDef::weight)
        .defaulted("min_deg", &ConstraintDef::min_deg)
        .alias("min")
        .defaulted("max_deg", &ConstraintDef::max_deg)
        .alias("max");
  };
  static const JsonRecord<ConstraintDef> look_at_x = look_at("struct variant ConstraintDef::LookAtX");
  static const JsonRecord<ConstraintDef> look_at_y = look_at("struct variant ConstraintDef::LookAtY");

  // The tag's position in kConstraintKinds arrives as `index`, and `rest` holds the fields without
  // the tag, which is why lengths in failures don't count it.
  return in.read_tagged("kind", "internally tagged enum ConstraintDef", kConstraintKinds,
                        [&](std::size_t index, JsonIn& rest) -> JsonResult<void> {
                          ConstraintDef def;
                          def.kind = static_cast<ConstraintKind>(index);
                          switch (def.kind) {
                            case ConstraintKind::Couple:
                              if (auto read = read_json_record(rest, def, couple); !read) return read;
                              break;
                            case ConstraintKind::Aim: {
                              // Starts from `def` so that the kind set above survives the copy
                              // back; a default ConstraintDef would turn the aim into a couple.
                              AimFields fields{def, 0.0};
                              if (auto read = read_json_record(rest, fields, aim); !read) return read;
                              def = fields.def;
                              def.property = ConstraintProperty::Rotation;
                              // Has to follow the copy, which brings an empty ref_deg from
                              // fields.def. An aim therefore leaves here with a value, 0 when none
                              // was given.
                              def.ref_deg = fields.ref_deg;
                              break;
                            }
                            case ConstraintKind::LookAtX:
                              if (auto read = read_json_record(rest, def, look_at_x); !read) return read;
                              break;
                            case ConstraintKind::LookAtY:
                              if (auto read = read_json_record(rest, def, look_at_y); !read) return read;
                              break;
                          }
                          out = std::move(def);
                          return {};
                        });
}

// The joints key must be there, though its list may be empty: {"joints": []} reads and {} doesn't.
JsonResult<void> read_json_field(JsonIn& in, RigDef& out) {
  static const JsonRecord<RigDef> record = JsonRecord<RigDef>("struct RigDef")
                                               .required("joints", &RigDef::joints)
                                               .defaulted("constraints", &RigDef::constraints)
                                               .defaulted("ik_chains", &RigDef::ik_chains);
  return read_json_record(in, out, record);
}

std::expected<RigDef, std::string> read_rig_def(const nlohmann::json& value) {
  auto rig = read_json_as<RigDef>(value);
  if (!rig) return std::unexpected(rig.error().message());
  // The reader's error type isn't a string, so `rig` can't be returned as it is; its value is
  // moved into a new result.
  return std::move(*rig);
}

// Goes through the same AngleDef reader as a joint's rotation key, so both accept the same forms
// and fail with the same text.
std::expected<AngleDef, std::string> read_angle_def(const nlohmann::json& value) {
  auto angle = read_json_as<AngleDef>(value);
  if (!angle) return std::unexpected(angle.error().message());
  return std::move(*angle);
}

}  // namespace kav
