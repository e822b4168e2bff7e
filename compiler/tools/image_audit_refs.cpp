// The image files a scene refers to. Every object anywhere in the scene value is looked at,
// whatever its widget type: its "image" member, or "src" when it has no "image", names a
// file when it is a non-empty text that is no "$" reference and whose extension is one of the
// picture formats. Existing regular files become references with the object's w and h as it
// writes them; every other named path is a missing image.

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "compiler/tools/image_audit.h"

namespace kav {
namespace {

bool is_audited_image_extension(std::string_view declared) {
  const std::optional<std::string> extension = path_extension(std::filesystem::path(std::string(declared)));
  if (!extension) return false;
  const std::string lower = to_ascii_lowercase(*extension);
  for (std::string_view known : {"png", "jpg", "jpeg", "bmp", "qoi", "gif", "webp", "oxa", "oxb"})
    if (lower == known) return true;
  return false;
}

/// The size a referring object writes for itself: an integer that fits 64 bits, else none.
std::optional<std::int64_t> declared_image_size(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* member = json_member(object, key);
  if (member == nullptr) return std::nullopt;
  return json_int64(*member);
}

void collect_object_image(const nlohmann::json& object, const std::filesystem::path& scene_path,
                          const std::filesystem::path& scene_dir, ImageReferenceSet& references,
                          MissingImageSet& missing) {
  const nlohmann::json* found = json_member(object, "image");
  if (found == nullptr) found = json_member(object, "src");
  if (found == nullptr || !found->is_string()) return;
  const std::string& declared = found->get_ref<const std::string&>();
  if (declared.empty() || declared.front() == '$' || !is_audited_image_extension(declared)) return;
  const std::filesystem::path written(declared);
  const std::filesystem::path resolved = written.is_absolute() ? written : join_path(scene_dir, written);
  std::error_code ec;
  if (std::filesystem::is_regular_file(resolved, ec)) {
    references.insert(ImageReference{resolved, declared_image_size(object, "w"), declared_image_size(object, "h"),
                                     scene_path});
  } else {
    missing.insert(MissingImage{scene_path, declared, resolved});
  }
}

}  // namespace

bool ImageReferenceLess::operator()(const ImageReference& a, const ImageReference& b) const {
  if (const auto order = compare_paths(a.path, b.path); order != 0) return order < 0;
  if (a.w != b.w) return a.w < b.w;
  return a.h < b.h;
}

bool MissingImageLess::operator()(const MissingImage& a, const MissingImage& b) const {
  if (const auto order = compare_paths(a.scene, b.scene); order != 0) return order < 0;
  if (a.declared != b.declared) return a.declared < b.declared;
  return compare_paths(a.resolved, b.resolved) < 0;
}

void collect_scene_image_refs(const nlohmann::json& value, const std::filesystem::path& scene_path,
                              const std::filesystem::path& scene_dir, ImageReferenceSet& references,
                              MissingImageSet& missing) {
  if (value.is_array()) {
    for (const nlohmann::json& element : value)
      collect_scene_image_refs(element, scene_path, scene_dir, references, missing);
    return;
  }
  if (!value.is_object()) return;
  collect_object_image(value, scene_path, scene_dir, references, missing);
  for (const nlohmann::json& member : value)
    collect_scene_image_refs(member, scene_path, scene_dir, references, missing);
}

std::filesystem::path image_audit_scene_dir(const std::filesystem::path& scene_path) {
  return path_parent(scene_path).value_or(std::filesystem::path("."));
}

}  // namespace kav
