// Reading SVG sources and the entry points that compile, measure and place
// them: read (2 MiB, UTF-8), check, parse, select, place, compile.

#include <cmath>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/number.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "compiler/vector/svg/svg_reader.h"
#include "compiler/vector/vector.h"

namespace kav {
namespace {

/// A drawing read, checked strictly and parsed, with its element box.
struct SelectedDrawing {
  SvgTree tree;
  // In document units; for a single element these are its painted bounds snapped outward, not the
  // size of the tree.
  ElementBox box;
};

// Both loaders below start here, so every compile, measure and placement in this file uses the
// strict check. A caller that wants the permissive mode has to call load_svg_tree itself.
VectorResult<SvgTree> load_strict(const FileReads& reads, const std::filesystem::path& path) {
  auto text = read_svg_source(reads, path);
  if (!text) return std::unexpected(text.error());
  return load_svg_tree(path, *text, SvgCheckMode::Strict);
}

VectorResult<SelectedDrawing> load_selected(const FileReads& reads, const std::filesystem::path& path,
                                            std::optional<std::string_view> element_id) {
  auto tree = load_strict(reads, path);
  if (!tree) return std::unexpected(tree.error());
  // Selection needs the tree intact, so the tree is moved into the result only after this
  // succeeds.
  auto box = select_svg_element(reads, *tree, path, element_id);
  if (!box) return std::unexpected(box.error());
  return SelectedDrawing{std::move(*tree), *box};
}

/// Two drawings of one morph and the union of their element boxes.
struct MorphPair {
  SvgTree base;
  SvgTree target;
  ElementBox box;
};

// Loads both files before comparing them, then looks up the same element id in each. An id found
// in just one of the drawings therefore fails the pair.
VectorResult<MorphPair> load_svg_morph_pair(const FileReads& reads, const std::filesystem::path& base_path,
                                            const std::filesystem::path& target_path,
                                            std::optional<std::string_view> element_id) {
  auto base = load_strict(reads, base_path);
  if (!base) return std::unexpected(base.error());
  auto target = load_strict(reads, target_path);
  if (!target) return std::unexpected(target.error());
  // The comparison is exact, so 100 against 100.5 is refused. Canvas placement later takes the
  // document size from the base alone, which is valid for the target only when the two sizes
  // agree. Checking before selection also means a size mismatch is reported ahead of any element
  // error.
  if (base->width != target->width || base->height != target->height) {
    return std::unexpected(vector_error("morph SVGs must have identical viewport dimensions"));
  }
  auto a = select_svg_element(reads, *base, base_path, element_id);
  if (!a) return std::unexpected(a.error());
  auto b = select_svg_element(reads, *target, target_path, element_id);
  if (!b) return std::unexpected(b.error());
  ElementBox box;
  // The origin must be set first, since the extents below subtract it. For boxes (10, 12, 11, 8)
  // and (10, 10, 10, 10) the origin is (10, 10), the right edge is max(21, 20) = 21 and the bottom
  // is max(20, 20) = 20, giving a size of 11 by 10.
  box.x = std::min(a->x, b->x);
  box.y = std::min(a->y, b->y);
  box.width = std::max(a->x + a->width, b->x + b->width) - box.x;
  box.height = std::max(a->y + a->height, b->y + b->height) - box.y;
  return MorphPair{std::move(*base), std::move(*target), box};
}

// Rounds up before converting, so a height of 100.5 becomes 101; a plain cast would drop the last
// partial row.
SvgSize rounded_size(const ElementBox& box) {
  return {saturating_cast<std::uint32_t>(std::ceil(box.width)), saturating_cast<std::uint32_t>(std::ceil(box.height))};
}

}  // namespace

// A name without an extension gives false, even when the whole name is "svg".
bool has_svg_extension(const std::filesystem::path& path) {
  auto extension = path_extension(path);
  return extension && eq_ignore_ascii_case(*extension, "svg");
}

VectorResult<std::string> read_svg_source(const FileReads& reads, const std::filesystem::path& path) {
  auto bytes = fs_read_within(reads, path, kSvgSourceLimit);
  if (!bytes) return std::unexpected(vector_error_in(path, display_path(path) + ": " + bytes.error().message));
  // The bytes are copied unchanged, so the index in a UTF-8 error is a byte offset into the file.
  std::string text(bytes->begin(), bytes->end());
  if (auto bad = find_utf8_error(text)) return std::unexpected(vector_error_in(path, display_path(path) + ": " + bad->message()));
  // Catches a read that returned more than the limit without failing. It runs after the UTF-8
  // check, so text that is both malformed and too long is reported as malformed.
  if (text.size() > kSvgSourceLimit) return std::unexpected(vector_error("SVG exceeds 2 MiB source limit"));
  return text;
}

// Works on text already in memory and uses the path only for messages, so a rewritten drawing can
// be loaded under the name of its source file. The mode affects the document check alone; parsing
// and tree building are the same for both modes.
VectorResult<SvgTree> load_svg_tree(const std::filesystem::path& path, std::string_view text, SvgCheckMode mode) {
  auto doc = svg::parse_xml(text);
  if (!doc) return std::unexpected(vector_error(doc.error()));
  const std::string name = display_path(path);
  // The check runs on the parsed document before the tree is built, so what the mode forbids is
  // reported from here and not by the reader.
  if (auto checked = svg::check_svg_document(*doc, name, mode); !checked) {
    return std::unexpected(vector_error_in(path, checked.error()));
  }
  auto tree = svg::read_svg_tree(*doc, svg::SvgReadOptions{name});
  if (!tree) return std::unexpected(vector_error_in(path, tree.error()));
  return std::move(*tree);
}

// Measures the selected box, not the document: an element snapped to 11 by 8 inside a 24 by 24
// drawing gives 11 by 8. Without an id the box is the whole drawing.
VectorResult<SvgSize> svg_source_size(const FileReads& reads, const std::filesystem::path& path,
                                      std::optional<std::string_view> element_id) {
  auto drawing = load_selected(reads, path, element_id);
  if (!drawing) return std::unexpected(drawing.error());
  return rounded_size(drawing->box);
}

VectorResult<CompiledResource> compile_svg_vector(const FileReads& reads, const std::filesystem::path& path,
                                               std::optional<std::string_view> element_id) {
  auto drawing = load_selected(reads, path, element_id);
  if (!drawing) return std::unexpected(drawing.error());
  // With no canvas given, the resource takes the box size rounded up, which matches what
  // svg_source_size reports for the same element.
  return compile_svg_tree_vector(path.native(), drawing->tree, element_id, drawing->box, std::nullopt);
}

// The canvas arguments set the scale; they are not the size of the result. A 24 unit drawing on a
// 48 pixel canvas is doubled, so an 11 by 8 element becomes a resource of 22 by 16. Its position
// on the canvas is not returned here; svg_image_geometry gives it.
VectorResult<CompiledResource> compile_svg_canvas_vector(const FileReads& reads, const std::filesystem::path& path,
                                                      const std::optional<std::filesystem::path>& morph_target,
                                                      std::optional<std::string_view> element_id,
                                                      std::uint32_t canvas_width, std::uint32_t canvas_height) {
  if (!morph_target) {
    auto drawing = load_selected(reads, path, element_id);
    if (!drawing) return std::unexpected(drawing.error());
    auto placement = place_svg_on_canvas(drawing->tree.width, drawing->tree.height, drawing->box, canvas_width,
                                         canvas_height);
    if (!placement) return std::unexpected(placement.error());
    // Compiles the placed box and not the selected one, because it describes in document units the
    // very pixels the resource covers.
    return compile_svg_tree_vector(path.native(), drawing->tree, element_id, placement->placed,
                                   std::pair{static_cast<std::uint32_t>(placement->width),
                                             static_cast<std::uint32_t>(placement->height)});
  }
  auto pair = load_svg_morph_pair(reads, path, *morph_target, element_id);
  if (!pair) return std::unexpected(pair.error());
  // One placement is made from the union box and used for both states. Merging needs payloads of
  // the same canvas, and separate placements could give the states different sizes and origins.
  auto placement = place_svg_on_canvas(pair->base.width, pair->base.height, pair->box, canvas_width, canvas_height);
  if (!placement) return std::unexpected(placement.error());
  const std::pair canvas{static_cast<std::uint32_t>(placement->width), static_cast<std::uint32_t>(placement->height)};
  auto base = compile_svg_tree_vector(path.native(), pair->base, element_id, placement->placed, canvas);
  if (!base) return std::unexpected(base.error());
  auto target = compile_svg_tree_vector(morph_target->native(), pair->target, element_id,
                                        placement->placed, canvas);
  if (!target) return std::unexpected(target.error());
  // The base is moved in because the merge rewrites its payload and returns it; the target is only
  // read.
  return merge_morph_vector_payloads(std::move(*base), *target);
}

// Both states are compiled with the union box and no canvas, so each rounds the same size up and
// the two canvases match for the merge.
VectorResult<CompiledResource> compile_svg_morph_vector(const FileReads& reads, const std::filesystem::path& base_path,
                                                     const std::filesystem::path& target_path,
                                                     std::optional<std::string_view> element_id) {
  auto pair = load_svg_morph_pair(reads, base_path, target_path, element_id);
  if (!pair) return std::unexpected(pair.error());
  auto base = compile_svg_tree_vector(base_path.native(), pair->base, element_id, pair->box, std::nullopt);
  if (!base) return std::unexpected(base.error());
  auto target =
      compile_svg_tree_vector(target_path.native(), pair->target, element_id, pair->box, std::nullopt);
  if (!target) return std::unexpected(target.error());
  return merge_morph_vector_payloads(std::move(*base), *target);
}

// Repeats the loading and placement of compile_svg_canvas_vector without compiling, so for the
// same arguments its left and top belong to that resource. A change to the placement in one of the
// two must be made in the other, or images would be drawn at the wrong position.
VectorResult<CanvasPlacement> svg_image_geometry(const FileReads& reads, const std::filesystem::path& path,
                                                 const std::optional<std::filesystem::path>& morph_target,
                                                 std::optional<std::string_view> element_id,
                                                 std::uint32_t canvas_width, std::uint32_t canvas_height) {
  if (morph_target) {
    auto pair = load_svg_morph_pair(reads, path, *morph_target, element_id);
    if (!pair) return std::unexpected(pair.error());
    return place_svg_on_canvas(pair->base.width, pair->base.height, pair->box, canvas_width, canvas_height);
  }
  auto drawing = load_selected(reads, path, element_id);
  if (!drawing) return std::unexpected(drawing.error());
  return place_svg_on_canvas(drawing->tree.width, drawing->tree.height, drawing->box, canvas_width, canvas_height);
}

// Proves that both files load, share a viewport size and contain the element, then returns the
// rounded union size. Nothing is compiled or merged, so an error from those steps shows up only in
// the compile functions.
VectorResult<SvgSize> check_svg_morph_pair(const FileReads& reads, const std::filesystem::path& base,
                                           const std::filesystem::path& target,
                                           std::optional<std::string_view> element_id) {
  auto pair = load_svg_morph_pair(reads, base, target, element_id);
  if (!pair) return std::unexpected(pair.error());
  return rounded_size(pair->box);
}

}  // namespace kav
