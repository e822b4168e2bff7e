// The texts of font errors. Font paths print as their display text without "." components (a
// scene's findings name the font as the user named it, from the scene's folder), code points
// as "U+" and at least four upper-case hexadecimal digits.

#include "compiler/font/font.h"

#include <cstdio>
#include <string>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

// Turns a FontError into one line of text. message() visits the variant with FontErrorMessage,
// which has an overload for each alternative, so a new alternative does not compile until it gets
// one. Both fmt_font_error functions end in message(); the one that takes `reads` first renames
// the paths, so the wording stays the same and only the font's name can differ.
std::string pack_name(const std::filesystem::path& path, std::uint16_t pixel_size) {
  return display_path_tidy(path) + " @" + std::to_string(pixel_size) + "px";
}

// Shorter values are padded and longer ones print in full: 0xE9 gives U+00E9, 0x1F600 gives
// U+1F600. The longest 32-bit result takes 11 bytes with its terminator, so `text` cannot
// overflow.
std::string code_point_text(std::uint32_t code_point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code_point));
  return text;
}

struct FontErrorMessage {
  std::string operator()(const FontError::NoFont&) const {
    return "object uses text but no font is configured";
  }
  std::string operator()(const FontError::ReadFont& e) const {
    return "cannot read font " + display_path_tidy(e.path) + ": " + e.error.message;
  }
  std::string operator()(const FontError::ParseFont& e) const {
    return "cannot parse font " + display_path_tidy(e.path);
  }
  std::string operator()(const FontError::UnsupportedLinkPolicy& e) const {
    return "unsupported font link policy '" + e.policy + "' (expected embedded/external/auto)";
  }
  std::string operator()(const FontError::TooManyPacks& e) const {
    return "scene requires " + std::to_string(e.count) + " font packs; runtime limit is " +
           std::to_string(e.limit);
  }
  std::string operator()(const FontError::NoGlyphs& e) const {
    return pack_name(e.path, e.pixel_size) + ": no glyphs rasterized";
  }
  std::string operator()(const FontError::GlyphTooLarge& e) const {
    return pack_name(e.path, e.pixel_size) + ": " + code_point_text(e.code_point) +
           " exceeds 255px glyph limit";
  }
  // The limit is part of the text here, while TooManyPacks carries its own; a changed limit must
  // be changed here too.
  std::string operator()(const FontError::TooManyGlyphs& e) const {
    return pack_name(e.path, e.pixel_size) + ": " + std::to_string(e.count) +
           " glyphs exceed the KFB limit of 65535";
  }
  std::string operator()(const FontError::AtlasTooTall& e) const {
    return pack_name(e.path, e.pixel_size) + ": atlas exceeds 64K rows";
  }
  // The wrapped error's text passes through unchanged, so neither font nor size is named.
  std::string operator()(const FontError::Catalog& e) const { return e.error.message(); }
  std::string operator()(const FontError::Container& e) const { return e.error.message(); }
};

}  // namespace

std::string FontError::message() const { return std::visit(FontErrorMessage{}, detail); }

std::string fmt_font_error(const FontError& error) { return error.message(); }

std::string fmt_font_error(const FontError& error, const FileReads& reads,
                           const std::optional<std::filesystem::path>& scene_path) {
  // The renaming writes into `detail`, so it works on a copy and the caller's error keeps its real
  // path.
  FontError named = error;
  rename_detail_path(named.detail,
                     [&](const std::filesystem::path& path) { return named_path(reads, path, scene_path); });
  return named.message();
}

}  // namespace kav
