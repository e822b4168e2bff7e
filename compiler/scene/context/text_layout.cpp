// The default text of a bound label or button is shown before the first
// update, so it is laid out at compile time into a glyph run. A multi-line
// default text without wrapping is only kept when the runtime can show it as
// laid out: left-aligned, clipped (not ellipsised) and at least two lines high.

#include "compiler/scene/context/text_resources.h"

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/checks/label_advice.h"
#include "compiler/scene/lower/object_readers.h"
#include "compiler/support/json_access.h"

namespace kav {

std::optional<TextGlyphRun> check_text_layout(ResourceRegistry& registry, const nlohmann::json& object,
                                              const std::optional<std::filesystem::path>& scene_path,
                                              const TextLayoutInput& input,
                                              std::vector<Diagnostic>& diagnostics,
                                              const LabelFontResolver& resolve_font,
                                              const LabelTextWrapper& wrap_text) {
  const std::string* text = json_field_str_ptr(object, "text");
  if (text == nullptr) return std::nullopt;
  // Font findings are the font collection's to report; here they would repeat.
  std::vector<Diagnostic> discarded;
  const std::optional<FontKey> key = resolve_font(object, input.object_index, discarded);
  if (!key) return std::nullopt;
  const RasterizedFontPack& pack = font_for_pack(registry.font_packs, *key);

  const std::uint8_t alignment = object_text_align(object);
  const std::string* overflow = json_field_str_ptr(object, "overflow");
  const bool ellipsis = overflow != nullptr && *overflow == "ellipsis";
  const nlohmann::json* wrap_member = json_member(object, "text_wrap");
  const bool wrap = wrap_member != nullptr && wrap_member->is_boolean() && wrap_member->get<bool>();
  int line_height = static_cast<int>(pack.ascent) - static_cast<int>(pack.descent);
  if (line_height < 2) line_height = 1;
  const auto width = static_cast<std::int16_t>(static_cast<std::uint16_t>(input.right - input.left));
  const auto height = static_cast<std::int16_t>(static_cast<std::uint16_t>(input.bottom - input.top));

  const bool multiline = !wrap && text->find_first_of("\n\r") != std::string::npos;
  if (multiline && (alignment != 0 || ellipsis || height < 2 * line_height)) {
    const std::string message = "default multiline text requires left alignment, clip overflow and h >= " +
                                std::to_string(2 * line_height) + " px" +
                                std::string(is_text_input_label(object));
    Diagnostic diagnostic = make_diagnostic(kTextMultilineBindCode, message);
    diagnostic = diagnostic_with_path_owned(std::move(diagnostic),
                                            "$.objects[" + std::to_string(input.object_index) + "].text");
    diagnostics.push_back(
        diagnostic_with_file(diagnostic_at_property(std::move(diagnostic), input.object_index, "text"), scene_path));
    return std::nullopt;
  }

  const std::vector<PositionedGlyph> glyphs = wrap_text(pack, *text, width, height, alignment, ellipsis, wrap);
  const std::uint16_t font = resource_register_font(registry, *key);
  // A default text too long for one run, or a full table, gets no glyph run.
  if (font == kNoResourceRef) return std::nullopt;
  const std::optional<std::uint32_t> run = resource_register_glyph_run(registry, font, glyphs);
  if (!run) return std::nullopt;
  return TextGlyphRun{input.record_kind, input.record_tag, *run,         input.colour, input.left,
                      input.top,         input.right,      input.bottom, font,         input.alpha};
}

}  // namespace kav
