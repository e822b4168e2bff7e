// The overflow audit's measurer over the real glyph packs: texts are
// registered like a compile registers label texts, every pack is rendered
// once, and each line is shaped with the pack's font exactly as a label is.

#include <algorithm>
#include <utility>

#include "compiler/filesystem/filesystem.h"
#include "compiler/font/font.h"
#include "compiler/i18n/i18n.h"

namespace kav {
namespace {

class FontPackMeasure final : public I18nTextMeasure {
 public:
  std::optional<std::size_t> add_text(const std::filesystem::path& font, std::uint8_t size,
                                      std::string_view text) override {
    auto key = register_font_pack_text(set_, font, size, text, std::nullopt, std::nullopt, false);
    if (!key) return std::nullopt;
    const auto it = std::find(keys_.begin(), keys_.end(), *key);
    if (it != keys_.end()) return static_cast<std::size_t>(it - keys_.begin());
    keys_.push_back(std::move(*key));
    return keys_.size() - 1;
  }

  explicit FontPackMeasure(FileReads reads) : reads_(std::move(reads)) {}

  bool render_packs(std::size_t max_packs) override {
    return rasterize_font_packs(set_, max_packs, reads_, nullptr).has_value();
  }

  std::int32_t line_advance(std::size_t pack, std::string_view line) override {
    return shape_text_run(font_for_pack(set_, keys_.at(pack)), line).advance;
  }

 private:
  FileReads reads_;
  FontPackSet set_;
  std::vector<FontPackKey> keys_;  ///< pack numbers handed out, in order of first use
};

}  // namespace

std::unique_ptr<I18nTextMeasure> make_font_pack_measure(const FileReads& reads) {
  return std::make_unique<FontPackMeasure>(reads);
}

}  // namespace kav
