// The XML reader: one forward pass over the text with an explicit stack of
// open elements (no recursion, so nesting depth costs heap, not stack), and
// namespace scopes resolved as each start tag closes.

#include "compiler/vector/svg/xml.h"

#include <utility>

#include "compiler/support/text.h"

namespace kav::svg {
namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes from 0x80 up are accepted without decoding, so every byte of a multi-byte UTF-8 character
// passes. The colon counts as well: a qualified name is read as one token and split_qname divides
// it later.
bool is_name_start(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Bindings form one stack shared by all open elements. Lookups run from the back, so an inner
// declaration hides an outer one with the same prefix.
struct NamespaceBinding {
  std::string prefix;  ///< empty for the default namespace
  std::string uri;
};

struct OpenElement {
  XmlNodeId id = kNoXmlNode;
  std::size_t bindings = 0;  ///< namespace bindings this element added
};

// Reads a document once: run() moves the result out, so an instance cannot be used again. Errors
// do not unwind; fail_at records the first one, the reading method returns early, and callers test
// ok() before using what a helper gave back. The text is only viewed and must outlive the parser.
class XmlParser {
 public:
  XmlParser(std::string_view text, XmlReadOptions options) : text_(text), options_(options) {}

  std::expected<XmlDocument, std::string> run() {
    // The byte order mark is stepped over, not cut off, so offsets and spans still index the text
    // as the caller passed it.
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    // The xml prefix is usable without a declaration. This entry stays at the bottom of the stack,
    // since closing an element removes only the bindings that element added.
    bindings_.push_back({"xml", std::string(kXmlNamespace)});
    while (true) {
      if (!ok()) return std::unexpected(error_);
      // Between top-level items white space is dropped; inside an element it goes through
      // read_text and becomes a text node.
      if (open_.empty()) {
        skip_space();
        if (pos_ >= text_.size()) break;
        if (text_[pos_] != '<') {
          fail_at(pos_, "text outside the root element");
          continue;
        }
      } else if (pos_ >= text_.size()) {
        fail_at(pos_, "unexpected end of input: element <" + doc_.nodes[open_.back().id].name +
                          "> is not closed");
        continue;
      } else if (text_[pos_] != '<') {
        read_text();
        continue;
      }
      read_markup();
    }
    // Reached at the end of input without an error, for instance when the text is empty or holds
    // only comments and processing instructions.
    if (doc_.root == kNoXmlNode) return std::unexpected(message_at(pos_, "no root element"));
    return std::move(doc_);
  }

 private:
  bool ok() const { return error_.empty(); }

  // Counts from the start of the text, which is affordable because an error ends the parse. UTF-8
  // continuation bytes (binary 10xxxxxx) are not counted, so a two-byte character advances the
  // column by one.
  std::string message_at(std::size_t pos, const std::string& what) const {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    for (std::size_t i = 0; i < pos && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    return "XML error at " + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
  }

  // Keeps the first error only; a later one is often just a consequence of it.
  void fail_at(std::size_t pos, const std::string& what) {
    if (ok()) error_ = message_at(pos, what);
  }

  // Advances the running line/column to `pos` (positions only move forward).
  void locate(std::size_t pos, std::uint32_t& line, std::uint32_t& column) {
    for (; mark_ < pos; ++mark_) {
      if (text_[mark_] == '\n') {
        ++mark_line_;
        mark_column_ = 1;
      } else if ((static_cast<unsigned char>(text_[mark_]) & 0xC0) != 0x80) {
        ++mark_column_;
      }
    }
    line = mark_line_;
    column = mark_column_;
  }

  void skip_space() {
    while (pos_ < text_.size() && is_xml_space(text_[pos_])) ++pos_;
  }

  bool looking_at(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

  XmlNodeId add_node(XmlNode node) {
    // Refusing at the limit also protects the sentinel: with the default limit the highest id
    // handed out is 0xFFFFFFFE, one below kNoXmlNode.
    if (doc_.nodes.size() >= options_.node_limit) {
      fail_at(pos_, "the document has more than " + std::to_string(options_.node_limit) + " nodes");
      return kNoXmlNode;
    }
    const auto id = static_cast<XmlNodeId>(doc_.nodes.size());
    node.parent = open_.empty() ? kNoXmlNode : open_.back().id;
    // Read before the node is moved from on the next line.
    const bool element = node.kind == XmlNodeKind::Element;
    doc_.nodes.push_back(std::move(node));
    // Taken only after the push above, which may reallocate the nodes and would leave an earlier
    // reference into them dangling.
    std::vector<XmlNodeId>& siblings = open_.empty() ? doc_.top : doc_.nodes[open_.back().id].children;
    if (element) {
      // Walks back over text and instruction nodes to the nearest element; this has to run before
      // the new id joins the list, or the node would find itself.
      for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
        if (doc_.nodes[*it].kind == XmlNodeKind::Element) {
          doc_.nodes[id].previous_element = *it;
          break;
        }
      }
    }
    siblings.push_back(id);
    return id;
  }

  std::string read_name() {
    const std::size_t start = pos_;
    if (pos_ >= text_.size() || !is_name_start(text_[pos_])) {
      fail_at(pos_, "expected a name");
      return {};
    }
    while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  // Expands entity and character references of `raw`; attribute values also
  // turn tab, line feed and carriage return into spaces.
  std::string expand(std::string_view raw, std::size_t raw_pos, bool attribute) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '&') {
        const std::size_t semi = raw.find(';', i);
        // Allows at most 15 characters between '&' and ';', so a stray '&' is reported as
        // unterminated instead of pairing with a distant semicolon.
        if (semi == std::string_view::npos || semi - i > 16) {
          fail_at(raw_pos + i, "unterminated entity reference");
          return out;
        }
        const std::string_view name = raw.substr(i + 1, semi - i - 1);
        // The expanded character goes straight to `out` and is not examined again. So "&#10;" in
        // an attribute stays a line feed while a literal one becomes a space, and "&amp;lt;"
        // yields "&lt;", not '<'.
        if (!expand_entity(name, out)) {
          fail_at(raw_pos + i, "unknown or invalid entity reference '&" + std::string(name) + ";'");
          return out;
        }
        i = semi;
      } else if (c == '\r') {
        // A carriage return, alone or before a line feed, reads as one line feed.
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        out.push_back(attribute ? ' ' : '\n');
      } else if (attribute && (c == '\t' || c == '\n')) {
        out.push_back(' ');
      } else if (c == '<' && attribute) {
        fail_at(raw_pos + i, "'<' inside an attribute value");
        return out;
      } else {
        out.push_back(c);
      }
    }
    return out;
  }

  // Appends only on success. Names are case-sensitive, and so is the hex marker: "&#x42;" is 4 *
  // 16 + 2 = 66, 'B', while "&#X42;" fails at the 'X'.
  static bool expand_entity(std::string_view name, std::string& out) {
    if (name == "lt") out.push_back('<');
    else if (name == "gt") out.push_back('>');
    else if (name == "amp") out.push_back('&');
    else if (name == "apos") out.push_back('\'');
    else if (name == "quot") out.push_back('"');
    else if (name.starts_with("#")) {
      std::uint32_t value = 0;
      std::string_view digits = name.substr(1);
      const bool hex = digits.starts_with("x");
      if (hex) digits.remove_prefix(1);
      if (digits.empty()) return false;
      for (char d : digits) {
        unsigned v = 0;
        if (d >= '0' && d <= '9') v = static_cast<unsigned>(d - '0');
        else if (hex && is_hex_digit(d)) v = static_cast<unsigned>(to_ascii_lower(d) - 'a' + 10);
        else return false;
        value = value * (hex ? 16 : 10) + v;
        // Tested after every digit, so the next multiplication starts from at most 0x10FFFF and
        // cannot overflow 32 bits, however many digits follow.
        if (value > 0x10FFFF) return false;
      }
      // Zero and the surrogate range name no character that may appear in the document, so they
      // are refused before encoding.
      if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return false;
      append_utf8(out, static_cast<char32_t>(value));
    } else {
      return false;
    }
    return true;
  }

  void read_text() {
    const std::size_t start = pos_;
    // Without another '<' the find gives npos, and the clamp makes the text run to the end of
    // input; run() then reports the unclosed element.
    const std::size_t stop = std::min(text_.find('<', pos_), text_.size());
    pos_ = stop;
    std::string value = expand(text_.substr(start, stop - start), start, false);
    if (!ok()) return;
    XmlNode node;
    node.kind = XmlNodeKind::Text;
    node.text = std::move(value);
    add_node(std::move(node));
  }

  void read_markup() {
    // The order of tests matters: comments and CDATA sections also begin with "<!", and would be
    // refused as declarations if that shorter prefix were tried first.
    if (looking_at("<!--")) {
      // The search starts after the opening four bytes, so the dashes of "<!-->" cannot serve as
      // its own end. A comment leaves no node, but it does split the text around it into two text
      // nodes.
      const std::size_t end = text_.find("-->", pos_ + 4);
      if (end == std::string_view::npos) return fail_at(pos_, "unterminated comment");
      pos_ = end + 3;
    } else if (looking_at("<![CDATA[")) {
      if (open_.empty()) return fail_at(pos_, "character data outside the root element");
      const std::size_t end = text_.find("]]>", pos_ + 9);
      if (end == std::string_view::npos) return fail_at(pos_, "unterminated CDATA section");
      XmlNode node;
      node.kind = XmlNodeKind::Text;
      // Copied without expand(): references have no meaning in CDATA, so "&amp;" stays five
      // characters.
      node.text = std::string(text_.substr(pos_ + 9, end - pos_ - 9));
      pos_ = end + 3;
      add_node(std::move(node));
    } else if (looking_at("<!")) {
      // DOCTYPE and any other declaration: entity declarations would let a
      // few bytes expand without bound, so none are read.
      fail_at(pos_, "document type declarations are not allowed");
    } else if (looking_at("<?")) {
      read_instruction();
    } else if (looking_at("</")) {
      read_end_tag();
    } else {
      read_start_tag();
    }
  }

  void read_instruction() {
    const std::size_t start = pos_;
    pos_ += 2;
    std::string target = read_name();
    if (!ok()) return;
    const std::size_t end = text_.find("?>", pos_);
    if (end == std::string_view::npos) return fail_at(start, "unterminated processing instruction");
    std::string data(trim_white_space(text_.substr(pos_, end - pos_)));
    pos_ = end + 2;
    // The XML declaration has the form of an instruction but yields no node. It is accepted only
    // at offset 0, or at 3 directly after a byte order mark.
    if (eq_ignore_ascii_case(target, "xml")) {
      if (start != 0 && !(start == 3 && text_.starts_with("\xEF\xBB\xBF"))) {
        fail_at(start, "the XML declaration must come first");
      }
      return;
    }
    XmlNode node;
    node.kind = XmlNodeKind::ProcessingInstruction;
    node.name = std::move(target);
    node.text = std::move(data);
    add_node(std::move(node));
  }

  // An attribute as written, held until the whole tag is read: its prefix may be declared by a
  // later attribute of the same tag.
  struct RawAttribute {
    std::string qname;
    std::string value;
    ByteSpan span;
  };

  // Works in two phases: first collect the raw attributes up to the closing bracket, then bind
  // namespaces and resolve names. The element is added, and pushed if it stays open, only once
  // both succeed.
  void read_start_tag() {
    const std::size_t start = pos_;
    if (open_.empty() && doc_.root != kNoXmlNode) return fail_at(pos_, "more than one root element");
    // The count covers the elements already open, so the one at level 1025 is refused even if it
    // is an empty-element tag.
    if (open_.size() >= kMaxXmlDepth) {
      return fail_at(pos_, "elements nest deeper than " + std::to_string(kMaxXmlDepth) + " levels");
    }
    ++pos_;
    std::string qname = read_name();
    if (!ok()) return;
    const std::size_t name_end = pos_;
    std::vector<RawAttribute> raw;
    bool empty = false;
    while (true) {
      const std::size_t before = pos_;
      skip_space();
      if (pos_ >= text_.size()) return fail_at(start, "unterminated start tag <" + qname + ">");
      if (text_[pos_] == '>') {
        ++pos_;
        break;
      }
      if (looking_at("/>")) {
        pos_ += 2;
        empty = true;
        break;
      }
      // An unchanged position means no white space was skipped, as in a='1'b='2'. The tag endings
      // are tested earlier because they need none.
      if (before == pos_) return fail_at(pos_, "expected white space before an attribute");
      RawAttribute attribute;
      attribute.span.begin = pos_;
      attribute.qname = read_name();
      if (!ok()) return;
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != '=') return fail_at(pos_, "expected '='");
      ++pos_;
      skip_space();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
        return fail_at(pos_, "expected a quoted attribute value");
      }
      const char quote = text_[pos_];
      const std::size_t value_start = pos_ + 1;
      // Looks for the same quote that opened the value, so the other quote and '>' may appear
      // inside.
      const std::size_t value_end = text_.find(quote, value_start);
      if (value_end == std::string_view::npos) return fail_at(pos_, "unterminated attribute value");
      attribute.value = expand(text_.substr(value_start, value_end - value_start), value_start, true);
      if (!ok()) return;
      pos_ = value_end + 1;
      attribute.span.end = pos_;
      // Catches repeats by written name, including repeated namespace declarations, which the
      // later check by resolved name never sees.
      for (const RawAttribute& other : raw) {
        if (other.qname == attribute.qname) {
          return fail_at(attribute.span.begin, "duplicate attribute '" + attribute.qname + "'");
        }
      }
      raw.push_back(std::move(attribute));
    }

    XmlNode node;
    node.start_tag = {start, pos_};
    // The end is provisional for an element with content; read_end_tag moves it past the end tag.
    node.span = {start, pos_};
    node.name_end = name_end;
    locate(start, node.line, node.column);

    // Namespace declarations first: they apply to the element's own name and attributes.
    const std::size_t bindings_before = bindings_.size();
    for (const RawAttribute& a : raw) {
      // An empty uri is stored like any other, so xmlns="" hides an outer default and puts
      // unprefixed elements back in no namespace.
      if (a.qname == "xmlns") bindings_.push_back({"", a.value});
      else if (a.qname.starts_with("xmlns:")) bindings_.push_back({a.qname.substr(6), a.value});
    }
    split_qname(qname, node.prefix, node.name);
    if (!resolve(node.prefix, true, start, node.ns)) return;
    for (RawAttribute& a : raw) {
      if (a.qname == "xmlns" || a.qname.starts_with("xmlns:")) continue;
      XmlAttribute attribute;
      split_qname(a.qname, attribute.prefix, attribute.name);
      if (!attribute.prefix.empty() && !resolve(attribute.prefix, false, a.span.begin, attribute.ns)) {
        return;
      }
      attribute.value = std::move(a.value);
      attribute.span = a.span;
      // Two different prefixes may be bound to one uri, so a:x and b:x can turn out to be the same
      // attribute although their written names differ.
      for (const XmlAttribute& other : node.attributes) {
        if (other.name == attribute.name && other.ns == attribute.ns) {
          return fail_at(a.span.begin, "duplicate attribute '" + a.qname + "'");
        }
      }
      node.attributes.push_back(std::move(attribute));
    }

    // Must precede the push onto open_: add_node takes the parent from the top of that stack, and
    // the element would otherwise become its own parent.
    const XmlNodeId id = add_node(std::move(node));
    if (id == kNoXmlNode) return;
    if (open_.empty()) doc_.root = id;
    // An empty-element tag has no end tag to undo its bindings, so its scope closes here.
    if (empty) {
      bindings_.resize(bindings_before);
    } else {
      open_.push_back({id, bindings_.size() - bindings_before});
    }
  }

  static void split_qname(const std::string& qname, std::string& prefix, std::string& local) {
    const std::size_t colon = qname.find(':');
    if (colon == std::string::npos) {
      prefix.clear();
      local = qname;
    } else {
      prefix = qname.substr(0, colon);
      local = qname.substr(colon + 1);
    }
  }

  // Elements without a prefix take the default namespace; attributes do not.
  bool resolve(const std::string& prefix, bool element, std::size_t at, std::string& ns) {
    if (prefix.empty() && !element) {
      ns.clear();
      return true;
    }
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (it->prefix == prefix) {
        ns = it->uri;
        return true;
      }
    }
    if (prefix.empty()) {
      ns.clear();
      return true;
    }
    fail_at(at, "unknown namespace prefix '" + prefix + "'");
    return false;
  }

  void read_end_tag() {
    const std::size_t start = pos_;
    pos_ += 2;
    const std::string qname = read_name();
    if (!ok()) return;
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != '>') return fail_at(pos_, "expected '>'");
    ++pos_;
    if (open_.empty()) return fail_at(start, "unexpected end tag </" + qname + ">");
    XmlNode& node = doc_.nodes[open_.back().id];
    // Tags are matched by their written form, prefix included; two prefixes for the same uri do
    // not match each other.
    const std::string expected = node.prefix.empty() ? node.name : node.prefix + ":" + node.name;
    if (qname != expected) {
      return fail_at(start, "end tag </" + qname + "> does not match <" + expected + ">");
    }
    node.span.end = pos_;
    // Drops exactly what this element declared, bringing the outer bindings back into view before
    // its parent continues.
    bindings_.resize(bindings_.size() - open_.back().bindings);
    open_.pop_back();
  }

  std::string_view text_;
  XmlReadOptions options_;
  std::size_t pos_ = 0;
  // Position up to which locate() has counted, with the line and column there. It trails pos_,
  // because a tag is located only after it has been read.
  std::size_t mark_ = 0;
  std::uint32_t mark_line_ = 1;
  std::uint32_t mark_column_ = 1;
  std::string error_;
  XmlDocument doc_;
  std::vector<OpenElement> open_;
  std::vector<NamespaceBinding> bindings_;
};

}  // namespace

// Unprefixed attributes carry an empty namespace, so asking for "href" does not find xlink:href;
// use attribute_ns for that.
const XmlAttribute* XmlDocument::attribute(XmlNodeId id, std::string_view name) const {
  return attribute_ns(id, "", name);
}

// The id is used as an index without a check, so kNoXmlNode must not be passed. The pointer refers
// into the document and lasts only while its nodes and attributes stay unchanged.
const XmlAttribute* XmlDocument::attribute_ns(XmlNodeId id, std::string_view ns,
                                              std::string_view name) const {
  for (const XmlAttribute& a : nodes[id].attributes) {
    if (a.name == name && a.ns == ns) return &a;
  }
  return nullptr;
}

// Joins pieces that comments, CDATA sections or child elements split apart; text inside child
// elements is left out.
std::string XmlDocument::text_of(XmlNodeId id) const {
  std::string out;
  for (XmlNodeId child : nodes[id].children) {
    if (nodes[child].kind == XmlNodeKind::Text) out += nodes[child].text;
  }
  return out;
}

// The document owns copies of its strings, but its spans are offsets, so a caller that uses them
// must keep the source text.
std::expected<XmlDocument, std::string> parse_xml(std::string_view text, XmlReadOptions options) {
  return XmlParser(text, options).run();
}

}  // namespace kav::svg
