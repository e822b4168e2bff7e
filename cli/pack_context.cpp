// The compile context of a pack run.

#include "cli/pack_context.h"

#include <nlohmann/json.hpp>

#include "cli/version_stamp.h"
#include "compiler/binary/compatibility.h"
#include "compiler/context/context.h"
#include "compiler/project/profile.h"
#include "compiler/project/scene_load.h"

namespace kav::cli {

namespace {

// Adapts absolute_path_from_cwd to the command's error type, so that the callers below can pass a
// failure on unchanged.
std::expected<std::filesystem::path, CommandError> absolute_from_cwd(const std::filesystem::path& path) {
  auto absolute = absolute_path_from_cwd(path);
  if (!absolute) return command_error(absolute.error());
  return *absolute;
}

}  // namespace

std::filesystem::path header_sidecar_path(const std::filesystem::path& header, std::string_view extension) {
  std::filesystem::path sidecar = header;
  // replace_extension supplies the dot itself and swaps only the last extension: "app.h" with
  // "api.json" becomes "app.api.json", and "app.gen.h" becomes "app.gen.api.json".
  sidecar.replace_extension(std::filesystem::path(std::string(extension)));
  return sidecar;
}

// Fills one CompileContext step by step and returns at the first step that fails, so a caller gets
// either the complete text or an error, not a partly filled context.
std::expected<std::string, CommandError> pack_compile_context_text(const PackContextInputs& inputs) {
  CompileContext context;
  context.schema_version = kCompileContextSchemaVersion;
  auto compiler = build_compatibility_report(build_commit());
  if (!compiler) return command_error(compiler.error().message());
  context.compiler = OptionalJson(std::move(*compiler));
  for (const std::filesystem::path& scene : inputs.scenes) {
    auto absolute = absolute_from_cwd(scene);
    if (!absolute) return std::unexpected(std::move(absolute.error()));
    context.scenes.push_back(std::move(*absolute));
  }
  context.profile = OptionalJson(profile_context_object(inputs.profile));
  context.slot_limits = inputs.slot_limits;
  context.project_limits = inputs.project_limits;
  context.passes = inputs.passes;
  // Without a components directory the context's field is left at its default.
  if (inputs.components_dir) {
    auto absolute = absolute_from_cwd(*inputs.components_dir);
    if (!absolute) return std::unexpected(std::move(absolute.error()));
    context.components_dir = std::move(*absolute);
  }
  context.deployable = inputs.deployable;
  context.localization = inputs.localization;
  // The two arrays run in parallel: artifacts[i] is made absolute and stored through fields[i]. An
  // entry added or moved in one needs the same change in the other, as the loop takes its bound
  // from artifacts alone.
  const std::filesystem::path artifacts[] = {inputs.bundle, header_sidecar_path(inputs.api_header, "api.json"),
                                             inputs.api_header};
  std::filesystem::path* fields[] = {&context.artifacts.bundle, &context.artifacts.api_json,
                                     &context.artifacts.api_header};
  for (std::size_t i = 0; i < std::size(artifacts); ++i) {
    auto absolute = absolute_from_cwd(artifacts[i]);
    if (!absolute) return std::unexpected(std::move(absolute.error()));
    *fields[i] = std::move(*absolute);
  }
  auto text = compile_context_text(context);
  // The causes travel with the message, so the command's error keeps what lay behind the failure.
  if (!text) return std::unexpected(CommandError{text.error().message(), text.error().causes()});
  return *text;
}

}  // namespace kav::cli
