#pragma once
// Pixel-value rules that every image encoder and converter shares: the 5-6-5
// quantisation of an 8-bit channel (rounded to nearest), its expansion back
// by bit replication, and the order in which palettes list their colours.
// The device draws 5-6-5 colours expanded exactly this way, so two pixels
// that snap to the same value look identical on it.

#include <array>
#include <cstdint>
#include <span>

namespace kav {

/// The nearest 5-bit level of an 8-bit channel: (v x 31 + 127) div 255.
[[nodiscard]] constexpr std::uint8_t to_5bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((v * 31u + 127u) / 255u);
}
/// The nearest 6-bit level of an 8-bit channel: (v x 63 + 127) div 255.
[[nodiscard]] constexpr std::uint8_t to_6bit(std::uint8_t v) {
  return static_cast<std::uint8_t>((v * 63u + 127u) / 255u);
}
/// A 5-bit level widened to 8 bits by bit replication.
[[nodiscard]] constexpr std::uint8_t from_5bit(std::uint8_t q) {
  return static_cast<std::uint8_t>((q << 3) | (q >> 2));
}
/// A 6-bit level widened to 8 bits by bit replication.
[[nodiscard]] constexpr std::uint8_t from_6bit(std::uint8_t q) {
  return static_cast<std::uint8_t>((q << 2) | (q >> 4));
}

/// The 16-bit 5-6-5 value of a colour: red << 11 | green << 5 | blue.
[[nodiscard]] constexpr std::uint16_t rgb565_value(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint16_t>(to_5bit(r) << 11 | to_6bit(g) << 5 | to_5bit(b));
}

/// A red or blue channel as the device shows it after 5-bit rounding. The
/// multiply-and-shift form gives the same 256 results as from_5bit(to_5bit(v))
/// without a division, which matters in loops over every frame of an animation.
[[nodiscard]] constexpr std::uint8_t snap_5bit(std::uint8_t v) {
  const std::uint32_t e = v * 509919u + 2089023u;
  return static_cast<std::uint8_t>((e >> 24) | ((e >> 19) & 0xF8u));
}
/// A green channel as the device shows it after 6-bit rounding; see snap_5bit.
[[nodiscard]] constexpr std::uint8_t snap_6bit(std::uint8_t v) {
  const std::uint32_t f = v * 2072511u + 4177919u;
  return static_cast<std::uint8_t>((f >> 27) | ((f >> 21) & 0xFCu));
}

/// Rounds every 4-byte RGBA pixel of `rgba` to the 5-6-5 grid in place; alpha
/// is untouched, also where it is 0. A trailing partial pixel is left alone.
void snap_rgba_to_rgb565(std::span<std::uint8_t> rgba);

/// The brightness weight palettes sort by: 30 R + 59 G + 11 B (at most 25500).
[[nodiscard]] constexpr std::uint32_t palette_luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 30u * r + 59u * g + 11u * b;
}

/// Palette order of two RGBA colours: by alpha, then luma, then R, G, B, each
/// ascending. Transparent colours come first and, within one alpha, darker
/// before brighter; only identical colours compare equal, so a stable sort
/// always yields the same palette for the same image.
[[nodiscard]] constexpr bool palette_colour_less(const std::array<std::uint8_t, 4>& x,
                                                  const std::array<std::uint8_t, 4>& y) {
  if (x[3] != y[3]) return x[3] < y[3];
  const std::uint32_t lx = palette_luma(x[0], x[1], x[2]);
  const std::uint32_t ly = palette_luma(y[0], y[1], y[2]);
  if (lx != ly) return lx < ly;
  if (x[0] != y[0]) return x[0] < y[0];
  if (x[1] != y[1]) return x[1] < y[1];
  return x[2] < y[2];
}

}  // namespace kav
