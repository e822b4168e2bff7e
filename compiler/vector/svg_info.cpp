// The svg-info report: whether an SVG file can be a vector image and what
// it would cost, as a JSON object value (keys print in byte order):
//
//   cache_estimate_note  always "intrinsic size only; ..."
//   canvas_px            [document width, document height]
//   elements             the given element id alone, or the tree's ids (at most 256)
//   elements_truncated   more than 256 ids and none given
//   image                the row of the element asked about, or of the whole drawing
//                        ("id" null) when none was (svg_element_row)
//   schema_version       1
//   source               the path as given
//
// Only a read or parse failure fails the report; a drawing that cannot be
// compiled is reported with "supported" false and the reason.

#include <nlohmann/json.hpp>

#include "compiler/support/path.h"
#include "compiler/vector/vector.h"

namespace kav {
namespace {

constexpr std::size_t kMaxListedIds = 256;

class IdCollector {
 public:
  void group(const svg::Group& g) {
    for (const svg::Node& child : g.children) {
      if (truncated_) return;
      if (!child.id().empty()) {
        if (ids_.size() == kMaxListedIds) {
          truncated_ = true;
          return;
        }
        ids_.push_back(child.id());
      }
      if (const svg::Group* inner = child.group()) group(*inner);
    }
  }

  std::vector<std::string> ids_;
  bool truncated_ = false;
};

}  // namespace

std::pair<std::vector<std::string>, bool> collect_svg_element_ids(const SvgTree& tree) {
  IdCollector collector;
  collector.group(tree.root);
  return {std::move(collector.ids_), collector.truncated_};
}

nlohmann::json svg_element_row(const FileReads& reads, const std::filesystem::path& path, const SvgTree& tree,
                               std::optional<std::string_view> element_id) {
  nlohmann::json row = nlohmann::json::object();
  row["id"] = element_id ? nlohmann::json(std::string(*element_id)) : nlohmann::json(nullptr);
  row["supported"] = false;
  auto box = select_svg_element(reads, tree, path, element_id);
  if (!box) {
    row["reason"] = box.error().message();
    return row;
  }
  row["bounds_px"] = nlohmann::json::array({static_cast<double>(box->x), static_cast<double>(box->y),
                                            static_cast<double>(box->width), static_cast<double>(box->height)});
  auto payload = compile_svg_tree_vector(display_path(path), tree, element_id, *box, std::nullopt);
  if (!payload) {
    row["reason"] = payload.error().message();
    return row;
  }
  const VectorPayloadStats stats = vector_payload_stats(payload->payload);
  const std::uint64_t pixels = std::uint64_t{payload->width} * payload->height;
  row["supported"] = true;
  row["paths"] = stats.paths;
  row["points"] = stats.points;
  row["encoded_bytes"] = static_cast<std::uint64_t>(payload->payload.size());
  row["intrinsic_cache_bytes"] = {{"a8", pixels}, {"argb8888", pixels * 4}};
  return row;
}

VectorResult<nlohmann::json> svg_info_report(const FileReads& reads, const std::filesystem::path& path,
                                             std::optional<std::string_view> element_id) {
  auto text = read_svg_source(reads, path);
  if (!text) return std::unexpected(text.error());
  auto tree = load_svg_tree(path, *text, SvgCheckMode::Strict);
  if (!tree) return std::unexpected(tree.error());

  nlohmann::json report = nlohmann::json::object();
  report["schema_version"] = 1;
  report["source"] = display_path(path);
  report["canvas_px"] = nlohmann::json::array({static_cast<double>(tree->width), static_cast<double>(tree->height)});
  report["image"] = svg_element_row(reads, path, *tree, element_id);
  if (element_id) {
    report["elements"] = nlohmann::json::array({std::string(*element_id)});
    report["elements_truncated"] = false;
  } else {
    auto [ids, truncated] = collect_svg_element_ids(*tree);
    report["elements"] = ids;
    report["elements_truncated"] = truncated;
  }
  report["cache_estimate_note"] = "intrinsic size only; actual cache size depends on target dimensions";
  return report;
}

}  // namespace kav
