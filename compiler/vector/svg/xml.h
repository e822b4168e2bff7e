#pragma once
// A small XML reader for SVG sources. It keeps what the SVG checks, the
// element isolation rewrite and the viewBox advice need and packaged readers
// hide: the byte span of every start tag, attribute and element, the end of
// each tag name, and the 1-based line and column of each start tag.
//
// Document type declarations are refused, so no entity can be declared: only
// the five predefined entities and character references are expanded, and a
// small file can never expand into a large one. Nesting is bounded so that no
// later recursive walk can exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kav::svg {

inline constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
inline constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

/// Deepest element nesting the reader accepts.
inline constexpr std::size_t kMaxXmlDepth = 1024;

/// A half-open byte range [begin, end) of the source text.
struct ByteSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteSpan&, const ByteSpan&) = default;
};

struct XmlAttribute {
  std::string name;       ///< local name, without its prefix
  std::string prefix;     ///< as written ("xlink"); empty without one
  std::string ns;         ///< namespace name; empty for an unprefixed attribute
  std::string value;      ///< entities expanded, white space normalised
  ByteSpan span;          ///< from the name's first byte to the closing quote, inclusive
};

enum class XmlNodeKind : std::uint8_t { Element, Text, ProcessingInstruction };

using XmlNodeId = std::uint32_t;
inline constexpr XmlNodeId kNoXmlNode = 0xFFFFFFFFu;

struct XmlNode {
  XmlNodeKind kind = XmlNodeKind::Element;
  XmlNodeId parent = kNoXmlNode;  ///< kNoXmlNode at the top level
  XmlNodeId previous_element = kNoXmlNode;  ///< the nearest earlier sibling element
  std::vector<XmlNodeId> children;
  // Elements
  std::string name;    ///< local name
  std::string prefix;  ///< as written; empty without one
  std::string ns;      ///< namespace name; empty when in no namespace
  std::vector<XmlAttribute> attributes;  ///< namespace declarations excluded
  ByteSpan start_tag;  ///< "<" to ">" of the start (or empty-element) tag
  ByteSpan span;       ///< the start tag to the end of the end tag
  std::size_t name_end = 0;  ///< byte just after the tag name
  std::uint32_t line = 0;    ///< 1-based line of the "<"
  std::uint32_t column = 0;  ///< 1-based column (in characters) of the "<"
  // Text (character data and CDATA, entities expanded) and processing instructions
  std::string text;    ///< a processing instruction's target is in `name`, its data here
};

/// A parsed document; node 0 does not exist: the top-level nodes are listed in `top`.
struct XmlDocument {
  std::vector<XmlNode> nodes;
  std::vector<XmlNodeId> top;  ///< top-level elements and processing instructions, in order
  XmlNodeId root = kNoXmlNode;

  [[nodiscard]] const XmlNode& node(XmlNodeId id) const { return nodes[id]; }
  /// The attribute with that local name in no namespace, or null.
  [[nodiscard]] const XmlAttribute* attribute(XmlNodeId id, std::string_view name) const;
  /// The attribute with that local name and namespace, or null.
  [[nodiscard]] const XmlAttribute* attribute_ns(XmlNodeId id, std::string_view ns,
                                                 std::string_view name) const;
  /// Concatenated text of the element's direct text children.
  [[nodiscard]] std::string text_of(XmlNodeId id) const;
};

struct XmlReadOptions {
  std::uint64_t node_limit = 0xFFFFFFFFull;  ///< elements, texts and instructions together
};

/// Parses `text`; the error is a message with the line and column where reading stopped.
[[nodiscard]] std::expected<XmlDocument, std::string> parse_xml(std::string_view text,
                                                                XmlReadOptions options = {});

}  // namespace kav::svg
