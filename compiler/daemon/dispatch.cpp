// The daemon's method table: parameters normalised once, the small methods
// answered here (formats, the payload cache, project bookkeeping, versions,
// lifecycle), the parameters of the card, doctor, schema and authoring methods
// checked here before the authoring area answers (the runtime-property question's
// paths confined and its compile given here), and the compile, preview and
// diagnostics methods routed to their files.

#include "compiler/daemon/daemon_internal.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "compiler/authoring/authoring.h"
#include "compiler/binary/compatibility.h"
#include "compiler/daemon/api_error.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/image/payload_cache.h"
#include "compiler/project/scene_load.h"
#include "format/catalog.h"

namespace kav {
namespace {

using json = nlohmann::json;

ApiResult<json> payload_cache_json(const PayloadCacheStats& stats) {
  auto parsed = parse_json(serialize_payload_cache_stats(stats));
  if (!parsed) return std::unexpected(ApiError{ApiError::Json{std::move(parsed.error())}});
  return std::move(*parsed);
}

ApiResult<json> format_get() {
  const FormatCatalog& catalog = format_catalog();
  json families = json::object();
  families["kavb"] = catalog.kavb.magic;
  families["kfb"] = catalog.kfb.magic;
  families["krb"] = catalog.krb.magic;
  families["ksb"] = catalog.ksb.magic;
  return json{{"families", std::move(families)}, {"schemaVersion", catalog.schema_version}};
}

ApiResult<json> cache_configure_images(PayloadCache& cache, const json& params) {
  for (const auto& [name, value] : params.items())
    if (name != "maxPayloadBytes")
      return std::unexpected(api_invalid_parameter(name, "unknown cache parameter: " + name));
  const auto budget = params.find("maxPayloadBytes");
  if (budget == params.end()) return std::unexpected(ApiError{ApiError::MissingField{"maxPayloadBytes"}});
  const std::optional<std::uint64_t> bytes = json_unsigned(*budget);
  if (!bytes)
    return std::unexpected(
        api_invalid_parameter("maxPayloadBytes", "maxPayloadBytes must be a nonnegative integer fitting the host"));
  return payload_cache_json(set_payload_cache_budget(cache, *bytes));
}

ApiResult<json> project_open(DaemonState& state, const json& params) {
  auto root = required_string_param(params, "root");
  if (!root) return std::unexpected(std::move(root.error()));
  state.projects.try_emplace(canonicalize_or_keep(state.reads, *root));
  return json{{"opened", true}};
}

ApiResult<json> project_update_screen(DaemonState& state, const json& params) {
  auto root = required_string_param(params, "root");
  if (!root) return std::unexpected(std::move(root.error()));
  auto path = required_string_param(params, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  auto text = required_string_param(params, "text");
  if (!text) return std::unexpected(std::move(text.error()));
  const std::filesystem::path root_path = canonicalize_or_keep(state.reads, *root);
  // A screen of the project is one of its files: nothing outside its root is held as one.
  if (auto inside = confine_to_project(root_path, *path, "$.params.path"); !inside)
    return std::unexpected(std::move(inside.error()));
  DaemonProject& project = state.projects[root_path];
  const std::filesystem::path screen = canonicalize_or_keep(state.reads, *path);
  project.named_as.insert_or_assign(screen, std::filesystem::path(*path));
  const auto held = project.screens.find(screen);
  if (held != project.screens.end() && held->second == *text) return json{{"changed", false}, {"updated", true}};
  project.screens[screen] = std::move(*text);
  project.changed.insert(screen);
  daemon_refresh_watched_screen(state, screen);
  return json{{"changed", true}, {"updated", true}};
}

ApiResult<json> project_dirty_screens(const DaemonState& state, const json& params) {
  auto root = required_string_param(params, "root");
  if (!root) return std::unexpected(std::move(root.error()));
  const auto project = state.projects.find(canonicalize_or_keep(state.reads, *root));
  return json{{"screens", project == state.projects.end() ? json::array() : daemon_dirty_screens(project->second)}};
}

ApiResult<json> diagnostics_unwatch(DaemonState& state, const json& params) {
  auto path = required_string_param(params, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  state.watched.erase(canonicalize_or_keep(state.reads, *path));
  return json{{"unwatched", true}};
}

/// An authoring area's answer, its failure message made the request's error.
ApiResult<json> authoring_answer(AuthoringResult outcome) {
  if (!outcome) return std::unexpected(ApiError{ApiError::InvalidRequest{std::move(outcome.error())}});
  return std::move(*outcome);
}

/// "project" (or else "root") and "build" (or else "buildDir"): the first member present
/// decides, and it names something only when it is text.
std::optional<std::string> doctor_param(const json& params, std::string_view first, std::string_view second) {
  const auto it = params.find(std::string(first));
  if (it != params.end()) return it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
  return optional_string_param(params, second);
}

OptionalPath as_path(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  return std::filesystem::path(std::move(*text));
}

/// The report checks the compile contexts it finds against this build's contract, which it
/// then carries as "compatibility".
ApiResult<json> doctor_get(const DaemonState& state, const json& params) {
  auto contract = build_compatibility_report(state.build_commit());
  if (!contract) return std::unexpected(ApiError{ApiError::Format{std::move(contract.error())}});
  json report = agent_doctor_report(as_path(doctor_param(params, "project", "root")),
                                    as_path(doctor_param(params, "build", "buildDir")), *contract,
                                    daemon_method_names());
  report["compatibility"] = std::move(*contract);
  return report;
}

/// A version member: absent (none) or a non-negative integer.
ApiResult<std::optional<std::uint64_t>> schema_version_param(const json& params, std::string_view name) {
  const auto it = params.find(std::string(name));
  if (it == params.end()) return std::optional<std::uint64_t>();
  const std::optional<std::uint64_t> version = json_unsigned(*it);
  if (!version) return std::unexpected(api_invalid_parameter(name, std::string(name) + " must be a nonnegative integer"));
  return version;
}

/// The versions asked for must be the ones the document is written in.
ApiResult<json> schema_get(const json& params) {
  auto protocol = schema_version_param(params, "protocolVersion");
  if (!protocol) return std::unexpected(std::move(protocol.error()));
  auto schema = schema_version_param(params, "schemaVersion");
  if (!schema) return std::unexpected(std::move(schema.error()));
  if (*protocol && **protocol != kAuthoringSchemaProtocolVersion)
    return std::unexpected(ApiError{ApiError::UnsupportedSchemaProtocolVersion{**protocol}});
  if (*schema && **schema != kAuthoringSchemaVersion)
    return std::unexpected(ApiError{ApiError::UnsupportedAuthoringSchemaVersion{**schema}});
  return build_authoring_schema();
}

/// A text member as a path the authoring area may read, so it must lie in the project.
ApiResult<OptionalPath> optional_path_text(const DaemonState& state, const json& params, std::string_view name) {
  std::optional<std::string> text = optional_string_param(params, name);
  if (!text) return OptionalPath();
  auto confined = confine_request_path(state, *text, "$.params." + std::string(name));
  if (!confined) return std::unexpected(std::move(confined.error()));
  return OptionalPath(std::move(*confined));
}

/// The source an authoring question is about: "authoring/semantics", "dependencies", "detach"
/// and "verify" read the text first, then the optional path and components folder (both held
/// to the project), then each method's own members.
struct AuthoringSource {
  std::string text;
  OptionalPath path;
  OptionalPath components;
};

ApiResult<AuthoringSource> read_authoring_source(const DaemonState& state, const json& params) {
  auto text = required_string_param(params, "text");
  if (!text) return std::unexpected(std::move(text.error()));
  auto path = optional_path_text(state, params, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  auto components = optional_path_text(state, params, "componentsDir");
  if (!components) return std::unexpected(std::move(components.error()));
  return AuthoringSource{std::move(*text), std::move(*path), std::move(*components)};
}

// Each answers through the daemon's own reads, as its compiles read: the files around the text
// are read as the command line reads them.

ApiResult<json> authoring_semantics(DaemonState& state, const json& params) {
  auto source = read_authoring_source(state, params);
  if (!source) return std::unexpected(std::move(source.error()));
  return authoring_answer(authoring_source_semantics(state.reads, source->text, source->path, source->components));
}

ApiResult<json> authoring_dependencies(DaemonState& state, const json& params) {
  auto source = read_authoring_source(state, params);
  if (!source) return std::unexpected(std::move(source.error()));
  json list = json::array();
  for (const std::string& asset : authoring_asset_dependencies(state.reads, source->text, source->path, source->components))
    list.push_back(asset);
  return json{{"paths", std::move(list)}};
}

ApiResult<json> authoring_verify(DaemonState& state, const json& params) {
  auto source = read_authoring_source(state, params);
  if (!source) return std::unexpected(std::move(source.error()));
  auto candidate = required_string_param(params, "candidate");
  if (!candidate) return std::unexpected(std::move(candidate.error()));
  auto version = required_string_param(params, "sourceVersion");
  if (!version) return std::unexpected(std::move(version.error()));
  return authoring_answer(
      authoring_verify_candidate(state.reads, source->text, *candidate, *version, source->path, source->components));
}

ApiResult<json> authoring_detach(DaemonState& state, const json& params) {
  auto source = read_authoring_source(state, params);
  if (!source) return std::unexpected(std::move(source.error()));
  auto version = required_string_param(params, "sourceVersion");
  if (!version) return std::unexpected(std::move(version.error()));
  const auto index = params.find("index");
  const std::optional<std::uint64_t> number = index == params.end() ? std::nullopt : json_unsigned(*index);
  if (!number) return std::unexpected(api_invalid_parameter("index", "expected nonnegative index"));
  return authoring_answer(
      authoring_detach_component(state.reads, source->text, *version, *number, source->path, source->components));
}

/// A runtime-property question's error as the request's: each kind keeps the code and path
/// an editor reads.
ApiError runtime_property_request_error(RuntimePropertyError error) {
  using E = RuntimePropertyError;
  if (auto* unreadable = std::get_if<E::Unreadable>(&error.detail))
    return ApiError{ApiError::Io{std::move(unreadable->error)}};
  if (auto* not_json = std::get_if<E::NotJson>(&error.detail)) return ApiError{ApiError::Json{std::move(not_json->error)}};
  if (std::holds_alternative<E::NotInContext>(error.detail)) return api_invalid_parameter("path", error.message());
  if (std::holds_alternative<E::UnknownObject>(error.detail)) return api_invalid_parameter("object", error.message());
  return ApiError{ApiError::InvalidRequest{error.message()}};
}

/// The request's parameters as the typed question, every path it names kept inside the
/// project; the screen compiles with the options' services that the state keeps.
ApiResult<json> authoring_runtime_property(DaemonState& state, const json& params) {
  auto path = required_string_param(params, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  std::optional<std::string> text;
  if (const auto given = params.find("text"); given != params.end()) {
    if (!given->is_string()) return std::unexpected(api_invalid_parameter("text", "expected scene text"));
    text = given->get<std::string>();
  } else if (std::optional<OpenScreen> held = daemon_open_screen(state, params)) {
    text = std::move(held->text);
  }
  auto object = required_string_param(params, "object");
  if (!object) return std::unexpected(std::move(object.error()));
  auto property = required_string_param(params, "property");
  if (!property) return std::unexpected(std::move(property.error()));
  // Names are judged before any path or option, so a bad name is the one fault reported.
  if (auto names = check_runtime_property_names(*object, *property); !names)
    return std::unexpected(runtime_property_request_error(std::move(names.error())));
  Result<std::filesystem::path> absolute = absolute_path_from_cwd(*path);
  if (!absolute) return std::unexpected(ApiError{ApiError::Io{std::move(absolute.error())}});
  if (auto confined = confine_request_path(state, *absolute, "$.params.path"); !confined)
    return std::unexpected(std::move(confined.error()));
  auto options = daemon_compile_options(state.reads, params);
  if (!options) return std::unexpected(std::move(options.error()));
  if (const auto components = params.find("componentsDir"); components != params.end()) {
    if (params.contains("context"))
      return std::unexpected(ApiError{ApiError::ParameterConflict{"context", "componentsDir"}});
    if (!components->is_string()) return std::unexpected(api_invalid_parameter("componentsDir", "expected a path"));
    auto confined = confine_request_path(state, components->get<std::string>(), "$.params.componentsDir");
    if (!confined) return std::unexpected(std::move(confined.error()));
    options->build.components_dir = std::move(*confined);
  }
  const RuntimePropertyQuestion question{std::move(*absolute), std::move(text),
                                         std::move(*object),   std::move(*property),
                                         options->build.components_dir, options->scenes};
  auto answer = answer_runtime_property(
      question, [&](std::string_view source) { return daemon_compile_screen(state, *options, source, question.scene); },
      state.reads);
  if (!answer) return std::unexpected(runtime_property_request_error(std::move(answer.error())));
  return std::move(answer->reply);
}

ApiResult<json> authoring_asset(const DaemonState& state, const json& params) {
  auto path = required_string_param(params, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  std::optional<std::string> text;
  std::uint8_t font_size = 0;
  if (params.contains("text") || params.contains("fontSize")) {
    auto given = required_string_param(params, "text");
    if (!given) return std::unexpected(std::move(given.error()));
    const auto size = params.find("fontSize");
    const std::optional<std::uint64_t> number = size == params.end() ? std::nullopt : json_unsigned(*size);
    if (!number || *number < 1 || *number > 255)
      return std::unexpected(api_invalid_parameter("fontSize", "expected integer in 1..255"));
    text = std::move(*given);
    font_size = static_cast<std::uint8_t>(*number);
  }
  // The asset is read as a compile of a screen that names it reads it: through the one file gate,
  // wherever it lies.
  const std::filesystem::path file = *path;
  if (text) return authoring_answer(authoring_font_text_metrics(state.reads, file, *text, font_size));
  const auto validate = params.find("validate");
  const bool validating = validate != params.end() && validate->is_boolean() && validate->get<bool>();
  return authoring_answer(probe_asset_info(file, validating, asset_probe_services(request_asset_root(state, file))));
}

ApiResult<json> cards_get(const json& params) {
  const std::optional<std::string> widget = optional_string_param(params, "widget");
  auto card = agent_widget_card(widget ? std::optional<std::string_view>(*widget) : std::nullopt);
  if (!card) return std::unexpected(api_invalid_parameter("widget", std::move(card.error())));
  return std::move(*card);
}

ApiResult<json> json_array_of(ApiResult<DiagnosticList> diagnostics) {
  if (!diagnostics) return std::unexpected(std::move(diagnostics.error()));
  return diagnostics_to_json_value(*diagnostics);
}

/// One method of the daemon: the name a request gives, the function that answers it, and
/// whether it compiles (only a compile takes "inspect").
struct DaemonMethod {
  std::string_view name;
  ApiResult<json> (*handler)(DaemonState& state, const json& params);
  bool compiles = false;
};

/// Every method the daemon answers, in its documented order.
constexpr std::array<DaemonMethod, 26> kDaemonMethods{{
    {"format/get", [](DaemonState&, const json&) { return format_get(); }},
    {"cache/clearImages",
     [](DaemonState& state, const json&) -> ApiResult<json> {
       const auto [entries, bytes] = clear_payload_cache(state.payload_cache);
       return json{{"releasedEntries", entries}, {"releasedPayloadBytes", bytes}};
     }},
    {"cache/imageStats",
     [](DaemonState& state, const json&) { return payload_cache_json(payload_cache_stats(state.payload_cache)); }},
    {"cache/configureImages",
     [](DaemonState& state, const json& params) { return cache_configure_images(state.payload_cache, params); }},
    {"project/open", project_open},
    {"project/updateScreen", project_update_screen},
    {"project/dirtyScreens", [](DaemonState& state, const json& params) { return project_dirty_screens(state, params); }},
    {"diagnostics/pull",
     [](DaemonState& state, const json& params) { return json_array_of(daemon_diagnostics_pull(state, params)); }},
    {"diagnostics/watch", daemon_diagnostics_watch},
    {"diagnostics/unwatch", diagnostics_unwatch},
    {"compile/pack", daemon_compile_pack, true},
    {"compile/preview", daemon_compile_preview, true},
    {"compile/previewProject", daemon_compile_preview_project, true},
    {"compile/build", daemon_compile_build, true},
    {"cards/list", [](DaemonState&, const json&) -> ApiResult<json> { return agent_widget_card_list(); }},
    {"cards/get", [](DaemonState&, const json& params) { return cards_get(params); }},
    {"doctor/get", [](DaemonState& state, const json& params) { return doctor_get(state, params); }},
    {"schema/get", [](DaemonState&, const json& params) { return schema_get(params); }},
    {"authoring/semantics", authoring_semantics},
    {"authoring/runtimeProperty", authoring_runtime_property},
    {"authoring/dependencies", authoring_dependencies},
    {"authoring/detach", authoring_detach},
    {"authoring/verify", authoring_verify},
    {"authoring/asset", [](DaemonState& state, const json& params) { return authoring_asset(state, params); }},
    {"lifecycle/ping", [](DaemonState&, const json&) -> ApiResult<json> { return json{{"status", "ok"}}; }},
    {"lifecycle/shutdown",
     [](DaemonState& state, const json&) -> ApiResult<json> {
       state.shutdown = true;
       return json{{"shutdown", true}};
     }},
}};

/// The method names, read from the table once.
constexpr std::array<std::string_view, kDaemonMethods.size()> kDaemonMethodNames = [] {
  std::array<std::string_view, kDaemonMethods.size()> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = kDaemonMethods[i].name;
  return names;
}();

}  // namespace

std::span<const std::string_view> daemon_method_names() { return kDaemonMethodNames; }

ApiResult<json> daemon_dispatch(DaemonState& state, std::string_view method, json params) {
  if (params.is_null()) params = json::object();
  if (!params.is_object()) return std::unexpected(api_invalid_parameter("", "params must be an object or null"));
  for (auto it = params.begin(); it != params.end();) it = it->is_null() ? params.erase(it) : std::next(it);
  const auto entry = std::find_if(kDaemonMethods.begin(), kDaemonMethods.end(),
                                  [&](const DaemonMethod& known) { return known.name == method; });
  // An unknown method that is given "inspect" is refused for the parameter first.
  if (params.contains("inspect") && (entry == kDaemonMethods.end() || !entry->compiles))
    return std::unexpected(api_invalid_parameter("inspect", "inspect is supported by compile methods only"));
  if (entry == kDaemonMethods.end())
    return std::unexpected(ApiError{ApiError::UnsupportedMethod{std::string(method)}});
  return entry->handler(state, params);
}

}  // namespace kav
