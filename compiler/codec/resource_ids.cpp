// The resource ids a member's `res_table` holds: the first field of every
// whole record, at the record stride the catalog gives. Bytes after the last
// whole record are ignored.

#include "compiler/codec/codec.h"

#include <algorithm>

#include "compiler/binary/binary.h"
#include "compiler/codec/codec_internal.h"
#include "format/catalog.h"

namespace kav {

std::vector<std::uint32_t> resource_table_ids(const FormatCatalog& catalog, ByteView res_table) {
  auto entry = format_structure(catalog.krb, "resource_entry");
  if (!entry) codec_detail::internal_error("the catalog lacks the resource_entry record");
  const std::size_t stride = (*entry)->size;
  if (stride < 4) codec_detail::internal_error("resource_entry records are too small to hold an id");
  std::vector<std::uint32_t> ids;
  ids.reserve(res_table.size() / stride);
  for (std::size_t base = 0; res_table.size() - base >= stride; base += stride) {
    auto id = container_read_field(res_table, **entry, base, "resource_id");
    if (!id) codec_detail::internal_error("resource_id lies outside its record");
    ids.push_back(static_cast<std::uint32_t>(*id));
  }
  return ids;
}

std::vector<std::uint32_t> resource_id_set(const FormatCatalog& catalog,
                                           std::span<const ByteView> res_tables) {
  std::vector<std::uint32_t> ids;
  for (ByteView table : res_tables) {
    std::vector<std::uint32_t> more = resource_table_ids(catalog, table);
    ids.insert(ids.end(), more.begin(), more.end());
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace kav
