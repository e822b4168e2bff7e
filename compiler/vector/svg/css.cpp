// CSS reading for SVG: declarations, rules and selectors, the cascade order
// of rules, selector matching over the XML tree and the @import scan.

#include "compiler/vector/svg/css.h"

#include <algorithm>
#include <set>
#include <utility>

#include "compiler/support/text.h"

namespace kav::svg {
namespace {

bool is_css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Bytes from 0x80 up belong to multi-byte UTF-8 characters and are accepted undecoded. The cast is
// needed because plain char may be signed, which would make those bytes negative.
bool is_ident_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Skips a comment or a quoted string starting at `i`; returns the position
// after it, or `i` when neither starts there.
std::size_t skip_comment_or_string(std::string_view text, std::size_t i) {
  if (text.substr(i).starts_with("/*")) {
    const std::size_t end = text.find("*/", i + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
    const char quote = text[i];
    // A backslash takes the next byte with it, so an escaped quote does not end the string. That
    // step can carry j past the end, hence the clamp on return; an unterminated string ends at
    // text.size().
    std::size_t j = i + 1;
    while (j < text.size() && text[j] != quote) j += text[j] == '\\' ? 2 : 1;
    return std::min(j + 1, text.size());
  }
  return i;
}

std::string strip_comments(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with("/*")) {
      i = skip_comment_or_string(text, i);
      continue;
    }
    const std::size_t after = skip_comment_or_string(text, i);
    if (after != i) {
      out.append(text.substr(i, after - i));
      i = after;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

// Splits at `separator` outside strings, comments, brackets and parentheses.
std::vector<std::string_view> split_top_level(std::string_view text, char separator) {
  // The parts are views into `text`, so the caller must keep that text alive while using them.
  // Empty parts are kept: "a;;b" gives "a", "" and "b".
  std::vector<std::string_view> parts;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t after = skip_comment_or_string(text, i);
    if (after != i) {
      i = after;
      continue;
    }
    const char c = text[i];
    // An escaped character is stepped over, so an escaped separator or bracket neither splits nor
    // changes the depth.
    if (c == '\\') {
      i += 2;
      continue;
    }
    // One counter serves both bracket kinds, and a stray closer at depth 0 is ignored; going
    // negative would stop later separators from splitting.
    if (c == '(' || c == '[') ++depth;
    else if ((c == ')' || c == ']') && depth > 0) --depth;
    else if (c == separator && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  // `start` is at most text.size(), so a last part is added even when it is empty, as after a
  // trailing separator or for empty text.
  if (start <= text.size()) parts.push_back(text.substr(start));
  return parts;
}

std::string_view trim_css(std::string_view s) {
  while (!s.empty() && is_css_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_css_space(s.back())) s.remove_suffix(1);
  return s;
}

// ---- Selectors ------------------------------------------------------------

class SelectorParser {
 public:
  explicit SelectorParser(std::string_view text) : text_(text) {}

  // Alternates compounds and combinators until the text ends, so a result has exactly one more
  // compound than combinators, which Matcher relies on. "a > b c" gives a, b, c with Child,
  // Descendant. A dangling combinator such as "a >" fails because the next compound is empty.
  std::optional<Selector> run() {
    Selector selector;
    skip_space();
    while (true) {
      auto compound = read_compound();
      if (!compound) return std::nullopt;
      selector.compounds.push_back(std::move(*compound));
      // Whitespace is a combinator only when no >, + or ~ follows it, so it is remembered until
      // the next character is known. At the end of the text it means nothing.
      const bool spaced = skip_space();
      if (pos_ >= text_.size()) break;
      const char c = text_[pos_];
      if (c == '>' || c == '+' || c == '~') {
        ++pos_;
        skip_space();
        selector.combinators.push_back(c == '>'   ? Combinator::Child
                                       : c == '+' ? Combinator::NextSibling
                                                  : Combinator::LaterSibling);
      } else if (spaced) {
        selector.combinators.push_back(Combinator::Descendant);
      } else {
        // Something other than a combinator directly follows a compound, as in "a*".
        return std::nullopt;
      }
    }
    return selector;
  }

 private:
  bool skip_space() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_css_space(text_[pos_])) ++pos_;
    return pos_ != start;
  }

  // Returns the name with escapes decoded, or none when it is empty or an escape is malformed. For
  // example "\31 23" yields "123", because the space belongs to the escape.
  std::optional<std::string> read_ident() {
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\\') {
        auto escape = decode_css_escape(text_, pos_);
        if (!escape) return std::nullopt;
        append_utf8(out, escape->value);
        pos_ += escape->length;
      } else if (is_ident_char(c)) {
        out.push_back(c);
        ++pos_;
      } else {
        break;
      }
    }
    if (out.empty()) return std::nullopt;
    return out;
  }

  // Reads an optional type or "*", then any run of #, ., [ and : parts. "*" leaves `type` unset,
  // so it matches every element name and adds nothing to the specificity; `any` tells it apart
  // from an empty compound, which is an error.
  std::optional<SimpleSelector> read_compound() {
    SimpleSelector s;
    bool any = false;
    if (pos_ < text_.size() && text_[pos_] == '*') {
      ++pos_;
      any = true;
    } else if (pos_ < text_.size() && (is_ident_char(text_[pos_]) || text_[pos_] == '\\')) {
      auto name = read_ident();
      if (!name) return std::nullopt;
      s.type = std::move(*name);
      any = true;
    }
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '#' || c == '.') {
        ++pos_;
        auto name = read_ident();
        if (!name) return std::nullopt;
        (c == '#' ? s.ids : s.classes).push_back(std::move(*name));
      } else if (c == '[') {
        ++pos_;
        auto attribute = read_attribute();
        if (!attribute) return std::nullopt;
        s.attributes.push_back(std::move(*attribute));
      } else if (c == ':') {
        ++pos_;
        auto name = read_ident();
        // Any other pseudo-class rejects the selector. "::before" fails too, since the second
        // colon cannot start a name.
        if (!name || !eq_ignore_ascii_case(*name, "first-child")) return std::nullopt;
        s.first_child = true;
      } else {
        break;
      }
      any = true;
    }
    if (!any) return std::nullopt;
    return s;
  }

  // Expects pos_ just after "[" and leaves it just after "]". A bare name keeps the default test,
  // Exists.
  std::optional<SimpleSelector::Attribute> read_attribute() {
    SimpleSelector::Attribute a;
    skip_space();
    auto name = read_ident();
    if (!name) return std::nullopt;
    a.name = std::move(*name);
    skip_space();
    if (pos_ >= text_.size()) return std::nullopt;
    if (text_[pos_] == ']') {
      ++pos_;
      return a;
    }
    // Each operator begins with a different character, so at most one can match and the table
    // order does not matter.
    static constexpr std::pair<std::string_view, AttributeTest> kOps[] = {
        {"=", AttributeTest::Equals},    {"~=", AttributeTest::Includes},
        {"|=", AttributeTest::DashMatch}, {"^=", AttributeTest::Prefix},
        {"$=", AttributeTest::Suffix},   {"*=", AttributeTest::Substring}};
    bool found = false;
    for (const auto& [op, test] : kOps) {
      if (text_.substr(pos_).starts_with(op)) {
        a.test = test;
        pos_ += op.size();
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
    skip_space();
    if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\'')) {
      const std::size_t end = skip_comment_or_string(text_, pos_);
      // A lone quote at the end spans one byte, and an unterminated string usually ends in some
      // other character; both are refused. For "v" in quotes the span is 3 bytes and the value is
      // the 1 between them.
      if (end - pos_ < 2 || text_[end - 1] != text_[pos_]) return std::nullopt;
      a.value = std::string(text_.substr(pos_ + 1, end - pos_ - 2));
      pos_ = end;
    } else {
      auto value = read_ident();
      if (!value) return std::nullopt;
      a.value = std::move(*value);
    }
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != ']') return std::nullopt;
    ++pos_;
    return a;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Compares whole space-separated words: "big bigger" holds "big" but not "bigg". An empty name
// matches nothing, because empty words are not compared.
bool has_class(std::string_view list, std::string_view name) {
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && is_css_space(list[i])) ++i;
    std::size_t j = i;
    while (j < list.size() && !is_css_space(list[j])) ++j;
    if (j > i && list.substr(i, j - i) == name) return true;
    i = j;
  }
  return false;
}

// `value` is the element's attribute text and `a.value` the selector's. An empty selector value is
// rejected for Prefix, Suffix and Substring, since it would otherwise match every attribute.
bool attribute_test(const SimpleSelector::Attribute& a, std::string_view value) {
  switch (a.test) {
    case AttributeTest::Exists: return true;
    case AttributeTest::Equals: return value == a.value;
    case AttributeTest::Includes: return !a.value.empty() && has_class(value, a.value);
    case AttributeTest::DashMatch:
      // "en" accepts "en" and "en-US" but not "english"; the size test keeps the index below
      // within `value`.
      return value == a.value || (value.starts_with(a.value) && value.size() > a.value.size() &&
                                  value[a.value.size()] == '-');
    case AttributeTest::Prefix: return !a.value.empty() && value.starts_with(a.value);
    case AttributeTest::Suffix: return !a.value.empty() && value.ends_with(a.value);
    case AttributeTest::Substring: return !a.value.empty() && value.find(a.value) != std::string_view::npos;
  }
  return false;
}

XmlNodeId previous_element(const XmlDocument& doc, XmlNodeId node) {
  return doc.node(node).previous_element;
}

// Every part of the compound must hold. Names are compared with their case, and a missing
// attribute fails the test even for Exists, which is why attribute_test can return true for it
// unconditionally.
bool compound_matches(const SimpleSelector& s, const XmlDocument& doc, XmlNodeId node) {
  const XmlNode& n = doc.node(node);
  if (n.kind != XmlNodeKind::Element) return false;
  if (s.type && *s.type != n.name) return false;
  for (const std::string& id : s.ids) {
    const XmlAttribute* a = doc.attribute(node, "id");
    if (!a || a->value != id) return false;
  }
  for (const std::string& name : s.classes) {
    const XmlAttribute* a = doc.attribute(node, "class");
    if (!a || !has_class(a->value, name)) return false;
  }
  for (const auto& test : s.attributes) {
    const XmlAttribute* a = doc.attribute(node, test.name);
    if (!a || !attribute_test(test, a->value)) return false;
  }
  if (s.first_child && previous_element(doc, node) != kNoXmlNode) return false;
  return true;
}

// Matches compound `index` (and everything left of it) at `node`. Failed
// (index, node) pairs are remembered so that chains of descendant
// combinators cannot make matching exponential in the tree depth.
class Matcher {
 public:
  // Keeps references, so the selector and the document must outlive the matcher.
  Matcher(const Selector& selector, const XmlDocument& doc) : selector_(selector), doc_(doc) {}

  // Works from right to left: the element must fit this compound before anything to its left is
  // tried. Compound 0 has nothing to its left, so fitting it completes the match.
  bool at(std::size_t index, XmlNodeId node) {
    if (!compound_matches(selector_.compounds[index], doc_, node)) return false;
    if (index == 0) return true;
    if (failed_.contains({index, node})) return false;
    const bool result = left_of(index, node);
    // Only failures need storing, since a success returns straight up through every caller and
    // ends the search.
    if (!result) failed_.insert({index, node});
    return result;
  }

 private:
  bool left_of(std::size_t index, XmlNodeId node) {
    // Combinator index - 1 joins the compound on the left to this one, so index must be above 0;
    // at() returns earlier for 0.
    const Combinator combinator = selector_.combinators[index - 1];
    switch (combinator) {
      case Combinator::Child: {
        const XmlNodeId parent = doc_.node(node).parent;
        return parent != kNoXmlNode && at(index - 1, parent);
      }
      case Combinator::Descendant:
        // The nearest fitting ancestor may still fail further left, so the walk goes on upwards.
        // With "a > b c" and c inside b inside b inside a, the inner b fails because its parent is
        // b, and the outer one succeeds.
        for (XmlNodeId p = doc_.node(node).parent; p != kNoXmlNode; p = doc_.node(p).parent) {
          if (at(index - 1, p)) return true;
        }
        return false;
      case Combinator::NextSibling: {
        const XmlNodeId previous = previous_element(doc_, node);
        return previous != kNoXmlNode && at(index - 1, previous);
      }
      case Combinator::LaterSibling:
        // Retries each earlier sibling for the same reason as the ancestor walk above.
        for (XmlNodeId p = previous_element(doc_, node); p != kNoXmlNode; p = previous_element(doc_, p)) {
          if (at(index - 1, p)) return true;
        }
        return false;
    }
    return false;
  }

  const Selector& selector_;
  const XmlDocument& doc_;
  // The keys hold no selector or document, so the set is valid only for the pair given to the
  // constructor.
  std::set<std::pair<std::size_t, XmlNodeId>> failed_;
};

// `letter` must be lower case, because the text is lowered before the comparison. Moves `pos` only
// on a match, past the whole escape if there is one: "\69mport" reads as "import".
bool letter_at(std::string_view text, std::size_t& pos, char letter) {
  if (pos >= text.size()) return false;
  if (text[pos] == '\\') {
    auto escape = decode_css_escape(text, pos);
    if (!escape || (escape->value != static_cast<char32_t>(letter) &&
                    escape->value != static_cast<char32_t>(to_ascii_upper(letter)))) {
      return false;
    }
    pos += escape->length;
    return true;
  }
  if (to_ascii_lower(text[pos]) != letter) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<CssEscape> decode_css_escape(std::string_view text, std::size_t pos) {
  if (pos + 1 >= text.size() || text[pos] != '\\') return std::nullopt;
  const char next = text[pos + 1];
  if (next == '\n' || next == '\r' || next == '\f') return std::nullopt;
  // A character that is not a hex digit stands for itself. It may be several UTF-8 bytes long, and
  // the 1 counts the backslash.
  if (!is_hex_digit(next)) {
    const DecodedScalar scalar = decode_utf8(text, pos + 1);
    return CssEscape{scalar.scalar, 1 + scalar.length};
  }
  std::uint32_t value = 0;
  std::size_t i = pos + 1;
  // Takes at most six digits, so the value stays within 24 bits and cannot overflow.
  while (i < text.size() && i < pos + 7 && is_hex_digit(text[i])) {
    const char c = to_ascii_lower(text[i]);
    value = value * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    ++i;
  }
  // One whitespace character ends the number and belongs to the escape, so "\41 b" gives "A" with
  // length 4. CR LF is tested first because it counts as one; otherwise the LF would be left
  // behind.
  if (text.substr(i).starts_with("\r\n")) i += 2;
  else if (i < text.size() && is_css_space(text[i])) ++i;
  // Zero, surrogates and values above the Unicode range become U+FFFD, as none of them can be
  // written as a normal character.
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) value = 0xFFFD;
  return CssEscape{static_cast<char32_t>(value), i - pos};
}

bool scan_css_import(std::string_view text) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t after = skip_comment_or_string(text, i);
    if (after != i) {
      i = after;
      continue;
    }
    const char c = text[i];
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // Clamped so that a stray "}" does not push the depth below zero and hide a later top-level
      // @import.
      depth = std::max(0, depth - 1);
    } else if (c == '\\') {
      // Skips the whole escape, so an escaped "@" starts no at-rule and an escaped brace does not
      // change the depth.
      auto escape = decode_css_escape(text, i);
      i += escape ? escape->length : 1;
      continue;
    } else if (c == '@' && depth == 0) {
      std::size_t p = i + 1;
      bool word = true;
      for (char letter : std::string_view("import")) {
        if (!letter_at(text, p, letter)) {
          word = false;
          break;
        }
      }
      // The name must end here: "@imported" is a different at-rule, while "@import" at the very
      // end of the text counts.
      if (word) {
        if (p >= text.size()) return true;
        const char n = text[p];
        const bool continues = is_ident_char(n) || (n == '\\' && decode_css_escape(text, p));
        if (!continues) return true;
      }
    }
    ++i;
  }
  return false;
}

std::vector<CssDeclaration> parse_css_declarations(std::string_view text) {
  std::vector<CssDeclaration> out;
  for (std::string_view part : split_top_level(text, ';')) {
    // `item`, `name` and `value` are views into this string, so it has to live for the whole
    // iteration.
    const std::string clean = strip_comments(part);
    const std::string_view item = trim_css(clean);
    // The first colon separates name and value, so later ones, as in a URL, stay in the value.
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = trim_css(item.substr(0, colon));
    if (name.empty() || !std::all_of(name.begin(), name.end(), is_ident_char)) continue;
    std::string_view value = trim_css(item.substr(colon + 1));
    bool important = false;
    // Uses the last "!" and allows spaces after it, so "red ! important" gives "red" marked
    // important. Any other text after "!" stays in the value.
    const std::size_t bang = value.rfind('!');
    if (bang != std::string_view::npos && eq_ignore_ascii_case(trim_css(value.substr(bang + 1)), "important")) {
      important = true;
      value = trim_css(value.substr(0, bang));
    }
    // Tested after the marker is removed, so "fill: !important" is dropped as well.
    if (value.empty()) continue;
    out.push_back({std::string(name), std::string(value), important});
  }
  return out;
}

// Sums over all compounds: "g#a.b rect" gives {1, 1, 2}.
std::array<std::uint32_t, 3> Selector::specificity() const {
  std::array<std::uint32_t, 3> s{0, 0, 0};
  for (const SimpleSelector& c : compounds) {
    s[0] += static_cast<std::uint32_t>(c.ids.size());
    s[1] += static_cast<std::uint32_t>(c.classes.size() + c.attributes.size() + (c.first_child ? 1 : 0));
    s[2] += c.type ? 1 : 0;
  }
  return s;
}

// Comments must be removed beforehand, as parse_css_rules does, because the parser rejects a "/".
std::optional<Selector> parse_css_selector(std::string_view text) {
  text = trim_css(text);
  if (text.empty()) return std::nullopt;
  return SelectorParser(text).run();
}

// Walks the sheet one prelude and block at a time. A selector list becomes one rule per selector
// with consecutive numbers: "a, b {...}" from 5 gives 5 and 6. Dropped rules use no number, so the
// next sheet can start at first_order plus the size of the result.
std::vector<CssRule> parse_css_rules(std::string_view text, std::size_t first_order) {
  std::vector<CssRule> rules;
  std::size_t order = first_order;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_css_space(c)) {
      ++i;
      continue;
    }
    if (text.substr(i).starts_with("/*")) {
      i = skip_comment_or_string(text, i);
      continue;
    }
    // Only the marker itself is skipped; the rules between "<!--" and "-->" are still read.
    if (text.substr(i).starts_with("<!--")) {
      i += 4;
      continue;
    }
    if (text.substr(i).starts_with("-->")) {
      i += 3;
      continue;
    }
    // Find the prelude's end: "{" for a rule, ";" or a block for an at-rule.
    const bool at_rule = c == '@';
    std::size_t j = i;
    while (j < text.size() && text[j] != '{' && !(at_rule && text[j] == ';')) {
      const std::size_t after = skip_comment_or_string(text, j);
      j = after != j ? after : j + 1;
    }
    // A prelude without a block ends the sheet, and the rules read so far are kept.
    if (j >= text.size()) break;
    if (text[j] == ';') {
      i = j + 1;
      continue;
    }
    // The block runs to its matching "}".
    int depth = 0;
    std::size_t k = j;
    for (; k < text.size(); ++k) {
      const std::size_t after = skip_comment_or_string(text, k);
      if (after != k) {
        // One less than the end, because the loop's own ++k follows.
        k = after - 1;
        continue;
      }
      if (text[k] == '{') ++depth;
      else if (text[k] == '}' && --depth == 0) break;
    }
    const std::string_view prelude = text.substr(i, j - i);
    // When the block is never closed, k equals text.size() and the block takes in the rest of the
    // sheet.
    const std::string_view block = text.substr(j + 1, std::min(k, text.size()) - j - 1);
    i = k < text.size() ? k + 1 : text.size();
    // i already points past the block, so rules nested in an at-rule are skipped with it.
    if (at_rule) continue;

    std::vector<Selector> selectors;
    bool valid = true;
    const std::string clean = strip_comments(prelude);
    // One bad selector drops the whole rule, including the good selectors in its list. An empty
    // part, as after a trailing comma, counts as bad.
    for (std::string_view part : split_top_level(clean, ',')) {
      auto selector = parse_css_selector(part);
      if (!selector) {
        valid = false;
        break;
      }
      selectors.push_back(std::move(*selector));
    }
    if (!valid) continue;
    std::vector<CssDeclaration> declarations = parse_css_declarations(block);
    for (Selector& selector : selectors) {
      rules.push_back({std::move(selector), declarations, order++});
    }
  }
  return rules;
}

std::vector<CssDeclaration> all_css_declarations(std::string_view text) {
  std::vector<CssDeclaration> out;
  // Innermost blocks hold declarations; a block holding further blocks is an at-rule's body.
  std::vector<std::size_t> opens;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t after = skip_comment_or_string(text, i);
    if (after != i) {
      i = after;
      continue;
    }
    if (text[i] == '{') {
      opens.push_back(i);
    } else if (text[i] == '}' && !opens.empty()) {
      const std::size_t open = opens.back();
      opens.pop_back();
      const std::string_view block = text.substr(open + 1, i - open - 1);
      // In "@media x{a{fill:red}}" the inner block closes first and is read; the outer one still
      // contains a "{" and is passed over, so nothing is collected twice.
      if (block.find('{') == std::string_view::npos) {
        for (CssDeclaration& d : parse_css_declarations(block)) out.push_back(std::move(d));
      }
    }
    ++i;
  }
  // An unterminated block runs to the end of the sheet.
  if (!opens.empty()) {
    // The innermost open brace is on top of the stack. Blocks around it contain that brace, so
    // they hold no declarations of their own to read here.
    const std::string_view block = text.substr(opens.back() + 1);
    if (block.find('{') == std::string_view::npos) {
      for (CssDeclaration& d : parse_css_declarations(block)) out.push_back(std::move(d));
    }
  }
  return out;
}

void sort_rules_by_specificity(std::vector<CssRule>& rules) {
  std::stable_sort(rules.begin(), rules.end(), [](const CssRule& a, const CssRule& b) {
    const auto sa = a.selector.specificity();
    const auto sb = b.selector.specificity();
    // Arrays compare from the first element on, so {0, 1, 0} sorts after {0, 0, 5}: one class
    // outweighs any number of types.
    if (sa != sb) return sa < sb;
    return a.order < b.order;
  });
}

bool selector_matches(const Selector& selector, const XmlDocument& doc, XmlNodeId node) {
  // Without this check, size() - 1 below would wrap around for a selector with no compounds.
  if (selector.compounds.empty()) return false;
  Matcher matcher(selector, doc);
  // Starts at the last compound, the one that describes `node` itself.
  return matcher.at(selector.compounds.size() - 1, node);
}

}  // namespace kav::svg
