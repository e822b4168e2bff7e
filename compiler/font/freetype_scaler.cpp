// The FreeType adapter: opens face 0 of a font file held in memory, reads its
// line metrics and character map, and renders hinted glyphs to 8-bit
// coverage. Nothing of FreeType leaves this file.

#include "compiler/font/font_scaler.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H

#include "compiler/support/number.h"

namespace kav {

struct FontScaler::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  bool symbol_map = false;
  bool sized = false;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

// Whole pixels covered by a span of 26.6 fixed-point coordinates.
std::int64_t pixel_span(FT_Pos low, FT_Pos high) {
  const std::int64_t first = floor_div<std::int64_t>(low, 64);
  const std::int64_t last = floor_div<std::int64_t>(static_cast<std::int64_t>(high) + 63, 64);
  return last - first;
}

const std::uint8_t* bitmap_row(const FT_Bitmap& bitmap, unsigned row) {
  // A negative pitch stores the rows bottom up.
  const std::int64_t pitch = bitmap.pitch;
  const std::int64_t index = pitch >= 0 ? row : static_cast<std::int64_t>(bitmap.rows - 1 - row);
  return bitmap.buffer + index * (pitch >= 0 ? pitch : -pitch);
}

// Coverage bytes of a rendered bitmap, whatever its pixel mode.
bool copy_coverage(FT_Library library, const FT_Bitmap& source, std::vector<std::uint8_t>& out) {
  const unsigned width = source.width;
  const unsigned rows = source.rows;
  out.assign(static_cast<std::size_t>(width) * rows, 0);
  if (source.pixel_mode == FT_PIXEL_MODE_GRAY && source.num_grays == 256) {
    for (unsigned r = 0; r < rows; ++r) std::memcpy(&out[r * width], bitmap_row(source, r), width);
    return true;
  }
  if (source.pixel_mode == FT_PIXEL_MODE_MONO) {
    for (unsigned r = 0; r < rows; ++r) {
      const std::uint8_t* row = bitmap_row(source, r);
      for (unsigned x = 0; x < width; ++x)
        out[r * width + x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
    }
    return true;
  }
  // Other depths (2- and 4-bit grey, colour) go through FreeType's converter.
  FT_Bitmap converted;
  FT_Bitmap_Init(&converted);
  const bool ok = FT_Bitmap_Convert(library, &source, &converted, 1) == 0 &&
                  converted.width == width && converted.rows == rows;
  if (ok) {
    const unsigned levels = converted.num_grays > 1 ? converted.num_grays - 1 : 1;
    for (unsigned r = 0; r < rows; ++r) {
      const std::uint8_t* row = bitmap_row(converted, r);
      for (unsigned x = 0; x < width; ++x)
        out[r * width + x] = static_cast<std::uint8_t>(std::min(255u, row[x] * 255u / levels));
    }
  }
  FT_Bitmap_Done(library, &converted);
  return ok;
}

}  // namespace

FontScaler::FontScaler(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontScaler::FontScaler(FontScaler&&) noexcept = default;
FontScaler& FontScaler::operator=(FontScaler&&) noexcept = default;
FontScaler::~FontScaler() = default;

std::optional<FontScaler> FontScaler::open(std::span<const std::uint8_t> data) {
  auto impl = std::make_unique<Impl>();
  if (data.empty() || data.size() > static_cast<std::size_t>(LONG_MAX)) return std::nullopt;
  if (FT_Init_FreeType(&impl->library) != 0) return std::nullopt;
  if (FT_New_Memory_Face(impl->library, data.data(), static_cast<FT_Long>(data.size()), 0,
                         &impl->face) != 0) {
    impl->face = nullptr;
    return std::nullopt;
  }
  // FreeType picks a Unicode map when the font has one; a symbol font has
  // only a Microsoft symbol map, which holds its characters at U+F000 + c.
  FT_Face face = impl->face;
  if (face->charmap == nullptr || face->charmap->encoding != FT_ENCODING_UNICODE) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
      static_cast<void>(FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL));
  }
  impl->symbol_map = face->charmap != nullptr && face->charmap->encoding == FT_ENCODING_MS_SYMBOL;
  return FontScaler(std::move(impl));
}

std::uint16_t FontScaler::units_per_em() const { return impl_->face->units_per_EM; }
double FontScaler::ascender() const { return impl_->face->ascender; }
double FontScaler::descender() const { return -static_cast<double>(impl_->face->descender); }

std::uint32_t FontScaler::glyph_for(char32_t c) const {
  return static_cast<std::uint32_t>(FT_Get_Char_Index(impl_->face, c));
}

bool FontScaler::is_symbol_map() const { return impl_->symbol_map; }

void FontScaler::set_pixel_size(std::uint16_t pixel_size) {
  impl_->sized = pixel_size > 0 && FT_Set_Pixel_Sizes(impl_->face, 0, pixel_size) == 0;
}

ScaledGlyph FontScaler::render(std::uint32_t glyph_id, std::uint32_t limit) {
  ScaledGlyph out;
  if (!impl_->sized || FT_Load_Glyph(impl_->face, glyph_id, FT_LOAD_DEFAULT) != 0) return out;
  FT_GlyphSlot slot = impl_->face->glyph;
  out.advance = static_cast<double>(slot->advance.x) / 64.0;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // The image covers the outline's control box widened to whole pixels;
    // checking it first keeps a huge glyph from being rendered at all. The
    // margin leaves the exact decision to the rendered size below.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    const std::int64_t most = static_cast<std::int64_t>(limit) + 2;
    if (pixel_span(box.xMin, box.xMax) > most || pixel_span(box.yMin, box.yMax) > most) {
      out.oversized = true;
      return out;
    }
  }
  if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
    return out;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.buffer == nullptr) return out;
  if (bitmap.width > limit || bitmap.rows > limit) {
    out.oversized = true;
    return out;
  }
  if (!copy_coverage(impl_->library, bitmap, out.coverage)) {
    out.coverage.clear();
    return out;
  }
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  out.width = bitmap.width;
  out.height = bitmap.rows;
  return out;
}

}  // namespace kav
