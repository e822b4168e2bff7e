// Target preparation's view of the image compiler: source kinds by name and content, and
// the decoded picture's size and opaque box. Files are read through the tracked file layer,
// so every picture looked at here is a dependency of the scene; an unreadable or undecodable
// file comes back empty and preparation leaves the object alone (image lowering reports it).

#include <nlohmann/json.hpp>

#include "compiler/image/image.h"
#include "compiler/scene/rig/rig_targets.h"
#include "compiler/support/json_access.h"
#include "compiler/vector/vector.h"
#include "compiler/video/video_tools.h"

namespace kav {

namespace {

class FileRigTargetImages final : public RigTargetImages {
 public:
  bool is_svg(const std::filesystem::path& path) const override { return has_svg_extension(path); }
  bool is_video(const FileReads& reads, const std::filesystem::path& path) const override {
    return is_video_file(reads, path);
  }
  std::optional<std::pair<std::uint32_t, std::uint32_t>> decoded_size(
      const FileReads& reads, const std::filesystem::path& path) const override {
    // The opaque-box probe decodes the whole first frame, so a file that only has a readable
    // header is refused here as well.
    const std::optional<OpaqueBounds> bounds = image_opaque_bounds(reads, path, nullptr);
    if (!bounds) return std::nullopt;
    return std::pair{bounds->image_width, bounds->image_height};
  }
  std::optional<Probe> opaque_bounds(const FileReads& reads, const std::filesystem::path& path) const override {
    const std::optional<OpaqueBounds> bounds = image_opaque_bounds(reads, path, nullptr);
    if (!bounds) return std::nullopt;
    return Probe{bounds->image_width, bounds->image_height, bounds->x, bounds->y, bounds->width, bounds->height};
  }
  bool rotation_uses_deci_degrees(const nlohmann::json& object) const override {
    return ::kav::rotation_uses_deci_degrees(object);
  }
};

}  // namespace

bool rotation_uses_deci_degrees(const nlohmann::json& object) {
  const nlohmann::json* smooth = json_member(object, "smooth_rotation");
  if (smooth != nullptr && smooth->is_boolean() && smooth->get<bool>()) return true;
  const nlohmann::json* precision = json_member(object, "rotation_precision");
  return precision != nullptr && precision->is_string() && precision->get_ref<const std::string&>() == "deci_deg";
}

const RigTargetImages& file_rig_target_images() {
  static const FileRigTargetImages images;
  return images;
}

}  // namespace kav
