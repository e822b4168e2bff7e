// The measurer of the `i18n check` command. Glyph packs are not part of this
// build yet, so rendering reports failure and the audit leaves out its
// overflow checks, as it does whenever fonts cannot be rendered.

#include "compiler/i18n/i18n.h"

namespace kav {
namespace {

class UnrenderedMeasure final : public I18nTextMeasure {
 public:
  std::optional<std::size_t> add_text(const std::filesystem::path&, std::uint8_t, std::string_view) override {
    return 0;
  }
  bool render_packs(std::size_t) override { return false; }
  std::int32_t line_advance(std::size_t, std::string_view) override { return 0; }
};

}  // namespace

std::unique_ptr<I18nTextMeasure> make_font_pack_measure() { return std::make_unique<UnrenderedMeasure>(); }

}  // namespace kav
