// The final validation of bundle-info: the bundles named (or those a release declaration lists)
// each read and inspected, compared with the declaration when one is given, their font
// references resolved across the run, and the one report of the run with its verdict. A
// bundle that cannot be read or inspected is a finding and the run goes on with the next; a
// run that cannot start (an unreadable declaration, a bundle path that cannot be resolved, the
// same bundle twice) still reports why, with every check "not_run".

#include "compiler/bundle/bundle.h"
#include "compiler/bundle/bundle_codes.h"

#include <algorithm>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/kavc_version.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

using nlohmann::json;

bool path_before(const std::filesystem::path& a, const std::filesystem::path& b) { return compare_paths(a, b) < 0; }

using PathSet = std::set<std::filesystem::path, decltype(&path_before)>;

json bundle_report_head(std::string status) {
  json report = json::object();
  report["kavc_version"] = kKavcVersion;
  report["kind"] = "kav_bundle_report";
  report["schema_version"] = 1;
  report["status"] = std::move(status);
  return report;
}

/// The report as the run prints it: pretty JSON with a final line feed, or the text form.
std::string printed_report(const json& report, bool as_json) {
  return as_json ? write_json(report, JsonStyle::Pretty) + "\n" : bundle_report_text(report);
}

/// Why a run cannot start: the finding's code, the file it is about (when one), and the message.
struct NotStarted {
  const DiagnosticCode& code;
  std::optional<std::filesystem::path> source;
  std::string message;
};

/// The report of a run that cannot start, and the failure that ends the command after it.
BundleValidation not_started(const BundleValidationRequest& request, const NotStarted& why) {
  json report = bundle_report_head("fail");
  report["bundles"] = json::array();
  report["diagnostics"] = json::array({json{{"bundle", nullptr},
                                            {"code", why.code.code},
                                            {"message", why.message},
                                            {"path", ""},
                                            {"source", why.source ? json(display_path(*why.source)) : json(nullptr)}}});
  report["validation"] = json{{"codec_decode", "not_run"},
                              {"device", "not_run"},
                              {"references", "not_run"},
                              {"release_expectations", request.declaration ? "not_run" : "not_requested"},
                              {"structure", "not_run"}};
  return BundleValidation{printed_report(report, request.as_json),
                          "final bundle validation could not start: " + why.message};
}

/// The release declaration read, parsed strictly and checked, or why not.
std::expected<Release, std::string> read_declaration(const FileReads& reads, const std::filesystem::path& path) {
  auto bytes = fs_read(reads, path);
  if (!bytes) return std::unexpected(std::move(bytes.error().message));
  auto parsed = parse_release_declaration(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!parsed) return std::unexpected("invalid release declaration " + display_path(path) + ": " + parsed.error().message());
  auto valid = validate_release_declaration(std::move(*parsed), path);
  if (!valid) return std::unexpected(std::move(valid.error().message));
  return std::move(*valid);
}

void push_finding(json& findings, const DiagnosticCode& code, const std::filesystem::path& bundle, std::string path,
                  std::string message) {
  findings.push_back(
      json{{"bundle", display_path(bundle)}, {"code", code.code}, {"message", std::move(message)}, {"path", std::move(path)}});
}

/// One finding for each bundle the declaration lists that was not supplied, and for each supplied
/// that it does not list, in path order.
void compare_supplied_with_declared(json& findings, const Release& declaration,
                                    std::span<const std::filesystem::path> inputs) {
  PathSet declared(&path_before), supplied(&path_before), either(&path_before);
  for (const ExpectedBundle& bundle : declaration.bundles) declared.insert(bundle.path);
  supplied.insert(inputs.begin(), inputs.end());
  either.insert(declared.begin(), declared.end());
  either.insert(supplied.begin(), supplied.end());
  for (const std::filesystem::path& path : either) {
    if (declared.contains(path) && !supplied.contains(path))
      push_finding(findings, kBundleInput, path, "/bundles", "declared bundle was not supplied");
    else if (!declared.contains(path))
      push_finding(findings, kBundleInput, path, "/bundles", "supplied bundle is not declared");
  }
}

}  // namespace

BundleValidation validate_bundles(const FormatCatalog& catalog, const FileReads& reads,
                                  const BundleValidationRequest& request) {
  std::optional<Release> declaration;
  if (request.declaration) {
    auto read = read_declaration(reads, *request.declaration);
    if (!read) return not_started(request, NotStarted{kBundleDeclaration, request.declaration, std::move(read.error())});
    declaration = std::move(*read);
  }
  std::vector<std::filesystem::path> inputs;
  if (!request.bundles.empty()) {
    for (const std::filesystem::path& bundle : request.bundles) {
      auto resolved = resolve_bundle_path(bundle);
      if (!resolved) return not_started(request, NotStarted{kBundleInput, std::nullopt, resolved.error().message});
      inputs.push_back(std::move(*resolved));
    }
  } else if (declaration) {
    for (const ExpectedBundle& bundle : declaration->bundles) inputs.push_back(bundle.path);
  }
  std::sort(inputs.begin(), inputs.end(), path_before);
  if (std::adjacent_find(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return paths_equal(a, b); }) !=
      inputs.end())
    return not_started(request, NotStarted{kBundleInput, std::nullopt, "duplicate input bundle path"});

  json findings = json::array();
  if (declaration) compare_supplied_with_declared(findings, *declaration, inputs);
  json entries = json::array();
  bool invalid = false;
  for (const std::filesystem::path& input : inputs) {
    // A bundle that cannot be read or inspected is a finding; the run goes on with the next.
    auto bytes = fs_read(reads, input, FileKind::Bundle);
    auto inspection =
        bytes ? bundle_info_inspect(catalog, *bytes)
              : ReadResult<json>(std::unexpected(BundleReadError{BundleReadError::Invalid{bytes.error().message}}));
    if (!inspection) {
      push_finding(findings, kBundleInvalid, input, "", inspection.error().message());
      entries.push_back(json{{"path", display_path(input)}, {"status", "fail"}});
      invalid = true;
      continue;
    }
    json entry = std::move(*inspection);
    entry["path"] = display_path(input);
    entry["status"] = "pass";
    const std::size_t before = findings.size();
    if (declaration) {
      const auto declared = std::find_if(declaration->bundles.begin(), declaration->bundles.end(),
                                         [&](const ExpectedBundle& b) { return paths_equal(b.path, input); });
      if (declared != declaration->bundles.end()) compare_with_declared_bundle(findings, entry, *declared);
      if (findings.size() > before) entry["status"] = "fail";
    }
    entries.push_back(std::move(entry));
  }
  const bool partial = resolve_font_references(entries);

  const std::string status = findings.empty() ? "pass" : "fail";
  json report = bundle_report_head(status);
  report["bundles"] = std::move(entries);
  const std::size_t finding_count = findings.size();
  report["diagnostics"] = std::move(findings);
  report["validation"] = json{{"codec_decode", "not_run"},
                              {"device", "not_run"},
                              {"references", invalid ? "not_run" : partial ? "partial" : "pass"},
                              {"release_expectations", declaration ? status : std::string("not_requested")},
                              {"structure", invalid ? "fail" : "pass"}};
  BundleValidation validation{printed_report(report, request.as_json), std::nullopt};
  if (finding_count != 0)
    validation.failure = "final bundle validation failed (" + std::to_string(finding_count) + " diagnostics)";
  return validation;
}

}  // namespace kav
