#pragma once
// The scene member "KSB1" of one lowered screen: scene metadata, one command record per draw
// item and every side table the runtime reads, framed as sections of a member container.
// Records are filled through the catalog's typed handles (format/ksb.h); a value that does
// not fit its field or a table longer than the format can count is refused with
// BinaryError::IntegerRange and nothing is written.
//
//   KsbSceneInputs inputs(lowered);
//   inputs.screen_w = 320;
//   BinaryResult<ByteBuffer> member = write_scene_ksb(inputs);
//
// The member carries the lowest format version its content needs, so older runtimes keep
// reading screens that use nothing new (select_ksb_version).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/scene/lower/scene_ir.h"
#include "compiler/scene/passes/tile_bins.h"
#include "format/catalog_tables.h"

namespace kav {

/// Everything the member is made of besides the lowered scene's tables, all borrowed.
struct KsbSceneInputs {
  explicit KsbSceneInputs(const SceneIr& lowered) : scene(lowered) {}

  const SceneIr& scene;
  std::uint16_t scene_id = 0;
  std::uint16_t screen_w = 0;
  std::uint16_t screen_h = 0;
  std::uint32_t bg_color = 0;
  std::optional<std::uint8_t> background_alpha;  ///< only when the scene gave one explicitly
  std::uint8_t pixel_format = 0;                 ///< 0 RGB565, 1 RGB888, anything else ARGB8888
  std::uint32_t target_profile_id = 0;
  std::uint32_t content_id = 0;
  bool swipe_enabled = true;
  bool swipe_target = true;
  /// Renumbers the legacy binds of taken property descriptors; empty when nothing moved.
  std::map<std::uint16_t, std::uint16_t> bind_remap;
  /// The screen's tile binning; null when it gets no tile index.
  const TileBins* tile_bins = nullptr;
  /// Timeline and rig sections, already encoded; taken over unchanged.
  std::vector<ContainerSection> extra_sections;
  bool debug = false;
};

/// The member's bytes.
[[nodiscard]] BinaryResult<ByteBuffer> write_scene_ksb(const KsbSceneInputs& inputs);

/// The capabilities that decide both the format version and the two late bytes (the
/// background alpha of `scene_meta` and the opacity of glyph-run commands).
struct KsbCapabilities {
  bool swipe_target_excluded = false;
  bool motion_extensions = false;
  bool image_warp = false;
  bool timeline = false;
  bool text_wrap = false;
  bool vector_opacity = false;
  bool hierarchy = false;
  bool instance_order = false;
  bool input_cancel = false;
  bool background_alpha = false;
  bool glyph_opacity = false;
  bool template_text_overflow = false;
  bool cancel_reset = false;
  bool line_endpoints = false;
  bool opacity_u8 = false;
  bool procedural_controls = false;
  bool procedural_extended = false;
  bool procedural = false;
  bool vector = false;

  /// Whether the late bytes are written: the `scene_meta` background alpha ...
  [[nodiscard]] bool writes_background_alpha() const;
  /// ... and the opacity of every glyph-run command.
  [[nodiscard]] bool writes_glyph_opacity() const;
};

/// Scans the screen for every capability it uses.
[[nodiscard]] KsbCapabilities scan_ksb_capabilities(const KsbSceneInputs& inputs,
                                                    std::span<const std::uint8_t> render_effects);

/// The version of the newest capability used, never below the format's base version.
[[nodiscard]] FormatVersion select_ksb_version(const KsbCapabilities& capabilities);

/// Whether a section of `section_type` holds a complete record whose byte 1 equals `key`.
[[nodiscard]] bool ksb_find_record_with_key(std::span<const ContainerSection> sections,
                                            std::uint16_t section_type, std::size_t record_size,
                                            std::uint8_t key);
/// Whether a section of `section_type` holds a complete record whose u32 at offset 16 is not 0.
[[nodiscard]] bool ksb_sections_have_loop_delay(std::span<const ContainerSection> sections,
                                                std::uint16_t section_type, std::size_t record_size);
/// Whether an 8-byte render-effect record has its kind byte in `kinds`.
[[nodiscard]] bool render_effects_have_kind(std::span<const std::uint8_t> render_effects,
                                            std::span<const std::uint8_t> kinds);

/// The `commands` section: one record per item. `screen_command_count` items come first,
/// the rest are template-local; `vis_covered` marks commands inside a visibility group.
/// Warped images append their `image_warp` records to `warps`.
struct KsbCommandInputs {
  std::span<const DrawItem> items;
  std::size_t screen_command_count = 0;
  std::span<const std::uint8_t> vis_covered;  ///< non-zero: inside a visibility group
  std::span<const std::uint16_t> command_groups;
  std::span<const TransformGroup> transform_groups;
  bool write_glyph_opacity = false;
};
[[nodiscard]] BinaryResult<ByteBuffer> ksb_encode_commands(const KsbCommandInputs& inputs,
                                                           ByteBuffer& warps);

}  // namespace kav
