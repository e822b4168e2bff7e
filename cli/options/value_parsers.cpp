#include "cli/options/value_parsers.h"

#include <limits>

namespace kav::cli {
namespace {

constexpr std::string_view kEmpty = "cannot parse integer from empty string";
constexpr std::string_view kInvalidDigit = "invalid digit found in string";
constexpr std::string_view kTooLarge = "number too large to fit in target type";
constexpr std::string_view kTooSmall = "number too small to fit in target type";

// Accumulates digits into a magnitude; false on the first non-digit.
std::expected<std::uint64_t, std::string> digits_magnitude(std::string_view digits, std::uint64_t limit) {
  std::uint64_t value = 0;
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::unexpected(std::string(kInvalidDigit));
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (!overflow && (value > (limit - d) / 10)) overflow = true;
    if (!overflow) value = value * 10 + d;
  }
  if (overflow) return std::unexpected(std::string(kTooLarge));
  return value;
}

}  // namespace

std::expected<std::uint64_t, std::string> parse_decimal_u64(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string(kEmpty));
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::unexpected(std::string(kInvalidDigit));
  return digits_magnitude(text, std::numeric_limits<std::uint64_t>::max());
}

std::expected<std::int64_t, std::string> parse_decimal_i64(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string(kEmpty));
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::unexpected(std::string(kInvalidDigit));
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  auto magnitude = digits_magnitude(text, limit);
  if (!magnitude) {
    if (negative && magnitude.error() == kTooLarge) return std::unexpected(std::string(kTooSmall));
    return std::unexpected(magnitude.error());
  }
  if (negative) return static_cast<std::int64_t>(0 - *magnitude);
  return static_cast<std::int64_t>(*magnitude);
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (b0 < 0x80) {
      ++i;
      continue;
    } else if ((b0 & 0xE0) == 0xC0) {
      len = 2;
      cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3;
      cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4;
      cp = b0 & 0x07;
    } else {
      return false;
    }
    if (i + len > bytes.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::optional<ValueError> check_value(const ArgSpec& arg, std::string_view raw) {
  using Kind = ValueError::Kind;
  switch (arg.kind) {
    case ValueKind::None:
      return std::nullopt;
    case ValueKind::Path:
      if (raw.empty()) return ValueError{Kind::EmptyValue, {}};
      return std::nullopt;
    case ValueKind::Text:
      if (!is_valid_utf8(raw)) return ValueError{Kind::InvalidUtf8, {}};
      if (!arg.choices.empty()) {
        for (std::string_view choice : split_ids(arg.choices, '|'))
          if (choice == raw) return std::nullopt;
        // An empty value outside the list reads as a missing value.
        if (raw.empty()) return ValueError{Kind::EmptyValue, {}};
        return ValueError{Kind::NotPossible, {}};
      }
      return std::nullopt;
    case ValueKind::Unsigned: {
      if (!is_valid_utf8(raw)) return ValueError{Kind::InvalidUtf8, {}};
      auto value = parse_decimal_i64(raw);
      if (!value) return ValueError{Kind::Validation, value.error()};
      if (*value < 0 || static_cast<std::uint64_t>(*value) < arg.min || static_cast<std::uint64_t>(*value) > arg.max)
        return ValueError{Kind::Validation, std::to_string(*value) + " is not in " + std::to_string(arg.min) +
                                                "..=" + std::to_string(arg.max)};
      return std::nullopt;
    }
    case ValueKind::Usize:
    case ValueKind::UsizeNonZero: {
      if (!is_valid_utf8(raw)) return ValueError{Kind::InvalidUtf8, {}};
      auto value = parse_decimal_u64(raw);
      if (!value) return ValueError{Kind::Validation, value.error()};
      if (arg.kind == ValueKind::UsizeNonZero && *value == 0)
        return ValueError{Kind::Validation, "number would be zero for non-zero type"};
      return std::nullopt;
    }
    case ValueKind::SlotCount: {
      if (!is_valid_utf8(raw)) return ValueError{Kind::InvalidUtf8, {}};
      auto value = parse_decimal_u64(raw);
      if (!value || *value < 1 || *value > 65535) return ValueError{Kind::Validation, "expected 1..65535", true};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace kav::cli
