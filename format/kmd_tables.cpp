// Build-time checks of the rows in kmd_tables.h: a bad edit breaks the build here.

#include "format/kmd_tables.h"

namespace kav::catalog_tables {

static_assert(names_valid(kKmdFeatures, kKmdSections, kKmdStructures));
static_assert(structures_packed(kKmdStructures, kKmdFields));
static_assert(records_fit(kKmdStructures));
static_assert(enums_grouped(kKmdEnums));
static_assert(kKmdFeatures.size() == 2 && kKmdSections.size() == 16);
static_assert(kKmdStructures.size() == 13 && kKmdFields.size() == 109);
static_assert(group_count(kKmdEnums) == 1 && kKmdEnums.size() == 2);

}  // namespace kav::catalog_tables
