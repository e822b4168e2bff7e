#pragma once
// The scene member's records for the tables the lowering context finishes:
// bind-index entries, target references, the property table, transform
// groups, the target pool and action parameters. The lowering context keeps
// them as typed values; these encoders are the only place their bytes are
// made, each record through the catalog's typed handles (format/ksb.h), so a
// value that does not fit its field is refused (FieldErrorKind::ValueTooWide),
// never cut. The scene member writer calls them for its sections.

#include <cstdint>
#include <span>
#include <vector>

#include "compiler/scene/context/scene_context.h"
#include "format/field_access.h"

namespace kav {

using KsbBytes = std::vector<std::uint8_t>;

/// Section `property_table`: one `property_descriptor` per bind-index entry, in order.
[[nodiscard]] FieldResult<KsbBytes> ksb_encode_property_descriptors(
    std::span<const BindIndexEntry> entries);

/// Section `effect_table`: one `effect_descriptor` per target reference, in order.
[[nodiscard]] FieldResult<KsbBytes> ksb_encode_effect_descriptors(
    std::span<const TargetRef> refs);

/// Sections `command_effect_spans` and `render_effects` of a property table.
struct KsbPropertyTable {
  KsbBytes spans;           ///< one `command_effect_span` per draw command
  KsbBytes render_effects;  ///< one `render_effect` per binding
  friend bool operator==(const KsbPropertyTable&, const KsbPropertyTable&) = default;
};
[[nodiscard]] FieldResult<KsbPropertyTable> ksb_encode_property_table(const PropertyTable& table);

/// Section `transform_groups`: one `transform_group` per group, in order.
[[nodiscard]] FieldResult<KsbBytes> ksb_encode_transform_groups(
    std::span<const TransformGroup> groups);

/// Section `cmd_ref_lists` as the binds address it: the target pool as 32-bit
/// little-endian command indices, so a bind's `pool_offset` is its list's byte offset.
[[nodiscard]] KsbBytes ksb_encode_command_refs(std::span<const std::uint32_t> pool);

/// An action's bytes in the parameter pool (section `action_params`), which
/// has no catalog record: a text with a closing NUL; a seek's 16-bit timeline;
/// a toggle's 16-bit track bind, 32-bit off and on colours and 16-bit colour
/// slot; nothing for the other actions. All little-endian.
[[nodiscard]] KsbBytes ksb_encode_action_params(const ActionParams& params);

}  // namespace kav
