/*
 * Turns a JSON colour string into a packed pixel value with the alpha kept beside it, or into a
 * diagnostic. Text passes a type check, a length check and then a digit check pair by pair, and
 * the encoder runs only once the channels are complete. Parsing reports errors without a location;
 * the reader for object members adds path, index, property and file and appends the result to the
 * caller's list.
 */
#include "compiler/checks/color.h"

#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks_codes.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// One channel: exactly two hexadecimal digits. A sign is not a digit, so
// "#+F0000" fails on its first channel rather than reading as 0x0F.
std::optional<std::uint8_t> read_channel(std::string_view two) {
  int value = 0;
  for (char c : two) {
    std::optional<int> digit = hex_digit(c);
    if (!digit) return std::nullopt;
    // Moves the earlier digit up one hexadecimal place: "BD" gives 11 * 16 + 13 = 189. Two digits
    // reach at most 255, so the cast below loses nothing.
    value = value * 16 + *digit;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::uint32_t encode_color_channels(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                    std::uint8_t pixel_format) {
  switch (pixel_format) {
    case kPixelFormatRgb565: {
      // Adding 127, half the divisor rounded down, makes the truncating division round: 248 * 31 +
      // 127 = 7815, and 7815 / 255 gives 30. A full 255 gives 31, which still fits five bits.
      const std::uint32_t r5 = (r * 31u + 127u) / 255u;
      const std::uint32_t g6 = (g * 63u + 127u) / 255u;
      const std::uint32_t b5 = (b * 31u + 127u) / 255u;
      return (r5 << 11) | (g6 << 5) | b5;
    }
    case kPixelFormatRgb888:
      return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
    default:
      return 0xFF000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
  }
}

std::expected<ParsedColor, Diagnostic> parse_color(const nlohmann::json& value,
                                                   std::uint8_t pixel_format) {
  if (!value.is_string())
    return std::unexpected(make_diagnostic(
        kColorTypeCode, "color must be a string like #RRGGBB or #RRGGBBAA"));
  const std::string& text = value.get_ref<const std::string&>();
  std::string_view digits = text;
  // Only one leading "#" is dropped, so "##123456" keeps seven characters and fails the length
  // check.
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() != 6 && digits.size() != 8)
    return std::unexpected(make_diagnostic(
        kColorFormatCode,
        "invalid color " + quote_name(text) + "; expected #RRGGBB or #RRGGBBAA"));
  // Six digits fill three entries and leave the alpha at 255; eight digits overwrite it.
  std::uint8_t channels[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i * 2 < digits.size(); ++i) {
    std::optional<std::uint8_t> channel = read_channel(digits.substr(i * 2, 2));
    if (!channel)
      return std::unexpected(
          make_diagnostic(kColorFormatCode, "color contains a non-hexadecimal channel"));
    channels[i] = *channel;
  }
  return ParsedColor{encode_color_channels(channels[0], channels[1], channels[2], pixel_format),
                     channels[3]};
}

// An empty outer optional means absent, an inner error means present but bad. A JSON null behind a
// valid pointer is the second case.
std::optional<std::expected<ParsedColor, Diagnostic>> parse_optional_color(
    const nlohmann::json* value, std::uint8_t pixel_format) {
  if (value == nullptr) return std::nullopt;
  return parse_color(*value, pixel_format);
}

std::optional<ParsedColor> optional_color_property(
    const nlohmann::json& object, std::string_view key, std::uint8_t pixel_format,
    std::uint32_t object_index, std::vector<Diagnostic>& diagnostics,
    const std::optional<std::filesystem::path>& file) {
  // A non-object gives none without a diagnostic, just like a missing key.
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  auto parsed = parse_color(*it, pixel_format);
  if (parsed) return *parsed;
  Diagnostic diagnostic = std::move(parsed.error());
  diagnostic = diagnostic_with_path_owned(
      std::move(diagnostic), "$.objects[" + std::to_string(object_index) + "]." + std::string(key));
  diagnostic = diagnostic_at_property(std::move(diagnostic), object_index, key);
  diagnostics.push_back(diagnostic_with_file(std::move(diagnostic), file));
  return std::nullopt;
}

}  // namespace kav
