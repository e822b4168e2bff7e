// Registration of the texts each glyph pack must show. While a scene is
// lowered, every text object adds its characters (and its declared run-time
// characters) to the pack of its font and size; the packs are rendered later,
// once, from the collected sets.

#include "compiler/font/font.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>

#include "compiler/bidi/bidi.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

constexpr std::array<std::string_view, 3> kPolicyTexts{"external", "auto", "embedded"};

bool is_line_break(char32_t c) { return c == U'\n' || c == U'\r'; }

// Adds the characters of `text` and, for right-to-left text, those of its
// shaped forms. Line breaks are never glyphs, also not in the shaped form of
// a text of several lines.
void add_text_characters(std::set<char32_t>& charset, std::string_view text, bool expand) {
  for (char32_t c : decode_scalars(text))
    if (!is_line_break(c)) charset.insert(c);
  if (!contains_rtl_text(text)) return;
  for (char32_t c : rtl_text_code_points(text, expand))
    if (!is_line_break(c)) charset.insert(c);
}

// Keeps the lines of `text` whose shaping may join characters: shaping them one character
// at a time would miss the joined glyph.
void add_shaping_lines(std::set<std::string>& lines, std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    const std::u32string scalars = decode_scalars(line);
    if (std::any_of(scalars.begin(), scalars.end(), joins_previous_character)) lines.emplace(line);
    start = end + 1;
  }
}

std::optional<FontLinkPolicy> parse_link_policy(std::string_view text) {
  for (std::size_t i = 0; i < kPolicyTexts.size(); ++i)
    if (kPolicyTexts[i] == text) return static_cast<FontLinkPolicy>(i);
  return std::nullopt;
}

void add_conflict(FontPackSet& set, FontLinkConflict conflict) {
  if (std::find(set.link_conflicts.begin(), set.link_conflicts.end(), conflict) == set.link_conflicts.end())
    set.link_conflicts.push_back(std::move(conflict));
}

}  // namespace

std::strong_ordering operator<=>(const FontPackKey& a, const FontPackKey& b) {
  if (const auto order = compare_paths(a.font_path, b.font_path); order != 0) return order;
  return a.pixel_size <=> b.pixel_size;
}

bool operator==(const FontPackKey& a, const FontPackKey& b) { return (a <=> b) == 0; }

std::string_view font_link_policy_text(FontLinkPolicy policy) {
  return kPolicyTexts[static_cast<std::size_t>(policy)];
}

FontResult<FontPackKey> register_font_pack_text(FontPackSet& set,
                                                const std::optional<std::filesystem::path>& font,
                                                std::uint16_t pixel_size, std::string_view text,
                                                std::optional<std::string_view> charset,
                                                std::optional<std::string_view> link_policy,
                                                bool runtime) {
  if (!font) return std::unexpected(FontError{FontError::NoFont{}});
  FontPackKey key{*font, pixel_size};
  auto [entry, created] = set.charsets.try_emplace(key);
  if (created) set.pack_order.push_back(key);
  entry->second.merge(text_pack_characters(text, charset, runtime));
  std::set<std::string> joined;
  add_shaping_lines(joined, text);
  if (!joined.empty()) set.shaping_texts[key].merge(joined);

  if (!link_policy) return key;
  const auto policy = parse_link_policy(*link_policy);
  if (!policy) {
    return std::unexpected(FontError{FontError::UnsupportedLinkPolicy{std::string(*link_policy)}});
  }
  auto [recorded, first] = set.link_policies.try_emplace(key, *policy);
  if (first || recorded->second == *policy) return key;
  const FontLinkPolicy winner = std::max(recorded->second, *policy);
  add_conflict(set, FontLinkConflict{key, recorded->second, *policy, winner});
  recorded->second = winner;
  return key;
}

std::set<char32_t> text_pack_characters(std::string_view text, std::optional<std::string_view> charset,
                                        bool runtime) {
  std::set<char32_t> characters;
  // Text bound at run time may be joined differently by the runtime, so it
  // asks for every contextual form; static text only for what it shows.
  add_text_characters(characters, text, runtime);
  if (charset) {
    add_text_characters(characters, *charset, true);
  } else if (runtime) {
    for (char32_t c = 0x20; c <= 0x7E; ++c) characters.insert(c);
  }
  return characters;
}

std::string font_link_conflict_text(const FontLinkConflict& conflict, const std::filesystem::path& font) {
  return display_path(font) + " @" + std::to_string(conflict.key.pixel_size) + "px: conflicting font_link policies '" +
         std::string(font_link_policy_text(conflict.recorded)) + "' and '" +
         std::string(font_link_policy_text(conflict.asked)) + "'; using '" +
         std::string(font_link_policy_text(conflict.winner)) + "'";
}

const RasterizedFontPack& font_for_pack(const FontPackSet& set, const FontPackKey& key) {
  const auto found = set.packs.find(key);
  // Callers ask only after every registered pack was rendered.
  assert(found != set.packs.end() && "font_for_pack before rasterize_font_packs");
  if (found == set.packs.end()) std::abort();
  return found->second;
}

}  // namespace kav
