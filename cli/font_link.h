#pragma once
// kavc font-link: fonts that application bundles share move out into one
// catalog bundle (externalize), or come back from a catalog into the
// applications (materialize). Every output is built in memory first and then
// committed together: either every output file is in place or none changed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_error.h"
#include "cli/options/commands.h"
#include "compiler/binary/binary.h"

namespace kav::cli {

/// One member of a bundle as font-link keeps it: a copy of its bytes and its directory row.
struct FontLinkEntry {
  ByteBuffer payload;
  std::uint16_t kind = 0;
  std::uint16_t id = 0;
  std::uint32_t content_id = 0;
  std::uint32_t name_hash = 0;
};

struct ParsedBundle {
  std::uint16_t version_major = 0;
  std::uint16_t version_minor = 0;
  std::vector<FontLinkEntry> entries;  ///< in directory order
};

/// One font reference of a scene: the font's id, its position among the scene's font
/// references (the id of the font member that embeds it) and its flags byte.
struct FontRef {
  std::uint32_t font_id = 0;
  std::uint16_t ordinal = 0;
  std::uint8_t flags = 0;
  friend bool operator==(const FontRef&, const FontRef&) = default;
};

struct AppFontSet {
  std::filesystem::path path;
  ParsedBundle bundle;
  std::vector<FontRef> refs;  ///< of the first scene; every scene must have the same list
  std::uint64_t bundle_bytes = 0;  ///< the size of the application file as read
};

/// A bundle's directory and members from its bytes; `name` prefixes every failure. The
/// bundle's CRC must hold; every member must lie inside the bytes.
[[nodiscard]] std::expected<ParsedBundle, std::string> parse_font_link_bundle(std::string_view name,
                                                                              std::span<const std::uint8_t> bytes);
/// The bundle and the font references of its scenes.
[[nodiscard]] std::expected<AppFontSet, std::string> read_app_font_refs(const std::filesystem::path& path,
                                                                        std::span<const std::uint8_t> bytes);

/// "`0x0000002a`, `0x00000007`", or an em dash for no ids.
[[nodiscard]] std::string font_id_list_text(std::span<const std::uint32_t> ids);

/// One file to write, and the bytes it gets.
struct FontLinkOutput {
  std::filesystem::path path;
  ByteBuffer bytes;
};

/// Writes every output or none: each is staged beside its target first, then moved into
/// place keeping a backup of what it replaces; a failure puts every earlier target back.
[[nodiscard]] CommandResult commit_outputs(std::span<const FontLinkOutput> outputs);

/// The whole command.
[[nodiscard]] CommandResult run_font_link(const FontLink& args);

}  // namespace kav::cli
