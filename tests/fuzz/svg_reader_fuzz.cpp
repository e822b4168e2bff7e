// libFuzzer harness for the SVG reader. Every input is read as an SVG
// source in both check modes; what reads is compiled into a vector payload,
// its element ids are selected one by one, and the payload is validated.
// Bad input must end in an error, never a crash, a hang or unbounded work.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/support/text.h"
#include "compiler/vector/svg/svg_reader.h"
#include "compiler/vector/vector.h"

namespace {

void compile_tree(const kav::SvgTree& tree) {
  const kav::ElementBox whole{0, 0, tree.width, tree.height};
  auto payload = kav::compile_svg_tree_vector("fuzz.svg", tree, std::nullopt, whole, std::nullopt);
  if (payload) {
    auto layout = kav::parse_vector_payload(payload->payload);
    if (!layout) __builtin_trap();  // the compiler wrote a payload its own reader refuses
  }
  auto [ids, truncated] = kav::collect_svg_element_ids(tree);
  (void)truncated;
  for (std::size_t i = 0; i < ids.size() && i < 8; ++i) {
    const kav::svg::Node* node = kav::svg::find_node(tree, ids[i]);
    if (!node) continue;
    auto bounds = kav::svg::painted_bounds(*node);
    if (!bounds || !(bounds->width() > 0) || !(bounds->height() > 0)) continue;
    const kav::ElementBox box{bounds->left, bounds->top, bounds->width(), bounds->height()};
    (void)kav::compile_svg_tree_vector("fuzz.svg", tree, ids[i], box, std::pair{64u, 64u});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!kav::is_valid_utf8(text)) return 0;
  for (kav::SvgCheckMode mode : {kav::SvgCheckMode::Strict, kav::SvgCheckMode::Permissive}) {
    auto tree = kav::load_svg_tree("fuzz.svg", text, mode);
    if (tree) compile_tree(*tree);
  }
  // The reader alone, without the document pass, must hold up as well.
  auto doc = kav::svg::parse_xml(text);
  if (doc) {
    auto tree = kav::svg::read_svg_tree(*doc);
    if (tree) compile_tree(*tree);
  }
  return 0;
}
