#pragma once
// Repairs for property values of the wrong JSON type or form: the exact JSON
// text that should replace the value ("yes" -> true, "Red" -> "#FF0000",
// "rgb(255, 128, 0)" -> "#FF8000"), or a short help sentence when no
// mechanical repair exists. Pure functions of the descriptor and the value.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {

struct PropertyDescriptor;

/// "Use R" with replacement R (JSON source text), or none.
[[nodiscard]] std::optional<Suggestion> repair_property_value(const PropertyDescriptor& descriptor,
                                                              const nlohmann::json& value);

/// What a number property accepts, as its findings and help say it: "an integer in 1..=255",
/// "an integer <= 65535", "a number >= 0", "an integer"; none for a kind that is no number.
[[nodiscard]] std::optional<std::string> accepted_number_text(const PropertyDescriptor& descriptor);

/// A help sentence for values that have no repair, or none. Ask after
/// repair_property_value gave none.
[[nodiscard]] std::optional<std::string> property_help_text(const PropertyDescriptor& descriptor,
                                                            const nlohmann::json& value);

}  // namespace kav
