#pragma once
// SVG drawings for the device: read and checked (strict for vector use,
// permissive for baking), narrowed to one element, compiled into the
// vector payload of filled outlines the runtime draws itself, or rendered
// into pixels at build time; and the svg-info report.
//
// Every failure is an ImageError, almost always its Vector variant holding
// a whole sentence that tells the user what to change.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/codec/compiled_resource.h"
#include "compiler/diagnostics/image_error.h"
#include "compiler/filesystem/read_bounds.h"
#include "compiler/vector/svg/document_check.h"
#include "compiler/vector/svg/render_tree.h"

namespace kav {

class FileReads;

template <typename T>
using VectorResult = std::expected<T, ImageError>;

using svg::SvgCheckMode;
using svg::SvgTree;

/// The `Vector` image error with `message`.
[[nodiscard]] ImageError vector_error(std::string message);
/// The `Vector` image error with `message`, which names the SVG file `path` by its display form.
[[nodiscard]] ImageError vector_error_in(const std::filesystem::path& path, std::string message);

// ---- Vector payloads ---------------------------------------------------------------

/// Origin and size in document units of what is compiled (the whole document: 0, 0, its size).
struct ElementBox {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const ElementBox&, const ElementBox&) = default;
};

/// Compiles the painted paths of `tree` (or of the element `target_id`) inside
/// `box` onto a canvas (`canvas` when given, else the box size rounded up)
/// into a resource with codec `vector` whose width and height are the canvas.
[[nodiscard]] VectorResult<CompiledResource> compile_svg_tree_vector(std::string_view source_name, const SvgTree& tree,
    std::optional<std::string_view> target_id, const ElementBox& box,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> canvas);

/// Where the path blocks of a valid payload lie.
struct VectorPayloadLayout {
  struct PathBlock {
    std::size_t offset = 0;        ///< of the `vector_path` record
    std::uint16_t point_count = 0;
    std::size_t points_offset = 0;  ///< of the first point
  };
  std::vector<PathBlock> paths;
  std::uint16_t path_count = 0;
  bool morph = false;
};

/// Validates a payload; the error is the message text.
[[nodiscard]] std::expected<VectorPayloadLayout, std::string> parse_vector_payload(
    std::span<const std::uint8_t> bytes);

/// Merges the payloads of a base and a target resource of the same canvas
/// into a morph payload, which replaces the base's payload, size and hash.
[[nodiscard]] VectorResult<CompiledResource> merge_morph_vector_payloads(CompiledResource base,
                                                                         const CompiledResource& target);

/// Darkens red, green and blue of every path by `dim` (0 leaves them, 255
/// makes them black) and renews the content hash.
[[nodiscard]] VectorResult<void> dim_vector_payload_colors(CompiledResource& resource, std::uint8_t dim);

struct VectorPayloadStats {
  std::uint64_t points = 0;
  std::uint16_t paths = 0;
  bool morph = false;
};

/// Statistics of a payload this compiler produced (an invalid one is an internal error).
[[nodiscard]] VectorPayloadStats vector_payload_stats(std::span<const std::uint8_t> bytes);

// ---- SVG sources and element selection ----------------------------------------------

/// The largest SVG source read, in bytes.
inline constexpr std::size_t kSvgSourceLimit = file_bound(FileKind::Svg);

[[nodiscard]] bool has_svg_extension(const std::filesystem::path& path);
/// The source text through the project file system, at most 2 MiB, UTF-8.
[[nodiscard]] VectorResult<std::string> read_svg_source(const FileReads& reads, const std::filesystem::path& path);
/// Checks `text` (document pass) and builds its render tree; `path` names it in messages.
[[nodiscard]] VectorResult<SvgTree> load_svg_tree(const std::filesystem::path& path, std::string_view text,
                                                  SvgCheckMode mode);

/// The box of the whole drawing (no id) or of one element's painted bounds snapped outward.
[[nodiscard]] VectorResult<ElementBox> select_svg_element(const FileReads& reads, const SvgTree& tree,
                                                          const std::filesystem::path& path,
                                                          std::optional<std::string_view> element_id);

/// An element box placed on a canvas of cw x ch pixels.
struct CanvasPlacement {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  ElementBox placed;  ///< the placed pixels in document units
  friend bool operator==(const CanvasPlacement&, const CanvasPlacement&) = default;
};

[[nodiscard]] VectorResult<CanvasPlacement> place_svg_on_canvas(float document_width, float document_height,
                                                                const ElementBox& box, std::uint32_t canvas_width,
                                                                std::uint32_t canvas_height);

using SvgSize = std::pair<std::uint32_t, std::uint32_t>;

[[nodiscard]] VectorResult<SvgSize> svg_source_size(const FileReads& reads, const std::filesystem::path& path,
                                                    std::optional<std::string_view> element_id);
[[nodiscard]] VectorResult<CompiledResource> compile_svg_vector(const FileReads& reads,
                                                                const std::filesystem::path& path,
                                                                std::optional<std::string_view> element_id);
[[nodiscard]] VectorResult<CompiledResource> compile_svg_canvas_vector(
    const FileReads& reads, const std::filesystem::path& path, const std::optional<std::filesystem::path>& morph_target,
    std::optional<std::string_view> element_id, std::uint32_t canvas_width, std::uint32_t canvas_height);
[[nodiscard]] VectorResult<CompiledResource> compile_svg_morph_vector(const FileReads& reads,
                                                                      const std::filesystem::path& base,
                                                                      const std::filesystem::path& target,
                                                                      std::optional<std::string_view> element_id);
[[nodiscard]] VectorResult<CanvasPlacement> svg_image_geometry(const FileReads& reads,
    const std::filesystem::path& path, const std::optional<std::filesystem::path>& morph_target,
    std::optional<std::string_view> element_id, std::uint32_t canvas_width, std::uint32_t canvas_height);
[[nodiscard]] VectorResult<SvgSize> check_svg_morph_pair(const FileReads& reads, const std::filesystem::path& base,
                                                         const std::filesystem::path& target,
                                                         std::optional<std::string_view> element_id);

/// A new root viewBox value that takes in `bounds` (left, top, right, bottom),
/// proved by compiling the rewritten drawing; none when no such fix exists.
[[nodiscard]] std::optional<std::string> suggest_svg_view_box(const FileReads& reads, const std::filesystem::path& path,
                                                              const SvgTree& tree,
                                                              std::optional<std::string_view> element_id,
                                                              const geom::Rect& bounds);

// ---- Build-time rasterisation -------------------------------------------------------

/// How a drawing is fitted into a raster: "cover" (uniform, the larger
/// factor), "fill" and "stretch" (each axis alone), anything else contain
/// (uniform, the smaller factor); alignments within 0..1.
struct SvgFit {
  std::string mode = "contain";
  double align_x = 0.5;
  double align_y = 0.5;
};

/// Pixels as RGBA, 8 bits a channel, straight alpha, rows tightly packed.
struct RgbaRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

/// Renders a drawing, or one element of it, within the build-time budgets.
[[nodiscard]] VectorResult<RgbaRaster> rasterize_svg(const FileReads& reads, const std::filesystem::path& path,
                                                     std::uint32_t width, std::uint32_t height, const SvgFit& fit,
                                                     std::optional<std::string_view> element_id);

/// Checks a raster size, fit and alignment and renders `box` of `tree` into it.
[[nodiscard]] VectorResult<RgbaRaster> validate_svg_raster_size(const SvgTree& tree, const ElementBox& box,
                                                                std::uint32_t width, std::uint32_t height,
                                                                std::string_view fit_mode, float align_x,
                                                                float align_y);

/// The native-size checks of a baked SVG image resource (width and height
/// within 16 bits; pixels, stride padding and alpha plane within 4 MiB),
/// then the raster. The codec steps run in the image encoders.
[[nodiscard]] VectorResult<RgbaRaster> rasterize_svg_for_resource(
    const FileReads& reads, const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
    bool pixels_32bit, std::uint32_t row_alignment, const SvgFit& fit, std::optional<std::string_view> element_id);

// ---- The svg-info report -----------------------------------------------------------

/// The report of one SVG file (see svg_info.cpp for its keys).
[[nodiscard]] VectorResult<nlohmann::json> svg_info_report(const FileReads& reads, const std::filesystem::path& path,
                                                           std::optional<std::string_view> element_id);

/// The non-empty ids of the tree in document order, at most 256, and whether more exist.
[[nodiscard]] std::pair<std::vector<std::string>, bool> collect_svg_element_ids(const SvgTree& tree);

/// One element row: whether the element (or, with no id, the whole drawing)
/// compiles alone, its bounds, paths, points and cache sizes, or the reason.
[[nodiscard]] nlohmann::json svg_element_row(const FileReads& reads, const std::filesystem::path& path,
                                             const SvgTree& tree, std::optional<std::string_view> element_id);

}  // namespace kav
