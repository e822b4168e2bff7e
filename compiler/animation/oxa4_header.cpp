// The OXA4 header and index: the field checks, the layout checks and both
// CRCs, in the order that decides which message a damaged file gets. Every
// sum is taken in 64 bits, so no field can wrap another past a check.

#include "compiler/animation/oxa4_format.h"

#include <algorithm>
#include <array>
#include <bit>

#include "compiler/support/hash.h"
#include "format/oxa.h"

namespace kav::oxa4_detail {
namespace {

namespace hd = oxa4::header;
namespace ix = oxa4::index_entry;

std::unexpected<std::string> header_failure(const char* message) { return std::unexpected(std::string(message)); }

// Both ends count as inside, so a frame count of 1 and one of exactly max_frames both pass.
bool in_range(std::uint64_t value, std::uint64_t low, std::uint64_t high) { return value >= low && value <= high; }

}  // namespace

// An unknown code falls through to 4 bytes instead of failing. parse_oxa4_header refuses codes
// above rgb565a8 before it sizes the frame buffer with this result.
unsigned oxa4_bytes_per_pixel(std::uint8_t pixel_format) {
  if (pixel_format == oxa4::pixel_format::rgb565) return 2;
  if (pixel_format == oxa4::pixel_format::rgb565a8) return 3;
  return 4;
}

std::string_view oxa4_pixel_format_name(std::uint8_t pixel_format) {
  if (pixel_format == oxa4::pixel_format::rgb565) return "rgb565";
  if (pixel_format == oxa4::pixel_format::rgb565a8) return "rgb565a8";
  return "bgra8888";
}

std::expected<Oxa4Header, std::string> parse_oxa4_header(Bytes file) {
  const auto view = RecordView<hd::Tag>::at(hd::structure, file);
  if (!view || view->get(hd::magic) != oxa4::magic_code) return header_failure("invalid OXA4 magic");
  Oxa4Header h;
  h.width = static_cast<std::uint16_t>(view->get(hd::width));
  h.height = static_cast<std::uint16_t>(view->get(hd::height));
  h.frame_count = static_cast<std::uint32_t>(view->get(hd::frame_count));
  h.default_interval_ms = static_cast<std::uint32_t>(view->get(hd::default_interval_ms));
  h.frame_buffer_bytes = static_cast<std::uint32_t>(view->get(hd::frame_buffer_bytes));
  h.index_offset = static_cast<std::uint32_t>(view->get(hd::index_offset));
  h.data_offset = static_cast<std::uint32_t>(view->get(hd::data_offset));
  h.file_size = static_cast<std::uint32_t>(view->get(hd::file_size));
  h.flags = static_cast<std::uint32_t>(view->get(hd::flags));
  h.pixel_format = static_cast<std::uint8_t>(view->get(hd::pixel_format));
  const std::uint32_t block = oxa4::limit::block_size;
  // file_size may be smaller than the span, so trailing bytes are accepted, but it may not be
  // larger. The offset checks below compare with file_size only, and this bound makes them hold
  // for the span too. The base flag is required and frame_durations is the one flag that may join
  // it; an extra bit fails.
  const bool fields_ok =
      h.width % block == 0 && h.height % block == 0 && view->get(hd::version) == oxa4::limit::version &&
      view->get(hd::header_size) == hd::structure.size && h.width != 0 && h.height != 0 &&
      h.width <= oxa4::limit::max_dimension && h.height <= oxa4::limit::max_dimension &&
      in_range(h.frame_count, 1, oxa4::limit::max_frames) &&
      in_range(h.default_interval_ms, oxa4::limit::min_interval_ms, oxa4::limit::max_interval_ms) &&
      view->get(hd::block_width) == block && view->get(hd::block_height) == block &&
      (h.flags == oxa4::flag::base || h.flags == (oxa4::flag::base | oxa4::flag::frame_durations)) &&
      h.file_size <= file.size() && h.file_size >= hd::structure.size && h.pixel_format <= oxa4::pixel_format::rgb565a8;
  if (!fields_ok) return header_failure("invalid OXA4 header fields");
  // With 24 bytes per entry, 10 frames need 240 bytes; the index starts at 64, so data_offset has
  // to be 304.
  const std::uint64_t index_bytes = std::uint64_t{ix::structure.size} * h.frame_count;
  // The order of the first two tests matters: index_offset must be known to lie within file_size
  // before it is subtracted, or the unsigned difference would wrap. The frame buffer size must be
  // exact: 8 x 4 pixels in rgb565a8 give 8 * 4 * 3 = 96 bytes.
  const bool layout_ok =
      h.index_offset <= h.file_size && index_bytes <= std::uint64_t{h.file_size} - h.index_offset &&
      h.index_offset == hd::structure.size &&
      h.frame_buffer_bytes == std::uint64_t{h.width} * h.height * oxa4_bytes_per_pixel(h.pixel_format) &&
      h.data_offset == std::uint64_t{h.index_offset} + index_bytes;
  if (!layout_ok) return header_failure("OXA4 layout offsets mismatch");
  // The CRC field lies inside the bytes it covers, so the sum is taken over a copy in which that
  // field is zero. An encoder has to compute it the same way.
  std::array<std::uint8_t, hd::structure.size> header{};
  std::copy_n(file.begin(), header.size(), header.begin());
  std::fill_n(header.begin() + hd::header_crc.offset, hd::header_crc.width, 0);
  if (crc32(header) != view->get(hd::header_crc)) return header_failure("OXA4 header CRC mismatch");
  // The layout check has already shown that the index ends within the file, so the subspan stays
  // in range. The expected value comes from the header, which is why the header CRC is compared
  // first.
  if (crc32(file.subspan(h.index_offset, static_cast<std::size_t>(index_bytes))) != view->get(hd::index_crc))
    return header_failure("OXA4 index CRC mismatch");
  return h;
}

// The index is not checked here: the dereference needs a complete record, so the caller must keep
// it below the frame_count of a header that passed. Entry 2 starts at 64 + 2 * 24 = 112. The start
// is the fixed header size, which the layout check requires index_offset to equal.
Oxa4IndexEntry read_oxa4_index_entry(Bytes file, std::uint32_t index) {
  const auto view = *RecordView<ix::Tag>::at(ix::structure, file,
                                              hd::structure.size + std::size_t{ix::structure.size} * index);
  Oxa4IndexEntry e;
  e.payload_offset = static_cast<std::uint32_t>(view.get(ix::payload_offset));
  e.stored_size = static_cast<std::uint32_t>(view.get(ix::stored_size));
  e.raw_size = static_cast<std::uint32_t>(view.get(ix::raw_size));
  e.frame_crc = static_cast<std::uint32_t>(view.get(ix::frame_crc));
  e.kind = static_cast<std::uint8_t>(view.get(ix::kind));
  e.duration_ms = static_cast<std::uint16_t>(view.get(ix::duration_ms));
  e.payload_crc = static_cast<std::uint32_t>(view.get(ix::payload_crc));
  return e;
}

// The mask must hold at least grid.mask_bytes bytes; its length is not checked here.
std::vector<std::uint32_t> changed_blocks(Bytes mask, const BlockGrid& grid) {
  std::vector<std::uint32_t> blocks;
  for (std::uint32_t byte = 0; byte < grid.mask_bytes; ++byte) {
    // Clearing the lowest set bit each round visits only set bits, lowest first, which gives the
    // increasing order. Byte 1 with value 0x05 yields blocks 8 and 10.
    for (unsigned bits = mask[byte]; bits != 0; bits &= bits - 1) {
      const std::uint32_t b = byte * 8 + static_cast<std::uint32_t>(std::countr_zero(bits));
      // The last byte can have spare bits: 10 blocks take 2 mask bytes, so block 10 from the
      // example above would be dropped.
      if (b < grid.blocks) blocks.push_back(b);
    }
  }
  return blocks;
}

// Reads the header and at most the index, never a payload, so success does not show that the
// frames decode.
std::expected<OxaContainerInfo, std::string> summarize_oxa4(Bytes file) {
  auto header = parse_oxa4_header(file);
  if (!header) return std::unexpected(std::move(header.error()));
  OxaContainerInfo info;
  info.kind = "oxa4";
  info.pixel_format = std::string(oxa4_pixel_format_name(header->pixel_format));
  info.frame_count = header->frame_count;
  info.default_interval_ms = header->default_interval_ms;
  info.width = header->width;
  info.height = header->height;
  // Without the flag every frame lasts the default interval, and durations stored in the index are
  // ignored.
  if ((header->flags & oxa4::flag::frame_durations) == 0) {
    info.total_duration_ms = std::uint64_t{header->frame_count} * header->default_interval_ms;
    return info;
  }
  for (std::uint32_t i = 0; i < header->frame_count; ++i) {
    const std::uint16_t duration = read_oxa4_index_entry(file, i).duration_ms;
    // A stored 0 stands for the default: durations 40, 0 and 100 with a default of 50 add up to
    // 190.
    info.total_duration_ms += duration != 0 ? duration : header->default_interval_ms;
  }
  return info;
}

}  // namespace kav::oxa4_detail
