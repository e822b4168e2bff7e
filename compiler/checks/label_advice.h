#pragma once
// Advice appended to multiline-text findings of labels.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// For a "label" that is not a text input (`input` is not true): the advice
/// to opt into wrapping; otherwise the empty text. Static bytes.
[[nodiscard]] std::string_view is_text_input_label(const nlohmann::json& object);

}  // namespace kav
