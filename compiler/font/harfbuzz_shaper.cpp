// The HarfBuzz adapter: shapes text with HarfBuzz's own OpenType functions
// over the font file in memory. Positions come back in design units (the
// font's scale is its units per em) and are turned into pixels here, so no
// precision is lost to 26.6 fixed point. Nothing of HarfBuzz leaves this file.

#include "compiler/font/shaping_context.h"

#include <array>
#include <climits>

#include <hb-ot.h>
#include <hb.h>

#include "compiler/filesystem/filesystem.h"

namespace kav {
namespace {

// Ligatures are switched off: the pack holds only glyphs of single
// characters, so a ligature glyph would have no bitmap to draw.
hb_feature_t feature_off(const char* tag) {
  return hb_feature_t{hb_tag_from_string(tag, -1), 0, HB_FEATURE_GLOBAL_START,
                      HB_FEATURE_GLOBAL_END};
}

const std::array<hb_feature_t, 4> kFeatures{feature_off("liga"), feature_off("clig"),
                                            feature_off("dlig"), feature_off("hlig")};

void release_data(void* user_data) {
  delete static_cast<std::shared_ptr<const SharedFileBuffer>*>(user_data);
}

}  // namespace

struct ShapingContext::Impl {
  hb_font_t* font = nullptr;
  hb_buffer_t* buffer = nullptr;
  double units_per_em = 1;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
  }
};

ShapingContext::ShapingContext(std::shared_ptr<const SharedFileBuffer> data)
    : impl_(std::make_unique<Impl>()) {
  const std::vector<std::uint8_t>& bytes = data->bytes;
  const unsigned length = bytes.size() > UINT_MAX ? 0 : static_cast<unsigned>(bytes.size());
  // The blob keeps its own reference to the file, so the face never outlives it.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), length,
                                   HB_MEMORY_MODE_READONLY,
                                   new std::shared_ptr<const SharedFileBuffer>(std::move(data)),
                                   release_data);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  impl_->font = hb_font_create(face);
  const unsigned upem = hb_face_get_upem(face);
  hb_face_destroy(face);
  hb_ot_font_set_funcs(impl_->font);
  impl_->units_per_em = upem == 0 ? 1 : upem;
  impl_->buffer = hb_buffer_create();
}

ShapingContext::~ShapingContext() = default;

void ShapingContext::shape(std::string_view text, std::uint16_t pixel_size,
                           std::vector<ShapedGlyph>& out) {
  out.clear();
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return;
  hb_font_set_ppem(impl_->font, pixel_size, pixel_size);
  hb_buffer_t* buffer = impl_->buffer;
  hb_buffer_clear_contents(buffer);
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(impl_->font, buffer, kFeatures.data(), static_cast<unsigned>(kFeatures.size()));
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
  const double scale = pixel_size / impl_->units_per_em;
  out.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    out.push_back(ShapedGlyph{infos[i].codepoint, positions[i].x_offset * scale,
                              positions[i].x_advance * scale});
  }
}

void ShapingContextDeleter::operator()(ShapingContext* context) const noexcept { delete context; }

std::unique_ptr<ShapingContext, ShapingContextDeleter> make_shaping_context(
    std::shared_ptr<const SharedFileBuffer> data) {
  return std::unique_ptr<ShapingContext, ShapingContextDeleter>(
      new ShapingContext(std::move(data)));
}

}  // namespace kav
