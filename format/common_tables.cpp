// Build-time checks of the rows in common_tables.h: a bad edit breaks the build here.

#include "format/common_tables.h"

namespace kav::catalog_tables {

static_assert(names_valid(kCommonFeatures, kCommonSections, kCommonStructures));
static_assert(structures_packed(kCommonStructures, kCommonFields));
static_assert(records_fit(kCommonStructures));
static_assert(enums_grouped(kCommonEnums));
static_assert(kCommonFeatures.size() == 0 && kCommonSections.size() == 0);
static_assert(kCommonStructures.size() == 2 && kCommonFields.size() == 15);
static_assert(group_count(kCommonEnums) == 7 && kCommonEnums.size() == 35);

}  // namespace kav::catalog_tables
