#pragma once
// The CSS of SVG style sheets and style attributes: declarations, rules,
// selectors with their specificity, and matching against XML elements.
//
// Supported selectors: type, universal, #id, .class, attribute tests
// ([a], [a=v], [a~=v], [a|=v], [a^=v], [a$=v], [a*=v]), :first-child, and
// the descendant, child (>), next-sibling (+) and later-sibling (~)
// combinators. A rule whose selector uses anything else is dropped whole,
// so it never matches by accident. At-rules are skipped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/vector/svg/xml.h"

namespace kav::svg {

struct CssDeclaration {
  std::string name;   ///< as written
  std::string value;  ///< trimmed, without "!important" and comments
  bool important = false;
  friend bool operator==(const CssDeclaration&, const CssDeclaration&) = default;
};

/// Declarations of a block or a style attribute, in order; invalid ones are skipped.
[[nodiscard]] std::vector<CssDeclaration> parse_css_declarations(std::string_view text);

enum class AttributeTest : std::uint8_t { Exists, Equals, Includes, DashMatch, Prefix, Suffix, Substring };

struct SimpleSelector {
  std::optional<std::string> type;  ///< none for "*" or an omitted type
  std::vector<std::string> ids;
  std::vector<std::string> classes;
  struct Attribute {
    std::string name;
    AttributeTest test = AttributeTest::Exists;
    std::string value;
  };
  std::vector<Attribute> attributes;
  bool first_child = false;
};

enum class Combinator : std::uint8_t { Descendant, Child, NextSibling, LaterSibling };

/// A complex selector: compounds left to right; combinators[i] joins compound i and i + 1.
struct Selector {
  std::vector<SimpleSelector> compounds;
  std::vector<Combinator> combinators;
  /// (ids, classes + attributes + pseudo-classes, types)
  [[nodiscard]] std::array<std::uint32_t, 3> specificity() const;
};

/// Parses one complex selector; none when it uses anything unsupported.
[[nodiscard]] std::optional<Selector> parse_css_selector(std::string_view text);

struct CssRule {
  Selector selector;
  std::vector<CssDeclaration> declarations;
  std::size_t order = 0;  ///< position among all rules of all style sheets
};

/// The rules of a style sheet text, one per selector of each selector list.
/// `first_order` numbers them on from the rules of earlier sheets.
[[nodiscard]] std::vector<CssRule> parse_css_rules(std::string_view text, std::size_t first_order = 0);

/// The declarations of every block of a style sheet, whatever its selector
/// (blocks nested in at-rules included), in order.
[[nodiscard]] std::vector<CssDeclaration> all_css_declarations(std::string_view text);

/// Sorts rules into cascade order: lower specificity first, then source order,
/// so applying them in turn lets the more specific rule win.
void sort_rules_by_specificity(std::vector<CssRule>& rules);

/// Whether `selector` matches the element `node` of `doc`.
[[nodiscard]] bool selector_matches(const Selector& selector, const XmlDocument& doc, XmlNodeId node);

/// Whether a style sheet holds an "@import" at-rule outside every block,
/// comment and string (escaped letters count as the letters they stand for).
[[nodiscard]] bool scan_css_import(std::string_view text);

/// A CSS escape starting at the backslash `text[pos]`: the character it
/// stands for and the bytes it takes; none for a backslash before a line
/// break or at the end of the text.
struct CssEscape {
  char32_t value = 0;
  std::size_t length = 0;
};
[[nodiscard]] std::optional<CssEscape> decode_css_escape(std::string_view text, std::size_t pos);

}  // namespace kav::svg
