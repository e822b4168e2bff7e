// The vector payload's bytes: the encoder, the validator, the morph merge,
// the pressed-state dim and the statistics. Every record is laid out by the
// format catalog (`vector_header`, `vector_path`, `vector_point`,
// `vector_morph_point`); contour end indices are a plain run of u16 values.

#include <cassert>
#include <cstring>
#include <limits>

#include "compiler/vector/payload_records.h"
#include "format/catalog.h"
#include "format/field_access.h"

namespace kav {
namespace {

// "KSV1" read as a little-endian u32: the payload's magic.
constexpr std::uint32_t kVectorMagic = 0x3156534Bu;
constexpr std::uint16_t kPlainVersion = 1;
constexpr std::uint16_t kMorphVersion = 2;

struct Layout {
  const CatalogStructure* header = nullptr;
  const CatalogStructure* path = nullptr;
  const CatalogStructure* point = nullptr;
  const CatalogStructure* morph_point = nullptr;
};

CatalogResult<Layout> load_layout(const FormatCatalog& catalog) {
  Layout layout;
  const std::pair<const char*, const CatalogStructure**> wanted[] = {
      {"vector_header", &layout.header},
      {"vector_path", &layout.path},
      {"vector_point", &layout.point},
      {"vector_morph_point", &layout.morph_point}};
  for (const auto& [name, slot] : wanted) {
    auto s = format_structure(catalog.krb, name);
    if (!s) return std::unexpected(s.error());
    *slot = *s;
  }
  return layout;
}

ImageError field_failure(const FieldError& e) {
  if (e.catalog) return ImageError{ImageError::Format{*e.catalog}};
  return vector_error(e.message());
}

/// Stores fields into one buffer, keeping the first failure.
class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

  void put(std::size_t base, const CatalogStructure& s, std::string_view field, std::uint64_t value) {
    if (error_) return;
    auto stored = store_field(out_, base, s, field, value);
    if (!stored) error_ = field_failure(stored.error());
  }

  void put_signed(std::size_t base, const CatalogStructure& s, std::string_view field, std::int64_t value) {
    if (error_) return;
    auto stored = store_signed_field(out_, base, s, field, value);
    if (!stored) error_ = field_failure(stored.error());
  }

  /// Appends a zeroed record of `size` bytes; returns its offset.
  std::size_t grow(std::size_t size) {
    const std::size_t base = out_.size();
    out_.resize(base + size, 0);
    return base;
  }

  std::optional<ImageError> error_;

 private:
  std::vector<std::uint8_t>& out_;
};

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::uint64_t load(std::span<const std::uint8_t> bytes, std::size_t base, const CatalogStructure& s,
                   std::string_view field) {
  auto v = load_field(bytes, base, s, field);
  assert(v && "a field of a validated vector payload");
  return v.value_or(0);
}

}  // namespace

ImageError vector_error(std::string message) { return ImageError{ImageError::Vector{std::move(message)}}; }

VectorResult<std::vector<std::uint8_t>> encode_vector_payload(const FormatCatalog& catalog,
                                                              std::span<const VectorPathRecord> paths) {
  auto layout = load_layout(catalog);
  if (!layout) return std::unexpected(ImageError{ImageError::Format{layout.error()}});
  std::vector<std::uint8_t> out;
  Writer w(out);
  const std::size_t header = w.grow(layout->header->size);
  w.put(header, *layout->header, "magic", kVectorMagic);
  w.put(header, *layout->header, "version", kPlainVersion);
  w.put(header, *layout->header, "path_count", paths.size());
  for (const VectorPathRecord& p : paths) {
    const std::size_t record = w.grow(layout->path->size);
    w.put(record, *layout->path, "color_argb", p.color_argb);
    w.put(record, *layout->path, "point_count", p.points.size());
    w.put(record, *layout->path, "contour_count", p.contour_ends.size());
    w.put(record, *layout->path, "even_odd", p.even_odd ? 1 : 0);
    for (std::uint16_t end : p.contour_ends) append_u16(out, end);
    for (const VectorPointRecord& point : p.points) {
      const std::size_t base = w.grow(layout->point->size);
      w.put_signed(base, *layout->point, "x_q16", point.x_q16);
      w.put_signed(base, *layout->point, "y_q16", point.y_q16);
      w.put(base, *layout->point, "tag", static_cast<std::uint8_t>(point.tag));
    }
  }
  if (w.error_) return std::unexpected(*w.error_);
  return out;
}

std::expected<VectorPayloadLayout, std::string> parse_vector_payload(const FormatCatalog& catalog,
                                                                     std::span<const std::uint8_t> bytes) {
  auto layout = load_layout(catalog);
  if (!layout) return std::unexpected(layout.error().message());
  const Layout& l = *layout;
  if (bytes.size() < l.header->size || load(bytes, 0, *l.header, "magic") != kVectorMagic) {
    return std::unexpected("invalid compiled vector header");
  }
  const auto version = static_cast<std::uint16_t>(load(bytes, 0, *l.header, "version"));
  if (version != kPlainVersion && version != kMorphVersion) {
    return std::unexpected("unsupported compiled vector version " + std::to_string(version));
  }
  const std::size_t point_size = version == kPlainVersion ? l.point->size : l.morph_point->size;
  VectorPayloadLayout out;
  out.morph = version == kMorphVersion;
  out.path_count = static_cast<std::uint16_t>(load(bytes, 0, *l.header, "path_count"));
  std::size_t offset = l.header->size;
  for (std::uint16_t i = 0; i < out.path_count; ++i) {
    if (offset > std::numeric_limits<std::size_t>::max() - l.path->size) {
      return std::unexpected("compiled vector record size overflow");
    }
    if (bytes.size() - offset < l.path->size) {
      return std::unexpected("compiled vector path " + std::to_string(i) + " has a truncated header");
    }
    const auto points = static_cast<std::uint16_t>(load(bytes, offset, *l.path, "point_count"));
    const auto contours = static_cast<std::uint16_t>(load(bytes, offset, *l.path, "contour_count"));
    const std::size_t first_point = offset + l.path->size + 2 * std::size_t{contours};
    const std::size_t end = first_point + points * point_size;
    if (end > bytes.size()) return std::unexpected("compiled vector path " + std::to_string(i) + " is truncated");
    out.paths.push_back({offset, points, first_point});
    offset = end;
  }
  if (offset != bytes.size()) return std::unexpected("compiled vector payload has trailing bytes");
  return out;
}

VectorResult<VectorPayload> merge_morph_vector_payloads(const FormatCatalog& catalog, VectorPayload base,
                                                        const VectorPayload& target) {
  auto base_layout = parse_vector_payload(catalog, base.bytes);
  if (!base_layout) return std::unexpected(vector_error(base_layout.error()));
  auto target_layout = parse_vector_payload(catalog, target.bytes);
  if (!target_layout) return std::unexpected(vector_error(target_layout.error()));
  if (base_layout->morph || target_layout->morph) return std::unexpected(vector_error("cannot merge compiled morph payloads"));
  if (base_layout->path_count != target_layout->path_count) {
    return std::unexpected(vector_error(
        "morph SVGs must have matching painted path counts; export both states from the same original paths"));
  }
  auto layout = load_layout(catalog);
  if (!layout) return std::unexpected(ImageError{ImageError::Format{layout.error()}});
  const Layout& l = *layout;
  const std::span<const std::uint8_t> a = base.bytes;
  const std::span<const std::uint8_t> b = target.bytes;
  std::vector<std::uint8_t> out(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(l.header->size));
  Writer w(out);
  w.put(0, *l.header, "version", kMorphVersion);
  for (std::size_t i = 0; i < base_layout->paths.size(); ++i) {
    const auto& pa = base_layout->paths[i];
    const auto& pb = target_layout->paths[i];
    if (!std::equal(a.begin() + static_cast<std::ptrdiff_t>(pa.offset),
                    a.begin() + static_cast<std::ptrdiff_t>(pa.offset + l.path->size),
                    b.begin() + static_cast<std::ptrdiff_t>(pb.offset))) {
      return std::unexpected(vector_error(
          "morph path " + std::to_string(i) +
          ": paints, fill rules and point/contour counts must match; export both states with matching "
          "line/quadratic/cubic segments and paints, and animate color separately"));
    }
    const std::size_t index_bytes = pa.points_offset - pa.offset - l.path->size;
    if (!std::equal(a.begin() + static_cast<std::ptrdiff_t>(pa.offset + l.path->size),
                    a.begin() + static_cast<std::ptrdiff_t>(pa.points_offset),
                    b.begin() + static_cast<std::ptrdiff_t>(pb.offset + l.path->size))) {
      return std::unexpected(vector_error("morph path " + std::to_string(i) +
                                          ": contour boundaries must match; edit the same original paths "
                                          "without adding or removing subpaths"));
    }
    out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(pa.offset),
               a.begin() + static_cast<std::ptrdiff_t>(pa.offset + l.path->size + index_bytes));
    for (std::size_t j = 0; j < pa.point_count; ++j) {
      const std::size_t from_a = pa.points_offset + j * l.point->size;
      const std::size_t from_b = pb.points_offset + j * l.point->size;
      auto tail = [&](std::span<const std::uint8_t> bytes, std::size_t at) {
        auto field = load_field_bytes(bytes, at, *l.point, "reserved");
        return std::pair{load(bytes, at, *l.point, "tag"), field ? std::vector<std::uint8_t>(field->begin(), field->end())
                                                                 : std::vector<std::uint8_t>{}};
      };
      if (tail(a, from_a) != tail(b, from_b)) {
        return std::unexpected(vector_error("morph path " + std::to_string(i) + ", point " + std::to_string(j) +
                                            ": segment types must match; export both states with matching "
                                            "line/quadratic/cubic segments"));
      }
      const std::size_t at = w.grow(l.morph_point->size);
      std::memcpy(out.data() + at, a.data() + from_a, l.point->size);
      w.put(at, *l.morph_point, "end_x_q16", load(b, from_b, *l.point, "x_q16"));
      w.put(at, *l.morph_point, "end_y_q16", load(b, from_b, *l.point, "y_q16"));
    }
  }
  if (w.error_) return std::unexpected(*w.error_);
  base.bytes = std::move(out);
  return base;
}

VectorResult<void> dim_vector_payload_colors(const FormatCatalog& catalog, VectorPayload& payload,
                                             std::uint8_t dim) {
  auto parsed = parse_vector_payload(catalog, payload.bytes);
  if (!parsed) return std::unexpected(vector_error(parsed.error()));
  auto layout = load_layout(catalog);
  if (!layout) return std::unexpected(ImageError{ImageError::Format{layout.error()}});
  Writer w(payload.bytes);
  for (const auto& block : parsed->paths) {
    const auto argb = static_cast<std::uint32_t>(load(payload.bytes, block.offset, *layout->path, "color_argb"));
    std::uint32_t out = argb & 0xFF000000u;
    for (int shift : {16, 8, 0}) {
      const std::uint32_t c = (argb >> shift) & 0xFF;
      out |= ((c * (255u - dim) + 127u) / 255u) << shift;
    }
    w.put(block.offset, *layout->path, "color_argb", out);
  }
  if (w.error_) return std::unexpected(*w.error_);
  return {};
}

VectorPayloadStats vector_payload_stats(const FormatCatalog& catalog, std::span<const std::uint8_t> bytes) {
  auto parsed = parse_vector_payload(catalog, bytes);
  assert(parsed && "compiler-generated vector payload");
  if (!parsed) return {};
  VectorPayloadStats stats;
  stats.paths = parsed->path_count;
  stats.morph = parsed->morph;
  for (const auto& block : parsed->paths) stats.points += block.point_count;
  return stats;
}

}  // namespace kav
