#pragma once
// Colour values of scene objects: "#RRGGBB" or "#RRGGBBAA" (the "#" optional),
// read into the screen's pixel format with the alpha kept apart.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {

/// Pixel format codes as the catalog's `pixel_format` enum numbers them.
inline constexpr std::uint8_t kPixelFormatRgb565 = 0;
inline constexpr std::uint8_t kPixelFormatRgb888 = 1;
inline constexpr std::uint8_t kPixelFormatArgb8888 = 2;

/// A colour encoded for a pixel format; the alpha is never folded into `value`.
struct ParsedColor {
  std::uint32_t value = 0;
  std::uint8_t alpha = 255;
  friend bool operator==(const ParsedColor&, const ParsedColor&) = default;
};

/// R, G, B encoded for the pixel format: rgb565 rounds each channel to its
/// nearest step, rgb888 packs 0x00RRGGBB, every other code 0xFFRRGGBB.
[[nodiscard]] std::uint32_t encode_color_channels(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                                  std::uint8_t pixel_format);

/// Reads a colour string. Failures are error diagnostics with code and
/// message only ("KAVC-RS-COLOR-TYPE", "KAVC-RS-COLOR-FORMAT"); callers place them.
[[nodiscard]] std::expected<ParsedColor, Diagnostic> parse_color(const nlohmann::json& value,
                                                                 std::uint8_t pixel_format);

/// No colour for an absent value, else parse_color.
[[nodiscard]] std::optional<std::expected<ParsedColor, Diagnostic>> parse_optional_color(
    const nlohmann::json* value, std::uint8_t pixel_format);

/// Reads member `key` of a scene object. Absent: none. A bad colour is reported
/// at "$.objects[i].key" (object index, property, file) and also gives none.
[[nodiscard]] std::optional<ParsedColor> optional_color_property(
    const nlohmann::json& object, std::string_view key, std::uint8_t pixel_format,
    std::uint32_t object_index, std::vector<Diagnostic>& diagnostics,
    const std::optional<std::filesystem::path>& file);

}  // namespace kav
