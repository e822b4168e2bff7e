// Build-time checks of the rows in oxa_tables.h: a bad edit breaks the build here.

#include "format/oxa_tables.h"

namespace kav::catalog_tables {

static_assert(names_valid(kOxa4Features, kOxa4Sections, kOxa4Structures));
// find_structure in record.h splits the field rows into runs wherever an offset is 0, so it
// depends on this packing and on the shared structure order.
static_assert(structures_packed(kOxa4Structures, kOxa4Fields));
static_assert(records_fit(kOxa4Structures));
static_assert(enums_grouped(kOxa4Enums));
// The counts are exact, so an added row must be counted here too: 19 header fields and 8
// index-entry fields give 27.
static_assert(kOxa4Structures.size() == 2 && kOxa4Fields.size() == 27);
static_assert(group_count(kOxa4Enums) == 6 && kOxa4Enums.size() == 33);

static_assert(names_valid(kClassicOxaFeatures, kClassicOxaSections, kClassicOxaStructures));
static_assert(structures_packed(kClassicOxaStructures, kClassicOxaFields));
static_assert(records_fit(kClassicOxaStructures));
static_assert(enums_grouped(kClassicOxaEnums));
static_assert(kClassicOxaStructures.size() == 3 && kClassicOxaFields.size() == 13);
static_assert(group_count(kClassicOxaEnums) == 3 && kClassicOxaEnums.size() == 13);

}  // namespace kav::catalog_tables
