// Readers of SVG value syntax. Each reader either consumes its whole text
// or refuses it; callers decide whether a refused value is ignored (CSS
// rules) or ends the read (geometry that would otherwise come out wrong).

#include "compiler/vector/svg/svg_values.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "compiler/support/number.h"
#include "compiler/support/text.h"

namespace kav::svg {
namespace {

bool is_wsp(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void skip_wsp(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_wsp(text[pos])) ++pos;
}

// White space with at most one comma in it.
void skip_comma_wsp(std::string_view text, std::size_t& pos) {
  skip_wsp(text, pos);
  if (pos < text.size() && text[pos] == ',') {
    ++pos;
    skip_wsp(text, pos);
  }
}

// Looks at one character, so a lone "-" passes here and is refused later by read_number().
bool number_starts(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return false;
  const char c = text[pos];
  return is_digit(c) || c == '.' || c == '-' || c == '+';
}

float degrees_to_radians(float degrees) {
  return static_cast<float>(degrees * std::numbers::pi / 180.0);
}

// Clamping comes before the cast because converting an out-of-range double to an 8-bit integer is
// undefined. Halves round up, so 127.5 becomes 128.
std::uint8_t channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

std::optional<int> hex_value(char c) {
  if (is_digit(c)) return c - '0';
  c = to_ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// Digits are decoded first and their count then selects the form: 3 or 4 short, 6 or 8 long, the
// larger count of each carrying alpha. Other counts are refused, including none at all.
std::optional<ColorValue> parse_hex_color(std::string_view hex) {
  std::vector<int> digits;
  for (char c : hex) {
    auto v = hex_value(c);
    if (!v) return std::nullopt;
    digits.push_back(*v);
  }
  ColorValue out;
  auto pair = [&](std::size_t i) { return static_cast<std::uint8_t>(digits[i] * 16 + digits[i + 1]); };
  // Multiplying by 17 repeats the digit: 8 becomes 136, the same as the pair "88", and f becomes
  // 255.
  auto single = [&](std::size_t i) { return static_cast<std::uint8_t>(digits[i] * 17); };
  switch (digits.size()) {
    case 3:
    case 4:
      out.color = {single(0), single(1), single(2)};
      if (digits.size() == 4) out.alpha = static_cast<float>(single(3)) / 255.0f;
      return out;
    case 6:
    case 8:
      out.color = {pair(0), pair(2), pair(4)};
      if (digits.size() == 8) out.alpha = static_cast<float>(pair(6)) / 255.0f;
      return out;
    default: return std::nullopt;
  }
}

// The arguments of a colour function: numbers, each optionally a percentage,
// separated by commas, white space or "/" (before the alpha).
struct ColorArgument {
  double value = 0;
  bool percent = false;
};

// Reads arguments without checking their number, which is left to parse_color_function(); an empty
// body gives an empty list. A "deg" suffix is consumed and leaves no mark on the argument.
std::optional<std::vector<ColorArgument>> color_arguments(std::string_view body) {
  std::vector<ColorArgument> out;
  std::size_t pos = 0;
  while (true) {
    skip_wsp(body, pos);
    if (pos >= body.size()) break;
    // At most one separator is taken, so a doubled or trailing comma leads read_number() to fail
    // and the whole list to be refused.
    if (!out.empty()) {
      if (body[pos] == ',' || body[pos] == '/') {
        ++pos;
        skip_wsp(body, pos);
      }
    }
    auto number = read_number(body, pos);
    if (!number) return std::nullopt;
    ColorArgument a{*number, false};
    if (pos < body.size() && body[pos] == '%') {
      a.percent = true;
      ++pos;
    } else if (body.substr(pos).starts_with("deg")) {
      pos += 3;
    }
    out.push_back(a);
  }
  return out;
}

// Hue is counted in sixths of a turn. Callers pass a value in 0..6 shifted by at most 2, so a
// single wrap in either direction brings it back into range.
double hue_to_rgb(double t1, double t2, double hue) {
  if (hue < 0) hue += 6;
  if (hue >= 6) hue -= 6;
  if (hue < 1) return (t2 - t1) * hue + t1;
  if (hue < 3) return t2;
  if (hue < 4) return (t2 - t1) * (4 - hue) + t1;
  return t1;
}

// Expects the name in lower case, as parse_color() passes it. Three arguments leave alpha at 1; a
// fourth sets it, as a fraction or a percentage.
std::optional<ColorValue> parse_color_function(std::string_view name, std::string_view body) {
  auto args = color_arguments(body);
  if (!args || (args->size() != 3 && args->size() != 4)) return std::nullopt;
  const auto& a = *args;
  ColorValue out;
  if (a.size() == 4) {
    const double alpha = a[3].percent ? a[3].value / 100.0 : a[3].value;
    out.alpha = static_cast<float>(std::clamp(alpha, 0.0, 1.0));
  }
  if (name == "rgb" || name == "rgba") {
    // Each channel chooses its own scale: "50%" becomes 127.5 and rounds to 128, while a plain 50
    // stays 50.
    auto c = [&](const ColorArgument& v) { return channel(v.percent ? v.value * 255.0 / 100.0 : v.value); };
    out.color = {c(a[0]), c(a[1]), c(a[2])};
    return out;
  }
  if (name == "hsl" || name == "hsla") {
    // fmod keeps the sign of its first argument, so -30 stays -30 and needs the added turn to
    // become 330, which is 5.5 sixths.
    double hue = std::fmod(a[0].value, 360.0);
    if (hue < 0) hue += 360;
    hue /= 60.0;
    const double s = std::clamp(a[1].value / 100.0, 0.0, 1.0);
    const double l = std::clamp(a[2].value / 100.0, 0.0, 1.0);
    // For hsl(120, 100%, 25%), t2 is 0.5 and t1 is 0. With hue 2, red looks up 4 and gets 0, green
    // looks up 2 and gets 0.5, blue looks up 0 and gets 0, so the colour is (0, 128, 0).
    const double t2 = l <= 0.5 ? l * (s + 1) : l + s - l * s;
    const double t1 = l * 2 - t2;
    out.color = {channel(hue_to_rgb(t1, t2, hue + 2) * 255), channel(hue_to_rgb(t1, t2, hue) * 255),
                 channel(hue_to_rgb(t1, t2, hue - 2) * 255)};
    return out;
  }
  return std::nullopt;
}

}  // namespace

// SVG arcs as cubic curves (endpoint to centre parameterisation).
void append_arc(PathData& out, double x1, double y1, double rx, double ry, double angle_deg,
                bool large, bool sweep, double x2, double y2) {
  // With coinciding end points there is no chord to fit an ellipse to, so nothing is appended.
  if (x1 == x2 && y1 == y2) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  // A flat ellipse degenerates to a straight line. Returning here also keeps the divisions by rx
  // and ry below from dividing by zero.
  if (rx == 0 || ry == 0) {
    out.line_to(static_cast<float>(x2), static_cast<float>(y2));
    return;
  }
  const double phi = angle_deg * std::numbers::pi / 180.0;
  const double cos_phi = std::cos(phi);
  const double sin_phi = std::sin(phi);
  // Half the chord, turned into the ellipse's own axes. In that frame the end points are (x1p,
  // y1p) and its negative, which simplifies the search for the centre.
  const double dx = (x1 - x2) / 2;
  const double dy = (y1 - y2) / 2;
  const double x1p = cos_phi * dx + sin_phi * dy;
  const double y1p = -sin_phi * dx + cos_phi * dy;
  // A value above 1 means the radii are too short to reach both end points. Going from (0, 0) to
  // (10, 0) with radii of 1 gives 25, so both grow by its root, 5, and the ellipse just spans the
  // chord.
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  // After the radii have been scaled up, num should be zero but may round to slightly below it.
  // The clamp keeps the square root from returning NaN.
  double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
  // Two ellipses of this size pass through both points. The sign chooses between their centres,
  // according to whether the two flags agree.
  if (large == sweep) coef = -coef;
  const double cxp = coef * (rx * y1p / ry);
  const double cyp = coef * -(ry * x1p / rx);
  const double cx = cos_phi * cxp - sin_phi * cyp + (x1 + x2) / 2;
  const double cy = sin_phi * cxp + cos_phi * cyp + (y1 + y2) / 2;
  // Signed angle from the first vector to the second, taken from their cross and dot products; the
  // result lies within half a turn either way.
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
  double delta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
  // The angle is brought to the direction the sweep flag asks for by adding or removing a full
  // turn. For example, -90 degrees with sweep set becomes 270, the long way round.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  // Each cubic covers a quarter turn at most, so 180 degrees takes 2 and 270 takes 3. The small
  // subtraction stops rounding noise from adding a piece, and the lower bound of 1 keeps a tiny
  // arc from vanishing.
  const int n = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-7)));
  const double step = delta / n;
  // Handle length relative to the derivative, about 0.552 for a quarter turn. It carries the sign
  // of step, so the handles follow the direction of travel when the angle decreases.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double t, double& px, double& py) {
    const double ex = rx * std::cos(t);
    const double ey = ry * std::sin(t);
    px = cos_phi * ex - sin_phi * ey + cx;
    py = sin_phi * ex + cos_phi * ey + cy;
  };
  auto derivative = [&](double t, double& qx, double& qy) {
    const double ex = -rx * std::sin(t);
    const double ey = ry * std::cos(t);
    qx = cos_phi * ex - sin_phi * ey;
    qy = sin_phi * ex + cos_phi * ey;
  };
  double t = theta1;
  double px = x1, py = y1;
  for (int i = 0; i < n; ++i) {
    const double t2 = t + step;
    double ax, ay, bx, by, ex, ey;
    derivative(t, ax, ay);
    derivative(t2, bx, by);
    point(t2, ex, ey);
    // The last piece ends on the requested point itself, not on its trigonometric approximation,
    // so the next segment joins without a gap.
    if (i == n - 1) {
      ex = x2;
      ey = y2;
    }
    out.cubic_to(static_cast<float>(px + k * ax), static_cast<float>(py + k * ay),
                 static_cast<float>(ex - k * bx), static_cast<float>(ey - k * by), static_cast<float>(ex),
                 static_cast<float>(ey));
    px = ex;
    py = ey;
    t = t2;
  }
}

namespace {

// A single-use parser: run() moves the result out. It keeps a view of the text, which must outlive
// it. Between segments it carries the current point (cx_, cy_), the start of the contour (sx_,
// sy_), the last control point and the last command, on which relative, smooth and closing
// commands depend.
class PathDataParser {
 public:
  explicit PathDataParser(std::string_view text) : text_(text) {}

  // Each turn of the loop handles one segment. When no letter stands at the position, the previous
  // command is repeated with new arguments, so "M0 0 5 5 9 0" is read as one move and two lines.
  std::expected<PathData, std::string> run() {
    char command = 0;
    while (true) {
      skip_wsp(text_, pos_);
      if (pos_ >= text_.size()) break;
      const char c = text_[pos_];
      if (std::string_view("MmLlHhVvCcSsQqTtAaZz").find(c) != std::string_view::npos) {
        if (out_.verbs.empty() && c != 'M' && c != 'm') return fail("path data must start with a move command");
        command = c;
        ++pos_;
      } else if (command == 0) {
        return fail("path data must start with a move command");
      } else if (!number_starts(text_, pos_) && c != ',') {
        return fail("unexpected character '" + std::string(1, c) + "'");
      } else if (command == 'Z' || command == 'z') {
        return fail("expected a command after a close");
      } else if (command == 'M') {
        command = 'L';  // further pairs after a move are lines
      } else if (command == 'm') {
        command = 'l';
      }
      if (out_.verbs.empty() && command != 'M' && command != 'm') {
        return fail("path data must start with a move command");
      }
      if (!segment(command)) return std::unexpected(error_);
    }
    // A move at the end draws nothing, so its verb and its one point are removed together. For "M0
    // 0 M1 1" a lone move can still remain, which the next check turns into empty path data.
    if (!out_.verbs.empty() && out_.verbs.back() == geom::Verb::Move) {
      out_.verbs.pop_back();
      out_.points.pop_back();
    }
    if (out_.verbs.size() <= 1) return PathData{};
    return std::move(out_);
  }

 private:
  // The message takes its byte offset from pos_ at the time of the call, so pos_ must still stand
  // at the offending character.
  std::unexpected<std::string> fail(const std::string& what) {
    return std::unexpected("malformed path data at byte " + std::to_string(pos_) + ": " + what);
  }

  // On failure the message is left in error_ and the caller just returns false; run() passes it
  // on.
  bool number(double& value) {
    skip_comma_wsp(text_, pos_);
    const std::size_t at = pos_;
    auto v = read_number(text_, pos_);
    if (!v) {
      pos_ = at;
      error_ = fail(pos_ >= text_.size() ? "missing coordinate" : "expected a number").error();
      return false;
    }
    value = *v;
    return true;
  }

  // Consumes exactly one character, because flags may be written without separators. In "A5 5 0
  // 0110 10" the flags are 0 and 1, and the end point is (10, 10).
  bool flag(bool& value) {
    skip_comma_wsp(text_, pos_);
    if (pos_ < text_.size() && (text_[pos_] == '0' || text_[pos_] == '1')) {
      value = text_[pos_++] == '1';
      return true;
    }
    error_ = fail("expected an arc flag (0 or 1)").error();
    return false;
  }

  // Drawing after a close starts a new contour at the closed one's start.
  void ensure_contour() {
    // In "M1 1 H9 Z L5 5" the line after the close gets a move to (1, 1) put in front of it.
    // Curves and arcs call this after reading their arguments, so a malformed segment adds no
    // stray move.
    if (closed_) {
      out_.move_to(static_cast<float>(sx_), static_cast<float>(sy_));
      closed_ = false;
    }
  }

  void line(double x, double y) {
    ensure_contour();
    out_.line_to(static_cast<float>(x), static_cast<float>(y));
    cx_ = x;
    cy_ = y;
  }

  // Reads one segment's arguments, appends it and updates the state. The relative offset is fixed
  // before anything moves, so all points of a relative curve are measured from the segment's
  // start.
  bool segment(char command) {
    const bool rel = command >= 'a' && command <= 'z';
    const double ox = rel ? cx_ : 0;
    const double oy = rel ? cy_ : 0;
    const char upper = to_ascii_upper(command);
    double a[7] = {};
    switch (upper) {
      case 'M':
        if (!number(a[0]) || !number(a[1])) return false;
        // Sets the current point and the contour start together. An opening "m" is measured from
        // the origin, so it acts like "M".
        cx_ = sx_ = a[0] + ox;
        cy_ = sy_ = a[1] + oy;
        out_.move_to(static_cast<float>(cx_), static_cast<float>(cy_));
        closed_ = false;
        break;
      case 'L':
        if (!number(a[0]) || !number(a[1])) return false;
        line(a[0] + ox, a[1] + oy);
        break;
      case 'H':
        if (!number(a[0])) return false;
        line(a[0] + ox, cy_);
        break;
      case 'V':
        if (!number(a[0])) return false;
        line(cx_, a[0] + oy);
        break;
      case 'C':
      case 'S': {
        double x1, y1;
        int i = 0;
        if (upper == 'C') {
          if (!number(a[0]) || !number(a[1])) return false;
          x1 = a[0] + ox;
          y1 = a[1] + oy;
        } else {
          // The first control point mirrors the previous one about the current point: with (8, 2)
          // before and (10, 0) now, it becomes (12, -2). After any command other than a cubic
          // there is nothing to mirror, and the current point itself is used.
          const bool smooth = previous_ == 'C' || previous_ == 'S';
          x1 = smooth ? 2 * cx_ - last_cx_ : cx_;
          y1 = smooth ? 2 * cy_ - last_cy_ : cy_;
        }
        for (i = 2; i < 6; ++i) {
          if (!number(a[i])) return false;
        }
        ensure_contour();
        last_cx_ = a[2] + ox;
        last_cy_ = a[3] + oy;
        cx_ = a[4] + ox;
        cy_ = a[5] + oy;
        out_.cubic_to(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(last_cx_),
                      static_cast<float>(last_cy_), static_cast<float>(cx_), static_cast<float>(cy_));
        break;
      }
      case 'Q':
      case 'T': {
        double x1, y1;
        if (upper == 'Q') {
          if (!number(a[0]) || !number(a[1])) return false;
          x1 = a[0] + ox;
          y1 = a[1] + oy;
        } else {
          const bool smooth = previous_ == 'Q' || previous_ == 'T';
          x1 = smooth ? 2 * cx_ - last_cx_ : cx_;
          y1 = smooth ? 2 * cy_ - last_cy_ : cy_;
        }
        if (!number(a[2]) || !number(a[3])) return false;
        ensure_contour();
        // The control point is stored even when it was itself derived by mirroring, so a run of T
        // commands continues from one curve to the next.
        last_cx_ = x1;
        last_cy_ = y1;
        cx_ = a[2] + ox;
        cy_ = a[3] + oy;
        out_.quad_to(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(cx_),
                     static_cast<float>(cy_));
        break;
      }
      case 'A': {
        bool large = false;
        bool sweep = false;
        // The short-circuit chain also fixes the reading order: two radii, the rotation, two
        // flags, then the end point.
        if (!number(a[0]) || !number(a[1]) || !number(a[2]) || !flag(large) || !flag(sweep) ||
            !number(a[3]) || !number(a[4])) {
          return false;
        }
        ensure_contour();
        const double x = a[3] + ox;
        const double y = a[4] + oy;
        // The current point must still be the arc's start here; it is moved to the end afterwards.
        append_arc(out_, cx_, cy_, a[0], a[1], a[2], large, sweep, x, y);
        cx_ = x;
        cy_ = y;
        break;
      }
      case 'Z':
        // A repeated close adds no second verb. The current point returns to the contour's start,
        // from which a following relative command is measured.
        if (!closed_) out_.close();
        closed_ = true;
        cx_ = sx_;
        cy_ = sy_;
        break;
    }
    previous_ = upper;
    if (!std::isfinite(cx_) || !std::isfinite(cy_)) {
      error_ = fail("coordinate out of range").error();
      return false;
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  PathData out_;
  std::string error_;
  double cx_ = 0, cy_ = 0, sx_ = 0, sy_ = 0, last_cx_ = 0, last_cy_ = 0;
  char previous_ = 0;
  bool closed_ = false;
};

}  // namespace

// Works on a copy of the position and stores it back on success, so after a refusal the caller's
// pos still marks where reading began.
std::optional<float> read_number(std::string_view text, std::size_t& pos) {
  std::size_t p = pos;
  skip_wsp(text, p);
  const std::size_t start = p;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
  const std::size_t digits_start = p;
  while (p < text.size() && is_digit(text[p])) ++p;
  // One digit on either side of the point is enough: "5." and ".5" are numbers, "." and "-" are
  // not.
  bool any = p > digits_start;
  if (p < text.size() && text[p] == '.') {
    const std::size_t frac = ++p;
    while (p < text.size() && is_digit(text[p])) ++p;
    any = any || p > frac;
  }
  if (!any) return std::nullopt;
  // The exponent is taken when a digit follows it. "1e3" is read whole, while "2em" gives 2 and
  // leaves "em" for the unit lookup in parse_length().
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    std::size_t q = p + 1;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) ++q;
    if (q < text.size() && is_digit(text[q])) {
      while (q < text.size() && is_digit(text[q])) ++q;
      p = q;
    }
  }
  // Parsing in double lets the range be tested before narrowing: "1e39" is finite as a double but
  // too large for a float, and is refused.
  auto value = parse_float<double>(text.substr(start, p - start));
  if (!value || !std::isfinite(*value) || std::abs(*value) > std::numeric_limits<float>::max()) {
    return std::nullopt;
  }
  pos = p;
  return static_cast<float>(*value);
}

// Blank text gives an empty list, not a failure, so callers check the count. Separators may be
// absent where the sign makes the split clear: "1-2" gives 1 and -2.
std::optional<std::vector<float>> parse_number_list(std::string_view text) {
  std::vector<float> out;
  std::size_t pos = 0;
  skip_wsp(text, pos);
  while (pos < text.size()) {
    auto v = read_number(text, pos);
    if (!v) return std::nullopt;
    out.push_back(*v);
    skip_wsp(text, pos);
    // A comma promises another number, so one at the end of the text refuses the list.
    if (pos < text.size() && text[pos] == ',') {
      ++pos;
      skip_wsp(text, pos);
      if (pos >= text.size()) return std::nullopt;
    }
  }
  return out;
}

// Whatever follows the number must be a known unit in any letter case, or nothing at all; trailing
// text such as "5px solid" is refused.
std::optional<Length> parse_length(std::string_view text) {
  std::size_t pos = 0;
  auto value = read_number(text, pos);
  if (!value) return std::nullopt;
  std::string_view rest = trim_white_space(text.substr(pos));
  static constexpr std::pair<std::string_view, LengthUnit> kUnits[] = {
      {"", LengthUnit::None}, {"px", LengthUnit::Px}, {"em", LengthUnit::Em}, {"ex", LengthUnit::Ex},
      {"in", LengthUnit::In}, {"cm", LengthUnit::Cm}, {"mm", LengthUnit::Mm}, {"pt", LengthUnit::Pt},
      {"pc", LengthUnit::Pc}, {"%", LengthUnit::Percent}};
  for (const auto& [name, unit] : kUnits) {
    if (eq_ignore_ascii_case(rest, name)) return Length{*value, unit};
  }
  return std::nullopt;
}

std::optional<std::vector<Length>> parse_length_list(std::string_view text) {
  std::vector<Length> out;
  std::size_t start = 0;
  // Split at commas and white space; each piece is one length.
  std::string_view rest = text;
  // The bound includes the size itself because a separator at the very end leaves start there; the
  // inner break then ends the loop. Empty pieces between separators are skipped, so "5, 3" gives
  // two lengths.
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && rest[end] != ',' && !is_wsp(rest[end])) ++end;
    if (end > start) {
      auto length = parse_length(rest.substr(start, end - start));
      if (!length) return std::nullopt;
      out.push_back(*length);
    }
    if (end >= rest.size()) break;
    start = end + 1;
  }
  return out;
}

// Names and functions match in any case because the text is lowered first. Hex colours leave
// before that, since hex_value() lowers each digit itself.
std::optional<ColorValue> parse_color(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') return parse_hex_color(text.substr(1));
  const std::string lower = to_ascii_lowercase(text);
  if (lower == "transparent") return ColorValue{Color{0, 0, 0}, 0};
  const std::size_t open = lower.find('(');
  if (open != std::string::npos) {
    if (lower.back() != ')') return std::nullopt;
    const std::string_view name = trim_white_space(std::string_view(lower).substr(0, open));
    // The subtraction removes the name and both brackets: "rgb(1,2,3)" has 10 characters with the
    // bracket at 3, leaving 5 for "1,2,3". It cannot underflow, as a closing bracket is known to
    // stand after the opening one.
    return parse_color_function(name, std::string_view(lower).substr(open + 1, lower.size() - open - 2));
  }
  auto named = named_color(lower);
  if (!named) return std::nullopt;
  return ColorValue{*named, 1};
}

// Accumulates the list from left to right. Blank text leaves the default Transform, and a single
// malformed entry refuses the whole list.
std::optional<Transform> parse_transform(std::string_view text) {
  Transform result;
  std::size_t pos = 0;
  while (true) {
    skip_comma_wsp(text, pos);
    if (pos >= text.size()) break;
    std::size_t name_end = pos;
    while (name_end < text.size() && ((text[name_end] >= 'a' && text[name_end] <= 'z') ||
                                      (text[name_end] >= 'A' && text[name_end] <= 'Z'))) {
      ++name_end;
    }
    const std::string_view name = text.substr(pos, name_end - pos);
    pos = name_end;
    skip_wsp(text, pos);
    if (pos >= text.size() || text[pos] != '(') return std::nullopt;
    const std::size_t close = text.find(')', pos);
    if (close == std::string_view::npos) return std::nullopt;
    auto args = parse_number_list(text.substr(pos + 1, close - pos - 1));
    pos = close + 1;
    if (!args) return std::nullopt;
    const std::vector<float>& a = *args;
    Transform t;
    // Each branch tests the argument count along with the name, so "rotate(1 2)" falls through to
    // the refusal at the end. Names are case-sensitive here.
    if (name == "matrix" && a.size() == 6) {
      t = {a[0], a[1], a[2], a[3], a[4], a[5]};
    } else if (name == "translate" && (a.size() == 1 || a.size() == 2)) {
      t = Transform::translate(a[0], a.size() == 2 ? a[1] : 0);
    } else if (name == "scale" && (a.size() == 1 || a.size() == 2)) {
      // One argument scales both axes alike, whereas a one-argument translate leaves y at 0.
      t = Transform::scale(a[0], a.size() == 2 ? a[1] : a[0]);
    } else if (name == "rotate" && (a.size() == 1 || a.size() == 3)) {
      const double r = degrees_to_radians(a[0]);
      const auto c = static_cast<float>(std::cos(r));
      const auto s = static_cast<float>(std::sin(r));
      t = {c, s, -s, c, 0, 0};
      if (a.size() == 3) {
        // Rotation about a point: move that point to the origin, rotate, then move it back. The
        // innermost operand acts first.
        t = concat(Transform::translate(a[1], a[2]), concat(t, Transform::translate(-a[1], -a[2])));
      }
    } else if (name == "skewX" && a.size() == 1) {
      t = {1, 0, static_cast<float>(std::tan(degrees_to_radians(a[0]))), 1, 0, 0};
    } else if (name == "skewY" && a.size() == 1) {
      t = {1, static_cast<float>(std::tan(degrees_to_radians(a[0]))), 0, 1, 0, 0};
    } else {
      return std::nullopt;
    }
    // The new entry goes on the right, so for a list such as "translate(10) scale(2)" a point is
    // scaled first and then moved.
    result = concat(result, t);
  }
  // Finite arguments can still overflow when the matrices are multiplied, so the check is made on
  // the final product.
  if (!result.is_finite()) return std::nullopt;
  return result;
}

// Blank text is not an error here; it yields empty path data.
std::expected<PathData, std::string> parse_path_data(std::string_view text) {
  return PathDataParser(text).run();
}

std::optional<ViewBox> parse_view_box(std::string_view text) {
  auto numbers = parse_number_list(text);
  if (!numbers || numbers->size() != 4) return std::nullopt;
  const ViewBox v{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
  // Zero must be refused as well as negative sizes, because view_box_transform() divides by both.
  if (!(v.width > 0) || !(v.height > 0)) return std::nullopt;
  return v;
}

AspectRatio parse_aspect_ratio(std::string_view text) {
  static constexpr std::pair<std::string_view, Align> kAligns[] = {
      {"none", Align::None},         {"xMinYMin", Align::XMinYMin}, {"xMidYMin", Align::XMidYMin},
      {"xMaxYMin", Align::XMaxYMin}, {"xMinYMid", Align::XMinYMid}, {"xMidYMid", Align::XMidYMid},
      {"xMaxYMid", Align::XMaxYMid}, {"xMinYMax", Align::XMinYMax}, {"xMidYMax", Align::XMidYMax},
      {"xMaxYMax", Align::XMaxYMax}};
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    skip_wsp(text, pos);
    std::size_t end = pos;
    while (end < text.size() && !is_wsp(text[end])) ++end;
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  // A leading "defer" is dropped and has no effect on the result.
  if (!words.empty() && words.front() == "defer") words.erase(words.begin());
  AspectRatio out;
  if (words.empty() || words.size() > 2) return out;
  bool found = false;
  for (const auto& [name, align] : kAligns) {
    if (words[0] == name) {
      out.align = align;
      found = true;
    }
  }
  if (!found) return AspectRatio{};
  // An unknown second word discards the alignment already found, so "xMinYMin foo" gives the full
  // default and not a mixture.
  if (words.size() == 2) {
    if (words[1] == "slice") out.slice = true;
    else if (words[1] != "meet") return AspectRatio{};
  }
  return out;
}

Transform view_box_transform(const ViewBox& vb, const AspectRatio& aspect, float width, float height) {
  double sx = static_cast<double>(width) / vb.width;
  double sy = static_cast<double>(height) / vb.height;
  double ax = 0;
  double ay = 0;
  if (aspect.align != Align::None) {
    // The smaller scale shows the whole box within the viewport; the larger one, for slice, covers
    // the viewport and lets the box overflow it.
    const double s = aspect.slice ? std::max(sx, sy) : std::min(sx, sy);
    sx = sy = s;
    // Depends on the order of Align: None first, then three x positions for each y position.
    // XMaxYMid has index 5, which gives ax 1 and ay 0.5. Reordering the enumerators would break
    // this.
    const int index = static_cast<int>(aspect.align) - 1;  // XMinYMin .. XMaxYMax
    ax = (index % 3) * 0.5;
    ay = (index / 3) * 0.5;
  }
  // Shares out the space left over, then cancels the box's own origin. A box of 0 0 100 50 in 200
  // x 200 with xMidYMid meet scales by 2, leaves 100 vertically and is moved down by 50.
  const double tx = (width - vb.width * sx) * ax - vb.x * sx;
  const double ty = (height - vb.height * sy) * ay - vb.y * sy;
  return {static_cast<float>(sx), 0, 0, static_cast<float>(sy), static_cast<float>(tx), static_cast<float>(ty)};
}

}  // namespace kav::svg
