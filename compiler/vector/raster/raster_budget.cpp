// The work budgets of a build-time render, checked before anything is
// drawn: each group's layer is estimated at the final scale, and nodes,
// path points and filter work are counted over the tree and over the
// content of every clip path, mask and pattern, with shared counters.

#include <cmath>

#include "compiler/vector/raster/raster.h"

namespace kav::raster {
namespace {

using namespace svg;

constexpr std::size_t kMaxGroupLevels = 32;
// At four bytes a pixel this is one layer of 4096 x 4096. It caps a single layer, the sum over the
// walk, and the filter work below.
constexpr double kMaxLayerBytes = 67108864;
constexpr std::size_t kMaxNodes = 4096;
constexpr std::size_t kMaxPathPoints = 131072;
constexpr std::size_t kMaxFilterPrimitives = 64;

class BudgetWalk {
 public:
  BudgetWalk(double sx, double sy) : sx_(sx), sy_(sy) {}

  std::expected<void, std::string> group(const Group& g, std::size_t level) {
    // The root enters at level 0, so 32 nested groups pass and the 33rd is refused. Testing on
    // entry also bounds the recursion.
    if (level > kMaxGroupLevels) return std::unexpected("SVG raster exceeds 32 group levels");
    if (g.layer_bounding_box) {
      const double bytes = std::ceil(g.layer_bounding_box->width() * sx_) *
                           std::ceil(g.layer_bounding_box->height() * sy_) * 4;
      // NaN compares false with the limit and would slip past it, for example from a zero width
      // times an infinite scale, hence the finite test.
      if (!std::isfinite(bytes) || bytes > kMaxLayerBytes) {
        return std::unexpected("SVG raster layer exceeds the 64 MiB build-time work budget");
      }
      layer_bytes_ = std::min(layer_bytes_ + bytes, 1e300);
      // Layers are summed even when each fits alone: two of 40 MiB pass the test above and stop
      // here.
      if (layer_bytes_ > kMaxLayerBytes) {
        return std::unexpected("SVG raster layers exceed the 64 MiB build-time work budget");
      }
    }
    for (const Node& child : g.children) {
      if (++nodes_ > kMaxNodes) return std::unexpected("SVG raster exceeds 4096 normalized nodes");
      if (const PathNode* p = child.path()) {
        points_ += p->data.points.size();
        if (points_ > kMaxPathPoints) return std::unexpected("SVG raster exceeds 131072 path points");
      } else if (auto walked = group(*child.group(), level + 1); !walked) {
        return walked;
      }
    }
    return {};
  }

  [[nodiscard]] double layer_bytes() const { return layer_bytes_; }

 private:
  double sx_;
  double sy_;
  double layer_bytes_ = 0;
  std::size_t nodes_ = 0;
  std::size_t points_ = 0;
};

}  // namespace

// One BudgetWalk serves the tree and every clip, mask and pattern, so nodes, points and bytes add
// up, while the nesting level starts again from 0 at each root.
std::expected<void, std::string> check_raster_budgets(const SvgTree& tree, double sx, double sy) {
  BudgetWalk walk(sx, sy);
  if (auto walked = walk.group(tree.root, 0); !walked) return walked;
  for (const auto& clip : tree.clip_paths) {
    if (auto walked = walk.group(*clip->root, 0); !walked) return walked;
  }
  for (const auto& mask : tree.masks) {
    if (auto walked = walk.group(*mask->root, 0); !walked) return walked;
  }
  for (const auto& pattern : tree.patterns) {
    if (auto walked = walk.group(*pattern->root, 0); !walked) return walked;
  }
  std::size_t primitives = 0;
  for (const auto& filter : tree.filters) primitives += filter->primitives.size();
  // layer_bytes() is complete only after the walks above. Each primitive is charged the full layer
  // total, so 4 primitives leave room for 16 MiB of layers; the floor of 1 keeps a tree without
  // filters at the plain limit.
  if (primitives > kMaxFilterPrimitives ||
      std::max<double>(1, static_cast<double>(primitives)) * walk.layer_bytes() > kMaxLayerBytes) {
    return std::unexpected("SVG raster filters exceed the build-time work budget");
  }
  return {};
}

}  // namespace kav::raster
