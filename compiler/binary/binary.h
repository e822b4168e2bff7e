#pragma once
// Member containers and KAVB bundles: the writers that lay them out from the
// format catalog, the readers that check them back without trusting a byte,
// and the requirements member with the eleven capacity counters it carries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/support/result.h"
#include "format/catalog.h"
#include "format/field_access.h"

namespace kav {

class JsonIn;
class JsonWriter;
struct JsonError;

using ByteBuffer = std::vector<std::uint8_t>;

/// The configuration schema the runtime reads the requirement counters with.
inline constexpr std::uint32_t kRuntimeConfigSchemaVersion = 2;

/// The largest alignment of a section, or of data inside one (64 KiB, a flash mapping page).
/// Every aligned start may cost up to this much padding, and a member's sizes are 32-bit: a
/// larger alignment would fill gigabytes with zeros long before the limit said so.
inline constexpr std::size_t kMaxSectionAlignment = 65536;

/// Failure of the container and bundle writers and of member identification.
struct BinaryError {
  /// A catalog lookup failed.
  struct Format {
    CatalogError error;
    friend bool operator==(const Format&, const Format&) = default;
  };
  /// `what` is always "field value".
  struct IntegerRange {
    std::string_view what;
    std::uint8_t bits;
    friend bool operator==(const IntegerRange&, const IntegerRange&) = default;
  };
  struct DuplicateSection {
    std::uint16_t section_type;
    friend bool operator==(const DuplicateSection&, const DuplicateSection&) = default;
  };
  struct InvalidAlignment {
    friend bool operator==(const InvalidAlignment&, const InvalidAlignment&) = default;
  };
  /// An alignment above kMaxSectionAlignment.
  struct AlignmentTooLarge {
    std::uint64_t alignment;
    friend bool operator==(const AlignmentTooLarge&, const AlignmentTooLarge&) = default;
  };
  struct ContainerTooLarge {
    friend bool operator==(const ContainerTooLarge&, const ContainerTooLarge&) = default;
  };
  struct EmptyBundle {
    friend bool operator==(const EmptyBundle&, const EmptyBundle&) = default;
  };
  struct MemberTooSmall {
    std::string name;
    friend bool operator==(const MemberTooSmall&, const MemberTooSmall&) = default;
  };
  struct UnknownMemberMagic {
    std::string name;
    std::uint32_t magic;
    friend bool operator==(const UnknownMemberMagic&, const UnknownMemberMagic&) = default;
  };
  struct Requirements {
    std::string message;
    friend bool operator==(const Requirements&, const Requirements&) = default;
  };
  struct DuplicateBundleMember {
    std::uint16_t kind;
    std::uint16_t id;
    friend bool operator==(const DuplicateBundleMember&, const DuplicateBundleMember&) = default;
  };
  /// The ids are distinct and ascending.
  struct MixedProfiles {
    std::vector<std::uint32_t> profile_ids;
    friend bool operator==(const MixedProfiles&, const MixedProfiles&) = default;
  };
  struct InvalidNameHashCount {
    friend bool operator==(const InvalidNameHashCount&, const InvalidNameHashCount&) = default;
  };
  struct MemberKindMismatch {
    std::string name;
    std::uint16_t kind;
    std::uint32_t magic;
    friend bool operator==(const MemberKindMismatch&, const MemberKindMismatch&) = default;
  };
  /// A layout bug of the caller.
  struct FieldOutsideBuffer {
    std::string field;
    friend bool operator==(const FieldOutsideBuffer&, const FieldOutsideBuffer&) = default;
  };

  std::variant<Format, IntegerRange, DuplicateSection, InvalidAlignment, ContainerTooLarge,
               EmptyBundle, MemberTooSmall, UnknownMemberMagic, Requirements,
               DuplicateBundleMember, MixedProfiles, InvalidNameHashCount, MemberKindMismatch,
               FieldOutsideBuffer, AlignmentTooLarge>
      detail;

  [[nodiscard]] std::string message() const;
  /// Variant name and fields, e.g. DuplicateBundleMember { kind: 1, id: 0 }.
  [[nodiscard]] std::string developer_form() const;
  friend bool operator==(const BinaryError&, const BinaryError&) = default;
};

/// Failure of the container, section directory and bundle readers.
struct BundleReadError {
  struct Format {
    CatalogError error;
    friend bool operator==(const Format&, const Format&) = default;
  };
  struct Invalid {
    std::string text;
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };

  std::variant<Format, Invalid> detail;

  [[nodiscard]] std::string message() const;
  [[nodiscard]] std::string developer_form() const;
  friend bool operator==(const BundleReadError&, const BundleReadError&) = default;
};
using ContainerReadError = BundleReadError;

/// The general error form, for callers that report failures as `kav::Error`.
[[nodiscard]] Error to_error(const BinaryError& error);
[[nodiscard]] Error to_error(const BundleReadError& error);

template <typename T>
using BinaryResult = std::expected<T, BinaryError>;
template <typename T>
using ReadResult = std::expected<T, BundleReadError>;

// ---- Member containers -----------------------------------------------------

/// One section handed to the member container writer.
struct ContainerSection {
  ByteBuffer data;
  std::size_t alignment = 4;  ///< a power of two, 4..kMaxSectionAlignment
  std::uint32_t count = 0;    ///< records in the section, written to the directory as given
  std::uint16_t section_type = 0;
  bool required = false;
};

/// Lays out header, section directory and aligned sections, closed by CRC-32.
[[nodiscard]] BinaryResult<ByteBuffer> write_member_container(
    std::uint32_t magic, std::uint16_t version_major, std::uint16_t version_minor,
    std::uint32_t target_profile_id, std::uint32_t content_id,
    std::span<const ContainerSection> sections, bool debug);

/// The writers' error for a refused store: a value too wide for its field is
/// IntegerRange, a field outside the buffer a layout bug (FieldOutsideBuffer).
[[nodiscard]] BinaryError binary_field_error(FieldError error);
/// Stores `value` little-endian in the field (a typed handle) at base + its
/// offset. A value wider than the field is refused with IntegerRange, never cut.
[[nodiscard]] BinaryResult<void> container_write_field(std::span<std::uint8_t> buffer,
                                                       std::size_t base, const FieldSpec& field,
                                                       std::uint64_t value);
/// Loads the field at base + its offset, zero-extended.
[[nodiscard]] BinaryResult<std::uint64_t> container_read_field(
    std::span<const std::uint8_t> buffer, std::size_t base, const FieldSpec& field);

// ---- Bundles ---------------------------------------------------------------

/// One member handed to the bundle writer.
struct BundleMember {
  std::string name;       ///< file name; its UTF-8 bytes give the default name hash
  ByteBuffer payload;     ///< a complete member container
  std::uint16_t kind = 0; ///< `member_kind` code, as member_kind_of returns it
  std::uint16_t id = 0;   ///< id within its kind
};

inline constexpr std::string_view kRequirementsMemberName = "mub_kav_requirements.ksr";

/// Packs the members (then `extra`, when not null) into one KAVB bundle. With
/// `name_hashes`, entry i carries hash i; else the CRC-32 of the member name.
[[nodiscard]] BinaryResult<ByteBuffer> write_bundle(
    std::span<const BundleMember> members, const BundleMember* extra,
    std::uint16_t version_major, std::uint16_t version_minor,
    std::optional<std::span<const std::uint32_t>> name_hashes);
[[nodiscard]] BinaryResult<ByteBuffer> write_bundle_members(std::span<const BundleMember> members,
                                                            std::uint16_t version_major,
                                                            std::uint16_t version_minor);
[[nodiscard]] BinaryResult<ByteBuffer> write_bundle_with_name_hashes(
    std::span<const BundleMember> members, std::uint16_t version_major,
    std::uint16_t version_minor, std::span<const std::uint32_t> name_hashes);

struct ProjectRequirements;
/// As write_bundle_members, adding the requirements member last unless a member
/// already has the kind `requirements`.
[[nodiscard]] BinaryResult<ByteBuffer> write_bundle_with_requirements(
    std::span<const BundleMember> members, std::uint16_t version_major,
    std::uint16_t version_minor, const ProjectRequirements& requirements);

/// The `member_kind` code a member container's magic names.
[[nodiscard]] BinaryResult<std::uint16_t> member_kind_of(std::string_view member_name,
                                                         std::span<const std::uint8_t> payload);

/// How a finished bundle's bytes divide into member payloads and overhead, as
/// a JSON object; none when the bytes are not a well-formed bundle.
[[nodiscard]] std::optional<nlohmann::json> bundle_byte_breakdown(
    std::span<const std::uint8_t> bundle);

// ---- Readers ---------------------------------------------------------------

/// One section of a member; `bytes` borrows from the member's bytes.
struct SectionData {
  std::span<const std::uint8_t> bytes;
  std::uint32_t count = 0;
};
using SectionMap = std::map<std::uint16_t, SectionData>;

/// One member of a bundle in directory order; `bytes` borrows from the bundle.
struct BundleEntryView {
  std::span<const std::uint8_t> bytes;
  std::uint16_t kind = 0;
  std::uint16_t id = 0;
  std::uint32_t content_id = 0;
  std::uint32_t name_hash = 0;
};

/// Reads a "u8", "u16" or "u32" field, named at run time, at its offset from
/// the start of `bytes`. The readers below name theirs with typed handles.
[[nodiscard]] ReadResult<std::uint32_t> read_catalog_field(std::span<const std::uint8_t> bytes,
                                                           const CatalogStructure& structure,
                                                           std::string_view field);
[[nodiscard]] BundleReadError offset_overflow_error();
/// The CRC-32 a container's header stores: of all its bytes, the CRC field's own four counted
/// as zeros. The bytes must hold at least the header.
[[nodiscard]] std::uint32_t container_crc32(std::span<const std::uint8_t> bytes);
/// Checks magic, size, version, flags, reserved word and CRC-32 of a container.
[[nodiscard]] ReadResult<void> parse_container_header(const CatalogFormat& format,
                                                      std::span<const std::uint8_t> bytes);
[[nodiscard]] ReadResult<SectionMap> parse_section_directory(const CatalogFormat& format,
                                                             std::span<const std::uint8_t> member);
[[nodiscard]] ReadResult<std::vector<BundleEntryView>> parse_bundle_directory(
    std::span<const std::uint8_t> bundle);
/// "{input name}: {error text}".
[[nodiscard]] std::string with_input_context(std::string_view input_name,
                                             const BundleReadError& error);

// ---- Requirement counters and the requirements member ----------------------

/// The eleven runtime capacity counters, in member-record order.
struct RequirementCounters {
  std::uint32_t scene_count = 0;
  std::uint32_t list_count = 0;
  std::uint32_t list_max_slots = 0;
  std::uint32_t list_text_slots = 0;
  std::uint32_t text_slots = 0;
  std::uint32_t dynamic_image_slots = 0;
  std::uint32_t component_instances = 0;
  std::uint32_t stack_view_max_depth = 0;
  std::uint32_t glyph_run_slots = 0;
  std::uint32_t instance_states_per_slot = 0;
  std::uint32_t asset_anims = 0;
  friend bool operator==(const RequirementCounters&, const RequirementCounters&) = default;
};
/// What a project needs of the runtime.
struct ProjectRequirements : RequirementCounters {};
/// What a runtime build allows; 0 means no limit.
struct ProjectRequirementLimits : RequirementCounters {};

struct RequirementCounter {
  std::string_view key;    ///< field and JSON key
  std::string_view label;  ///< shown in capacity messages
  std::string_view macro;  ///< runtime configuration macro that raises the capacity
  std::uint32_t RequirementCounters::*member;
  /// The command line's limit of the counter: its long option without the dashes (also its
  /// argument id; the placeholder is the same in capitals), and where help lists it.
  std::string_view option;
  std::uint8_t option_order;
};
/// The counters in record order; the order of JSON keys and capacity lines too. The command
/// line lists instance states before glyph runs.
inline constexpr std::array<RequirementCounter, 11> kRequirementCounters{{
    {"scene_count", "Scenes", "MUB_KAV_MAX_SCENES", &RequirementCounters::scene_count, "project-max-scenes", 0},
    {"list_count", "Lists and wheels", "MUB_KAV_MAX_LISTS", &RequirementCounters::list_count, "project-max-lists",
     1},
    {"list_max_slots", "Visible rows per list", "MUB_KAV_LIST_MAX_SLOTS", &RequirementCounters::list_max_slots,
     "project-list-max-slots", 2},
    {"list_text_slots", "Dynamic text fields per row", "MUB_KAV_LIST_TEXT_SLOTS",
     &RequirementCounters::list_text_slots, "project-list-text-slots", 3},
    {"text_slots", "Dynamic text targets", "MUB_KAV_TEXT_SLOTS", &RequirementCounters::text_slots,
     "project-text-slots", 4},
    {"dynamic_image_slots", "Runtime image targets", "MUB_KAV_DEFAULT_DYNAMIC_IMAGE_SLOTS",
     &RequirementCounters::dynamic_image_slots, "project-dynamic-image-slots", 5},
    {"component_instances", "Concurrent template instances", "MUB_KAV_CONTEXT_DEFAULT_INSTANCES",
     &RequirementCounters::component_instances, "project-component-instances", 6},
    {"stack_view_max_depth", "Navigation depth", "MUB_KAV_STACK_VIEW_MAX_DEPTH",
     &RequirementCounters::stack_view_max_depth, "project-stack-view-max-depth", 7},
    {"glyph_run_slots", "Shaped text capacity", "MUB_KAV_CONTEXT_DEFAULT_GLYPH_RUNS",
     &RequirementCounters::glyph_run_slots, "project-glyph-run-slots", 9},
    {"instance_states_per_slot", "State values per template instance", "MUB_KAV_INSTANCE_STATES_PER_SLOT",
     &RequirementCounters::instance_states_per_slot, "project-instance-states-per-slot", 8},
    {"asset_anims", "Compiled animations", "MUB_KAV_MAX_ASSET_ANIMS", &RequirementCounters::asset_anims,
     "project-max-asset-anims", 10},
}};
// The command line lists every counter once.
static_assert([] {
  unsigned orders = 0;
  for (const RequirementCounter& counter : kRequirementCounters) orders |= 1u << counter.option_order;
  return orders == (1u << kRequirementCounters.size()) - 1;
}());

/// One line of the capacity check.
struct RequirementRow {
  std::string_view key;
  std::uint32_t need = 0;
  std::uint32_t limit = 0;
  std::string_view label;
  std::string_view macro;
};

/// Failure of the requirements member builder.
struct RequirementsError {
  std::variant<CatalogError, std::string> detail;  ///< a lookup failure, or a field that does not fit
  [[nodiscard]] std::string message() const;
  friend bool operator==(const RequirementsError&, const RequirementsError&) = default;
};
[[nodiscard]] BinaryError requirements_error_to_binary_error(const RequirementsError& error);

/// The 80-byte requirements member: header, then the `requirements` record.
[[nodiscard]] std::expected<ByteBuffer, RequirementsError> build_requirements_member(
    std::uint32_t target_profile_id, const ProjectRequirements& needs);
/// Stores one field of the requirements member; a value too wide is the field's ABI error.
[[nodiscard]] std::expected<void, RequirementsError> write_requirements_field(
    std::span<std::uint8_t> buffer, std::size_t base, const FieldSpec& field,
    std::uint64_t value);

/// Shaped-text need: the larger of glyph_run_slots and text targets, list texts and 2, saturating.
[[nodiscard]] std::uint32_t required_glyph_runs(const ProjectRequirements& needs);
[[nodiscard]] std::array<RequirementRow, 11> requirement_rows(
    const ProjectRequirements& needs, const ProjectRequirementLimits& limits);
/// None when every need fits its limit; else the message naming each macro to raise.
[[nodiscard]] std::optional<std::string> requirement_config_rows(
    const ProjectRequirements& needs, const ProjectRequirementLimits& limits);
/// Folds `more` into `total`: counts add (saturating), capacities take the larger.
void merge_requirement_counts(ProjectRequirements& total, const ProjectRequirements& more);

/// The limits as an object written straight into `writer`, keys in counter order.
void write_requirement_limits_json(JsonWriter& writer, const ProjectRequirementLimits& limits);
/// Strict reader: every one of the eleven keys is required, no other is allowed.
[[nodiscard]] std::expected<void, JsonError> read_json_field(JsonIn& in,
                                                             ProjectRequirementLimits& out);
/// Position 0..10 of a counter's JSON key, or none.
[[nodiscard]] std::optional<std::size_t> requirement_limits_field(std::string_view key);

}  // namespace kav
