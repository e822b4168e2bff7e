#pragma once
// The document pass that runs on the XML tree before the render tree is
// built: it refuses what the drawing cannot honour (animation, text,
// embedded images, external references, event handlers, vector effects,
// and in strict mode masks, filters and patterns), each with the element's
// location and an advice, and finds duplicate ids.

#include <expected>
#include <string>
#include <string_view>

#include "compiler/vector/svg/xml.h"

namespace kav::svg {

enum class SvgCheckMode : std::uint8_t {
  Strict,      ///< vector compile, sizes, geometry, morph
  Permissive,  ///< build-time rasterisation
};

/// "{path}:{line}:{column} <name>" or "... <name id=value>".
[[nodiscard]] std::string element_location(std::string_view source_name, const XmlDocument& doc, XmlNodeId node);

/// Checks a parsed document; the first problem in document order is the error.
[[nodiscard]] std::expected<void, std::string> check_svg_document(const XmlDocument& doc,
                                                                  std::string_view source_name,
                                                                  SvgCheckMode mode);

/// Whether `value` (any case) holds a url() whose reference does not start with "#".
[[nodiscard]] bool has_external_reference(std::string_view value);

}  // namespace kav::svg
