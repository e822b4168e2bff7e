#pragma once
// The component member ("<screen>.kmd") of a deployable build: the scene's runtime-addressable
// components, their writable properties, the widget configurations the runtime's component
// drivers need and the scene's named actions, each addressed by the FNV-1a hash of its name.
//
//   KmdResult<ByteBuffer> bytes = build_kmd(scene_id, components, context_names, profile_id,
//                                           content_id, debug, image_object_count);
//
// Every record goes through the KMD1 handles of format/kmd.h; a value that does not fit its
// field is refused with the field's name and bounds, never truncated.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/codegen/component_records.h"
#include "compiler/diagnostics/error_kinds.h"

namespace kav {

/// A component member or why it could not be built (error_kinds.h); the bundle reports the
/// error's message.
template <typename T>
using KmdResult = std::expected<T, KmdError>;

/// The two tables every list item and dropdown option of one member shares: each text is
/// appended as its bytes and a NUL, its start offset appended to `offsets`.
struct KmdItemTables {
  std::vector<std::uint32_t> offsets;
  ByteBuffer strings;
};

/// The component kind a widget type name gives (0 for every type without its own driver).
[[nodiscard]] std::uint8_t component_kind_of_type(std::string_view type);

/// The encoded `list_config` record of `list`; its item texts join `tables`.
[[nodiscard]] KmdResult<ByteBuffer> kmd_encode_list_config(const ListConfig& list, KmdItemTables& tables);
[[nodiscard]] KmdResult<ByteBuffer> kmd_encode_grid_config(const GridConfig& grid, KmdItemTables& tables);
[[nodiscard]] KmdResult<ByteBuffer> kmd_encode_message_list_config(const MessageListConfig& list,
                                                                   KmdItemTables& tables);

/// The component member of one compiled scene. A pure function of its inputs.
[[nodiscard]] KmdResult<ByteBuffer> build_kmd(std::uint16_t scene_id,
                                              std::span<const RetainedComponent> components,
                                              const std::map<std::string, std::uint16_t, std::less<>>& actions,
                                              std::uint32_t target_profile_id, std::uint32_t content_id,
                                              bool debug, std::uint64_t dynamic_image_base);

}  // namespace kav
