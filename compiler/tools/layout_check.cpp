// The layout check: advice on the static root boxes of one scene, after the scene compiled.
//
// Only objects the check can judge from the text alone are looked at: root objects of a
// simple type with explicit numeric x, y, w and h and nothing dynamic, nested or transformed.
// Every other object gets a note that it was skipped. Drawer paint order and image storage
// are judged whatever the switches; bounds and overlaps with the layout switch, the inscribed
// circle with the round-screen switch. The overlap review is bounded: pairs are compared in x
// order and the review stops after 4096 comparisons or 32 findings with one closing note.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/number.h"
#include "compiler/support/path.h"
#include "compiler/tools/tools.h"
#include "compiler/tools/tools_codes.h"

namespace kav {
namespace {

// Comparisons count each pair whose x ranges meet, whether or not the boxes intersect; findings
// count only real intersections. Both totals run over the whole review, not per box.
constexpr std::size_t kOverlapComparisonBudget = 4096;
constexpr std::size_t kOverlapFindingBudget = 32;

constexpr std::string_view kSkippedMessage =
    "Layout advice skipped: only explicit static root x/y/w/h boxes are supported; dynamic geometry, parent "
    "transforms, component viewports and visibility require runtime inspection.";
constexpr std::string_view kDrawerOrderAdvice =
    "If the branch should stay beneath the drawer, place its content before the drawer and keep drawer content "
    "together. Update numeric parent references when moving objects; parent_name preserves named relationships.";
constexpr std::string_view kStorageScaleAdvice =
    "Use store_scale only when future runtime enlargement does not need the original resolution; raw store does not "
    "support it.";
constexpr std::string_view kOverlapAdvice =
    "Inspect screenshots; for interactive overlap, tap the intersection with an exact callback expectation and check "
    "underlying application state. Intended overlaps can remain unchanged.";
constexpr std::string_view kOverlapLimitMessage =
    "Overlap review reached its diagnostic budget; remaining boxes require inspection and runtime probes.";

using LayoutNameMap = std::map<std::string, std::size_t, std::less<>>;
using LayoutParents = std::vector<std::optional<std::size_t>>;
using LayoutBox = std::array<std::optional<double>, 4>;  ///< x, y, w, h

/// Object name -> index; the last of several objects with one name wins.
LayoutNameMap layout_object_name_set(const nlohmann::json& objects) {
  // Objects without a name are left out, so they can be reached as parents only by index.
  LayoutNameMap names;
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (const std::string* name = json_field_str_ptr(objects[i], "name")) names.insert_or_assign(*name, i);
  return names;
}

/// Each object's parent: its parent_name when that names an object, else its parent index.
LayoutParents layout_resolve_parent(const nlohmann::json& objects, const LayoutNameMap& names) {
  // Starts with every object parentless. Each link stored later is an index below the object
  // count, so following links never leaves the vector. Links may still form loops, or point an
  // object at itself.
  LayoutParents parents(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // A parent_name that matches no object does not end the lookup: the numeric parent below is
    // tried next. When the name does match, the continue keeps the index from overriding it.
    if (const std::string* name = json_field_str_ptr(objects[i], "parent_name"))
      if (const auto found = names.find(*name); found != names.end()) {
        parents[i] = found->second;
        continue;
      }
    // An index at or past the object count is dropped and leaves the object parentless.
    if (const auto index = json_field_u64(objects[i], "parent"); index && *index < objects.size())
      parents[i] = static_cast<std::size_t>(*index);
  }
  return parents;
}

// A slot stays empty when its key is absent or its value is not a number. is_static_root_box later
// refuses any box with an empty slot, and only after that are the four values dereferenced.
LayoutBox layout_read_box(const nlohmann::json& object) {
  LayoutBox box;
  constexpr std::array<std::string_view, 4> kKeys{"x", "y", "w", "h"};
  for (std::size_t k = 0; k < kKeys.size(); ++k)
    if (const nlohmann::json* member = json_member(object, kKeys[k]); member != nullptr && member->is_number())
      box[k] = member->get<double>();
  return box;
}

// Ties a finding to the scene file and to one element, for example "$.objects[3]". The index must
// be the position in the scene's objects array, not a position in a filtered or sorted list.
Diagnostic layout_object_json_path(const std::optional<std::filesystem::path>& scene_path, std::size_t index,
                                   const DiagnosticCode& code, std::string message) {
  Diagnostic d = diagnostic_with_file(make_diagnostic(code, std::move(message)), scene_path);
  return diagnostic_at_path(std::move(d), "$.objects[" + std::to_string(index) + "]");
}

/// Whether the ancestor chain of an object holds an object that satisfies a predicate. A
/// chain follows the parent links until an object without one; a chain that loops has met
/// every object it will ever meet once it comes back. Answers are kept, so asking for every
/// object costs one pass over the links.
template <typename Predicate>
class LayoutChainQuery {
 public:
  // Holds the parent links by reference, so the caller's vector must outlive the query. One query
  // serves one predicate, because the kept answers are valid for that predicate alone.
  LayoutChainQuery(const LayoutParents& parents, Predicate predicate)
      : parents_(parents), predicate_(predicate), state_(parents.size(), kUnknown) {}

  // The starting object is not tested itself, only what lies above it, unless a loop leads back to
  // it. With links 5 -> 3 -> 1 and a predicate that holds for 1, the calls for 5 and 3 answer yes,
  // while 1 is judged by its own ancestors.
  bool ancestors_match(std::size_t start) {
    if (state_[start] == kYes || state_[start] == kNo) return state_[start] == kYes;
    std::vector<std::size_t> walked{start};
    state_[start] = kWalking;
    bool found = false;
    for (std::optional<std::size_t> at = parents_[start]; at; at = parents_[*at]) {
      // The predicate must be asked before the stored state is read: a stored answer for an object
      // covers its ancestors and says nothing about the object itself.
      if (predicate_(*at)) {
        found = true;
        break;
      }
      if (state_[*at] != kUnknown) {
        found = state_[*at] == kYes;  // a loop back into this walk meets nothing new
        break;
      }
      state_[*at] = kWalking;
      walked.push_back(*at);
    }
    // One answer fits every object walked, since each lies below the point where the walk ended.
    // This also replaces every walking mark, so none survives into the next call.
    for (std::size_t i : walked) state_[i] = found ? kYes : kNo;
    return found;
  }

 private:
  enum : std::uint8_t { kUnknown, kWalking, kYes, kNo };
  const LayoutParents& parents_;
  Predicate predicate_;
  std::vector<std::uint8_t> state_;
};

/// Drawer findings: a branch under an earlier object that sits between a drawer and its
/// last piece of content paints in the middle of the drawer.
void check_drawer_order(const nlohmann::json& objects, const LayoutParents& parents,
                        const std::optional<std::filesystem::path>& scene_path, std::vector<Diagnostic>& out) {
  // Example: 0 is a panel, 1 a drawer, 2 and 4 are children of 1, and 3 is a child of 0. The last
  // drawer content is 4, and 3 lies between with an ancestor before the drawer, so 3 is reported.
  const std::size_t count = objects.size();
  for (std::size_t drawer = 0; drawer < count; ++drawer) {
    if (!json_field_str_is(objects[drawer], "type", "drawer")) continue;
    LayoutChainQuery inside(parents, [drawer](std::size_t at) { return at == drawer; });
    std::size_t last = drawer;
    // Searches from the end down to drawer + 1, so the first hit is the last content. The
    // decrement inside the condition keeps the unsigned index from wrapping below zero.
    for (std::size_t j = count; j-- > drawer + 1;)
      if (inside.ancestors_match(j)) {
        last = j;
        break;
      }
    // With no content after the drawer, nothing can come between the two.
    if (last == drawer) continue;
    // Only objects with an ancestor listed before the drawer qualify. A parentless object between
    // the drawer and its last content is not reported.
    LayoutChainQuery earlier(parents, [drawer](std::size_t at) { return at < drawer; });
    for (std::size_t k = drawer + 1; k < last; ++k) {
      // The inside test is needed even though the other looks sufficient: when the drawer itself
      // hangs under an earlier object, its own children have that earlier ancestor too and would
      // otherwise be reported.
      if (inside.ancestors_match(k) || !earlier.ancestors_match(k)) continue;
      const std::string* name = json_field_str_ptr(objects[drawer], "name");
      const std::string label = name != nullptr ? *name : "objects[" + std::to_string(drawer) + "]";
      out.push_back(diagnostic_with_suggestion(
          layout_object_json_path(scene_path, k, tools_codes::kLayoutDrawerOrder,
                                  "A branch under an earlier object is interleaved with drawer " + label +
                                      " and its children. Paint order follows objects[], so this branch may cover "
                                      "the drawer background while later drawer controls remain above it."),
          suggestion_hint(kDrawerOrderAdvice)));
      // One finding per drawer is enough; it points at the first interleaved object.
      break;
    }
  }
}

/// Whether the check can judge an object from its own explicit box.
bool is_static_root_box(const nlohmann::json& object, const LayoutBox& box) {
  if (!object.is_object()) return false;
  // A root object either has no parent member or writes the integer -1. Any other value, including
  // a valid index such as 0, disqualifies it.
  if (const nlohmann::json* parent = json_member(object, "parent");
      parent != nullptr && json_int64(*parent) != std::optional<std::int64_t>(-1))
    return false;
  // The mere presence of parent_name disqualifies the object, even if the name matches nothing.
  if (json_has_member(object, "parent_name")) return false;
  const std::string* type = json_field_str_ptr(object, "type");
  constexpr std::array<std::string_view, 7> kStaticTypes{"arc", "rect", "image", "label", "shape", "button", "toggle"};
  if (type == nullptr || std::find(kStaticTypes.begin(), kStaticTypes.end(), *type) == kStaticTypes.end()) return false;
  for (const auto& [key, value] : object.items()) {
    // A "dynamic_" key is tolerated only when its value is false. Any other value, boolean or not,
    // means the geometry may change at run time.
    if (key.starts_with("dynamic_") && (!value.is_boolean() || value.get<bool>())) return false;
    // A nested object under any key disqualifies, which also covers sizes written as objects.
    // Arrays pass.
    if (value.is_object()) return false;
    // These keys disqualify by presence, whatever their value: even "visible": true causes a skip.
    if (key == "scale" || key == "visible" || key == "rotation" || key == "scalable") return false;
  }
  return std::all_of(box.begin(), box.end(), [](const std::optional<double>& v) { return v.has_value(); });
}

/// A box clipped to the screen, as whole pixels, for the overlap review.
struct OverlapCandidate {
  std::string label;
  std::size_t index = 0;
  // Half-open ranges: x1 and y1 are the first pixels outside the box, so boxes that only share an
  // edge do not intersect.
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Adds what helps a reader find the object, for example "$.objects[4] (name=ok, callback=save)";
// without a name or callback it is the path alone.
std::string overlap_label(const nlohmann::json& object, std::size_t index) {
  std::string label = "$.objects[" + std::to_string(index) + "]";
  std::vector<std::string> parts;
  if (const std::string* name = json_field_str_ptr(object, "name")) parts.push_back("name=" + *name);
  if (const std::string* callback = json_field_str_ptr(object, "callback")) parts.push_back("callback=" + *callback);
  if (parts.empty()) return label;
  label += " (" + parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) label += ", " + parts[i];
  return label + ")";
}

std::string box_text(double x, double y, double w, double h) {
  return "(" + format_float(x) + "," + format_float(y) + "," + format_float(w) + "," + format_float(h) + ")";
}

/// Image storage: a runtime-fit image stored with at least twice the pixels its box shows.
std::optional<Diagnostic> check_image_storage(const FileReads& reads, const nlohmann::json& object, std::size_t index,
                                              double w, double h,
                                              const std::optional<std::filesystem::path>& scene_path,
                                              std::span<const LayoutImageRecord> records) {
  // A store_scale below 1 already reduces the stored picture, so there is nothing to advise. A
  // value of 1 or more, or one that is not a number, does not stop the check.
  if (const nlohmann::json* scale = json_member(object, "store_scale");
      scale != nullptr && scale->is_number() && scale->get<double>() < 1.0)
    return std::nullopt;
  // An object with no fit is left alone, as are stretch and fill.
  const std::string* fit = json_field_str_ptr(object, "fit");
  if (fit == nullptr || *fit == "stretch" || *fit == "fill") return std::nullopt;
  const std::string* image = json_field_str_ptr(object, "image");
  if (image == nullptr) return std::nullopt;
  // The compile's reports name each picture as the scene named it.
  const std::filesystem::path named =
      named_path(reads, resolve_path_from_base(reads, *image, scene_path), scene_path);
  const auto matches = [&](const LayoutImageRecord& r) { return paths_equal(r.source_path, named); };
  const auto found = std::find_if(records.begin(), records.end(), matches);
  // Without a record from the compile the stored size is unknown, and no advice is given.
  if (found == records.end()) return std::nullopt;
  // The same file stored in more than one way gives no single storage to advise on.
  const bool conflicts = std::any_of(found + 1, records.end(), [&](const LayoutImageRecord& r) {
    return matches(r) && (r.stored_width != found->stored_width || r.stored_height != found->stored_height ||
                          r.encoded_bytes != found->encoded_bytes || r.codec != found->codec);
  });
  if (conflicts || found->vector_payload || found->animation_word != 0) return std::nullopt;
  const double sw = found->stored_width;
  const double sh = found->stored_height;
  // Both axes must hold at least twice the box. For a 100x100 box, 200x200 qualifies but 400x150
  // does not.
  if (!(sw >= 2 * w && sh >= 2 * h)) return std::nullopt;
  // The larger ratio keeps the reduced picture at least as big as the box on both axes. 800x400
  // stored for a 200x150 box gives 0.25 and 0.375; at 0.375 the result is 300x150, while 0.25
  // would leave only 100 rows for 150. The result is at most 0.5, and the floor of 0.05 limits it
  // for tiny boxes.
  const double scale = std::max(std::max(w / sw, h / sh), 0.05);
  std::string message = "Runtime-fit image retains " + std::to_string(found->stored_width) + "x" +
                        std::to_string(found->stored_height) + " pixels for a " + format_float(w) + "x" +
                        format_float(h) + " display box (" + std::to_string(found->encoded_bytes) +
                        " encoded bytes, " + std::to_string(found->raw_pixel_bytes) +
                        " raw pixel bytes). Consider store_scale around " + format_fixed(scale, 3) +
                        " with a compatible qoi/jpeg codec after checking zoom and visual quality.";
  return diagnostic_with_suggestion(
      layout_object_json_path(scene_path, index, tools_codes::kImageStorageScale, std::move(message)),
      suggestion_hint(kStorageScaleAdvice));
}

/// The bounded review of intersecting interactive boxes, in x order.
void review_overlaps(std::vector<OverlapCandidate> candidates, const std::optional<std::filesystem::path>& scene_path,
                     std::vector<Diagnostic>& out) {
  // The early break below relies on ascending x0. A stable sort keeps boxes with equal x0 in
  // object order, so the findings come out in the same order on each run.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const OverlapCandidate& a, const OverlapCandidate& b) { return a.x0 < b.x0; });
  std::size_t comparisons = 0;
  std::size_t findings = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const OverlapCandidate& a = candidates[i];
    for (std::size_t j = i + 1; j < candidates.size(); ++j) {
      const OverlapCandidate& b = candidates[j];
      // Every later box starts at least as far right as this one, so none of them can reach back
      // into a either.
      if (b.x0 >= a.x1) break;
      // The limits are tested before the pair is judged, so the closing note appears only when
      // another pair was still waiting. Exactly 32 findings with no further pair end without a
      // note. The return leaves both loops.
      if (++comparisons > kOverlapComparisonBudget || findings >= kOverlapFindingBudget) {
        out.push_back(layout_object_json_path(scene_path, b.index, tools_codes::kLayoutOverlapLimit,
                                              std::string(kOverlapLimitMessage)));
        return;
      }
      // For a = 0,0 to 100,40 and b = 80,20 to 160,60 this gives 80,20 to 100,40: a 20x20
      // intersection, with the probe point at its middle, (90,30).
      const std::int64_t ix0 = std::max(a.x0, b.x0), iy0 = std::max(a.y0, b.y0);
      const std::int64_t ix1 = std::min(a.x1, b.x1), iy1 = std::min(a.y1, b.y1);
      // The sort and the break already ensure a shared x range for non-empty boxes, so it is the y
      // range that rejects a pair here.
      if (ix1 - ix0 <= 0 || iy1 - iy0 <= 0) continue;
      ++findings;
      const auto n = [](std::int64_t v) { return std::to_string(v); };
      out.push_back(diagnostic_with_suggestion(
          layout_object_json_path(scene_path, b.index, tools_codes::kLayoutOverlap,
                                  "Static foreground boxes " + a.label + " and " + b.label + " intersect at [" +
                                      n(ix0) + "," + n(iy0) + "," + n(ix1) + "," + n(iy1) + "] (" + n(ix1 - ix0) +
                                      "x" + n(iy1 - iy0) + " px). Review the intended layering and probe (" +
                                      n((ix0 + ix1) / 2) + "," + n((iy0 + iy1) / 2) + ") through real input."),
          suggestion_hint(kOverlapAdvice)));
    }
  }
}

}  // namespace

// Findings come in a fixed order: drawers first, then each object's own notes in scene order, then
// overlaps. A scene without a numeric w and h or without an objects array yields no findings at
// all, not even skip notes.
std::vector<Diagnostic> check_scene_layout(const FileReads& reads, const nlohmann::json& scene,
                                           const std::optional<std::filesystem::path>& path,
                                           std::span<const LayoutImageRecord> images, LayoutSwitches switches) {
  std::vector<Diagnostic> out;
  const nlohmann::json* screen_w = json_member(scene, "w");
  const nlohmann::json* screen_h = json_member(scene, "h");
  const nlohmann::json* objects = json_member(scene, "objects");
  if (screen_w == nullptr || screen_h == nullptr || !screen_w->is_number() || !screen_h->is_number() ||
      objects == nullptr || !objects->is_array())
    return out;
  const double W = screen_w->get<double>();
  const double H = screen_h->get<double>();

  const LayoutParents parents = layout_resolve_parent(*objects, layout_object_name_set(*objects));
  check_drawer_order(*objects, parents, path, out);

  std::vector<OverlapCandidate> candidates;
  for (std::size_t i = 0; i < objects->size(); ++i) {
    const nlohmann::json& object = (*objects)[i];
    const LayoutBox box = layout_read_box(object);
    if (!is_static_root_box(object, box)) {
      out.push_back(layout_object_json_path(path, i, tools_codes::kLayoutSkipped, std::string(kSkippedMessage)));
      continue;
    }
    const double x = *box[0], y = *box[1], w = *box[2], h = *box[3];
    // A box without area gets neither advice nor a skip note.
    if (w <= 0 || h <= 0) continue;
    const std::string type = json_field_str_or(object, "type", "");
    if (switches.layout_check) {
      // Hidden objects stay out of the overlap review only; the bounds test below still applies to
      // them.
      if ((type == "label" || type == "button" || type == "toggle") && !json_field_is_true(object, "hidden")) {
        // Clipping to the screen keeps probe points where input can reach them. On a 320 wide
        // screen, x = -10 with w = 50 becomes 0 to 40.
        OverlapCandidate c{overlap_label(object, i), i,
                           saturating_cast<std::int64_t>(std::max(x, 0.0)),
                           saturating_cast<std::int64_t>(std::max(y, 0.0)),
                           saturating_cast<std::int64_t>(std::min(x + w, W)),
                           saturating_cast<std::int64_t>(std::min(y + h, H))};
        // A box wholly off the screen comes out empty or reversed after clipping: x = 330, w = 20
        // on a 320 wide screen gives 330 to 320. Dropping it here upholds the review's assumption
        // that every candidate has area.
        if (c.x0 < c.x1 && c.y0 < c.y1) candidates.push_back(std::move(c));
      }
      // Uses the box as written, not the clipped one. A box that ends exactly at the screen edge
      // passes.
      if (x < 0 || y < 0 || x + w > W || y + h > H)
        out.push_back(layout_object_json_path(path, i, tools_codes::kLayoutBounds,
                                              "Authored box " + box_text(x, y, w, h) + " extends beyond the " +
                                                  format_float(W) + "x" + format_float(H) +
                                                  " screen; verify whether clipping is intentional."));
    }
    if (switches.round_safe_area) {
      // The radius is half the shorter side, so on a screen that is not square the circle touches
      // only the two longer edges.
      const double cx = W / 2, cy = H / 2, r = std::min(W, H) / 2;
      const std::array<std::pair<double, double>, 4> corners{{{x, y}, {x, y + h}, {x + w, y}, {x + w, y + h}}};
      // A circle is convex, so four corners inside it mean the whole box is inside. Squared
      // distances avoid a square root, and a corner exactly on the circle passes. On a 240x240
      // screen the corner 0,0 gives 28800 against 14400 and is reported; a centred 120x120 box
      // gives 7200 and is not.
      if (std::any_of(corners.begin(), corners.end(), [&](const auto& c) {
            return (c.first - cx) * (c.first - cx) + (c.second - cy) * (c.second - cy) > r * r;
          }))
        out.push_back(layout_object_json_path(path, i, tools_codes::kLayoutRoundSafe,
                                              "Authored box " + box_text(x, y, w, h) +
                                                  " corners extend outside the screen's inscribed circle (radius " +
                                                  format_float(r) + ")."));
    }
    if (type == "image")
      if (auto storage = check_image_storage(reads, object, i, w, h, path, images))
        out.push_back(std::move(*storage));
  }
  // Runs after the loop because the sort needs every candidate. The list is moved, so it must not
  // be used afterwards.
  if (switches.layout_check) review_overlaps(std::move(candidates), path, out);
  return out;
}

}  // namespace kav
