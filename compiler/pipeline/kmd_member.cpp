/*
 * Encodes a scene's retained components and actions into the bytes of one KMD container. build_kmd
 * visits the components in key order; for each it appends the properties, then the configuration,
 * then a descriptor that says where both landed. The tables grow as plain byte runs in KmdTables,
 * so a record's position is the table's size divided by the record size, and first indices must be
 * taken before appending. Option and item texts from different components share one text table.
 * Any refusal ends the build with a KmdError and the partly filled tables are dropped. At the end
 * the tables that hold data become sections of the container.
 */
#include "compiler/pipeline/kmd_member.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "compiler/codegen/codegen.h"
#include "compiler/support/hash.h"
#include "format/kmd.h"

namespace kav {
namespace {

using KmdWide = __int128;

// std::to_string has no overload for the 128-bit type, so negative values go through the signed
// and others through the unsigned 64-bit one. That prints both ends exactly, from -2^63 to 2^64 -
// 1, which covers the bounds of fields up to eight bytes.
std::string kmd_wide_text(KmdWide value) {
  if (value < 0) return std::to_string(static_cast<std::int64_t>(value));
  return std::to_string(static_cast<std::uint64_t>(value));
}

KmdError kmd_message(std::string text) { return KmdError{KmdError::Invalid{std::move(text)}}; }

/// One zero-filled KMD record filled field by field. Every integer is checked against the
/// full range of its field first, so out-of-range compiler data is reported with the field's
/// bounds instead of being cut to its low bytes. The first refusal is kept; later stores do
/// nothing.
template <typename S>
class KmdRecordWriter {
 public:
  explicit KmdRecordWriter(const Structure<S>& structure) : record_(structure) {}

  // Takes the value in 128 bits so that signed and unsigned 64-bit arguments compare correctly
  // with the bounds. A one-byte field accepts -128 to 127 when signed and 0 to 255 when not: 256
  // is refused, not stored as 0. Returns the writer even after a refusal, so calls can be chained
  // and the error read once at the end.
  KmdRecordWriter& put(const Field<S>& field, KmdWide value) {
    if (error_) return *this;
    const unsigned bits = field.width * 8;
    const KmdWide low = field.is_signed ? -(static_cast<KmdWide>(1) << (bits - 1)) : 0;
    // For an unsigned eight-byte field this shifts by 64, which is defined only because the
    // operand is 128 bits wide.
    const KmdWide high = field.is_signed ? (static_cast<KmdWide>(1) << (bits - 1)) - 1 : (static_cast<KmdWide>(1) << bits) - 1;
    if (value < low || value > high) {
      error_ = kmd_message(std::string(field.name) + " must be in [" + kmd_wide_text(low) + ", " +
                           kmd_wide_text(high) + "]: " + kmd_wide_text(value));
      return *this;
    }
    if (field.is_signed)
      record_.set_signed(field, static_cast<std::int64_t>(value));
    else
      record_.set(field, static_cast<std::uint64_t>(value));
    return *this;
  }

  // Embeds a record that is already encoded, such as the list part of a grid. The length must
  // match the field exactly; nothing is padded or cut.
  KmdRecordWriter& put_bytes(const Field<S>& field, std::span<const std::uint8_t> bytes) {
    if (error_) return *this;
    if (bytes.size() != field.width) {
      error_ = kmd_message(std::string(field.name) + " must contain " + std::to_string(field.width) + " bytes");
      return *this;
    }
    record_.set_bytes(field, bytes);
    return *this;
  }

  // The writer's own refusal is reported before an error held by the record itself, as it names
  // the field and its bounds. The result is a copy, so it outlives the writer.
  [[nodiscard]] KmdResult<ByteBuffer> bytes() const {
    if (error_) return std::unexpected(*error_);
    if (record_.error()) return std::unexpected(kmd_message(record_.error()->message()));
    const auto view = record_.bytes();
    return ByteBuffer(view.begin(), view.end());
  }

  // Encodes first and appends afterwards, so a refused record leaves `out` as it was and table
  // sizes stay whole multiples of the record size.
  [[nodiscard]] KmdResult<void> append_to(ByteBuffer& out) const {
    auto encoded = bytes();
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    out.insert(out.end(), encoded->begin(), encoded->end());
    return {};
  }

 private:
  Record<S> record_;
  // Set by the first refused put or put_bytes; from then on record_ is left alone.
  std::optional<KmdError> error_;
};

struct KmdNamedCode {
  std::string_view name;
  std::uint8_t code;
};

// These codes are written into the records, so changing one changes the meaning of the encoded
// data. The order of the rows does not matter, as the lookup goes by name.
constexpr KmdNamedCode kKmdAxisCodes[] = {{"horizontal", 0}, {"vertical", 1}};
constexpr KmdNamedCode kKmdEasingCodes[] = {{"linear", 0}, {"ease_out", 1}, {"ease_in_out", 2}};
constexpr KmdNamedCode kKmdEdgeCodes[] = {{"top", 0}, {"bottom", 1}, {"left", 2}, {"right", 3}};

// The match is exact, including case. `label` serves the message alone: an axis of "diagonal"
// gives "unknown axis diagonal".
KmdResult<std::uint8_t> kmd_named_code(std::span<const KmdNamedCode> table, std::string_view text,
                                       std::string_view label) {
  for (const KmdNamedCode& row : table)
    if (row.name == text) return row.code;
  return std::unexpected(kmd_message("unknown " + std::string(label) + " " + std::string(text)));
}

KmdResult<std::uint16_t> kmd_fit_u16(std::uint64_t value, std::string_view name) {
  if (value > 0xFFFF) return std::unexpected(kmd_message(std::string(name) + " must fit u16: " + std::to_string(value)));
  return static_cast<std::uint16_t>(value);
}

// The message names the capacity because the stack view's capacity is the one value narrowed here.
KmdResult<std::uint8_t> kmd_fit_u8(std::uint64_t value) {
  if (value > 0xFF) return std::unexpected(kmd_message("capacity must fit u8: " + std::to_string(value)));
  return static_cast<std::uint8_t>(value);
}

/// A negative configuration number can never fit an unsigned record field; taken as a very
/// large value it fails the fit checks with its own (wrapped) figure instead of being clamped.
std::uint64_t kmd_unsigned_of(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// Adds one zero-terminated text and the offset of its first byte. From empty tables, "ab" and then
// "c" give the offsets 0 and 3 and five bytes of strings. An empty text still takes an offset and
// its zero byte, so the number of offsets equals the number of texts.
KmdResult<void> kmd_append_text(std::string_view text, KmdItemTables& tables) {
  if (tables.strings.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(kmd_message("KMD string data exceeds u32"));
  // Has to come before the insertion, while the size still is the start of the new text.
  tables.offsets.push_back(static_cast<std::uint32_t>(tables.strings.size()));
  tables.strings.insert(tables.strings.end(), text.begin(), text.end());
  tables.strings.push_back(0);
  return {};
}

// ---- Property classification ----------------------------------------------------------

std::optional<std::uint8_t> kmd_storage_compat(std::string_view storage) {
  // The fallback of kmd_compat_kind for property names that settle nothing. A bool counts with the
  // integers here; code 5 is reached through the name "checked" alone.
  if (storage == "i32" || storage == "u32" || storage == "bool") return 0;
  if (storage == "color") return 1;
  if (storage == "text") return 2;
  if (storage == "resource") return 3;
  if (storage == "visible") return 4;
  return std::nullopt;
}

// The name decides before the storage: a property called "value" gets 0 even when it is stored as
// a colour. "selected" is special in a dropdown only; in other components its storage decides, so
// an i32 gives 0.
std::optional<std::uint8_t> kmd_compat_kind(const ComponentProperty& p, std::string_view component_type) {
  if (p.name == "value") return 0;
  if (p.name == "color") return 1;
  if (p.name == "text") return 2;
  if (p.name == "resource") return 3;
  if (p.name == "visible") return 4;
  if (p.name == "checked") return 5;
  if (p.name == "selected" && component_type == "dropdown") return 7;
  return kmd_storage_compat(p.storage);
}

// Several names share a code: text and resource values count as u32. The numbers are separate from
// those of the neighbouring tables: "color" is 3 here, 2 as a storage and 1 as a compat kind.
std::optional<std::uint8_t> kmd_value_type(std::string_view name) {
  if (name == "bool" || name == "visible") return 0;
  if (name == "i32") return 1;
  if (name == "u32" || name == "text" || name == "resource") return 2;
  if (name == "color") return 3;
  return std::nullopt;
}

// Unlike the value types, text, resource and visible each have a code of their own here, while
// bool shares that of i32.
std::optional<std::uint8_t> kmd_storage(std::string_view name) {
  if (name == "i32" || name == "bool") return 0;
  if (name == "u32") return 1;
  if (name == "color") return 2;
  if (name == "text") return 3;
  if (name == "resource") return 4;
  if (name == "visible") return 5;
  return std::nullopt;
}

std::optional<std::uint8_t> kmd_codec(std::string_view name) {
  if (name == "direct") return 0;
  if (name == "bool_0_1") return 1;
  if (name == "bool_0_100") return 2;
  if (name == "range_0_100") return 3;
  return std::nullopt;
}

// Resolves all the names to codes before it writes, so an unknown name is reported with the
// property's text and leaves `out` unchanged.
KmdResult<void> kmd_append_property(const ComponentProperty& p, std::string_view component_type, ByteBuffer& out) {
  // The index is stored plus one, so 0xFFFF would turn into 65536.
  if (p.property_index == 0xFFFF) return std::unexpected(kmd_message("property slot overflow"));
  const std::string unknown_storage = "unknown property storage " + p.storage + " for " + p.name;
  const std::optional<std::uint8_t> compat = kmd_compat_kind(p, component_type);
  if (!compat) return std::unexpected(kmd_message(unknown_storage));
  const std::optional<std::uint8_t> value_type = kmd_value_type(p.value_type);
  if (!value_type)
    return std::unexpected(kmd_message("unknown property value type " + p.value_type + " for " + p.name));
  // Still needed after the compat kind was found: a property named "value" with an unknown storage
  // passes that step by its name and is caught here.
  const std::optional<std::uint8_t> storage = kmd_storage(p.storage);
  if (!storage) return std::unexpected(kmd_message(unknown_storage));
  const std::optional<std::uint8_t> codec = kmd_codec(p.codec);
  if (!codec) return std::unexpected(kmd_message("unknown property codec " + p.codec));
  namespace f = kmd::component_property;
  // The property's name goes in as its FNV-1a hash; the text itself is not part of the record.
  KmdRecordWriter record(f::structure);
  // The range travels as the low 32 bits: a negative minimum is its two's-complement pattern.
  record.put(f::key, fnv1a32(p.name))
      .put(f::min_value, static_cast<std::uint32_t>(static_cast<std::uint64_t>(p.min_value)))
      .put(f::max_value, static_cast<std::uint32_t>(static_cast<std::uint64_t>(p.max_value)))
      .put(f::bind, p.bind)
      .put(f::property_ref, static_cast<KmdWide>(p.property_index) + 1)
      .put(f::compat_kind, *compat)
      .put(f::value_type, *value_type)
      .put(f::storage, *storage)
      .put(f::codec, *codec);
  return record.append_to(out);
}

// ---- Configurations ---------------------------------------------------------------------

/// The working tables of one member, one byte run per section.
struct KmdTables {
  ByteBuffer components, properties, ranges, lists, grids, message_lists, page_flows, stack_views,
      drawers, dropdowns, dropdown_texts, dropdown_text_binds, actions;
  // Shared by lists, grids, message lists and dropdowns. Each keeps the index of its first text
  // and a count, so the texts of one component must be appended without others in between.
  KmdItemTables items;
};

/// The 1-based index the next record of `table` gets.
std::uint64_t kmd_next_ref(const ByteBuffer& table, std::uint32_t record_size) {
  // With records of 12 bytes, say, a table of 24 bytes gives 24 / 12 + 1 = 3. An empty table gives
  // 1, which leaves 0 free to mean that there is no record.
  return table.size() / record_size + 1;
}

KmdResult<ByteBuffer> kmd_encode_page_flow(const PageFlowConfig& c) {
  auto axis = kmd_named_code(kKmdAxisCodes, c.axis, "axis");
  if (!axis) return std::unexpected(std::move(axis.error()));
  // Stays 0 without a visibility slot. A slot is stored plus one, so slot 4 becomes 5 and slot 0
  // remains different from none; 0xFFFF has no such form and is refused.
  std::uint32_t vis_slot_ref = 0;
  if (c.vis_slot) {
    if (*c.vis_slot == 0xFFFF) return std::unexpected(kmd_message("page flow visibility slot overflow"));
    vis_slot_ref = static_cast<std::uint32_t>(*c.vis_slot) + 1;
  }
  // A selected page of -1 arrives as 18446744073709551615 and is refused, instead of turning into
  // page 65535.
  auto selected = kmd_fit_u16(kmd_unsigned_of(c.selected), "selected");
  if (!selected) return std::unexpected(std::move(selected.error()));
  namespace f = kmd::page_flow_config;
  KmdRecordWriter record(f::structure);
  // The cyclic field holds two flags: 1 for cyclic and 2 for stop_anywhere, so a page flow with
  // both stores 3. The numbers passed without an earlier fit check are held to their field's range
  // by put.
  record.put(f::group_id, c.group_id)
      .put(f::x, c.x)
      .put(f::y, c.y)
      .put(f::width, c.width)
      .put(f::height, c.height)
      .put(f::page_count, c.page_count)
      .put(f::selected, *selected)
      .put(f::axis, *axis)
      .put(f::cyclic, (c.cyclic ? 1 : 0) + (c.stop_anywhere ? 2 : 0))
      .put(f::vis_slot_ref, vis_slot_ref)
      .put(f::page_extent, c.page_extent);
  return record.bytes();
}

// The names and the three configuration numbers are checked before the record is started, so their
// errors speak of the configuration's own values. Capacity has the tightest of these limits: 255
// passes and 256 does not.
KmdResult<ByteBuffer> kmd_encode_stack_view(const StackViewConfig& c) {
  auto axis = kmd_named_code(kKmdAxisCodes, c.axis, "axis");
  if (!axis) return std::unexpected(std::move(axis.error()));
  auto easing = kmd_named_code(kKmdEasingCodes, c.easing, "stack easing");
  if (!easing) return std::unexpected(std::move(easing.error()));
  auto initial_page = kmd_fit_u16(kmd_unsigned_of(c.initial_page), "initial_page");
  if (!initial_page) return std::unexpected(std::move(initial_page.error()));
  auto capacity = kmd_fit_u8(kmd_unsigned_of(c.capacity));
  if (!capacity) return std::unexpected(std::move(capacity.error()));
  auto transition_ms = kmd_fit_u16(kmd_unsigned_of(c.transition_ms), "transition_ms");
  if (!transition_ms) return std::unexpected(std::move(transition_ms.error()));
  namespace f = kmd::stack_view_config;
  KmdRecordWriter record(f::structure);
  record.put(f::group_id, c.group_id)
      .put(f::x, c.x)
      .put(f::y, c.y)
      .put(f::width, c.width)
      .put(f::height, c.height)
      .put(f::page_count, c.page_count)
      .put(f::initial_page, *initial_page)
      .put(f::axis, *axis)
      .put(f::capacity, *capacity)
      .put(f::transition_ms, *transition_ms)
      .put(f::transition_easing, *easing);
  return record.bytes();
}

// The edge is the one name to resolve; the numbers rely on the range check in put.
KmdResult<ByteBuffer> kmd_encode_drawer(const DrawerConfig& c) {
  auto edge = kmd_named_code(kKmdEdgeCodes, c.edge, "drawer edge");
  if (!edge) return std::unexpected(std::move(edge.error()));
  namespace f = kmd::drawer_config;
  KmdRecordWriter record(f::structure);
  record.put(f::group_id, c.group_id)
      .put(f::x, c.x)
      .put(f::y, c.y)
      .put(f::width, c.width)
      .put(f::height, c.height)
      .put(f::edge, *edge)
      .put(f::initially_open, c.initially_open ? 1 : 0);
  return record.bytes();
}

/// Appends the dropdown's records (and, for option texts the application rewrites, its text
/// mapping and binds) and its option texts.
KmdResult<void> kmd_append_dropdown(const DropdownConfig& c, KmdTables& t) {
  // The number this dropdown's own record will get when it is appended in the last step. It holds
  // because nothing else is added to t.dropdowns before that.
  const std::uint64_t config_ref = kmd_next_ref(t.dropdowns, kmd::dropdown_config::structure.size);
  if (!c.option_text_binds.empty()) {
    // A mapping needs one bind for each option and a byte limit other than zero. The bind 0xFFFF
    // is refused as well. Without the equal counts the options and binds could not be paired by
    // position.
    const bool valid = c.option_text_binds.size() == c.options.size() && c.option_text_max_bytes != 0 &&
                       std::none_of(c.option_text_binds.begin(), c.option_text_binds.end(),
                                    [](std::uint16_t bind) { return bind == 0xFFFF; });
    if (!valid) return std::unexpected(kmd_message("invalid dynamic Dropdown text mapping"));
    namespace f = kmd::dropdown_text_config;
    KmdRecordWriter record(f::structure);
    // bind_first counts binds, not bytes: with 6 bytes already in the table the first bind of this
    // dropdown is number 3.
    record.put(f::config_ref, config_ref)
        .put(f::bind_first, t.dropdown_text_binds.size() / 2)
        .put(f::max_bytes, c.option_text_max_bytes);
    if (auto added = record.append_to(t.dropdown_texts); !added) return added;
    for (std::uint16_t bind : c.option_text_binds) {
      // Low byte first, so the bind 0x0102 is stored as 02 01 whatever the byte order of the
      // machine that compiles.
      t.dropdown_text_binds.push_back(static_cast<std::uint8_t>(bind & 0xFF));
      t.dropdown_text_binds.push_back(static_cast<std::uint8_t>(bind >> 8));
    }
  }
  // The offsets table may already hold texts of other components. After a list with 4 texts, a
  // dropdown with 3 options gets option_first 4 and uses the entries 4 to 6.
  const std::uint64_t option_first = t.items.offsets.size();
  for (const std::string& option : c.options)
    if (auto added = kmd_append_text(option, t.items); !added) return added;
  namespace f = kmd::dropdown_config;
  // The dropdown's record goes in last and must go in exactly once, since both the config_ref
  // above and the one the caller works out depend on it.
  KmdRecordWriter record(f::structure);
  record.put(f::text_bind, c.text_bind).put(f::option_count, c.options.size()).put(f::option_first, option_first);
  return record.append_to(t.dropdowns);
}

/// The configuration record of one component, appended to the table of its kind, with the
/// kind it gives and its 1-based `config_ref` (0 without a configuration).
struct KmdConfigPlace {
  std::uint8_t kind = 0;
  std::uint64_t config_ref = 0;
};

// The first configuration found, in the order tested below, decides the table. Most kinds follow
// from the configuration itself; a list or a range takes its kind from the component's type,
// because list and wheel share one table, as do progress, slider and arc.
KmdResult<KmdConfigPlace> kmd_append_configuration(const RetainedComponent& c, KmdTables& t) {
  // Appends a record that is already encoded, or passes its error on. Dividing the size after the
  // insertion gives the 1-based number of the new record without a further addition.
  const auto place = [](ByteBuffer& table, std::uint32_t size, KmdResult<ByteBuffer> record,
                        std::uint8_t kind) -> KmdResult<KmdConfigPlace> {
    if (!record) return std::unexpected(std::move(record.error()));
    table.insert(table.end(), record->begin(), record->end());
    return KmdConfigPlace{kind, table.size() / size};
  };
  const std::uint8_t by_type = component_kind_of_type(c.type);
  if (c.dropdown) {
    // A dropdown whose option texts are bound is kind 11, a number that component_kind_of_type
    // does not give for any type name.
    const std::uint8_t kind = c.dropdown->option_text_binds.empty() ? 10 : 11;
    if (auto added = kmd_append_dropdown(*c.dropdown, t); !added) return std::unexpected(std::move(added.error()));
    return KmdConfigPlace{kind, t.dropdowns.size() / kmd::dropdown_config::structure.size};
  }
  // Message lists and grids are tested before plain lists, so a component that also had a list
  // configuration would still be encoded as the richer kind.
  if (c.message_list)
    return place(t.message_lists, kmd::message_list_config::structure.size,
                 kmd_encode_message_list_config(*c.message_list, t.items), 8);
  if (c.grid) return place(t.grids, kmd::grid_config::structure.size, kmd_encode_grid_config(*c.grid, t.items), 9);
  if (c.list)
    return place(t.lists, kmd::list_config::structure.size, kmd_encode_list_config(*c.list, t.items), by_type);
  // The range record is small enough to be built on the spot; bytes() hands any refusal to place,
  // which returns it.
  if (c.range) {
    namespace f = kmd::range_config;
    KmdRecordWriter record(f::structure);
    record.put(f::min_value, c.range->min).put(f::max_value, c.range->max);
    return place(t.ranges, f::structure.size, record.bytes(), by_type);
  }
  if (c.page_flow)
    return place(t.page_flows, kmd::page_flow_config::structure.size, kmd_encode_page_flow(*c.page_flow), 5);
  if (c.stack_view)
    return place(t.stack_views, kmd::stack_view_config::structure.size, kmd_encode_stack_view(*c.stack_view), 6);
  if (c.drawer) return place(t.drawers, kmd::drawer_config::structure.size, kmd_encode_drawer(*c.drawer), 7);
  // Nothing to configure: the reference 0 matches no record, as the references start at 1.
  return KmdConfigPlace{by_type, 0};
}

// ---- Sections -----------------------------------------------------------------------------

void kmd_push_section(std::vector<ContainerSection>& sections, const SectionSpec& spec, const ByteBuffer& table,
                      std::uint32_t record_size, bool required = false) {
  // An empty table gets no section at all, so a scene without grids, for example, has no grid
  // section.
  if (table.empty()) return;
  sections.push_back(ContainerSection{table, 4, static_cast<std::uint32_t>(table.size() / record_size),
                                      spec.type_code, required});
}

/// The member's version: text-bound dropdown options need 1.4, a cyclic list 1.3.
FormatVersion kmd_member_version(std::span<const RetainedComponent> components) {
  // The later version is tested first, so a member with both features is marked 1.4, which also
  // covers the cyclic list.
  const bool dropdown_text = std::any_of(components.begin(), components.end(), [](const RetainedComponent& c) {
    return c.dropdown && !c.dropdown->option_text_binds.empty();
  });
  if (dropdown_text) return kmd::feature::dropdown_text;
  const bool cyclic = std::any_of(components.begin(), components.end(),
                                  [](const RetainedComponent& c) { return c.list && c.list->cyclic; });
  if (cyclic) return kmd::feature::cyclic;
  return kmd::version;
}

}  // namespace

std::uint8_t component_kind_of_type(std::string_view type) {
  static constexpr KmdNamedCode kKinds[] = {
      {"container", 0}, {"toggle", 1},   {"list", 2},          {"wheel", 3},     {"progress", 4},
      {"slider", 4},    {"arc", 4},      {"page_flow", 5},     {"stackview", 6}, {"drawer", 7},
      {"message_list", 8}, {"grid", 9}, {"dropdown", 10}};
  for (const KmdNamedCode& row : kKinds)
    if (row.name == type) return row.code;
  // An unknown type is not an error here; it gets the same 0 as "container".
  return 0;
}

// Adds the item texts to `tables` and returns the record without placing it, so that the caller
// can store it as a list or embed it in a grid or message list. The texts stay in `tables` even if
// the record is refused, which is harmless because build_kmd then gives up the whole member.
KmdResult<ByteBuffer> kmd_encode_list_config(const ListConfig& list, KmdItemTables& tables) {
  // Taken before the texts are added, so it points at the list's first one. For a list without
  // texts it is the next free entry, with a text count of 0.
  const std::uint64_t item_first = tables.offsets.size();
  for (const std::string& item : list.items)
    if (auto added = kmd_append_text(item, tables); !added) return std::unexpected(std::move(added.error()));
  if (item_first > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(kmd_message("KMD item offset count exceeds u32"));
  if (list.items.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(kmd_message("KMD item text count exceeds u32"));
  namespace f = kmd::list_config;
  KmdRecordWriter record(f::structure);
  // The visibility slot is written as it is, with 0xFFFF for none, unlike the plus-one form of the
  // page flow. item_count is the configured number and item_text_count the number of texts given;
  // they are kept apart. The flags add up: scroll_snapshot 1, snap_disabled 2, cyclic 4, so a
  // cyclic list with a snapshot stores 5.
  record.put(f::template_id, list.template_id)
      .put(f::x, list.x)
      .put(f::y, list.y)
      .put(f::width, list.width)
      .put(f::height, list.height)
      .put(f::row_height, list.row_height)
      .put(f::vis_slot, list.vis_slot.value_or(0xFFFF))
      .put(f::transform_group_ref, list.transform_group_ref)
      .put(f::item_count, list.item_count)
      .put(f::item_first, item_first)
      .put(f::item_text_count, list.items.size())
      .put(f::flags, (list.scroll_snapshot ? 1 : 0) + (list.snap_disabled ? 2 : 0) + (list.cyclic ? 4 : 0));
  return record.bytes();
}

// A grid is a complete list record followed by the grid's own fields. Its item texts therefore go
// into the same shared table as those of a plain list.
KmdResult<ByteBuffer> kmd_encode_grid_config(const GridConfig& grid, KmdItemTables& tables) {
  auto list = kmd_encode_list_config(grid.list, tables);
  if (!list) return list;
  namespace f = kmd::grid_config;
  KmdRecordWriter record(f::structure);
  // Succeeds only while the list field is exactly as wide as an encoded list record, so the two
  // layouts have to change together.
  record.put_bytes(f::list, *list)
      .put(f::columns, grid.columns)
      .put(f::cell_width, grid.cell_width)
      .put(f::cell_height, grid.cell_height)
      .put(f::column_gap, grid.column_gap)
      .put(f::row_gap, grid.row_gap)
      .put(f::resource_slot, grid.resource_slot)
      .put(f::text_slot, grid.text_slot);
  return record.bytes();
}

// Built like a grid: the list part is encoded first, its texts included, and then embedded whole
// ahead of the slots, spacings and colours.
KmdResult<ByteBuffer> kmd_encode_message_list_config(const MessageListConfig& c, KmdItemTables& tables) {
  auto list = kmd_encode_list_config(c.list, tables);
  if (!list) return list;
  namespace f = kmd::message_list_config;
  KmdRecordWriter record(f::structure);
  record.put_bytes(f::list, *list)
      .put(f::bubble_x_slot, c.bubble_x_slot)
      .put(f::bubble_w_slot, c.bubble_w_slot)
      .put(f::bubble_h_slot, c.bubble_h_slot)
      .put(f::bubble_color_slot, c.bubble_color_slot)
      .put(f::text_slot, c.text_slot)
      .put(f::text_color_slot, c.text_color_slot)
      .put(f::padding_x, c.padding_x)
      .put(f::padding_y, c.padding_y)
      .put(f::gap, c.gap)
      .put(f::side_margin, c.side_margin)
      .put(f::max_bubble_width, c.max_bubble_width)
      .put(f::max_message_height, c.max_message_height)
      .put(f::incoming_color, c.incoming_color)
      .put(f::outgoing_color, c.outgoing_color)
      .put(f::incoming_text_color, c.incoming_text_color)
      .put(f::outgoing_text_color, c.outgoing_text_color);
  return record.bytes();
}

// Fills the tables first and writes the manifest afterwards, because its counts are read from the
// finished tables. The same components and actions give the same tables regardless of the order of
// the components or of their differently named properties, since both are sorted.
KmdResult<ByteBuffer> build_kmd(std::uint16_t scene_id, std::span<const RetainedComponent> components,
                                const std::map<std::string, std::uint16_t, std::less<>>& actions,
                                std::uint32_t target_profile_id, std::uint32_t content_id, bool debug,
                                std::uint64_t dynamic_image_base) {
  const FormatVersion version = kmd_member_version(components);

  // The runtime looks components up by key, so they are written in ascending key order and
  // two names with one key cannot both be addressed.
  std::map<std::uint32_t, const RetainedComponent*> by_key;
  // The map keeps pointers into `components`, which is neither copied nor changed during the call.
  // Two components with the same name also end here, as equal names have equal keys.
  for (const RetainedComponent& c : components) {
    const auto [at, inserted] = by_key.emplace(fnv1a32(c.name), &c);
    if (!inserted) return std::unexpected(kmd_message("component key collision: " + at->second->name + " vs " + c.name));
  }

  KmdTables t;
  const std::uint32_t property_size = kmd::component_property::structure.size;
  for (const auto& [key, component] : by_key) {
    // The index of this component's first property, taken before they are appended. Components
    // with 2, 0 and 3 properties get 0, 2 and 2; the count of 0 tells the second from the third.
    const std::uint64_t property_first = t.properties.size() / property_size;
    if (component->properties.size() > 255)
      return std::unexpected(kmd_message("component " + component->name + " has too many properties"));
    // Sorts pointers, so the component's own property order stays untouched. Properties of equal
    // name keep the order in which they were declared.
    std::vector<const ComponentProperty*> sorted;
    for (const ComponentProperty& p : component->properties) sorted.push_back(&p);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ComponentProperty* a, const ComponentProperty* b) { return a->name < b->name; });
    for (const ComponentProperty* p : sorted)
      if (auto added = kmd_append_property(*p, component->type, t.properties); !added)
        return std::unexpected(std::move(added.error()));
    // Must run before the descriptor is written, as it yields both the kind and the reference
    // stored there.
    auto config = kmd_append_configuration(*component, t);
    if (!config) return std::unexpected(std::move(config.error()));
    // Property indices run across all components, so many small components can exceed 16 bits
    // together even though each has at most 255 properties.
    if (property_first > 0xFFFF)
      return std::unexpected(kmd_message("property_first must fit u16: " + std::to_string(property_first)));
    if (config->config_ref > 0xFFFF)
      return std::unexpected(kmd_message("config_ref must fit u16: " + std::to_string(config->config_ref)));
    namespace f = kmd::component_descriptor;
    // Appended once for each step through the map, so the descriptors come out in the ascending
    // key order that lookups need.
    KmdRecordWriter record(f::structure);
    record.put(f::key, key)
        .put(f::property_first, property_first)
        .put(f::property_count, sorted.size())
        .put(f::kind, config->kind)
        .put(f::config_ref, config->config_ref);
    if (auto added = record.append_to(t.components); !added) return std::unexpected(std::move(added.error()));
  }

  // Actions in identifier order; equal identifiers keep their name order.
  std::vector<std::pair<std::string_view, std::uint16_t>> ordered(actions.begin(), actions.end());
  // `actions` is a map sorted by name, and the stable sort relies on that to leave equal
  // identifiers in name order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::map<std::uint32_t, std::string_view> action_keys;
  for (const auto& [name, id] : ordered) {
    const std::uint32_t key = fnv1a32(name);
    // Two names with one hash are refused, since the key is all the record keeps of a name. Two
    // names with the same identifier are fine and get a record each.
    const auto [at, inserted] = action_keys.emplace(key, name);
    if (!inserted)
      return std::unexpected(
          kmd_message("action key collision: " + std::string(at->second) + " vs " + std::string(name)));
    namespace f = kmd::action_descriptor;
    KmdRecordWriter record(f::structure);
    record.put(f::action_id, id).put(f::key, key);
    if (auto added = record.append_to(t.actions); !added) return std::unexpected(std::move(added.error()));
  }

  // Counted over all components together, so the limit applies to the scene's total and not to a
  // single list.
  const std::uint64_t image_slots = count_list_row_slots(components, dynamic_image_base);
  if (image_slots > 0xFFFF)
    return std::unexpected(kmd_message("dynamic image target count does not fit the KMD format: required=" +
                                       std::to_string(image_slots) + " max=65535"));

  namespace m = kmd::manifest;
  KmdRecordWriter manifest(m::structure);
  // Component and property counts come from the table sizes, so they agree with the sections by
  // construction. A count too large for its field is refused by put.
  manifest.put(m::scene_id, scene_id)
      .put(m::component_count, t.components.size() / kmd::component_descriptor::structure.size)
      .put(m::property_count, t.properties.size() / property_size)
      .put(m::action_count, actions.size())
      .put(m::dynamic_image_slots, image_slots)
      .put(m::runtime_abi_major, kmd::runtime_abi::major)
      .put(m::runtime_abi_minor, kmd::runtime_abi::minor);
  auto manifest_bytes = manifest.bytes();
  if (!manifest_bytes) return std::unexpected(std::move(manifest_bytes.error()));

  std::vector<ContainerSection> sections;
  // The manifest comes first, holds exactly one record and is marked as required.
  sections.push_back(ContainerSection{std::move(*manifest_bytes), 4, 1, kmd::section::manifest.type_code, true});
  namespace s = kmd::section;
  kmd_push_section(sections, s::components, t.components, kmd::component_descriptor::structure.size);
  kmd_push_section(sections, s::properties, t.properties, property_size);
  kmd_push_section(sections, s::range_configs, t.ranges, kmd::range_config::structure.size);
  kmd_push_section(sections, s::list_configs, t.lists, kmd::list_config::structure.size);
  kmd_push_section(sections, s::grid_configs, t.grids, kmd::grid_config::structure.size);
  kmd_push_section(sections, s::message_list_configs, t.message_lists, kmd::message_list_config::structure.size);
  kmd_push_section(sections, s::page_flow_configs, t.page_flows, kmd::page_flow_config::structure.size);
  kmd_push_section(sections, s::stack_view_configs, t.stack_views, kmd::stack_view_config::structure.size);
  kmd_push_section(sections, s::drawer_configs, t.drawers, kmd::drawer_config::structure.size);
  kmd_push_section(sections, s::dropdown_configs, t.dropdowns, kmd::dropdown_config::structure.size);
  // The text records point into the bind table, so the two sections are written together and both
  // marked as required, unlike the other tables.
  if (!t.dropdown_texts.empty()) {
    kmd_push_section(sections, s::dropdown_text_configs, t.dropdown_texts, kmd::dropdown_text_config::structure.size,
                     true);
    // A bind takes two bytes, so the record size of 2 makes the section's count the number of
    // binds.
    kmd_push_section(sections, s::dropdown_text_binds, t.dropdown_text_binds, 2, true);
  }
  // One check covers both text sections: each text adds an offset and at least its zero byte, so
  // neither is empty without the other.
  if (!t.items.offsets.empty()) {
    ByteBuffer offsets;
    for (std::uint32_t offset : t.items.offsets)
      for (int shift = 0; shift < 32; shift += 8) offsets.push_back(static_cast<std::uint8_t>(offset >> shift));
    sections.push_back(ContainerSection{std::move(offsets), 4, static_cast<std::uint32_t>(t.items.offsets.size()),
                                        s::item_offsets.type_code, false});
    // The strings are a run of bytes and not records of equal size, so the count is 0 and the
    // offsets section tells where each text starts.
    sections.push_back(ContainerSection{t.items.strings, 4, 0, s::string_data.type_code, false});
  }
  kmd_push_section(sections, s::actions, t.actions, kmd::action_descriptor::structure.size);

  // Gets the version chosen from the components' features, not simply the base version, together
  // with the target and content ids.
  auto written = write_member_container(kmd::magic_code, version.major, version.minor, target_profile_id, content_id,
                                        sections, debug);
  // A failure of the container writer is kept as the Binary kind of error, apart from the Invalid
  // kind used for refused component data.
  if (!written) return std::unexpected(KmdError{KmdError::Binary{written.error()}});
  return std::move(*written);
}

}  // namespace kav
