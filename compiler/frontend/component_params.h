#pragma once
// Component parameter declarations: reading and checking a definition's "params", and the
// type check of one argument or default against its parameter.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {

/// One declared parameter, in declared order.
struct ComponentParam {
  std::string name;
  std::optional<std::string> type;        ///< absent: any value
  std::vector<std::string> options;       ///< "enum" only
  std::optional<nlohmann::json> fallback; ///< the declared "default"
};

/// Appends the component error "<path>: <message>" with `path` set.
void component_param_diagnostic(std::vector<Diagnostic>& diagnostics, const std::string& path,
                                std::string_view message);

/// The parameters of `definition` (definition path `path`); none after the first finding.
[[nodiscard]] std::optional<std::vector<ComponentParam>> read_component_params(
    const nlohmann::json& definition, const std::string& path, std::vector<Diagnostic>& diagnostics);

/// None when `value` fits the parameter's type, else the message.
[[nodiscard]] std::optional<std::string> check_param_value(const ComponentParam& param,
                                                           const nlohmann::json& value);

}  // namespace kav
