#pragma once
// The image audit's parts, private to compiler/tools and its tests: the references scenes
// make to image files, the ones that are missing, the per-image estimate with its
// recommendation, and the text form of the report.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "compiler/tools/tools.h"
#include "format/catalog.h"

namespace kav {

/// An existing image file a scene refers to, with the w and h the referring object writes as
/// integers (none when it has no such integer: a layout or the compile sizes it). `scene` is
/// the scene of the first reference.
struct ImageReference {
  std::filesystem::path path;
  std::optional<std::int64_t> w;
  std::optional<std::int64_t> h;
  std::filesystem::path scene;
};

/// By path (component by component), then w, then h (none first): equal triples are one
/// reference.
struct ImageReferenceLess {
  bool operator()(const ImageReference& a, const ImageReference& b) const;
};
using ImageReferenceSet = std::set<ImageReference, ImageReferenceLess>;

/// A referenced file that is not an existing regular file.
struct MissingImage {
  std::filesystem::path scene;
  std::string declared;  ///< the reference exactly as the scene writes it
  std::filesystem::path resolved;
};

/// By scene path (components), then declared text (bytes), then resolved path (components).
struct MissingImageLess {
  bool operator()(const MissingImage& a, const MissingImage& b) const;
};
using MissingImageSet = std::set<MissingImage, MissingImageLess>;

/// Adds the image references of one scene value (anywhere in it) to the two sets. Relative
/// references resolve against `scene_dir`. Never fails.
void collect_scene_image_refs(const nlohmann::json& value, const std::filesystem::path& scene_path,
                              const std::filesystem::path& scene_dir, ImageReferenceSet& references,
                              MissingImageSet& missing);

/// The directory a scene's references are relative to: its path without the last component
/// ("" for a bare file name), or "." when the path has no parent at all.
[[nodiscard]] std::filesystem::path image_audit_scene_dir(const std::filesystem::path& scene_path);

/// The codec's name in the catalog's "codec" group, or "codec_<code>".
[[nodiscard]] std::string image_audit_codec_name(const std::map<std::string, EnumGroup, std::less<>>& common_enums,
                                                 std::uint32_t code);

[[nodiscard]] nlohmann::json image_audit_missing_entry(const MissingImage& missing);
[[nodiscard]] Diagnostic image_audit_missing_diagnostic(const MissingImage& missing);

/// The four estimates of one image, as the report row shows them.
struct ImageEstimates {
  std::uint64_t store_bytes = 0;
  std::uint32_t decoded_bytes = 0;
  std::uint64_t auto_bytes = 0;
  std::string auto_codec;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool has_alpha = false;
  std::uint64_t lossless_bytes = 0;
  std::string lossless_codec;
  std::uint64_t size_bytes = 0;
  std::string size_codec;
};

/// The share of store bytes an estimate saves, in percent with one decimal; 0.0 for no store bytes.
[[nodiscard]] double image_audit_savings_percent(std::uint64_t store_bytes, std::uint64_t estimate_bytes);

/// The one-line codec recommendation of an image.
[[nodiscard]] std::string image_audit_recommendation(const ImageEstimates& estimates);

/// The report row of an image.
[[nodiscard]] nlohmann::json image_audit_row(const std::filesystem::path& path, const ImageEstimates& estimates);

/// Sorts "images" rows by store bytes, largest first, keeping the order of equal rows.
void image_audit_row_order(nlohmann::json& rows);

/// The text table of a finished report, one line feed after every line.
[[nodiscard]] std::string render_image_audit_text(const nlohmann::json& report);

}  // namespace kav
