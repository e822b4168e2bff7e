/*
 * Runs the XML reader on small literal documents and checks both the tree it builds and the exact
 * message for refused input. Accepted documents are examined through node ids: spans are cut from
 * the source text again and compared, while names, namespaces and text are read from the nodes.
 * Refused ones must name the line and column, which ties these tests to where the parser stands
 * when it gives up.
 */
#include "compiler/vector/svg/xml.h"

#include <string>

#include <gtest/gtest.h>

namespace kav::svg {
namespace {

TEST(ParseXml, KeepsSpansPositionsAndNamespaces) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
      "  <use xlink:href=\"#a\" id='u'/>\n"
      "  <ed:data xmlns:ed=\"urn:editor\">x &amp; y</ed:data>\n"
      "</svg>";
  auto doc = parse_xml(text);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  const XmlNode& root = doc->node(doc->root);
  EXPECT_EQ(root.name, "svg");
  EXPECT_EQ(root.ns, kSvgNamespace);
  EXPECT_EQ(root.line, 2u);
  EXPECT_EQ(root.column, 1u);
  EXPECT_EQ(root.name_end, text.find("<svg") + 4);
  EXPECT_EQ(root.span.end, text.size());

  // The line breaks and indentation between the children are text nodes of their own, so the
  // elements have to be picked out by kind.
  std::vector<XmlNodeId> elements;
  for (XmlNodeId c : root.children) {
    if (doc->node(c).kind == XmlNodeKind::Element) elements.push_back(c);
  }
  ASSERT_EQ(elements.size(), 2u);
  const XmlNode& use = doc->node(elements[0]);
  EXPECT_EQ(use.line, 3u);
  EXPECT_EQ(use.column, 3u);
  ASSERT_EQ(use.attributes.size(), 2u);
  EXPECT_EQ(use.attributes[0].name, "href");
  EXPECT_EQ(use.attributes[0].ns, kXlinkNamespace);
  // The span is half-open and its end lies just past the closing quote, so cutting it out gives
  // back the attribute exactly as written.
  EXPECT_EQ(text.substr(use.attributes[0].span.begin, use.attributes[0].span.end - use.attributes[0].span.begin),
            "xlink:href=\"#a\"");
  EXPECT_EQ(text.substr(use.start_tag.begin, use.start_tag.end - use.start_tag.begin),
            "<use xlink:href=\"#a\" id='u'/>");
  const XmlNode& data = doc->node(elements[1]);
  EXPECT_EQ(data.name, "data");
  EXPECT_EQ(data.ns, "urn:editor");
  EXPECT_EQ(doc->text_of(elements[1]), "x & y");
  // The white space text between the two elements is skipped when the previous element is
  // recorded.
  EXPECT_EQ(data.previous_element, elements[0]);
}

TEST(ParseXml, ExpandsOnlyPredefinedEntitiesAndCharacterReferences) {
  // The literal tab in the attribute becomes a space. &#65; is 'A', &#x42; is 'B', and U+1F600
  // takes four bytes in UTF-8.
  auto doc = parse_xml("<svg a=\"&lt;&#65;&#x42;&quot;\tb\">&#x1F600;</svg>");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->attribute(doc->root, "a")->value, "<AB\" b");
  EXPECT_EQ(doc->text_of(doc->root), "\xF0\x9F\x98\x80");
}

TEST(ParseXml, RefusesMalformedInputWithAPlace) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Columns start at 1, so an error at the end of the five-character "<svg>" is at 1:6. A
  // mismatched end tag is reported at its own '<', and a repeated attribute at the second name.
  const Case cases[] = {
      {"", "XML error at 1:1: no root element"},
      {"<svg>", "XML error at 1:6: unexpected end of input: element <svg> is not closed"},
      {"<svg></g>", "XML error at 1:6: end tag </g> does not match <svg>"},
      {"<!DOCTYPE svg [<!ENTITY a \"aaaa\">]><svg/>", "XML error at 1:1: document type declarations are not allowed"},
      {"<svg>&bomb;</svg>", "XML error at 1:6: unknown or invalid entity reference '&bomb;'"},
      {"<svg>&#0;</svg>", "XML error at 1:6: unknown or invalid entity reference '&#0;'"},
      {"<svg a='1' a='2'/>", "XML error at 1:12: duplicate attribute 'a'"},
      {"<svg a=1/>", "XML error at 1:8: expected a quoted attribute value"},
      {"<svg/><svg/>", "XML error at 1:7: more than one root element"},
      {"<p:svg/>", "XML error at 1:1: unknown namespace prefix 'p'"},
      {"<svg>\n<!-- open", "XML error at 2:1: unterminated comment"},
      {"text", "XML error at 1:1: text outside the root element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = parse_xml(c.text);
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error(), c.error);
  }
}

TEST(ParseXml, BoundsNestingAndNodeCount) {
  std::string deep;
  // The tags are never closed, yet the depth error comes first: it is raised on reading tag 1025,
  // before the end of input is reached.
  for (std::size_t i = 0; i < kMaxXmlDepth + 1; ++i) deep += "<g>";
  auto refused = parse_xml(deep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("elements nest deeper than 1024 levels"), std::string::npos);

  // The root and the first g use up the limit of 2. The second g is refused after its tag has been
  // read, which covers columns 10 to 13, hence column 14.
  auto limited = parse_xml("<svg><g/><g/></svg>", XmlReadOptions{2});
  ASSERT_FALSE(limited.has_value());
  EXPECT_EQ(limited.error(), "XML error at 1:14: the document has more than 2 nodes");
}

TEST(ParseXml, KeepsProcessingInstructionsAndCdata) {
  auto doc = parse_xml("<?xml-stylesheet href=\"a.css\"?><svg><style><![CDATA[a{fill:red}]]></style></svg>");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  // An instruction before the root is a top-level node too. Only a target equal to "xml" is
  // dropped; "xml-stylesheet" is kept.
  ASSERT_EQ(doc->top.size(), 2u);
  EXPECT_EQ(doc->node(doc->top[0]).kind, XmlNodeKind::ProcessingInstruction);
  EXPECT_EQ(doc->node(doc->top[0]).name, "xml-stylesheet");
  const XmlNodeId style = doc->node(doc->root).children[0];
  EXPECT_EQ(doc->text_of(style), "a{fill:red}");
}

}  // namespace
}  // namespace kav::svg
