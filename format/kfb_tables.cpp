// Build-time checks of the rows in kfb_tables.h: a bad edit breaks the build here.

#include "format/kfb_tables.h"

namespace kav::catalog_tables {

static_assert(names_valid(kKfbFeatures, kKfbSections, kKfbStructures));
static_assert(structures_packed(kKfbStructures, kKfbFields));
static_assert(records_fit(kKfbStructures));
static_assert(enums_grouped(kKfbEnums));
static_assert(kKfbFeatures.size() == 1 && kKfbSections.size() == 5);
static_assert(kKfbStructures.size() == 5 && kKfbFields.size() == 28);
static_assert(group_count(kKfbEnums) == 3 && kKfbEnums.size() == 7);

}  // namespace kav::catalog_tables
