#pragma once
// Rig targets: a scene object that a rig joint drives must be movable at run time. Before
// dynamic declarations are normalised, each target's "x" and "y" become bounded declarations
// wide enough for any motion, and a target image gets a "rotation" to turn.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace kav {

class FileReads;

/// Rewrites the objects named by the "target" of any joint of `rigs` (the scene's "rigs"
/// object; null or another kind means none). `screen_w` and `screen_h` are the scene's size.
/// Reads leniently and reports nothing: rig lowering checks the rigs themselves.
void scan_rig_targets(nlohmann::json& objects, const nlohmann::json* rigs, std::int64_t screen_w,
                      std::int64_t screen_h);

/// What target preparation asks of the image compiler, reading the pictures through the
/// compile's reads. Decoding failures come back empty.
class RigTargetImages {
 public:
  /// A decoded picture's size and the box of its pixels with non-zero alpha.
  struct Probe {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t x = 0, y = 0, w = 0, h = 0;  ///< the opaque box
  };
  virtual ~RigTargetImages() = default;
  [[nodiscard]] virtual bool is_svg(const std::filesystem::path& path) const = 0;
  [[nodiscard]] virtual bool is_video(const FileReads& reads, const std::filesystem::path& path) const = 0;
  /// The whole decoded size (warped and masked pictures keep every pixel).
  [[nodiscard]] virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> decoded_size(
      const FileReads& reads, const std::filesystem::path& path) const = 0;
  [[nodiscard]] virtual std::optional<Probe> opaque_bounds(const FileReads& reads,
                                                           const std::filesystem::path& path) const = 0;
  /// Whether this image object's rotation counts tenths of a degree.
  [[nodiscard]] virtual bool rotation_uses_deci_degrees(const nlohmann::json& object) const = 0;
};

/// Whether an image object's runtime rotation counts tenths of a degree: "smooth_rotation"
/// true, else "rotation_precision" "deci_deg".
[[nodiscard]] bool rotation_uses_deci_degrees(const nlohmann::json& object);

/// The image compiler behind RigTargetImages: pictures read from disk through the tracked
/// file layer (so they become dependencies of the scene), SVG by extension, video by content
/// or extension.
[[nodiscard]] const RigTargetImages& file_rig_target_images();

/// Before expansion: every image a rotating joint drives (and every image asking for native
/// fit with transparent-border trimming) gets a box that holds the picture turned through
/// its whole angle range, "fit": "native", and its opaque box and source size in
/// "__kav_trim" and "__kav_trim_src". Only objects listed directly in the document's
/// "objects" are prepared; their pictures resolve from `scene_file`, the file that names them,
/// and are read through `reads`. Reads leniently and reports nothing.
void plan_rig_target_images(nlohmann::json& document, const std::optional<std::filesystem::path>& scene_file,
                            const FileReads& reads, const RigTargetImages& images);

/// Width and height that hold an a x b box scaled by s and turned about its centre through
/// every angle between c and d degrees: rounded up to keep the growth even on both sides,
/// plus two pixels of margin per side, never below a and b.
[[nodiscard]] std::pair<std::int64_t, std::int64_t> rotated_extent(std::int64_t a, std::int64_t b, double c, double d,
                                                                   double s);

}  // namespace kav
