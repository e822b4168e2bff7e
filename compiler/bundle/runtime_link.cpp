// One runtime-link run planned before anything is written: the bundles read in the order
// given, the runtime specialised for them, the link contract and its report made, both outputs
// judged apart from each other and from the bundles, and the line the run prints. The caller
// writes the files through the one commit.

#include "compiler/bundle/bundle.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/output_targets.h"
#include "compiler/support/kavc_version.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

}  // namespace

std::expected<RuntimeLinkPlan, BundleToolError> plan_runtime_link(const FormatCatalog& catalog, const FileReads& reads,
                                                                  const RuntimeLinkRequest& request) {
  std::vector<std::vector<std::uint8_t>> contents;
  for (const std::filesystem::path& bundle : request.bundles) {
    auto bytes = fs_read(reads, bundle, FileKind::Bundle);
    if (!bytes) return std::unexpected(BundleToolError{std::move(bytes.error().message), {}});
    contents.push_back(std::move(*bytes));
  }
  std::vector<RuntimeBundleInput> inputs;
  for (std::size_t i = 0; i < contents.size(); ++i)
    inputs.push_back(RuntimeBundleInput{display_path(request.bundles[i]), contents[i]});
  auto specialization = specialize_runtime(catalog, inputs, request.dynamic_features, request.disabled_features);
  if (!specialization) return std::unexpected(BundleToolError{std::move(specialization.error().message), {}});
  nlohmann::json report = runtime_link_report_json(*specialization);
  report["kavc_version"] = kKavcVersion;

  // One text for every clash, whichever two of the three meet: the contract, its report and
  // the bundles they are made from are three different things in an application's build. The
  // clash itself follows as the cause.
  const std::vector<std::filesystem::path> targets{request.output, request.report};
  if (Result<void> apart = check_outputs_apart(reads, targets, request.bundles); !apart)
    return std::unexpected(
        BundleToolError{"runtime-link output and report must be distinct from each other and from input bundles",
                        {std::move(apart.error().message)}});

  std::vector<std::string> retained;
  for (const auto& [feature, reasons] : specialization->retained_features) retained.push_back(feature);
  // The report first, then the contract: both are judged before either is written, so neither
  // is left without the other.
  return RuntimeLinkPlan{
      .files = {BundleToolFile{request.report, write_json(report, JsonStyle::Pretty)},
                BundleToolFile{request.output, write_runtime_link_asm(*specialization)}},
      .summary = "kavc: runtime features [" + joined(retained) + "]; removed [" +
                 joined(specialization->removed_features) + "]; reasons: " + display_path(request.report) + "\n"};
}

}  // namespace kav
