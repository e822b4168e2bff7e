// The characters a glyph pack needs for right-to-left text: what the text
// shows once shaped and, for text that changes at run time, every form the
// runtime's own joining may pick.

#include "compiler/bidi/bidi.h"

#include "compiler/bidi/arabic_joining.h"
#include "compiler/support/text.h"

namespace kav {

std::vector<char32_t> rtl_text_code_points(std::string_view text, bool expand) {
  if (!contains_rtl_text(text)) return {};
  std::vector<char32_t> points;
  for (char32_t c : decode_scalars(shape_rtl_text(text, BaseDirection::Auto))) points.push_back(c);
  if (!expand || text.empty()) return points;
  bool has_lam = false;
  bool has_alef = false;
  for (char32_t c : decode_scalars(text)) {
    if (const auto forms = bidi::arabic_forms(c)) {
      for (char32_t form : {forms->isolated, forms->final, forms->initial, forms->medial})
        if (form != 0) points.push_back(form);
    }
    if (const auto mirror = bidi::mirror_of(c)) points.push_back(*mirror);
    has_lam = has_lam || c == 0x0644;
    has_alef = has_alef || bidi::is_lam_alef_partner(c);
  }
  if (has_lam && has_alef)
    for (char32_t c = 0xFEF5; c <= 0xFEFC; ++c) points.push_back(c);
  return points;
}

}  // namespace kav
