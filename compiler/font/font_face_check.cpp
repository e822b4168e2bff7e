// Whether a file holds a font face the scaler can open, for callers outside the font area
// that only need a yes or no (the asset probe).

#include "compiler/font/font.h"
#include "compiler/font/font_scaler.h"

namespace kav {

bool font_face_opens(std::span<const std::uint8_t> data) { return FontScaler::open(data).has_value(); }

}  // namespace kav
