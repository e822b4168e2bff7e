// The static transcode: the scene that shows the animation, the profile made from the
// command's choices, the compile, the link, and the figures of the resource the compile made
// for the animation's object.

#include "compiler/pipeline/oxa_convert.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/support/json.h"
#include "compiler/support/text.h"
#include "format/catalog.h"
#include "format/kavb.h"

namespace kav {
namespace {

/// The one object of the transcode scene; the compile's image uses name it.
constexpr std::string_view kConvertedObject = "converted_anim";

std::unexpected<OxaConvertFailure> convert_failure(std::string message) {
  return std::unexpected(OxaConvertFailure{std::move(message), {}});
}

/// The image object's codec key and value, and the profile's image codec, for a policy.
struct PolicyCodec {
  std::string key;
  std::string value;
  std::string profile_codec;
};

PolicyCodec policy_codec(const std::string& policy) {
  if (policy == "size" || policy == "speed") return {"codec", policy, policy};
  if (policy == "lossless") return {"animation_codec", "lossless", "auto"};
  return {"codec", "auto", policy};
}

/// The one-screen scene that shows the animation, as compact JSON with its keys in byte order.
/// Its bytes seed the compile's content ids, so they are fixed to the byte.
std::string transcode_scene(const std::string& image_path, std::uint16_t width, std::uint16_t height,
                            const OxaConvertSettings& settings) {
  const PolicyCodec codec = policy_codec(settings.policy);
  nlohmann::json image{{codec.key, codec.value}, {"h", height}, {"image", image_path}, {"name", kConvertedObject},
                       {"type", "image"},        {"w", width},  {"x", 0},              {"y", 0}};
  if (settings.max_fps != 0) image["max_fps"] = settings.max_fps;
  const nlohmann::json scene{{"h", height}, {"objects", nlohmann::json::array({image})}, {"screen", "oxa_static"},
                             {"w", width}};
  return write_json(scene, JsonStyle::Compact);
}

std::unexpected<OxaConvertFailure> compile_failure(const std::vector<Diagnostic>& diagnostics) {
  std::string message = "static OXA conversion failed:";
  for (const Diagnostic& d : diagnostics) message += "\n[" + d.code + "] " + d.message;
  return convert_failure(std::move(message));
}

/// The plan of the image the converted object draws, or none.
const ResourcePlan* converted_plan(const SceneIr& scene) {
  for (const auto& [image_id, plan] : scene.image_plans) {
    const auto uses = scene.image_uses.find(image_id);
    if (uses == scene.image_uses.end()) continue;
    for (const SceneImageUse& use : uses->second)
      if (use.object_name == kConvertedObject) return &plan;
  }
  return nullptr;
}

/// The change against the source in percent; 0 for an empty source.
double size_change(std::uint64_t converted, std::uint64_t source) {
  if (source == 0) return 0.0;
  return (static_cast<double>(converted) - static_cast<double>(source)) * 100.0 / static_cast<double>(source);
}

}  // namespace

std::expected<OxaConversion, OxaConvertFailure> convert_oxa_animation(const FileReads& reads,
                                                                      const OxaSourceFile& source,
                                                                      const OxaConvertSettings& settings,
                                                                      const TranscodeScreenBuild& build) {
  const OxaContainerInfo& info = source.info;
  const std::uint16_t width = settings.width.value_or(info.width);
  const std::uint16_t height = settings.height.value_or(info.height);
  if (width == 0 || height == 0) return convert_failure("target dimensions must be positive");
  auto format = parse_pixel_format(settings.pixel_format);
  if (!format) return convert_failure(format.error().message);

  // The scene names the animation by its canonical path, so the compile finds it from any folder.
  const std::string image_path = utf8_lossy(canonicalize_or_keep(reads, settings.input).string());
  const std::string scene_text = transcode_scene(image_path, width, height, settings);

  ProfileBuilder builder;
  builder.pixel_format = std::string(pixel_format_file_name(*format));
  builder.image_codec = policy_codec(settings.policy).profile_codec;
  builder.image_dither = settings.dither;
  builder.animation_deflate = settings.animation_deflate;
  builder.animation_oxa4 = false;  // the point of the transcode: no OXA decoder on the device
  builder.deflate_zopfli = settings.deflate_zopfli;
  auto profile = validate_profile(std::move(builder));
  if (!profile) return convert_failure("profile build failed: " + profile.error().message());

  auto linked = build(scene_text, std::filesystem::path(image_path), *profile);
  if (!linked) return compile_failure(linked.error());
  const CompiledScene* scene = linked->scenes.empty() ? nullptr : &linked->scenes.front();
  if (scene == nullptr) return convert_failure("conversion produced no image resource");

  OxaConversion out;
  const ResourcePlan* plan = converted_plan(scene->lowered);
  const bool has_resource = plan != nullptr;
  if (has_resource) {
    out.codec = plan->codec == "anim_qoi" && plan->selection.find("deflate") != std::string::npos ? "anim_qoi+deflate"
                                                                                                : plan->codec;
    out.selection = plan->selection;
    out.resource_bytes = plan->payload_bytes;
    out.frames = plan->resource_word;
    out.width = plan->width;
    out.height = plan->height;
    out.spatially_compacted = plan->resource_half == 1;
  } else {
    out.codec = out.selection = "unknown";
    out.frames = info.frame_count;
    out.width = width;
    out.height = height;
  }

  const auto member = std::find_if(linked->members.begin(), linked->members.end(), [](const BundleMember& m) {
    return m.kind == kavb::member_kind::krb;
  });
  if (member == linked->members.end()) return convert_failure("conversion produced no image resource");
  out.member = member->payload;
  out.bundle = std::move(linked->bundle);
  if (!has_resource) out.resource_bytes = out.member.size();
  out.delta_percent = size_change(out.resource_bytes, source.bytes);
  return out;
}

}  // namespace kav
