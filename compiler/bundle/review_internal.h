#pragma once
// What the inspection of a bundle shares between its files: field reads that
// check the bytes are there, table splitting, code names, the scene and
// animation member checks and the motion counts they produce. Private to
// compiler/bundle/.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "format/catalog.h"
#include "format/record.h"

namespace kav::bundle_detail {

/// A reader failure with one of the fixed texts.
[[nodiscard]] BundleReadError read_failure(std::string text);
/// A failed catalog lookup, passed up unchanged.
[[nodiscard]] BundleReadError catalog_failure(CatalogError error);

/// One field, zero-extended, at `base` + its offset; "truncated container field" when the
/// bytes end before the field does. All arithmetic is 64-bit.
[[nodiscard]] ReadResult<std::uint32_t> read_field(std::span<const std::uint8_t> bytes, const FieldSpec& field,
                                                   std::size_t base = 0);

/// A section split into `count` records of `record_size` bytes each.
struct RecordTable {
  std::span<const std::uint8_t> bytes;  ///< borrowed from the member
  std::uint32_t count = 0;
  std::uint32_t record_size = 0;

  /// Record `i` (below count); the table's length was checked when it was split.
  [[nodiscard]] std::span<const std::uint8_t> operator[](std::size_t i) const {
    return bytes.subspan(i * record_size, record_size);
  }
  /// Record `i` as a view of the structure it was split with.
  template <typename S>
  [[nodiscard]] RecordView<S> record(const Structure<S>& structure, std::size_t i) const {
    return *RecordView<S>::at(structure, (*this)[i]);
  }
};

/// "table byte size does not match its count" unless the section is exactly count x size
/// bytes (computed in 64 bits). Record sizes are never 0.
[[nodiscard]] ReadResult<RecordTable> split_table_records(std::span<const std::uint8_t> section,
                                                          std::uint32_t count, std::uint32_t record_size);

/// The first name, in byte order, that the group gives `code`; none when it gives it none.
[[nodiscard]] std::optional<std::string_view> code_name(const catalog_detail::EnumGroupRows& group, std::uint32_t code);
/// code_name, or "unknown {what}: {code}".
[[nodiscard]] ReadResult<std::string> enum_value_name(const catalog_detail::EnumGroupRows& group, std::uint32_t code,
                                                      std::string_view what);

/// "0x" and eight lower-case hexadecimal digits.
[[nodiscard]] std::string hex32(std::uint32_t value);

/// The motion sizes of one scene member; absent sections count 0.
struct SceneMotionCounts {
  std::uint32_t timeline_clips = 0;
  std::uint32_t timeline_tracks = 0;
  std::uint32_t timeline_keys = 0;
  std::uint32_t timeline_spring_tracks = 0;
  std::uint32_t timeline_additive_tracks = 0;
  std::uint32_t rig_joints = 0;
  std::uint32_t rig_target_properties = 0;
  std::uint32_t rig_ik_pairs = 0;
  std::uint32_t rig_spring_joints = 0;
  std::uint32_t rig_constraints = 0;
};

/// The ten counters as a JSON object.
[[nodiscard]] nlohmann::json scene_motion_json(const SceneMotionCounts& counts);

/// The scene report of one KSB member and its motion counts.
struct SceneInspection {
  nlohmann::json report;
  SceneMotionCounts motion;
};

/// Checks one scene member (whose header the caller has validated) and reports it.
[[nodiscard]] ReadResult<SceneInspection> inspect_scene_member(const FormatCatalog& catalog, std::uint32_t member_id,
                                                               std::span<const std::uint8_t> member);

/// Checks one compiled animation payload and reports its frames and timing.
[[nodiscard]] ReadResult<nlohmann::json> inspect_animation_member(const FormatCatalog& catalog,
                                                                  std::span<const std::uint8_t> payload);

/// The runtime motion capacity of a bundle from the counts of its scenes.
[[nodiscard]] nlohmann::json compute_motion_capacity(std::span<const SceneMotionCounts> scenes,
                                                     std::uint32_t active_ik);

}  // namespace kav::bundle_detail
