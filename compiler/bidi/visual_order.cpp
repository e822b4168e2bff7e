// Puts one line into visual order: Arabic joining first, then a compact form
// of the bidirectional algorithm for a single paragraph without explicit
// embeddings: weak types resolved in one pass each, neutrals from their
// neighbours, levels 0..2, mirrored brackets, marks kept after their base.

#include "compiler/bidi/bidi.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "compiler/bidi/arabic_joining.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using enum BidiClass;

bool is_number(BidiClass c) { return c == EN || c == AN; }

std::string encode(const std::u32string& text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

// Steps on the class list, each a pass from left to right over the classes
// that earlier passes left.
void resolve_weak_types(std::vector<BidiClass>& classes, BidiClass base) {
  const std::size_t n = classes.size();
  // A mark takes the class of what it sits on.
  for (std::size_t i = 0; i < n; ++i)
    if (classes[i] == NSM) classes[i] = i == 0 ? base : classes[i - 1];
  // European digits after Arabic letters are Arabic numbers.
  BidiClass strong = base;
  for (BidiClass& c : classes) {
    if (c == L || c == R || c == AL) strong = c;
    else if (c == EN && strong == AL) c = AN;
  }
  for (BidiClass& c : classes)
    if (c == AL) c = R;
  // Separators between numbers join them.
  if (n >= 2 && classes[0] == ES && is_number(classes[1])) classes[0] = classes[1];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const BidiClass before = classes[i - 1];
    const BidiClass after = classes[i + 1];
    if (classes[i] == ES && is_number(after) &&
        (is_number(before) || before == WS || before == ON)) {
      classes[i] = after;
    } else if (classes[i] == CS && is_number(before) && after == before) {
      classes[i] = before;
    }
  }
  // Terminators next to a number take its class.
  for (std::size_t i = 0; i < n;) {
    if (classes[i] != ET) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && classes[end] == ET) ++end;
    BidiClass take = ET;
    if (i > 0 && is_number(classes[i - 1])) take = classes[i - 1];
    else if (end < n && is_number(classes[end])) take = classes[end];
    std::fill(classes.begin() + i, classes.begin() + end, take);
    i = end;
  }
  for (BidiClass& c : classes)
    if (c == ES || c == ET || c == CS) c = ON;
  // European digits in left-to-right context read left to right.
  strong = base;
  for (BidiClass& c : classes) {
    if (c == L || c == R) strong = c;
    else if (c == EN && strong == L) c = L;
  }
}

// Runs of white space and other neutrals take the direction of both their
// neighbours when those agree (numbers count as right-to-left), else the base.
void resolve_neutrals(std::vector<BidiClass>& classes, BidiClass base) {
  const std::size_t n = classes.size();
  const auto side = [](BidiClass c) { return c == L ? L : R; };
  for (std::size_t i = 0; i < n;) {
    if (classes[i] != WS && classes[i] != ON) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && (classes[end] == WS || classes[end] == ON)) ++end;
    const BidiClass before = side(i == 0 ? base : classes[i - 1]);
    const BidiClass after = side(end == n ? base : classes[end]);
    std::fill(classes.begin() + i, classes.begin() + end, before == after ? before : base);
    i = end;
  }
}

// Reverses every maximal run of positions whose level is at least `level`.
void reverse_runs(std::u32string& text, const std::vector<int>& levels, int level) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    if (levels[i] < level) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && levels[end] >= level) ++end;
    std::reverse(text.begin() + i, text.begin() + end);
    i = end;
  }
}

std::u32string reorder(std::u32string text, BaseDirection direction) {
  const bool rtl = direction == BaseDirection::RightToLeft;
  const BidiClass base = rtl ? R : L;
  const int base_level = rtl ? 1 : 0;
  const std::size_t n = text.size();
  std::vector<BidiClass> classes(n);
  std::vector<bool> was_space(n);
  for (std::size_t i = 0; i < n; ++i) {
    classes[i] = bidi_class(text[i]);
    was_space[i] = classes[i] == WS;
  }
  resolve_weak_types(classes, base);
  resolve_neutrals(classes, base);

  std::vector<int> levels(n);
  for (std::size_t i = 0; i < n; ++i) {
    const BidiClass c = classes[i];
    if (rtl) levels[i] = c == R ? 1 : 2;
    else levels[i] = c == L ? 0 : c == R ? 1 : 2;
  }
  for (std::size_t i = n; i > 0 && was_space[i - 1]; --i) levels[i - 1] = base_level;

  for (std::size_t i = 0; i < n; ++i)
    if (levels[i] % 2 == 1)
      if (const auto mirror = bidi::mirror_of(text[i])) text[i] = *mirror;
  // A base and its marks are reversed in place first, so that the marks still
  // follow the base once the whole run is reversed.
  for (std::size_t i = 0; i < n;) {
    if (levels[i] % 2 == 0 || bidi::is_transparent(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < n && bidi::is_transparent(text[end]) && levels[end] == levels[i]) ++end;
    std::reverse(text.begin() + i, text.begin() + end);
    i = end;
  }
  // Level 0 is left to right: a line whose characters all resolved to it (a
  // left-to-right line whose only right-to-left code points are marks) keeps
  // its order instead of being turned around.
  const int highest = n == 0 ? 0 : *std::max_element(levels.begin(), levels.end());
  if (highest >= 1) reverse_runs(text, levels, highest);
  if (highest > 1) reverse_runs(text, levels, 1);
  return text;
}

// `text` with each line (split at U+000A, which is kept) replaced by `convert` of it.
template <typename Convert>
std::string convert_lines(std::string_view text, const Convert& convert) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    out += convert(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string shape_rtl_line(std::string_view line, BaseDirection direction) {
  if (direction == BaseDirection::Auto) direction = resolve_base_direction(line);
  if (direction == BaseDirection::LeftToRight && !contains_rtl_text(line)) return std::string(line);
  std::u32string text = decode_scalars(line);
  if (std::any_of(text.begin(), text.end(), [](char32_t c) { return bidi::arabic_forms(c).has_value(); }))
    text = bidi::join_arabic_letters(text);
  if (text.size() == 1) {
    if (direction == BaseDirection::RightToLeft)
      if (const auto mirror = bidi::mirror_of(text[0])) text[0] = *mirror;
    return encode(text);
  }
  return encode(reorder(std::move(text), direction));
}

std::string shape_rtl_text(std::string_view text, BaseDirection direction) {
  if (direction == BaseDirection::Auto) direction = resolve_base_direction(text);
  if (direction == BaseDirection::LeftToRight && !contains_rtl_text(text)) return std::string(text);
  return convert_lines(text, [direction](std::string_view line) { return shape_rtl_line(line, direction); });
}

std::string visual_line(std::string_view line) { return shape_rtl_line(line, BaseDirection::Auto); }

std::string visual_text(std::string_view text) {
  if (!contains_rtl_text(text)) return std::string(text);
  return convert_lines(text, visual_line);
}

}  // namespace kav
