// The record readers of the timeline model. Keys are examined in byte order and the first
// failure wins, so the message a user sees depends only on the entry's content, not on how
// the file ordered its keys.

#include "compiler/scene/timeline/timeline_model.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/support/json_record.h"

namespace kav {

// Matches a name by its position in kInterpolationNames, so that array and the enum must keep the
// same order: "ease_in" sits at index 2, the value of EaseIn. A new easing needs its name at the
// matching index, or the names after it read as the wrong easing.
JsonResult<void> read_json_field(JsonIn& in, Interpolation& out) {
  return read_json_enum(in, out, kInterpolationNames);
}

// Tries the physical form first and the raw form second. An object that carries the keys of both
// therefore reads as a PhysicalSpring, and swapping the two attempts would change what such a
// scene means. When neither form fits, the caller sees the one message about SpringSpec, not the
// reason either attempt failed.
JsonResult<void> read_json_field(JsonIn& in, SpringSpec& out) {
  // Built once, on the first call, and shared by later ones. Unlisted keys are skipped so that
  // extra keys, such as those of the other form, do not make this one fail. The array form is off
  // because two bare numbers would not say which form they belong to: [3, 0.5] is refused.
  static const JsonRecord<PhysicalSpring> physical = JsonRecord<PhysicalSpring>("struct Physical")
                                                         .required("freq_hz", &PhysicalSpring::freq_hz)
                                                         .required("damping_ratio", &PhysicalSpring::damping_ratio)
                                                         .skip_unknown_keys()
                                                         .object_form_only();
  // Both coefficients are 16-bit integers, so a stiffness of 200.5 does not fit this form and,
  // without the physical keys, the spring is refused.
  static const JsonRecord<RawSpring> raw = JsonRecord<RawSpring>("struct Raw")
                                               .required("stiffness", &RawSpring::stiffness)
                                               .required("damping", &RawSpring::damping)
                                               .skip_unknown_keys()
                                               .object_form_only();
  return in.read_one_of("SpringSpec", {
                                          [&](JsonIn& value) -> JsonResult<void> {
                                            // Filled as a local and assigned after the whole
                                            // record has been read, so a failed attempt leaves
                                            // `out` as it was for the next one.
                                            PhysicalSpring spring;
                                            if (auto read = read_json_record(value, spring, physical); !read) return read;
                                            out = spring;
                                            return {};
                                          },
                                          [&](JsonIn& value) -> JsonResult<void> {
                                            RawSpring spring;
                                            if (auto read = read_json_record(value, spring, raw); !read) return read;
                                            out = spring;
                                            return {};
                                          },
                                      });
}

// Tries a bare number, then an array of two. 250 becomes first = 250 with no second; [400, 100]
// becomes first = 400, second = 100, in the order written, with no sorting or check that the first
// is the smaller. Other shapes, such as [100] or the string "250", end in the single LoopDelayDef
// message.
JsonResult<void> read_json_field(JsonIn& in, LoopDelayDef& out) {
  return in.read_one_of("LoopDelayDef", {
                                            [&](JsonIn& value) -> JsonResult<void> {
                                              // Reading into a 16-bit integer sets the range:
                                              // 70000 fails here, then fails as a pair too, so the
                                              // user gets the LoopDelayDef message and not one
                                              // about u16.
                                              std::uint16_t single = 0;
                                              if (auto read = value.read(single); !read) return read;
                                              out = LoopDelayDef{single, std::nullopt};
                                              return {};
                                            },
                                            [&](JsonIn& value) -> JsonResult<void> {
                                              // The fixed array size makes the length part of the
                                              // form: one or three elements fail.
                                              std::array<std::uint16_t, 2> pair{};
                                              if (auto read = read_json_field(value, pair); !read) return read;
                                              out = LoopDelayDef{pair[0], pair[1]};
                                              return {};
                                            },
                                        });
}

// The order of the fields below is also the order of the positions in an array key, so [20, 6,
// "ease_in", null] is time 20, value 6, EaseIn and no points. Moving a field changes the meaning
// of array keys already written.
JsonResult<void> read_json_field(JsonIn& in, Keyframe& out) {
  // The array form spells out all four positions, null for no easing of the key's own:
  // [0, 10] is a short key, not a key without easing.
  static const JsonRecord<Keyframe> record = JsonRecord<Keyframe>("struct Keyframe")
                                                 .required("time_ms", &Keyframe::time_ms)
                                                 .required("value", &Keyframe::value)
                                                 .optional("interpolation", &Keyframe::interpolation)
                                                 .optional("bezier", &Keyframe::bezier);
  return read_json_record(in, out, record);
}

// Seven fields, which in this order are also the positions of an array track. `value` and
// `keyframes` are both optional and are not checked against each other here: a track with neither,
// or with both, still reads.
JsonResult<void> read_json_field(JsonIn& in, Track& out) {
  static const JsonRecord<Track> record = JsonRecord<Track>("struct Track")
                                              .required("target", &Track::target)
                                              .required("property", &Track::property)
                                              .optional("interpolation", &Track::interpolation)
                                              .optional("bezier", &Track::bezier)
                                              .optional("spring", &Track::spring)
                                              .optional("value", &Track::value)
                                              .optional("keyframes", &Track::keyframes);
  // Must succeed before `value` is looked at, since a failed read may leave `out` partly filled.
  if (auto read = read_json_record(in, out, record); !read) return read;
  // A constant value of null is no value at all.
  if (out.value && out.value->is_null()) out.value.reset();
  return {};
}

// A defaulted field that is absent keeps its initial value from Clip, but an explicit null is not
// the same as absent: "auto_play": null fails as a non-boolean. `loop_delay_ms` does accept null,
// because its type is an optional. Unlisted keys are refused, as this record does not ask to skip
// them, so a misspelled key is reported instead of being ignored.
JsonResult<void> read_json_field(JsonIn& in, Clip& out) {
  static const JsonRecord<Clip> record = JsonRecord<Clip>("struct Clip")
                                             .defaulted("duration_ms", &Clip::duration_ms)
                                             .defaulted("auto_play", &Clip::auto_play)
                                             .defaulted("loop", &Clip::loop)
                                             .defaulted("alternate", &Clip::alternate)
                                             .defaulted("additive", &Clip::additive)
                                             .defaulted("blend_ms", &Clip::blend_ms)
                                             // Defaulted like the flags before it, so that a short
                                             // array is refused at `tracks`, the one required position:
                                             // the eighth, whatever the array holds before it.
                                             .defaulted("loop_delay_ms", &Clip::loop_delay_ms)
                                             .required("tracks", &Clip::tracks);
  return read_json_record(in, out, record);
}

// Reduces the reader's error to its text, dropping the category and position that read_json_as
// callers can still inspect. The clip is moved out of the result to avoid copying its tracks and
// their JSON values.
std::expected<Clip, std::string> read_clip(const nlohmann::json& value) {
  auto clip = read_json_as<Clip>(value);
  if (!clip) return std::unexpected(clip.error().message());
  return std::move(*clip);
}

}  // namespace kav
