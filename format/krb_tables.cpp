// Build-time checks of the rows in krb_tables.h: a bad edit breaks the build here.

#include "format/krb_tables.h"

namespace kav::catalog_tables {

static_assert(names_valid(kKrbFeatures, kKrbSections, kKrbStructures));
static_assert(structures_packed(kKrbStructures, kKrbFields));
static_assert(records_fit(kKrbStructures));
static_assert(enums_grouped(kKrbEnums));
static_assert(kKrbFeatures.size() == 6 && kKrbSections.size() == 4);
static_assert(kKrbStructures.size() == 15 && kKrbFields.size() == 68);
static_assert(group_count(kKrbEnums) == 7 && kKrbEnums.size() == 23);

}  // namespace kav::catalog_tables
