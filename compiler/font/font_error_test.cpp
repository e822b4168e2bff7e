/*
 * Pins the exact text of every FontError alternative with one table of hand-built errors and
 * expected strings. Each row is checked through message() and through the one-argument
 * fmt_font_error, which must agree. The font paths are only printed, so the files need not exist.
 */
#include "compiler/font/font.h"

#include <string>

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(FontError, PrintsItsFixedMessages) {
  const std::filesystem::path font = "fonts/Inter.ttf";
  struct Case {
    FontError error;
    std::string want;
  };
  // The rows after the plain ones hold the edge cases. Code points 0x41, 0xe9 and 0x1F600 show
  // padding to four digits and a fifth digit kept. The byte \xFF is not valid UTF-8 and must print
  // as U+FFFD. In paths "." components vanish but ".." stays: "ui/./fonts/../bad.ttf" prints as
  // "ui/fonts/../bad.ttf".
  const Case cases[] = {
      {{FontError::NoFont{}}, "object uses text but no font is configured"},
      {{FontError::ReadFont{font, Error{ErrorKind::NotFound, "project file not found: x", 0}}},
       "cannot read font fonts/Inter.ttf: project file not found: x"},
      {{FontError::ParseFont{font}}, "cannot parse font fonts/Inter.ttf"},
      {{FontError::UnsupportedLinkPolicy{"Auto"}},
       "unsupported font link policy 'Auto' (expected embedded/external/auto)"},
      {{FontError::TooManyPacks{5, 4}}, "scene requires 5 font packs; runtime limit is 4"},
      {{FontError::NoGlyphs{font, 16}}, "fonts/Inter.ttf @16px: no glyphs rasterized"},
      {{FontError::GlyphTooLarge{font, 300, 0x41}},
       "fonts/Inter.ttf @300px: U+0041 exceeds 255px glyph limit"},
      {{FontError::GlyphTooLarge{font, 300, 0x1F600}},
       "fonts/Inter.ttf @300px: U+1F600 exceeds 255px glyph limit"},
      {{FontError::GlyphTooLarge{font, 300, 0xe9}},
       "fonts/Inter.ttf @300px: U+00E9 exceeds 255px glyph limit"},
      {{FontError::TooManyGlyphs{font, 12, 70000}},
       "fonts/Inter.ttf @12px: 70000 glyphs exceed the KFB limit of 65535"},
      {{FontError::AtlasTooTall{font, 200}}, "fonts/Inter.ttf @200px: atlas exceeds 64K rows"},
      {{FontError::Catalog{CatalogError{CatalogError::UnknownStructure{"font_meta"}}}},
       "unknown structure: font_meta"},
      {{FontError::Container{BinaryError{BinaryError::InvalidAlignment{}}}},
       "section alignment must be a power of two and at least 4"},
      {{FontError::ParseFont{"bad\xFFname.ttf"}}, "cannot parse font bad\uFFFDname.ttf"},
      // A font joined onto a scene's folder shows as its author wrote it, from that folder.
      {{FontError::ReadFont{"././gone.ttf", Error{ErrorKind::NotFound, "gone", 0}}}, "cannot read font gone.ttf: gone"},
      {{FontError::ParseFont{"ui/./fonts/../bad.ttf"}}, "cannot parse font ui/fonts/../bad.ttf"},
      {{FontError::ParseFont{"/fonts/./a.ttf"}}, "cannot parse font /fonts/a.ttf"},
  };
  for (const Case& c : cases) {
    // All rows fail at the same two lines, so the trace tells which row it was.
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.error.message(), c.want);
    EXPECT_EQ(fmt_font_error(c.error), c.want);
  }
}

}  // namespace
}  // namespace kav
