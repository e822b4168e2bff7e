#pragma once
// Resolving a widget type name typed by an author, or saying why it cannot be.

#include <string>
#include <string_view>
#include <variant>

namespace kav {

struct WidgetSpec;

/// The registered widget whose type name equals `name` byte for byte, or the message
/// that explains the miss: a did-you-mean, the spinbox advice, or where to find the list.
/// The spec points into the process-wide registry.
[[nodiscard]] std::variant<const WidgetSpec*, std::string> widget_type_advice(std::string_view name);

}  // namespace kav
