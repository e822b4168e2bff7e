#pragma once
// Value checks of the option layer: integers with the fixed error texts,
// UTF-8 validation, and one check per `ValueKind`.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/options/arg_table.h"
#include "compiler/support/text.h"

namespace kav::cli {

/// Decimal unsigned 64-bit: one optional "+", then ASCII digits only.
/// Errors: "cannot parse integer from empty string", "invalid digit found in string",
/// "number too large to fit in target type".
std::expected<std::uint64_t, std::string> parse_decimal_u64(std::string_view text);

/// Decimal signed 64-bit: one optional "+" or "-", then ASCII digits only.
/// Adds "number too small to fit in target type" for negative overflow.
std::expected<std::int64_t, std::string> parse_decimal_i64(std::string_view text);

/// Why a raw value was refused.
struct ValueError {
  enum class Kind : std::uint8_t {
    EmptyValue,   ///< "a value is required for '<arg>' but none was supplied"
    InvalidUtf8,  ///< "invalid UTF-8 was detected in one or more arguments"
    NotPossible,  ///< outside the possible values
    Validation,   ///< "invalid value '<v>' for '<arg>': <reason>"
  };
  Kind kind;
  std::string reason;
};

/// Checks one raw value against its argument's rules; nullopt when accepted.
std::optional<ValueError> check_value(const ArgSpec& arg, std::string_view raw);

}  // namespace kav::cli
