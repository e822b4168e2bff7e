// The resource ids a member's `res_table` holds: the first field of every
// whole record, at the record stride the catalog gives. Bytes after the last
// whole record are ignored.

#include "compiler/codec/codec.h"

#include <algorithm>

#include "compiler/codec/krb_layout.h"
#include "format/krb.h"

namespace kav {

std::vector<std::uint32_t> resource_table_ids(ByteView res_table) {
  const std::size_t stride = krb::resource_entry::structure.size;
  std::vector<std::uint32_t> ids;
  ids.reserve(res_table.size() / stride);
  for (std::size_t base = 0; res_table.size() - base >= stride; base += stride)
    ids.push_back(codec_detail::load_entry(res_table, base)->resource_id);
  return ids;
}

std::vector<std::uint32_t> resource_id_set(std::span<const ByteView> res_tables) {
  std::vector<std::uint32_t> ids;
  for (ByteView table : res_tables) {
    std::vector<std::uint32_t> more = resource_table_ids(table);
    ids.insert(ids.end(), more.begin(), more.end());
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace kav
