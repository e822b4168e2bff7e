// The bundle "KAVB": a directory of members laid out at aligned offsets.
//
// The runtime requirements member "KSR1": the capacities the runtime provides.
// Offsets, widths and codes live only here; the asserts below keep every
// record packed and every name unique, so a bad edit breaks the build.

#include "format/catalog_tables.h"

#include <array>

namespace kav::catalog_tables {
namespace {

using enum FieldType;

constexpr std::array kKavbFeatures{
    FeatureRow{"external_animation", 1, 3},
    FeatureRow{"deployable", 1, 4},
};

constexpr std::array<SectionRow, 0> kKavbSections{};

constexpr std::array kKavbStructures{
    StructureRow{"bundle_entry", 24},
};

constexpr std::array kKavbFields{
    FieldRow{"bundle_entry", "kind", U16, 0, 2},
    FieldRow{"bundle_entry", "id", U16, 2, 2},
    FieldRow{"bundle_entry", "offset", U32, 4, 4},
    FieldRow{"bundle_entry", "size", U32, 8, 4},
    FieldRow{"bundle_entry", "content_id", U32, 12, 4},
    FieldRow{"bundle_entry", "name_hash", U32, 16, 4},
    FieldRow{"bundle_entry", "reserved", U32, 20, 4},
};

constexpr std::array kKavbEnums{
    EnumRow{"layout", "member_alignment", 64},

    EnumRow{"member_kind", "ksb", 1},
    EnumRow{"member_kind", "krb", 2},
    EnumRow{"member_kind", "kfb", 3},
    EnumRow{"member_kind", "kmd", 4},
    EnumRow{"member_kind", "requirements", 5},
};

static_assert(names_valid(kKavbFeatures, kKavbSections, kKavbStructures));
static_assert(structures_packed(kKavbStructures, kKavbFields));
static_assert(enums_grouped(kKavbEnums));
static_assert(kKavbFeatures.size() == 2 && kKavbSections.size() == 0);
static_assert(kKavbStructures.size() == 1 && kKavbFields.size() == 7);
static_assert(group_count(kKavbEnums) == 2 && kKavbEnums.size() == 6);

constexpr std::array<FeatureRow, 0> kKsrFeatures{};

constexpr std::array<SectionRow, 0> kKsrSections{};

constexpr std::array kKsrStructures{
    StructureRow{"requirements", 48},
};

constexpr std::array kKsrFields{
    FieldRow{"requirements", "req_version", U16, 0, 2},
    FieldRow{"requirements", "record_size", U16, 2, 2},
    FieldRow{"requirements", "config_schema_version", U32, 4, 4},
    FieldRow{"requirements", "scene_count", U16, 8, 2},
    FieldRow{"requirements", "list_count", U16, 10, 2},
    FieldRow{"requirements", "list_max_slots", U16, 12, 2},
    FieldRow{"requirements", "list_text_slots", U16, 14, 2},
    FieldRow{"requirements", "text_slots", U16, 16, 2},
    FieldRow{"requirements", "dynamic_image_slots", U16, 18, 2},
    FieldRow{"requirements", "component_instances", U16, 20, 2},
    FieldRow{"requirements", "stack_view_max_depth", U16, 22, 2},
    FieldRow{"requirements", "glyph_run_slots", U32, 24, 4},
    FieldRow{"requirements", "instance_states_per_slot", U32, 28, 4},
    FieldRow{"requirements", "asset_anims", U32, 32, 4},
    FieldRow{"requirements", "reserved2", U32, 36, 4},
    FieldRow{"requirements", "reserved3", U32, 40, 4},
    FieldRow{"requirements", "reserved4", U32, 44, 4},
};

constexpr std::array kKsrEnums{
    EnumRow{"requirements_version", "legacy", 1},
    EnumRow{"requirements_version", "extended_capacity", 2},
    EnumRow{"requirements_version", "content_capacity", 3},
};

static_assert(names_valid(kKsrFeatures, kKsrSections, kKsrStructures));
static_assert(structures_packed(kKsrStructures, kKsrFields));
static_assert(enums_grouped(kKsrEnums));
static_assert(kKsrFeatures.size() == 0 && kKsrSections.size() == 0);
static_assert(kKsrStructures.size() == 1 && kKsrFields.size() == 17);
static_assert(group_count(kKsrEnums) == 1 && kKsrEnums.size() == 3);

}  // namespace

const FormatTable& kavb_table() {
  static constexpr FormatTable kTable{"KAVB", 1, 2, kKavbFeatures, kKavbSections,
                                      kKavbStructures, kKavbFields, kKavbEnums};
  return kTable;
}

const FormatTable& ksr_table() {
  static constexpr FormatTable kTable{"KSR1", 1, 0, kKsrFeatures, kKsrSections,
                                      kKsrStructures, kKsrFields, kKsrEnums};
  return kTable;
}

}  // namespace kav::catalog_tables
