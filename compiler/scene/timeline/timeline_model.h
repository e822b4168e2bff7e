#pragma once
// The timelines of a scene file as read: one Clip per entry of the scene's "timelines" object,
// its tracks and keys, easing names, springs and loop delays. The reader only checks forms,
// widths, required and unlisted keys; every rule about meaning belongs to the timeline
// compile (timeline_compile.h). A failure is one message with no place in it: the compile
// reports it at the timeline's own path, whichever track or key it came from.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/support/json.h"
#include "compiler/support/result.h"

namespace kav {

/// Easing of a track or key; the order is the interpolation index the compile uses.
enum class Interpolation : std::uint8_t {
  Step,
  Linear,
  EaseIn,
  EaseOut,
  EaseInOut,
  CubicBezier,
  EaseOutBack,
  EaseInOutBack,
};

/// The name of each easing as a scene writes it, in Interpolation order.
inline constexpr std::array<std::string_view, 8> kInterpolationNames{
    "step", "linear", "ease_in", "ease_out", "ease_in_out", "cubic_bezier", "ease_out_back", "ease_in_out_back"};

/// x1, y1, x2, y2 of a cubic Bézier easing.
using BezierPoints = std::array<double, 4>;

struct PhysicalSpring {
  double freq_hz = 0.0;
  double damping_ratio = 0.0;
  friend bool operator==(const PhysicalSpring&, const PhysicalSpring&) = default;
};
struct RawSpring {
  std::uint16_t stiffness = 0;
  std::uint16_t damping = 0;
  friend bool operator==(const RawSpring&, const RawSpring&) = default;
};
/// A spring that filters a track: physical (frequency and damping ratio) or raw coefficients.
using SpringSpec = std::variant<PhysicalSpring, RawSpring>;

/// The pause between loop passes: one delay, or a (first, second) pair as written.
struct LoopDelayDef {
  std::uint16_t first = 0;
  std::optional<std::uint16_t> second;  ///< present for the pair form
  friend bool operator==(const LoopDelayDef&, const LoopDelayDef&) = default;
};

struct Keyframe {
  std::uint32_t time_ms = 0;
  nlohmann::json value;  ///< unparsed; null is a value here
  std::optional<Interpolation> interpolation;
  std::optional<BezierPoints> bezier;
};

struct Track {
  std::string target;
  std::string property;
  std::optional<Interpolation> interpolation;
  std::optional<BezierPoints> bezier;
  std::optional<SpringSpec> spring;
  std::optional<nlohmann::json> value;  ///< null reads as absent
  std::optional<std::vector<Keyframe>> keyframes;
};

struct Clip {
  std::uint32_t duration_ms = 0;
  bool auto_play = false;
  bool loop = false;
  bool alternate = false;
  bool additive = false;
  std::uint16_t blend_ms = 0;
  std::optional<LoopDelayDef> loop_delay_ms;
  std::vector<Track> tracks;
};

/// One timeline entry's JSON value as a Clip, or the reader's failure text.
[[nodiscard]] std::expected<Clip, std::string> read_clip(const nlohmann::json& value);

class JsonIn;

/// The clip's record reader, which read_clip calls: with the record readers of json_record.h it
/// reads a clip from a value or from text (where a failure gets its line and column).
JsonResult<void> read_json_field(JsonIn& in, Clip& out);

}  // namespace kav
