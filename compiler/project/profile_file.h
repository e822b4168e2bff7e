#pragma once
// Private to the profile units and their tests: the pieces of profile-file
// loading that the compile-context route shares.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "compiler/project/profile.h"
#include "compiler/project/yaml_document.h"

namespace kav::profile_detail {

/// Typed readers of one profile key; absent when the key is missing.
[[nodiscard]] ProfileResult<std::optional<std::string>> profile_key_string(const YamlValue& doc,
                                                                           std::string_view key);
[[nodiscard]] ProfileResult<std::optional<std::uint32_t>> profile_key_u32(const YamlValue& doc,
                                                                          std::string_view key);
[[nodiscard]] ProfileResult<std::optional<std::uint32_t>> profile_key_u32_or_auto(const YamlValue& doc,
                                                                                  std::string_view key);
[[nodiscard]] ProfileResult<std::optional<bool>> profile_key_bool(const YamlValue& doc, std::string_view key);

/// Loads the capability or calibration artifact a profile file names, recorded in `reads`.
[[nodiscard]] ProfileResult<OptionalJson> load_profile_artifact(const FileReads& reads, std::string_view profile_path,
                                                                const YamlValue& doc, std::string_view key);

/// Checks the artifacts against each other and against the profile; every
/// message begins with `label` and ": ".
[[nodiscard]] ProfileResult<void> check_profile_artifacts(std::string_view label, const YamlValue& doc,
                                                          std::string_view pixel_format,
                                                          const nlohmann::json* capability,
                                                          const nlohmann::json* calibration);

/// A YAML tree equal to a JSON value.
[[nodiscard]] YamlValue yaml_from_json(const nlohmann::json& value);

/// A calendar date written YYYY-MM-DD (each field may carry one leading "+").
[[nodiscard]] bool is_iso_date(std::string_view text);

}  // namespace kav::profile_detail
