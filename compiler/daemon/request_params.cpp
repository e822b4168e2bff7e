// Request parameters every method reads alike: text and path members, the
// compile options with their conflicts, ranges and defaults, and the lookup of
// a screen's text in the open projects.

#include "compiler/daemon/daemon_internal.h"

#include <array>
#include <system_error>

#include <nlohmann/json.hpp>

#include "compiler/daemon/api_error.h"
#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/output_plan/build_request.h"
#include "compiler/project/target_profile.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using json = nlohmann::json;

const json* request_member(const json& params, std::string_view name) {
  const auto it = params.find(std::string(name));
  return it == params.end() ? nullptr : &*it;
}

ApiError request_missing(std::string_view name) { return ApiError{ApiError::MissingField{std::string(name)}}; }

/// The slot limit parameters in the order a request's are read.
constexpr std::array<const SlotLimitRow*, kSlotLimitRows.size()> kSlotParams = [] {
  std::array<const SlotLimitRow*, kSlotLimitRows.size()> ordered{};
  for (const SlotLimitRow& row : kSlotLimitRows) ordered[row.request_order] = &row;
  return ordered;
}();


/// The daemon's methods build by one rule: a request's "scenes" build, else its context's; a
/// catalog comes only with a context; the image cache stays as the profile has it.
constexpr BuildPolicy kDaemonBuild{.named_scenes = NamedScenes::AsNamed, .catalog_road = CatalogRoad::Context};

/// The options a compile context settles: read as every road reads a context, the context file
/// among the files the options were read from.
ApiResult<DaemonCompileOptions> options_from_context(const FileReads& reads, const json& params) {
  for (const ContextSettledOption& settled : kContextSettledOptions)
    if (!settled.request_member.empty() && request_member(params, settled.request_member))
      return std::unexpected(ApiError{ApiError::ParameterConflict{"context", std::string(settled.request_member)}});
  const json& value = params.at("context");
  if (!value.is_string()) return std::unexpected(api_invalid_parameter("context", "context must be a path string"));
  // Read as the command line reads it: a context pack wrote into a build folder beside the
  // project is as good as one inside it.
  auto resolved = resolve_build_request(BuildAsk{.context = std::filesystem::path(value.get<std::string>())},
                                        kDaemonBuild, reads);
  if (!resolved)
    return std::unexpected(ApiError{ApiError::Context{std::get<CompileContextError>(std::move(resolved.error().detail))}});
  return DaemonCompileOptions{.build = std::move(resolved->options),
                              .profile = std::move(resolved->profile),
                              .scenes = std::move(resolved->scenes),
                              .inspect = std::nullopt,
                              .context = std::move(resolved->context)};
}

/// The request's target: its profile file ("profile") or the host profile of its pixel format
/// ("pixelFormat").
ApiResult<TargetChoice> target_from_params(const json& params) {
  TargetChoice choice;
  if (const json* profile = request_member(params, "profile")) {
    if (request_member(params, "pixelFormat"))
      return std::unexpected(ApiError{ApiError::ParameterConflict{"profile", "pixelFormat"}});
    if (!profile->is_string())
      return std::unexpected(api_invalid_parameter("profile", "profile must be a path string"));
    choice.profile = profile->get<std::string>();
  } else if (const json* format = request_member(params, "pixelFormat")) {
    if (!format->is_string())
      return std::unexpected(api_invalid_parameter("pixelFormat", "pixelFormat must be a string"));
    choice.pixel_format = format->get<std::string>();
  }
  return choice;
}

/// The request's own options: its profile (and the file it was read from), its slot limits and
/// its deployable switch; every other option keeps its default.
ApiResult<DaemonCompileOptions> options_from_request(const FileReads& daemon_reads, const json& params) {
  auto choice = target_from_params(params);
  if (!choice) return std::unexpected(std::move(choice.error()));
  // The files the profile was read from are among the files the options were read from: no
  // output replaces them, and a screen's summary watches them. Their record is this request's own.
  const FileReads reads = daemon_reads.recorded_apart();
  auto resolved = resolve_build_request(BuildAsk{.target = *choice}, kDaemonBuild, reads);
  if (!resolved)
    return std::unexpected(api_invalid_parameter(choice->profile ? "profile" : "pixelFormat", resolved.error().message()));
  DaemonCompileOptions options{.build = std::move(resolved->options), .profile = std::move(resolved->profile)};
  options.build.read_files = dependency_recorded_paths(reads);
  // An absent member keeps its default.
  for (const SlotLimitRow* slot : kSlotParams) {
    const json* value = request_member(params, slot->request);
    if (value == nullptr) continue;
    const std::optional<std::uint64_t> number = json_unsigned(*value);
    if (!number || !slot_capacity_in_range(*number))
      return std::unexpected(api_invalid_parameter(
          slot->request, std::string(slot->request) + " must be an integer in " + slot_capacity_range_text()));
    options.build.slot_limits.*slot->field = static_cast<std::uint32_t>(*number);
  }
  const json* deployable = request_member(params, "deployable");
  options.build.deployable = deployable != nullptr && deployable->is_boolean() && deployable->get<bool>();
  return options;
}

}  // namespace

std::optional<std::uint64_t> json_unsigned(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

ApiResult<std::string> required_string_param(const json& params, std::string_view name) {
  const json* value = request_member(params, name);
  if (value == nullptr) return std::unexpected(request_missing(name));
  if (!value->is_string()) return std::unexpected(api_invalid_parameter(name, std::string(name) + " must be a string"));
  return value->get<std::string>();
}

std::optional<std::string> optional_string_param(const json& params, std::string_view name) {
  const json* value = request_member(params, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

ApiResult<std::optional<std::filesystem::path>> optional_path_param(const FileReads& reads, const json& params,
                                                                    std::string_view name) {
  const json* value = request_member(params, name);
  if (value == nullptr) return std::optional<std::filesystem::path>();
  if (!value->is_string())
    return std::unexpected(api_invalid_parameter(name, std::string(name) + " must be a path string"));
  const std::string& text = value->get_ref<const std::string&>();
  if (trim_white_space(text).empty())
    return std::unexpected(api_invalid_parameter(name, std::string(name) + " must not be empty"));
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (ec) return std::unexpected(ApiError{ApiError::Io{error_from_errno(ec.value())}});
  const std::filesystem::path joined = join_path(here, text);
  auto canonical = fs_canonicalize(reads, joined);
  return std::optional<std::filesystem::path>(canonical ? std::move(*canonical) : joined);
}

ApiResult<DaemonCompileOptions> daemon_compile_options(const FileReads& reads, const json& params) {
  auto inspect = parse_inspect_selector(request_member(params, "inspect"));
  if (!inspect) return std::unexpected(api_invalid_parameter("inspect", std::move(inspect.error())));
  auto options = request_member(params, "context") ? options_from_context(reads, params)
                                                         : options_from_request(reads, params);
  if (!options) return options;
  // An inspect selector keeps each screen's inspection in its compiled scene.
  options->build.inspect = inspect->has_value();
  options->inspect = std::move(*inspect);
  return options;
}

JsonResult<json> daemon_project_context_json(const DaemonCompileOptions& options) {
  const BuildOptions& build = options.build;
  // The options as the compile context of a pack with them records them, read through the
  // context's own serializer.
  CompileContext record;
  if (options.scenes) record.scenes = *options.scenes;
  record.slot_limits = build.slot_limits;
  record.project_limits = build.project_limits;
  record.passes = build.passes;
  record.components_dir = build.components_dir;
  record.deployable = build.deployable;
  if (build.localization != nullptr) record.localization = *build.localization;
  auto members = compile_context_value(record);
  // A path the request or its context named that is no text is the request's fault.
  if (!members) return std::unexpected(JsonError{members.error().message(), 0, 0, false, JsonErrorCategory::Data});
  json context = json::object();
  context["components_dir"] = std::move((*members)["components_dir"]);
  context["deployable"] = std::move((*members)["deployable"]);
  context["localization"] = members->contains("localization") ? std::move((*members)["localization"]) : json(nullptr);
  context["passes"] = std::move((*members)["passes"]);
  // The profile as the daemon names it, its name and pixel format's among it.
  context["profile"] = serialize_profile(options.profile);
  context["project"] = std::move((*members)["project_limits"]);
  context["scenes"] = options.scenes ? std::move((*members)["scenes"]) : json(nullptr);
  context["slots"] = std::move((*members)["slot_limits"]);
  return context;
}

}  // namespace kav
