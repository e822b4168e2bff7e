#pragma once
// The largest file of each kind that the compiler reads whole. A file the user
// names is measured before any buffer is made for it, and one past its kind's
// bound is refused unread ("<path> is larger than N bytes"), so a runaway file
// cannot take the memory of the process. The README lists these bounds.

#include <array>
#include <cstdint>

namespace kav {

/// What a file the user names holds, as far as its size bound goes.
enum class FileKind : std::uint8_t {
  Document,      ///< scenes, components, profiles, contexts, catalogs, manifests, declarations
  ContextIndex,  ///< a context index file: one path
  BuildFile,     ///< a MUB-QIV build file
  Picture,       ///< raster and animated pictures, OXA, OXB and OXA4 animations
  Font,          ///< TrueType and OpenType fonts and collections
  Bundle,        ///< KAVB bundles and the member files packed into one
  Svg,           ///< SVG drawings, read as a prefix of at most this many bytes
  EffectImage,   ///< the pictures of procedural effects, read the same way
};

struct FileBoundRow {
  FileKind kind;
  std::uint64_t max_bytes;
};

inline constexpr std::array kFileBounds{
    // Hand-written or generated JSON, YAML and text; the largest real ones are a few MiB.
    FileBoundRow{FileKind::Document, 64u << 20},
    FileBoundRow{FileKind::ContextIndex, 1u << 20},
    FileBoundRow{FileKind::BuildFile, 4u << 20},
    // The decoded RGBA an animation may hold; no picture of a small device comes near it.
    FileBoundRow{FileKind::Picture, 256u << 20},
    // The largest collections of CJK faces stay well below it.
    FileBoundRow{FileKind::Font, 256u << 20},
    // A bundle's header states its whole length in 32 bits, and a member lies inside one.
    FileBoundRow{FileKind::Bundle, 0xFFFF'FFFFu},
    // Source limits of their own readers, which read a prefix one byte longer.
    FileBoundRow{FileKind::Svg, 2u << 20},
    FileBoundRow{FileKind::EffectImage, 2u << 20},
};

// Rows are found by indexing with FileKind, so they must follow the enum.
static_assert([] {
  for (std::size_t i = 0; i < kFileBounds.size(); ++i)
    if (static_cast<std::size_t>(kFileBounds[i].kind) != i) return false;
  return true;
}());

/// The most bytes a file of `kind` may hold.
[[nodiscard]] constexpr std::uint64_t file_bound(FileKind kind) {
  return kFileBounds[static_cast<std::size_t>(kind)].max_bytes;
}

}  // namespace kav
