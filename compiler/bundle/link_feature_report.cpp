// The features command's advice: for each optional runtime module, whether
// the application must link it, may keep it, could drop it or has dropped it,
// why, and which build settings would drop it. Read-only: nothing is changed.

#include "compiler/bundle/bundle.h"
#include "compiler/bundle/runtime_feature_table.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json_access.h"
#include "compiler/support/kavc_version.h"

namespace kav {
namespace {

using nlohmann::json;
using bundle_detail::kRuntimeFeatures;

// Both texts are stored in the report, under "scope" and "validation", and
// render_link_feature_text prints them from there as its closing lines.
constexpr std::string_view kLinkScope =
    "Optional runtime modules only. Supply every application and external asset bundle; runtime declarations cover "
    "direct APIs, downloads and OTA resources outside them.";
constexpr std::string_view kLinkValidation =
    "No files or resource encodings were changed. Measure the final APP binary, functionality, frame times and memory "
    "after applying a candidate configuration.";

}  // namespace

// On success the map has an entry for each row of the feature table, keyed by feature name and not
// by configuration key. The first key that is missing or not a boolean ends the read with an
// error, so a configuration from elsewhere is not silently taken as "off".
Result<std::map<std::string, bool>> read_feature_switches(const json& config, std::string_view config_path) {
  std::map<std::string, bool> switches;
  for (const auto& row : kRuntimeFeatures) {
    const std::string name(row.name);
    // anim_spans has no switch: its provider is only ever dropped by the link contract.
    if (row.config_key.empty()) {
      switches[name] = true;
      continue;
    }
    const json* value = json_member(config, row.config_key);
    if (value && value->is_boolean()) {
      switches[name] = value->get<bool>();
    } else if (!value && name == "anim_deflate") {
      // A missing key counts as off for this one feature. A key that is present with a non-boolean
      // value still falls through to the error, because the test asks for absence.
      switches[name] = false;
    } else {
      return fail(ErrorKind::InvalidInput, std::string(config_path) + ": missing boolean " + std::string(row.config_key) +
                                               "; use build/config/tekopts.json from the matching application");
    }
  }
  return switches;
}

// `bundles_only` holds what the supplied bundles need, while `declared` also supplies the reasons,
// the inputs and the runtime declaration. Example: an enabled feature found in `declared` alone is
// "required" when runtime_declared is true, but "retain" when it is false, since the requirements
// are then not known to be complete.
json link_feature_report(const RuntimeSpecialization& declared, const RuntimeSpecialization& bundles_only,
                         const std::map<std::string, bool>& switches, bool runtime_declared) {
  json features = json::array();
  json suggested = json::array();
  for (const auto& row : kRuntimeFeatures) {
    const std::string name(row.name);
    // A feature absent from the map counts as disabled, so a partial map does not throw in at().
    const bool enabled = switches.contains(name) && switches.at(name);
    const bool by_package = bundles_only.retained_features.contains(name);
    const auto declared_reasons = declared.retained_features.find(name);
    const bool required = by_package || (runtime_declared && declared_reasons != declared.retained_features.end());
    json reasons = declared_reasons == declared.retained_features.end() ? json::array() : json(declared_reasons->second);
    std::string status;
    // Tested before the switch, so a needed feature that is turned off is still reported as
    // "required", with "enabled" false beside it.
    if (required) {
      status = "required";
    } else if (enabled) {
      // Comes before the runtime_declared test, so this fallback does not become a candidate for
      // removal even with complete requirements.
      if (name == "reference") {
        reasons.push_back("preserve the enabled compatibility fallback");
        status = "retain";
      } else if (!runtime_declared) {
        status = "retain";
      } else {
        // Reached when the feature is enabled, is in neither set and the requirements are
        // declared; without that declaration, absence from the bundles proves nothing.
        reasons.push_back("absent from supplied bundles and the declared runtime requirements");
        status = "candidate";
        // Without a configuration key there is no setting to suggest, so the advice goes into the
        // reasons. Otherwise the suggestion uses Kconfig's notation for an option that is off.
        if (row.config_key.empty())
          reasons.push_back("runtime-link can omit this provider without a configuration switch");
        else
          suggested.push_back("# CONFIG_" + std::string(row.config_key) + " is not set");
      }
    } else {
      if (!runtime_declared) reasons.push_back("already disabled; runtime requirements outside supplied bundles are unknown");
      status = "disabled";
    }
    // nlohmann::json builds an object from a braced list when every element is a pair headed by a
    // string. A missing configuration key becomes null, which the text renderer relies on.
    features.push_back(json{{"config", row.config_key.empty() ? json(nullptr) : json("CONFIG_" + std::string(row.config_key))},
                            {"enabled", enabled},
                            {"feature", name},
                            {"reasons", std::move(reasons)},
                            {"required_by_package", by_package},
                            {"status", status}});
  }
  json inputs = json::array();
  for (const RuntimeLinkInput& input : declared.inputs) inputs.push_back(runtime_input_json(input));
  // The savings field is null because no size is computed here.
  return json{{"estimated_flash_savings_bytes", nullptr},
              {"features", std::move(features)},
              {"input", std::move(inputs)},
              {"kavc_version", kKavcVersion},
              {"kind", "kav_link_feature_report"},
              {"runtime", json{{"complete", runtime_declared}, {"declaration", declared.dynamic_features}}},
              {"schema_version", 1},
              {"scope", kLinkScope},
              {"suggested_settings", std::move(suggested)},
              {"validation", kLinkValidation}};
}

// Works from the finished JSON report. `runtime_declared` affects just the heading, so it has to
// be the value given to link_feature_report or the heading will contradict the statuses.
std::string render_link_feature_text(const json& report, bool runtime_declared) {
  std::string out = "KAV link feature report (read-only)\nRuntime requirements: ";
  out += runtime_declared ? "explicitly declared\n" : "unknown; retaining enabled capabilities\n";
  const json* features = json_member(report, "features");
  if (features && features->is_array()) {
    for (const json& feature : *features) {
      // Null when "config" holds no string, as for a feature without a switch; the line then says
      // "runtime specialization" instead.
      const std::string* config = json_field_str_ptr(feature, "config");
      out += "\n" + json_field_str_or(feature, "feature", "") + ": " + json_field_str_or(feature, "status", "") + " (" +
             (config ? *config : std::string("runtime specialization")) + ")\n";
      if (const json* reasons = json_member(feature, "reasons"); reasons && reasons->is_array())
        for (const json& reason : *reasons)
          if (reason.is_string()) out += "  " + reason.get<std::string>() + "\n";
    }
  }
  const json* settings = json_member(report, "suggested_settings");
  // The heading is left out when there is nothing to suggest.
  if (settings && settings->is_array() && !settings->empty()) {
    out += "\nCandidate settings (apply through menuconfig):\n";
    for (const json& setting : *settings)
      if (setting.is_string()) out += setting.get<std::string>() + "\n";
  }
  out += "\n" + json_field_str_or(report, "scope", "") + "\n" + json_field_str_or(report, "validation", "") + "\n";
  return out;
}

}  // namespace kav
