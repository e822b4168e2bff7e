/*
 * Runs small SVG documents through the parser and the document check and compares the complete
 * error text, location included. The check() helper joins a root tag, a body and the end tag, and
 * returns an empty string when nothing was refused. Tables of bodies, modes and expected errors
 * cover elements, then attributes and style sheets. Root problems and the url() scan are tested
 * directly, since they need a different document or none at all.
 */
#include "compiler/vector/svg/document_check.h"

#include <string>

#include <gtest/gtest.h>

namespace kav::svg {
namespace {

// A parse error is returned as text too, so a malformed body shows up as a mismatch instead of
// passing for a success. A custom root must be an open svg start tag, because the matching end tag
// is appended here.
std::string check(const std::string& body, SvgCheckMode mode = SvgCheckMode::Strict,
                  const std::string& root = "<svg xmlns='http://www.w3.org/2000/svg'>") {
  auto doc = parse_xml(root + body + "</svg>");
  if (!doc) return doc.error();
  auto checked = check_svg_document(*doc, "d.svg", mode);
  return checked ? std::string() : checked.error();
}

// Written out again instead of shared with the checker, so a change of wording there fails these
// tests.
const std::string kRasterAdvice =
    "use an Image with svg_mode: \"raster\" to bake static artwork at fixed w/h, or simplify to solid paths for "
    "vector morphing/tint";
const std::string kPlainAdvice = "export a self-contained plain-path SVG or use a PNG for this decoration";

TEST(SvgDocumentCheck, RootMustBeSvgInNoNamespaceOrTheSvgNamespace) {
  EXPECT_EQ(check("", SvgCheckMode::Strict, "<svg>"), "");
  EXPECT_EQ(check("", SvgCheckMode::Strict, "<svg xmlns='urn:other'>"), "expected an SVG document root");
  // The namespace is right but the local name is g, so this covers the name half of the root test.
  auto doc = parse_xml("<svg:g xmlns:svg='http://www.w3.org/2000/svg'/>");
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(check_svg_document(*doc, "d.svg", SvgCheckMode::Strict).error(), "expected an SVG document root");
  // The root itself is valid here; the instruction before it is enough to refuse the document.
  auto styled = parse_xml("<?xml-stylesheet href='a.css'?><svg/>");
  ASSERT_TRUE(styled.has_value());
  EXPECT_EQ(check_svg_document(*styled, "d.svg", SvgCheckMode::Strict).error(),
            "XML stylesheets are unsupported; export self-contained SVG styles");
}

TEST(SvgDocumentCheck, ElementsByModeWithTheirAdvice) {
  struct Case {
    std::string body;
    SvgCheckMode mode;
    std::string error;
  };
  // The default root tag is 40 characters long and the body follows on the same line, so its first
  // element starts at column 41. Changing that tag shifts this number.
  const std::string at = "d.svg:1:41 ";
  // The text and image rows use Permissive to show that the looser mode refuses them as well,
  // while filter appears in both modes with opposite results. In the last row each text element is
  // hidden, one by metadata and one by a foreign parent.
  const Case cases[] = {
      {"<text>hi</text>", SvgCheckMode::Permissive,
       at + "<text>: unsupported SVG element <text>; convert text to paths in the editor, or use a KAV Label"},
      {"<animate/>", SvgCheckMode::Strict,
       at + "<animate>: unsupported SVG element <animate>; export a static SVG and drive motion with KAV property "
            "animations"},
      {"<image id='i'/>", SvgCheckMode::Permissive,
       at + "<image id=i>: unsupported SVG element <image>; export this decoration as a PNG and use a separate KAV "
            "Image"},
      {"<filter/>", SvgCheckMode::Strict, at + "<filter>: unsupported SVG element <filter>; " + kRasterAdvice},
      {"<filter><feGaussianBlur/></filter>", SvgCheckMode::Permissive, ""},
      {"<pattern/>", SvgCheckMode::Strict, at + "<pattern>: unsupported SVG element <pattern>; " + kPlainAdvice},
      {"<foreignObject/>", SvgCheckMode::Permissive,
       at + "<foreignObject>: unsupported SVG element <foreignObject>; " + kPlainAdvice},
      {"<metadata><text/></metadata><x:text xmlns:x='urn:editor'><text/></x:text>", SvgCheckMode::Strict, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(check(c.body, c.mode), c.error);
  }
}

TEST(SvgDocumentCheck, ReferencesAttributesAndStyles) {
  struct Case {
    std::string body;
    SvgCheckMode mode;
    std::string error;
  };
  // Same root tag as above, hence the same column; each refused element comes first in its body.
  const std::string at = "d.svg:1:41 ";
  const std::string external =
      ": external SVG references are unsupported; replace the reference with local paths in this file, or import "
      "the image separately";
  // Rows to read in pairs: an external fill passes in Strict and fails in Permissive; an @import
  // at top level is refused, but not in a comment, a string or a nested block. "URL( \"a.svg#g\")"
  // covers upper case, a blank and a quote at once, and the stroke row needs the scan to go past a
  // first, local url().
  const Case cases[] = {
      {"<use href='#a'/>", SvgCheckMode::Strict, ""},
      {"<use href='other.svg#a'/>", SvgCheckMode::Strict, at + "<use>" + external},
      {"<use xlink:href='' xmlns:xlink='http://www.w3.org/1999/xlink'/>", SvgCheckMode::Strict, at + "<use>" + external},
      {"<path onclick='x()'/>", SvgCheckMode::Strict,
       at + "<path>: unsupported SVG attribute onclick; expand the stroke or remove the event attribute before export"},
      {"<path vector-effect='none'/>", SvgCheckMode::Strict, ""},
      {"<path vector-effect='non-scaling-stroke'/>", SvgCheckMode::Strict,
       at + "<path>: unsupported SVG attribute vector-effect; expand the stroke or remove the event attribute before "
            "export"},
      {"<path style='VECTOR-EFFECT: Non-Scaling-Stroke'/>", SvgCheckMode::Strict,
       at + "<path>: unsupported SVG vector-effect in style; expand the stroke to paths before export"},
      {"<path ed:onload='x' xmlns:ed='urn:editor'/>", SvgCheckMode::Strict, ""},
      {"<path fill='url(a.svg#g)'/>", SvgCheckMode::Strict, ""},
      {"<path fill='URL( \"a.svg#g\")'/>", SvgCheckMode::Permissive,
       at + "<path>: external SVG paint references are unsupported; inline the paint definition"},
      {"<path style='stroke: url(#a), url(b#c)'/>", SvgCheckMode::Permissive,
       at + "<path>: external SVG paint references are unsupported; inline the paint definition"},
      {"<path fill='url(#a)'/>", SvgCheckMode::Permissive, ""},
      {"<style>@IMPORT 'a.css';</style>", SvgCheckMode::Strict,
       at + "<style>: external CSS @import is unsupported; inline the imported rules so the SVG uses self-contained "
            "styles"},
      {"<style>/* @import 'a.css'; */ .a { content: '@import' } .b { @import x; }</style>", SvgCheckMode::Strict, ""},
      {"<style>.a { vector-effect: non-scaling-stroke }</style>", SvgCheckMode::Strict,
       at + "<style>: unsupported SVG vector-effect in CSS; expand the stroke to paths before export"},
      {"<style>a:hover { fill: url(x.svg#p) }</style>", SvgCheckMode::Permissive,
       at + "<style>: external SVG paint references are unsupported; inline the paint definition"},
      {"<style type='text/other'>@import 'a';</style>", SvgCheckMode::Strict, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(check(c.body, c.mode), c.error);
  }
}

TEST(SvgDocumentCheck, DuplicateIdsButNotEmptyOnes) {
  // The message names the id alone, without the location the other element errors carry. Both
  // elements are siblings, but the set of ids spans the whole document.
  EXPECT_EQ(check("<g id='a'/><path id='a'/>"), "duplicate SVG id 'a'");
  EXPECT_EQ(check("<g id=''/><path id=''/>"), "");
}

TEST(SvgDocumentCheck, ExternalReferenceScan) {
  EXPECT_TRUE(has_external_reference("url(x)"));
  // The local first reference must not end the scan.
  EXPECT_TRUE(has_external_reference("url(#a) url( 'b')"));
  // An empty reference has no "#", so it counts as external.
  EXPECT_TRUE(has_external_reference("url()"));
  EXPECT_FALSE(has_external_reference("url( \"#a\")"));
  EXPECT_FALSE(has_external_reference("red"));
}

}  // namespace
}  // namespace kav::svg
