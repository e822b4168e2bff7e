// The HarfBuzz adapter: shapes text with HarfBuzz's own OpenType functions
// over the font file in memory. Positions come back in design units (the
// font's scale is its units per em) and are turned into pixels here, so no
// precision is lost to 26.6 fixed point. Nothing of HarfBuzz leaves this file.
//
// HarfBuzz and the libraries it needs are mapped on the first shaping, not at
// start-up: most commands shape no text.

#include "compiler/font/shaping_context.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <hb-ot.h>
#include <hb.h>

#include "compiler/filesystem/fingerprint.h"
#include "compiler/support/error_chain.h"
#include "compiler/support/shared_library.h"

namespace kav {
namespace {

// Ligatures are switched off: the pack holds only glyphs of single
// characters, so a ligature glyph would have no bitmap to draw.
constexpr hb_feature_t feature_off(hb_tag_t tag) {
  return hb_feature_t{tag, 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END};
}

constexpr std::array<hb_feature_t, 4> kFeatures{
    feature_off(HB_TAG('l', 'i', 'g', 'a')), feature_off(HB_TAG('c', 'l', 'i', 'g')),
    feature_off(HB_TAG('d', 'l', 'i', 'g')), feature_off(HB_TAG('h', 'l', 'i', 'g'))};

/// The HarfBuzz functions this adapter calls, typed by HarfBuzz's own declarations.
struct Harfbuzz {
  decltype(&hb_blob_create) blob_create = nullptr;
  decltype(&hb_blob_destroy) blob_destroy = nullptr;
  decltype(&hb_face_create) face_create = nullptr;
  decltype(&hb_face_get_upem) face_get_upem = nullptr;
  decltype(&hb_face_destroy) face_destroy = nullptr;
  decltype(&hb_font_create) font_create = nullptr;
  decltype(&hb_ot_font_set_funcs) ot_font_set_funcs = nullptr;
  decltype(&hb_font_set_ppem) font_set_ppem = nullptr;
  decltype(&hb_font_destroy) font_destroy = nullptr;
  decltype(&hb_buffer_create) buffer_create = nullptr;
  decltype(&hb_buffer_clear_contents) buffer_clear_contents = nullptr;
  decltype(&hb_buffer_add_utf8) buffer_add_utf8 = nullptr;
  decltype(&hb_buffer_set_direction) buffer_set_direction = nullptr;
  decltype(&hb_buffer_guess_segment_properties) buffer_guess_segment_properties = nullptr;
  decltype(&hb_buffer_get_glyph_infos) buffer_get_glyph_infos = nullptr;
  decltype(&hb_buffer_get_glyph_positions) buffer_get_glyph_positions = nullptr;
  decltype(&hb_buffer_destroy) buffer_destroy = nullptr;
  decltype(&hb_shape) shape = nullptr;
};

Result<Harfbuzz> load_harfbuzz() {
  Result<SharedLibrary> library = SharedLibrary::open("libharfbuzz.so.0", "HarfBuzz, the text shaper");
  if (!library) return std::unexpected(std::move(library.error()));
  Harfbuzz hb;
  SymbolBinder binder(*library);
  binder.bind(hb.blob_create, "hb_blob_create");
  binder.bind(hb.blob_destroy, "hb_blob_destroy");
  binder.bind(hb.face_create, "hb_face_create");
  binder.bind(hb.face_get_upem, "hb_face_get_upem");
  binder.bind(hb.face_destroy, "hb_face_destroy");
  binder.bind(hb.font_create, "hb_font_create");
  binder.bind(hb.ot_font_set_funcs, "hb_ot_font_set_funcs");
  binder.bind(hb.font_set_ppem, "hb_font_set_ppem");
  binder.bind(hb.font_destroy, "hb_font_destroy");
  binder.bind(hb.buffer_create, "hb_buffer_create");
  binder.bind(hb.buffer_clear_contents, "hb_buffer_clear_contents");
  binder.bind(hb.buffer_add_utf8, "hb_buffer_add_utf8");
  binder.bind(hb.buffer_set_direction, "hb_buffer_set_direction");
  binder.bind(hb.buffer_guess_segment_properties, "hb_buffer_guess_segment_properties");
  binder.bind(hb.buffer_get_glyph_infos, "hb_buffer_get_glyph_infos");
  binder.bind(hb.buffer_get_glyph_positions, "hb_buffer_get_glyph_positions");
  binder.bind(hb.buffer_destroy, "hb_buffer_destroy");
  binder.bind(hb.shape, "hb_shape");
  if (Result<void> bound = binder.result(); !bound) return std::unexpected(std::move(bound.error()));
  return hb;
}

// Loaded once for the process, whichever thread shapes first. HarfBuzz comes with every
// installation of kavc, as FreeType does, and shaping has no way to fail: without the
// library the process ends with the reason, as the dynamic loader ends a program whose
// library is missing at start-up.
const Harfbuzz& harfbuzz() {
  static const Result<Harfbuzz> loaded = load_harfbuzz();
  if (!loaded) {
    std::fputs(format_error_report(loaded.error().message, {}).c_str(), stderr);
    std::fflush(nullptr);
    std::_Exit(1);
  }
  return *loaded;
}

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
    harfbuzz().buffer_destroy(buffer);
    harfbuzz().font_destroy(font);
  }
};

ShapingContext::ShapingContext(std::shared_ptr<const SharedFileBuffer> data)
    : impl_(std::make_unique<Impl>()) {
  const std::vector<std::uint8_t>& bytes = data->bytes;
  const unsigned length = bytes.size() > UINT_MAX ? 0 : static_cast<unsigned>(bytes.size());
  // The blob keeps its own reference to the file, so the face never outlives it.
  const Harfbuzz& hb = harfbuzz();
  hb_blob_t* blob = hb.blob_create(reinterpret_cast<const char*>(bytes.data()), length,
                                   HB_MEMORY_MODE_READONLY,
                                   new std::shared_ptr<const SharedFileBuffer>(std::move(data)),
                                   release_data);
  hb_face_t* face = hb.face_create(blob, 0);
  hb.blob_destroy(blob);
  impl_->font = hb.font_create(face);
  const unsigned upem = hb.face_get_upem(face);
  hb.face_destroy(face);
  hb.ot_font_set_funcs(impl_->font);
  impl_->units_per_em = upem == 0 ? 1 : upem;
  impl_->buffer = hb.buffer_create();
}

ShapingContext::~ShapingContext() = default;

void ShapingContext::shape(std::string_view text, std::uint16_t pixel_size,
                           std::vector<ShapedGlyph>& out) {
  out.clear();
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return;
  const Harfbuzz& hb = harfbuzz();
  hb.font_set_ppem(impl_->font, pixel_size, pixel_size);
  hb_buffer_t* buffer = impl_->buffer;
  hb.buffer_clear_contents(buffer);
  hb.buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb.buffer_set_direction(buffer, HB_DIRECTION_LTR);
  hb.buffer_guess_segment_properties(buffer);
  hb.shape(impl_->font, buffer, kFeatures.data(), static_cast<unsigned>(kFeatures.size()));
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb.buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb.buffer_get_glyph_positions(buffer, nullptr);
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
