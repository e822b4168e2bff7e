#pragma once
// Builds the render tree from a parsed SVG document: the CSS cascade,
// inheritance, `use` expansion, shapes to outlines, paint servers, clip
// paths, masks and filters.
//
// Expansion is bounded: `use` references and nested groups may nest at most
// `max_depth` levels and the expanded drawing may hold at most
// `max_elements` elements, so a small file cannot expand into millions of
// elements; past either bound the drawing is refused.

#include <cstddef>
#include <expected>
#include <string>

#include "compiler/vector/svg/render_tree.h"
#include "compiler/vector/svg/xml.h"

namespace kav::svg {

struct SvgReadOptions {
  std::string source_name;  ///< the path shown in locations of messages
  std::size_t max_depth = 256;
  std::size_t max_elements = 262144;
  /// Selector tests (rules times styled elements) before the style sheet is refused.
  std::size_t max_selector_tests = 20000000;
};

/// The render tree of `doc`; the error is a whole sentence for the user.
[[nodiscard]] std::expected<SvgTree, std::string> read_svg_tree(const XmlDocument& doc,
                                                                const SvgReadOptions& options = {});

}  // namespace kav::svg
