/*
 * Turns the raw text of an option into an acceptance or a reason for refusal. The two decimal
 * parsers wrap parse_int and flatten its error to text; check_value picks a rule by the argument's
 * kind and uses those parsers for the numeric kinds. It only judges: the parsed number is dropped,
 * so a caller that needs it has to parse the text itself.
 */
#include "cli/options/value_parsers.h"

#include <string>

#include "compiler/project/pass_options.h"
#include "compiler/support/number.h"

namespace kav::cli {

std::expected<std::uint64_t, std::string> parse_decimal_u64(std::string_view text) {
  auto value = parse_int<std::uint64_t>(text);
  if (!value) return std::unexpected(std::string(value.error().message()));
  return *value;
}

std::expected<std::int64_t, std::string> parse_decimal_i64(std::string_view text) {
  auto value = parse_int<std::int64_t>(text);
  if (!value) return std::unexpected(std::string(value.error().message()));
  return *value;
}

std::optional<ValueError> check_value(const ArgSpec& arg, std::string_view raw) {
  using Kind = ValueError::Kind;
  switch (arg.kind) {
    case ValueKind::None:
      return std::nullopt;
    case ValueKind::Path:
      // Only emptiness is refused; the bytes are not checked as UTF-8, unlike every other kind
      // that looks at the value.
      if (raw.empty()) return ValueError{Kind::EmptyValue, {}};
      return std::nullopt;
    case ValueKind::Text:
      if (!is_valid_utf8(raw)) return ValueError{Kind::InvalidUtf8, {}};
      // With no choices listed, any valid UTF-8 text passes, the empty one included.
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
      // Parsed as signed so that -1 is reported as out of range and not as a bad digit.
      auto value = parse_decimal_i64(raw);
      if (!value) return ValueError{Kind::Validation, value.error()};
      // The sign is tested before the casts, since -1 cast to unsigned would become
      // 18446744073709551615.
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
      // A parse failure and an out-of-range number share one text, so abc and 65536 are refused
      // alike.
      if (!value || !slot_capacity_in_range(*value))
        return ValueError{Kind::Validation, "expected " + slot_capacity_range_text()};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace kav::cli
