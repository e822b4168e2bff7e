#pragma once
// The format catalog: every record, enum group, section, feature and limit of
// the six binary formats (KSB1 scenes, KRB1 resources, KFB1 fonts, KAVB
// bundles, KSR1 requirements, KMD1 component data) and their common part.
// Writers and readers never lay a record out by hand: they name structures,
// fields and codes through the typed handles of format/record.h. The lookups
// by name below serve names that arrive from outside the program.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kav {

/// A format version; `word()` packs it as minor << 16 | major.
struct FormatVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;

  [[nodiscard]] constexpr std::uint32_t word() const {
    return static_cast<std::uint32_t>(minor) << 16 | major;
  }
  friend bool operator==(const FormatVersion&, const FormatVersion&) = default;
};

/// One section a member of a format may hold.
struct SectionSpec {
  std::uint16_t type_code = 0;  ///< written to `type` of a section directory entry
  bool required = false;        ///< every member of the format must hold it
  friend bool operator==(const SectionSpec&, const SectionSpec&) = default;
};

/// One field of a record. Typed fields ("u8", "i8", "u16", "i16", "u32",
/// "i32") have no explicit size; raw byte runs have no type and a size.
struct CatalogField {
  std::string name;
  std::optional<std::string> type_name;
  std::size_t offset = 0;
  std::optional<std::size_t> size;
  friend bool operator==(const CatalogField&, const CatalogField&) = default;
};

/// A record layout: fields in declared order, packed from offset 0.
struct CatalogStructure {
  std::vector<CatalogField> fields;
  std::size_t size = 0;
  friend bool operator==(const CatalogStructure&, const CatalogStructure&) = default;
};

/// An enum or constant group: value name -> code, walked in byte order of names.
using EnumGroup = std::map<std::string, std::uint32_t, std::less<>>;

/// Everything the catalog knows about one format.
struct CatalogFormat {
  std::string magic;  ///< exactly four ASCII characters
  std::map<std::string, FormatVersion, std::less<>> features;
  std::map<std::string, SectionSpec, std::less<>> sections;
  std::map<std::string, CatalogStructure, std::less<>> structures;
  std::map<std::string, EnumGroup, std::less<>> enums;
  FormatVersion version;  ///< base version: a member that uses no feature
  friend bool operator==(const CatalogFormat&, const CatalogFormat&) = default;
};

struct FormatCatalog {
  CatalogFormat ksb;   ///< "KSB1" compiled scene member
  CatalogFormat krb;   ///< "KRB1" resource member
  CatalogFormat kfb;   ///< "KFB1" font member
  CatalogFormat kavb;  ///< "KAVB" bundle
  CatalogFormat ksr;   ///< "KSR1" runtime requirements member
  CatalogFormat kmd;   ///< "KMD1" component data member
  std::map<std::string, CatalogStructure, std::less<>> common_structures;
  std::map<std::string, EnumGroup, std::less<>> common_enums;
  std::uint32_t schema_version = 1;
  friend bool operator==(const FormatCatalog&, const FormatCatalog&) = default;
};

/// The failure of every catalog lookup. Each variant owns copies of the
/// names it reports.
struct CatalogError {
  /// A YAML reader's error text; none of the lookups raises it.
  struct Yaml {
    std::string message;
    friend bool operator==(const Yaml&, const Yaml&) = default;
  };
  struct UnknownStructure {
    std::string name;
    friend bool operator==(const UnknownStructure&, const UnknownStructure&) = default;
  };
  struct UnknownField {
    std::string structure;
    std::string field;
    friend bool operator==(const UnknownField&, const UnknownField&) = default;
  };
  struct UnknownEnum {
    std::string name;
    friend bool operator==(const UnknownEnum&, const UnknownEnum&) = default;
  };
  struct UnknownEnumValue {
    std::string enum_name;
    std::string value;
    friend bool operator==(const UnknownEnumValue&, const UnknownEnumValue&) = default;
  };

  std::variant<Yaml, UnknownStructure, UnknownField, UnknownEnum, UnknownEnumValue> detail;

  /// "unknown structure: command", "unknown field: <dynamic>.crc", ...
  [[nodiscard]] std::string message() const;
  /// Variant name and content, e.g. UnknownField { structure: "<dynamic>", field: "x" }.
  [[nodiscard]] std::string developer_form() const;

  friend bool operator==(const CatalogError&, const CatalogError&) = default;
};

/// The display text of a catalog error (the same as `message()`).
[[nodiscard]] std::string fmt_catalog_error(const CatalogError& error);

template <typename T>
using CatalogResult = std::expected<T, CatalogError>;

/// Builds the catalog from the built-in tables. Prefer `format_catalog`.
[[nodiscard]] FormatCatalog build_format_catalog();

/// The process-wide catalog, built once on first use and never changed, so
/// every caller shares it without copying or locking.
[[nodiscard]] const FormatCatalog& format_catalog();

// Lookups. Names match exactly, byte for byte. Returned pointers are never
// null and point into the catalog or structure passed in.

[[nodiscard]] CatalogResult<const CatalogStructure*> format_structure(const CatalogFormat& format,
                                                                      std::string_view name);
[[nodiscard]] CatalogResult<const CatalogStructure*> catalog_common_structure(
    const FormatCatalog& catalog, std::string_view name);
/// A miss reports the structure as "<dynamic>": a structure does not know its name.
[[nodiscard]] CatalogResult<const CatalogField*> structure_field(const CatalogStructure& structure,
                                                                 std::string_view name);
/// Explicit size if any, else 1, 2 or 4 by type name, else 0.
[[nodiscard]] std::size_t field_width(const CatalogField& field);
/// Whether the field's type name is "i8", "i16" or "i32".
[[nodiscard]] bool field_is_signed(const CatalogField& field);

[[nodiscard]] CatalogResult<std::uint32_t> format_enum_value(const CatalogFormat& format,
                                                             std::string_view group,
                                                             std::string_view value);
[[nodiscard]] CatalogResult<std::uint32_t> catalog_common_enum_value(const FormatCatalog& catalog,
                                                                     std::string_view group,
                                                                     std::string_view value);
[[nodiscard]] CatalogResult<const EnumGroup*> format_enum_group(const CatalogFormat& format,
                                                                std::string_view group);
[[nodiscard]] CatalogResult<const EnumGroup*> catalog_common_enum_group(
    const FormatCatalog& catalog, std::string_view group);
/// The first value name, in name order, whose code is `code`.
[[nodiscard]] std::optional<std::string_view> enum_value_name(const EnumGroup& group,
                                                              std::uint32_t code);

/// The version that introduced a feature, or none.
[[nodiscard]] std::optional<FormatVersion> format_feature(const CatalogFormat& format,
                                                          std::string_view name);
/// The newest minor a reader accepts for `major`: the base minor raised by
/// every feature of that major.
[[nodiscard]] std::uint32_t format_max_minor(const CatalogFormat& format, std::uint32_t major);
/// The section's spec, or none; a fixed section name the format lacks is the caller's bug.
[[nodiscard]] std::optional<SectionSpec> format_section(const CatalogFormat& format,
                                                        std::string_view name);
/// The section packed as required << 16 | type code, or none.
[[nodiscard]] std::optional<std::uint32_t> format_section_value(const CatalogFormat& format,
                                                                std::string_view name);
/// Bytes 0..3 of a magic read little-endian; the magic must have at least four bytes.
[[nodiscard]] std::uint32_t format_magic_u32(std::string_view magic);

}  // namespace kav
