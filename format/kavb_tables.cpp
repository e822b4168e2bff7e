// Build-time checks of the rows in kavb_tables.h: a bad edit breaks the build here.

#include "format/kavb_tables.h"

namespace kav::catalog_tables {

static_assert(names_valid(kKavbFeatures, kKavbSections, kKavbStructures));
static_assert(structures_packed(kKavbStructures, kKavbFields));
static_assert(records_fit(kKavbStructures));
static_assert(enums_grouped(kKavbEnums));
// Exact row counts: adding or dropping a row in the header needs the matching number changed here
// as well.
static_assert(kKavbFeatures.size() == 2 && kKavbSections.size() == 0);
static_assert(kKavbStructures.size() == 1 && kKavbFields.size() == 7);
// The 6 rows are 1 in layout and 5 in member_kind.
static_assert(group_count(kKavbEnums) == 2 && kKavbEnums.size() == 6);

static_assert(names_valid(kKsrFeatures, kKsrSections, kKsrStructures));
static_assert(structures_packed(kKsrStructures, kKsrFields));
static_assert(records_fit(kKsrStructures));
static_assert(enums_grouped(kKsrEnums));
static_assert(kKsrFeatures.size() == 0 && kKsrSections.size() == 0);
// Ten 2-byte and seven 4-byte fields make up the 48 bytes of the record.
static_assert(kKsrStructures.size() == 1 && kKsrFields.size() == 17);
static_assert(group_count(kKsrEnums) == 1 && kKsrEnums.size() == 3);

}  // namespace kav::catalog_tables
