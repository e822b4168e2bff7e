#pragma once
// The compatibility contract: one JSON object stating what this compiler build
// writes and understands (format versions and variants, the requirements
// record, configuration and runtime ABI versions, and its features). Editors,
// compile contexts and the runtime link compare against it.

#include <cstdint>
#include <expected>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "format/catalog.h"

namespace kav {

/// `{"major": major, "minor": minor}`.
[[nodiscard]] nlohmann::json compat_version_object(std::uint16_t major, std::uint16_t minor);

/// The contract for `build_id` (40 hex digits, or "unknown"): format versions and
/// variant tables read from `catalog`. The catalog's error type is kept for callers
/// that take report builders; the built-in handles cannot miss.
[[nodiscard]] std::expected<nlohmann::json, CatalogError> build_compatibility_report(
    const FormatCatalog& catalog, std::string_view build_id);

/// The same against the built-in catalog (the form a compile context's
/// validation takes as its report builder).
[[nodiscard]] std::expected<nlohmann::json, CatalogError> build_compatibility_report(std::string_view build_id);

}  // namespace kav
