// Build-time checks of the rows in ksb_tables.h: a bad edit breaks the build here.

#include "format/ksb_tables.h"

namespace kav::catalog_tables {

static_assert(names_valid(kKsbFeatures, kKsbSections, kKsbStructures));
static_assert(structures_packed(kKsbStructures, kKsbFields));
static_assert(records_fit(kKsbStructures));
static_assert(enums_grouped(kKsbEnums));
static_assert(kKsbFeatures.size() == 19 && kKsbSections.size() == 31);
static_assert(kKsbStructures.size() == 42 && kKsbFields.size() == 266);
static_assert(group_count(kKsbEnums) == 38 && kKsbEnums.size() == 188);

}  // namespace kav::catalog_tables
