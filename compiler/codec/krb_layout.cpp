// The resource member's names, looked up in the format catalog, and the
// record stores and loads through them. This is the only file of the area
// that names catalog structures, fields, sections and features.

#include "compiler/codec/krb_layout.h"

#include <algorithm>
#include <array>
#include <string>
#include <type_traits>

#include "compiler/binary/binary.h"
#include "compiler/codec/codec_internal.h"
#include "format/catalog.h"

namespace kav::codec_detail {
namespace {

ImageError format_error(CatalogError error) { return ImageError{ImageError::Format{std::move(error)}}; }
ImageError binary_error(BinaryError error) { return ImageError{ImageError::Binary{std::move(error)}}; }

std::uint16_t section_type(const CatalogFormat& format, std::string_view name) {
  auto section = format_section(format, name);
  if (!section) internal_error("the catalog lacks the resource section " + std::string(name));
  return section->type_code;
}

std::uint16_t feature_minor(const CatalogFormat& format, std::string_view name) {
  auto feature = format_feature(format, name);
  if (!feature) internal_error("the catalog lacks the resource feature " + std::string(name));
  return feature->minor;
}

struct EntryField {
  std::string_view name;
  std::uint64_t (*get)(const ResourceEntryRow&);
  void (*set)(ResourceEntryRow&, std::uint64_t);
};

template <auto Member>
constexpr EntryField field(std::string_view name) {
  return {name, [](const ResourceEntryRow& row) -> std::uint64_t { return row.*Member; },
          [](ResourceEntryRow& row, std::uint64_t value) {
            row.*Member = static_cast<std::remove_reference_t<decltype(row.*Member)>>(value);
          }};
}

constexpr std::array kEntryFields{
    field<&ResourceEntryRow::resource_id>("resource_id"),
    field<&ResourceEntryRow::codec>("codec"),
    field<&ResourceEntryRow::pixel_format>("pixel_format"),
    field<&ResourceEntryRow::alpha_mode>("alpha_mode"),
    field<&ResourceEntryRow::cache_policy>("cache_policy"),
    field<&ResourceEntryRow::width>("width"),
    field<&ResourceEntryRow::height>("height"),
    field<&ResourceEntryRow::stride>("stride"),
    field<&ResourceEntryRow::data_off>("data_off"),
    field<&ResourceEntryRow::data_size>("data_size"),
    field<&ResourceEntryRow::raw_size>("raw_size"),
    field<&ResourceEntryRow::content_hash>("content_hash"),
    field<&ResourceEntryRow::aux>("aux"),
    field<&ResourceEntryRow::reserved>("reserved"),
};

ImageResult<std::uint64_t> read(ByteView bytes, const CatalogStructure& structure,
                                std::size_t base, std::string_view name) {
  auto value = container_read_field(bytes, structure, base, name);
  if (!value) return std::unexpected(binary_error(std::move(value.error())));
  return *value;
}

}  // namespace

ResourceEntryRow entry_key(ResourceEntryRow row) {
  row.resource_id = 0;
  row.data_off = 0;
  return row;
}

ImageResult<KrbCatalog> load_krb_catalog(const FormatCatalog& catalog) {
  const CatalogFormat& format = catalog.krb;
  KrbCatalog krb;
  krb.catalog = &catalog;
  std::optional<CatalogError> failed;
  auto structure = [&](CatalogResult<const CatalogStructure*> found) -> const CatalogStructure* {
    if (!found && !failed) failed = std::move(found.error());
    return found ? *found : nullptr;
  };
  auto code = [&](CatalogResult<std::uint32_t> found) -> std::uint32_t {
    if (!found && !failed) failed = std::move(found.error());
    return found ? *found : 0;
  };
  krb.file_header = structure(catalog_common_structure(catalog, "file_header"));
  krb.directory_entry = structure(catalog_common_structure(catalog, "section_directory_entry"));
  krb.codec_png = code(catalog_common_enum_value(catalog, "codec", "png"));
  krb.codec_oxa_oxb = code(catalog_common_enum_value(catalog, "codec", "oxa_oxb"));
  krb.resource_entry = structure(format_structure(format, "resource_entry"));
  krb.dither_entry = structure(format_structure(format, "dither_entry"));
  krb.media_extensions = structure(format_structure(format, "media_extensions"));
  const CatalogStructure* anim_header = structure(format_structure(format, "anim_header"));
  krb.codec_vector = code(catalog_common_enum_value(catalog, "codec", "vector"));
  krb.codec_anim_qoi = code(catalog_common_enum_value(catalog, "codec", "anim_qoi"));
  krb.media_png_color_types = code(format_enum_value(format, "media_extension", "png_color_types"));
  krb.media_oxa4 = code(format_enum_value(format, "media_extension", "oxa4"));
  krb.anim_native_patches = code(format_enum_value(format, "anim_flag", "native_patches"));
  krb.anim_deflate_groups = code(format_enum_value(format, "anim_flag", "deflate_groups"));
  krb.anim_spans = code(format_enum_value(format, "anim_flag", "spans"));
  krb.section_required = code(catalog_common_enum_value(catalog, "section_flag", "required"));
  if (failed) return std::unexpected(format_error(std::move(*failed)));
  auto flags = structure_field(*anim_header, "flags");
  if (!flags) return std::unexpected(format_error(std::move(flags.error())));
  krb.anim_flags_offset = (*flags)->offset;

  krb.magic = format_magic_u32(format.magic);
  krb.major = format.version.major;
  krb.base_minor = format.version.minor;
  krb.minor_vector = feature_minor(format, "vector");
  krb.minor_native_animation = feature_minor(format, "native_animation");
  krb.minor_deflate_animation = feature_minor(format, "deflate_animation");
  krb.minor_span_animation = feature_minor(format, "span_animation");
  krb.minor_jpeg_dither = feature_minor(format, "jpeg_dither");
  krb.minor_media_extensions = feature_minor(format, "media_extensions");
  krb.section_res_table = section_type(format, "res_table");
  krb.section_res_data = section_type(format, "res_data");
  krb.section_rgb565_dither = section_type(format, "rgb565_dither");
  krb.section_media_extensions = section_type(format, "media_extensions");
  // A record that cannot hold its first field would turn every read into a
  // read past it.
  if (krb.resource_entry->size < 4 || krb.dither_entry->size < 4 || krb.media_extensions->size < 4)
    internal_error("resource member records are too small");
  return krb;
}

ImageResult<void> store_entry(const KrbCatalog& krb, std::span<std::uint8_t> table,
                              std::size_t base, const ResourceEntryRow& row) {
  for (const EntryField& field : kEntryFields) {
    auto stored = container_write_field(table, *krb.resource_entry, base, field.name, field.get(row));
    if (!stored) return std::unexpected(binary_error(std::move(stored.error())));
  }
  return {};
}

ImageResult<ResourceEntryRow> load_entry(const KrbCatalog& krb, ByteView table, std::size_t base) {
  ResourceEntryRow row;
  for (const EntryField& field : kEntryFields) {
    auto value = read(table, *krb.resource_entry, base, field.name);
    if (!value) return std::unexpected(std::move(value.error()));
    field.set(row, *value);
  }
  return row;
}

ImageResult<HeaderRow> load_header(const KrbCatalog& krb, ByteView member) {
  HeaderRow header;
  auto magic = read(member, *krb.file_header, 0, "magic");
  auto minor = read(member, *krb.file_header, 0, "version_minor");
  auto count = read(member, *krb.file_header, 0, "section_count");
  if (!magic) return std::unexpected(std::move(magic.error()));
  if (!minor) return std::unexpected(std::move(minor.error()));
  if (!count) return std::unexpected(std::move(count.error()));
  header.magic = static_cast<std::uint32_t>(*magic);
  header.version_minor = static_cast<std::uint16_t>(*minor);
  header.section_count = static_cast<std::uint16_t>(*count);
  return header;
}

ImageResult<std::optional<DirectoryRow>> load_directory_row(const KrbCatalog& krb, ByteView member,
                                                            std::size_t index) {
  const std::uint64_t base = krb.file_header->size + std::uint64_t{index} * krb.directory_entry->size;
  if (base + krb.directory_entry->size > member.size()) return std::optional<DirectoryRow>{};
  DirectoryRow row;
  const auto at = static_cast<std::size_t>(base);
  struct Slot {
    std::string_view name;
    std::uint64_t value = 0;
  };
  std::array<Slot, 5> slots{{{"type"}, {"flags"}, {"offset"}, {"size"}, {"count"}}};
  for (Slot& slot : slots) {
    auto value = read(member, *krb.directory_entry, at, slot.name);
    if (!value) return std::unexpected(std::move(value.error()));
    slot.value = *value;
  }
  row.type = static_cast<std::uint16_t>(slots[0].value);
  row.flags = static_cast<std::uint16_t>(slots[1].value);
  row.offset = static_cast<std::uint32_t>(slots[2].value);
  row.size = static_cast<std::uint32_t>(slots[3].value);
  row.count = static_cast<std::uint32_t>(slots[4].value);
  return std::optional<DirectoryRow>{row};
}

ImageResult<std::uint32_t> load_dither_id(const KrbCatalog& krb, ByteView bytes, std::size_t base) {
  auto value = read(bytes, *krb.dither_entry, base, "resource_id");
  if (!value) return std::unexpected(std::move(value.error()));
  return static_cast<std::uint32_t>(*value);
}

ImageResult<std::uint32_t> load_media_flags(const KrbCatalog& krb, ByteView bytes, std::size_t base) {
  auto value = read(bytes, *krb.media_extensions, base, "flags");
  if (!value) return std::unexpected(std::move(value.error()));
  return static_cast<std::uint32_t>(*value);
}

ImageResult<ByteBuffer> write_krb_container(const KrbCatalog& krb, KrbContents contents,
                                            std::uint16_t minor, std::uint32_t data_alignment,
                                            std::uint32_t target_profile_id,
                                            std::uint32_t content_id) {
  std::vector<ContainerSection> sections;
  ContainerSection table;
  table.data.assign(contents.table.size() * krb.resource_entry->size, 0);
  table.alignment = 4;
  table.count = static_cast<std::uint32_t>(contents.table.size());
  table.section_type = krb.section_res_table;
  table.required = true;
  for (std::size_t i = 0; i < contents.table.size(); ++i) {
    auto stored = store_entry(krb, table.data, i * krb.resource_entry->size, contents.table[i]);
    if (!stored) return std::unexpected(std::move(stored.error()));
  }
  sections.push_back(std::move(table));

  ContainerSection data;
  data.data = std::move(contents.data);
  data.alignment = std::max<std::size_t>(4, data_alignment);
  data.section_type = krb.section_res_data;
  data.required = true;
  sections.push_back(std::move(data));

  if (!contents.dither_ids.empty()) {
    minor = std::max(minor, krb.minor_jpeg_dither);
    ContainerSection dither;
    dither.data.assign(contents.dither_ids.size() * krb.dither_entry->size, 0);
    dither.count = static_cast<std::uint32_t>(contents.dither_ids.size());
    dither.section_type = krb.section_rgb565_dither;
    dither.required = true;
    for (std::size_t i = 0; i < contents.dither_ids.size(); ++i) {
      auto stored = container_write_field(dither.data, *krb.dither_entry, i * krb.dither_entry->size,
                                          "resource_id", contents.dither_ids[i]);
      if (!stored) return std::unexpected(binary_error(std::move(stored.error())));
    }
    sections.push_back(std::move(dither));
  }
  if (contents.media_flags != 0) {
    minor = std::max(minor, krb.minor_media_extensions);
    ContainerSection media;
    media.data.assign(krb.media_extensions->size, 0);
    media.count = 1;
    media.section_type = krb.section_media_extensions;
    media.required = true;
    auto stored = container_write_field(media.data, *krb.media_extensions, 0, "flags", contents.media_flags);
    if (!stored) return std::unexpected(binary_error(std::move(stored.error())));
    sections.push_back(std::move(media));
  }

  auto member = write_member_container(*krb.catalog, krb.magic, krb.major, minor, target_profile_id,
                                       content_id, sections, false);
  if (!member) return std::unexpected(binary_error(std::move(member.error())));
  return std::move(*member);
}

bool is_power_of_two(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

std::uint64_t align_up(std::uint64_t size, std::uint32_t alignment) {
  return (size + alignment - 1) & ~std::uint64_t{alignment - 1};
}

}  // namespace kav::codec_detail
