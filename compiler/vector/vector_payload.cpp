// The vector payload's bytes: the encoder, the validator, the morph merge,
// the pressed-state dim and the statistics. Every record goes through the
// catalog's typed handles (`vector_header`, `vector_path`, `vector_point`,
// `vector_morph_point`); contour end indices are a plain run of u16 values.

#include <cassert>
#include <limits>

#include "compiler/support/hash.h"
#include "compiler/vector/payload_records.h"
#include "format/krb.h"

namespace kav {
namespace {

namespace vector_header = krb::vector_header;
namespace path_record = krb::vector_path;
namespace point_record = krb::vector_point;
namespace morph_point = krb::vector_morph_point;

// The payload's own magic: the four bytes "KSV1".
constexpr std::uint32_t kVectorMagic = catalog_tables::magic_code("KSV1");
// The version decides the size of a point: version 1 stores one position, version 2 a start and an
// end position.
constexpr std::uint16_t kPlainVersion = 1;
constexpr std::uint16_t kMorphVersion = 2;

// Keeps the catalog's own error when there is one, and otherwise wraps the message as a vector
// error.
ImageError field_failure(const FieldError& e) {
  if (e.catalog) return ImageError{ImageError::Format{*e.catalog}};
  return vector_error(e.message());
}

// Low byte first: 0x1234 is written as 34 12.
void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Only for offsets taken from a successful parse_vector_payload of the same bytes. The assert
// vanishes in builds with NDEBUG, so it does not replace that check.
template <typename S>
RecordView<S> view(const Structure<S>& structure, std::span<const std::uint8_t> bytes, std::size_t base) {
  auto v = RecordView<S>::at(structure, bytes, base);
  assert(v && "a record of a validated vector payload");
  return *v;
}

}  // namespace

// Leaves the path empty, for callers that have no file at hand; vector_error_in is the form that
// carries one.
ImageError vector_error(std::string message) { return ImageError{ImageError::Vector{std::move(message), {}}}; }

ImageError vector_error_in(const std::filesystem::path& path, std::string message) {
  return ImageError{ImageError::Vector{std::move(message), path}};
}

// Writes the header, then for each path its record, its contour ends and its points.
// parse_vector_payload walks the same order, so both have to change together. The first record
// that cannot be written ends the encoding with an error, and the partial bytes are dropped.
VectorResult<std::vector<std::uint8_t>> encode_vector_payload(std::span<const VectorPathRecord> paths) {
  std::vector<std::uint8_t> out;
  Record h(vector_header::structure);
  h.set(vector_header::magic, kVectorMagic).set(vector_header::version, kPlainVersion).set(vector_header::path_count, paths.size());
  if (auto added = h.append_to(out); !added) return std::unexpected(field_failure(added.error()));
  for (const VectorPathRecord& p : paths) {
    Record r(path_record::structure);
    r.set(path_record::color_argb, p.color_argb)
        .set(path_record::point_count, p.points.size())
        .set(path_record::contour_count, p.contour_ends.size())
        .set(path_record::even_odd, p.even_odd ? 1 : 0);
    if (auto added = r.append_to(out); !added) return std::unexpected(field_failure(added.error()));
    // The ends follow each other without padding; the parser counts on exactly two bytes per
    // contour.
    for (std::uint16_t end : p.contour_ends) append_u16(out, end);
    for (const VectorPointRecord& point : p.points) {
      Record pr(point_record::structure);
      // Coordinates go through the signed setter because a point may lie slightly left of or above
      // the origin, within the compiler's tolerance.
      pr.set_signed(point_record::x_q16, point.x_q16)
          .set_signed(point_record::y_q16, point.y_q16)
          .set(point_record::tag, static_cast<std::uint8_t>(point.tag));
      if (auto added = pr.append_to(out); !added) return std::unexpected(field_failure(added.error()));
    }
  }
  return out;
}

// Walks the payload once and returns where each path's record and points begin. It gives offsets,
// not pointers, so the layout holds no reference to the bytes. Success means that the path records
// and their points lie inside the payload and fill it exactly, which the functions below rely on
// when they call view().
std::expected<VectorPayloadLayout, std::string> parse_vector_payload(std::span<const std::uint8_t> bytes) {
  auto h = RecordView<vector_header::Tag>::at(vector_header::structure, bytes);
  if (!h || h->get(vector_header::magic) != kVectorMagic) return std::unexpected("invalid compiled vector header");
  const auto version = static_cast<std::uint16_t>(h->get(vector_header::version));
  if (version != kPlainVersion && version != kMorphVersion) {
    return std::unexpected("unsupported compiled vector version " + std::to_string(version));
  }
  // The header and path records are the same in both versions; only the stride of the points
  // differs.
  const std::size_t point_size = version == kPlainVersion ? point_record::structure.size : morph_point::structure.size;
  VectorPayloadLayout out;
  out.morph = version == kMorphVersion;
  out.path_count = static_cast<std::uint16_t>(h->get(vector_header::path_count));
  std::size_t offset = vector_header::structure.size;
  for (std::uint16_t i = 0; i < out.path_count; ++i) {
    // Keeps the addition of the record size from wrapping around.
    if (offset > std::numeric_limits<std::size_t>::max() - path_record::structure.size) {
      return std::unexpected("compiled vector record size overflow");
    }
    auto r = RecordView<path_record::Tag>::at(path_record::structure, bytes, offset);
    if (!r) return std::unexpected("compiled vector path " + std::to_string(i) + " has a truncated header");
    const auto points = static_cast<std::uint16_t>(r->get(path_record::point_count));
    const auto contours = static_cast<std::uint16_t>(r->get(path_record::contour_count));
    // A path with 3 points and 1 contour has its first point 2 bytes after its record, and ends 3
    // point sizes later, where the next record begins.
    const std::size_t first_point = offset + path_record::structure.size + 2 * std::size_t{contours};
    const std::size_t end = first_point + points * point_size;
    if (end > bytes.size()) return std::unexpected("compiled vector path " + std::to_string(i) + " is truncated");
    out.paths.push_back({offset, points, first_point});
    offset = end;
  }
  // The path count and the length have to agree exactly, so leftover bytes are an error, also when
  // the count is zero.
  if (offset != bytes.size()) return std::unexpected("compiled vector payload has trailing bytes");
  return out;
}

// Builds a version 2 payload in which each point carries the base position and the target's. Base
// is taken by value and returned with a new payload, so its canvas size and other settings carry
// over from it; the target is only read. Both inputs have to be version 1, with paths that match
// one by one in order.
VectorResult<CompiledResource> merge_morph_vector_payloads(CompiledResource base, const CompiledResource& target) {
  auto base_layout = parse_vector_payload(base.payload);
  if (!base_layout) return std::unexpected(vector_error(base_layout.error()));
  auto target_layout = parse_vector_payload(target.payload);
  if (!target_layout) return std::unexpected(vector_error(target_layout.error()));
  if (base_layout->morph || target_layout->morph) return std::unexpected(vector_error("cannot merge compiled morph payloads"));
  if (base_layout->path_count != target_layout->path_count) {
    return std::unexpected(vector_error(
        "morph SVGs must have matching painted path counts; export both states from the same original paths"));
  }
  const std::span<const std::uint8_t> a = base.payload;
  const std::span<const std::uint8_t> b = target.payload;
  auto slice = [](std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to) {
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(to));
  };
  // Gives `out` the header's length first, because write_to fills it in place at offset 0, while
  // the paths are appended behind it.
  std::vector<std::uint8_t> out = slice(a, 0, vector_header::structure.size);
  // The header of the base with version 2: only the version changes.
  Record h(vector_header::structure);
  h.set(vector_header::magic, kVectorMagic).set(vector_header::version, kMorphVersion).set(vector_header::path_count, base_layout->path_count);
  if (auto written = h.write_to(out, 0); !written) return std::unexpected(field_failure(written.error()));
  for (std::size_t i = 0; i < base_layout->paths.size(); ++i) {
    const auto& pa = base_layout->paths[i];
    const auto& pb = target_layout->paths[i];
    const std::size_t record_end = pa.offset + path_record::structure.size;
    // One byte comparison covers color, fill rule, point count and contour count. It has to come
    // first: equal counts are what let the steps below use the base's counts for the target as
    // well.
    if (slice(a, pa.offset, record_end) != slice(b, pb.offset, pb.offset + path_record::structure.size)) {
      return std::unexpected(vector_error(
          "morph path " + std::to_string(i) +
          ": paints, fill rules and point/contour counts must match; export both states with matching "
          "line/quadratic/cubic segments and paints, and animate color separately"));
    }
    // The contour counts already match, so both slices have the same length and a difference means
    // a contour ends at another point.
    if (slice(a, record_end, pa.points_offset) !=
        slice(b, pb.offset + path_record::structure.size, pb.points_offset)) {
      return std::unexpected(vector_error("morph path " + std::to_string(i) +
                                          ": contour boundaries must match; edit the same original paths "
                                          "without adding or removing subpaths"));
    }
    // Copied unchanged: contour ends are point indices, not byte offsets, so the larger morph
    // points do not shift them.
    const std::vector<std::uint8_t> record_and_ends = slice(a, pa.offset, pa.points_offset);
    out.insert(out.end(), record_and_ends.begin(), record_and_ends.end());
    for (std::size_t j = 0; j < pa.point_count; ++j) {
      // Both inputs are version 1, so the plain point size is the stride on both sides.
      const auto pa_view = view(point_record::structure, a, pa.points_offset + j * point_record::structure.size);
      const auto pb_view = view(point_record::structure, b, pb.points_offset + j * point_record::structure.size);
      // These two hold the reserved bytes, despite their names; the tag itself is compared through
      // its own field. The reserved bytes have to match as well, because the merged point keeps a
      // single copy.
      const auto tag_a = pa_view.get_bytes(point_record::reserved);
      const auto tag_b = pb_view.get_bytes(point_record::reserved);
      if (pa_view.get(point_record::tag) != pb_view.get(point_record::tag) ||
          !std::equal(tag_a.begin(), tag_a.end(), tag_b.begin(), tag_b.end())) {
        return std::unexpected(vector_error("morph path " + std::to_string(i) + ", point " + std::to_string(j) +
                                            ": segment types must match; export both states with matching "
                                            "line/quadratic/cubic segments"));
      }
      Record m(morph_point::structure);
      // The plain position fields take the base and the end fields the target, both as stored,
      // with no rescaling.
      m.set(morph_point::x_q16, pa_view.get(point_record::x_q16))
          .set(morph_point::y_q16, pa_view.get(point_record::y_q16))
          .set(morph_point::tag, pa_view.get(point_record::tag))
          .set_bytes(morph_point::reserved, tag_a)
          .set(morph_point::end_x_q16, pb_view.get(point_record::x_q16))
          .set(morph_point::end_y_q16, pb_view.get(point_record::y_q16));
      if (auto added = m.append_to(out); !added) return std::unexpected(field_failure(added.error()));
    }
  }
  // `a` views the old payload, so the replacement has to wait until the last point has been read.
  base.payload = std::move(out);
  base.raw_size = static_cast<std::uint32_t>(base.payload.size());
  base.content_hash = crc32(base.payload);
  return base;
}

// Darkens each path's color in place and keeps its alpha. A dim of 0 changes nothing and 255 gives
// black. It works on both versions, since only path records are touched. A payload that does not
// parse is returned as an error before anything is written.
VectorResult<void> dim_vector_payload_colors(CompiledResource& resource, std::uint8_t dim) {
  auto parsed = parse_vector_payload(resource.payload);
  if (!parsed) return std::unexpected(vector_error(parsed.error()));
  for (const auto& block : parsed->paths) {
    const auto argb =
        static_cast<std::uint32_t>(view(path_record::structure, resource.payload, block.offset).get(path_record::color_argb));
    std::uint32_t dimmed = argb & 0xFF000000u;
    for (int shift : {16, 8, 0}) {
      const std::uint32_t c = (argb >> shift) & 0xFF;
      // Adding 127 rounds to the nearest value: a channel of 103 with dim 50 is 103 * 205 / 255 =
      // 82.8 and becomes 83, where plain integer division would give 82.
      dimmed |= ((c * (255u - dim) + 127u) / 255u) << shift;
    }
    Record r(path_record::structure);
    // The record is built anew, so its other fields are copied from the payload before the write.
    // A field added to the path record has to be listed here too.
    for (const Field<path_record::Tag>& f :
         {path_record::point_count, path_record::contour_count, path_record::even_odd}) {
      r.set(f, view(path_record::structure, resource.payload, block.offset).get(f));
    }
    r.set(path_record::color_argb, dimmed);
    if (auto written = r.write_to(resource.payload, block.offset); !written) {
      return std::unexpected(field_failure(written.error()));
    }
  }
  // Overwriting in place keeps the length, so only the hash needs renewing, not raw_size.
  resource.content_hash = crc32(resource.payload);
  return {};
}

// Expects a payload built by this compiler: a bad one stops at the assert in debug builds and
// gives default statistics otherwise. A morph point counts once, although it holds two positions.
VectorPayloadStats vector_payload_stats(std::span<const std::uint8_t> bytes) {
  auto parsed = parse_vector_payload(bytes);
  assert(parsed && "compiler-generated vector payload");
  if (!parsed) return {};
  VectorPayloadStats stats;
  stats.paths = parsed->path_count;
  stats.morph = parsed->morph;
  for (const auto& block : parsed->paths) stats.points += block.point_count;
  return stats;
}

}  // namespace kav
