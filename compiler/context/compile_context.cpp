// The compile context file in both directions: the writer produces pretty
// JSON in the record's declared key order; the reader accepts exactly the
// record (unknown, repeated and missing keys refused) and checks no meaning.

#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/binary/compatibility.h"
#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/json_record.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {

namespace {

// JSON text has to be valid Unicode, so a path that is not UTF-8 cannot be stored and is refused
// with this message.
constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";

CompileContextError json_error(JsonError error) { return {CompileContextError::Json{std::move(error)}}; }

/// An I/O failure with the file it is about: the system's text alone does not name it.
CompileContextError io_error(std::string_view what, const std::filesystem::path& path, Error error) {
  // Only the message is rewritten; the rest of the error is passed on as it came. The result reads
  // "cannot read compile context <path>: <system text>".
  error.message = std::string(what) + " " + display_path(path) + ": " + error.message;
  return {CompileContextError::Io{std::move(error)}};
}

// Any JSON value, null included, is kept as it is.
JsonResult<void> read_any_json(JsonIn& in, OptionalJson& out) {
  // The value is read into a local first, so `out` is left alone when the read fails.
  nlohmann::json value;
  if (auto read = in.read(value); !read) return read;
  out.emplace(std::move(value));
  return {};
}

// Must cover every path that `compile_context_text` prints. A path field added to the context
// needs a test here too, or it would reach the JSON writer unchecked.
bool all_paths_text(const CompileContext& c) {
  auto ok = [](const std::filesystem::path& p) { return is_valid_utf8(p.native()); };
  for (const auto& scene : c.scenes)
    if (!ok(scene)) return false;
  if (c.components_dir && !ok(*c.components_dir)) return false;
  if (c.localization && !ok(c.localization->catalog)) return false;
  return ok(c.artifacts.bundle) && ok(c.artifacts.api_json) && ok(c.artifacts.api_header);
}

}  // namespace

// The record table is a function-local static: it is built on the first call and reused
// afterwards. All three artifact paths are required.
JsonResult<void> read_json_field(JsonIn& in, ContextArtifacts& out) {
  static const JsonRecord<ContextArtifacts> record = JsonRecord<ContextArtifacts>("struct ContextArtifacts")
      .required("bundle", &ContextArtifacts::bundle)
      .required("api_json", &ContextArtifacts::api_json)
      .required("api_header", &ContextArtifacts::api_header);
  return read_json_record(in, out, record);
}

/// The scene list: every element a JSON string; the first other element fails the read.
JsonResult<void> deserialize_context_seq(JsonIn& in, std::vector<std::filesystem::path>& out) {
  // Paths are gathered in a local and moved out at the end, so a bad element does not leave `out`
  // half filled. An empty list is accepted here and refused later by `check_context_shape`.
  std::vector<std::filesystem::path> paths;
  auto read = in.read_sequence([&paths](JsonIn& element) -> JsonResult<void> {
    std::filesystem::path path;
    if (auto one = read_json_field(element, path); !one) return one;
    paths.push_back(std::move(path));
    return {};
  });
  if (!read) return read;
  out = std::move(paths);
  return {};
}

JsonResult<void> read_json_field(JsonIn& in, CompileContext& out) {
  using C = CompileContext;
  // `compiler` and `profile` are taken as any JSON, so a wrong shape in either does not fail the
  // read. It shows up in `check_context_against`, which compares the compiler's identity and
  // resolves the profile. Keys added here must also be written by `compile_context_text`.
  static const JsonRecord<C> record = JsonRecord<C>("struct CompileContext")
      .required("schema_version", &C::schema_version)
      .required("compiler", &C::compiler, read_any_json)
      .required("scenes", &C::scenes, deserialize_context_seq)
      .required("profile", &C::profile, read_any_json)
      .required("slot_limits", &C::slot_limits)
      .required("project_limits", &C::project_limits)
      .required("passes", &C::passes)
      .optional("components_dir", &C::components_dir)
      .required("deployable", &C::deployable)
      .optional("localization", &C::localization)
      .required("artifacts", &C::artifacts);
  return read_json_record(in, out, record);
}

// Paths are checked before anything is written. The keys must be the ones the reader's record
// lists, since it refuses unknown and missing ones.
ContextResult<std::string> compile_context_text(const CompileContext& c) {
  if (!all_paths_text(c)) return std::unexpected(json_error(JsonError{std::string(kInvalidPathText)}));
  JsonWriter w(JsonStyle::Pretty);
  w.begin_object();
  w.key("schema_version").value(c.schema_version);
  w.key("compiler");
  // The reader requires this key, so an unset value is written as null. It does not come back
  // unset: `read_any_json` returns it as a value that holds JSON null.
  if (c.compiler) w.value(*c.compiler);
  else w.null();
  w.key("scenes").begin_array();
  for (const auto& scene : c.scenes) w.value(scene.native());
  w.end_array();
  w.key("profile");
  if (c.profile) w.value(*c.profile);
  else w.null();
  w.key("slot_limits");
  write_slot_limits_json(c.slot_limits, w);
  w.key("project_limits");
  write_requirement_limits_json(w, c.project_limits);
  w.key("passes");
  write_pass_options_json(c.passes, w);
  w.key("components_dir");
  if (c.components_dir) w.value(c.components_dir->native());
  else w.null();
  w.key("deployable").value(c.deployable);
  // Without localization the key is left out entirely, unlike `components_dir` just above, which
  // is written as null.
  if (c.localization) {
    w.key("localization");
    if (auto written = serialize_localization(*c.localization, w); !written)
      return std::unexpected(json_error(std::move(written.error())));
  }
  w.key("artifacts").begin_object();
  w.key("bundle").value(c.artifacts.bundle.native());
  w.key("api_json").value(c.artifacts.api_json.native());
  w.key("api_header").value(c.artifacts.api_header.native());
  w.end_object();
  w.end_object();
  return w.take() + "\n";
}

// Goes through the text and parses it again, so the value matches what a written file would
// contain and fails for the same paths.
ContextResult<nlohmann::json> compile_context_value(const CompileContext& context) {
  auto text = compile_context_text(context);
  if (!text) return std::unexpected(std::move(text.error()));
  auto value = parse_json(*text);
  if (!value) return std::unexpected(json_error(std::move(value.error())));
  return std::move(*value);
}

// The whole text is built before the file is touched, so a context that cannot be serialized
// leaves an existing file as it was.
ContextResult<void> write_compile_context(const CompileContext& context, const std::filesystem::path& path) {
  auto text = compile_context_text(context);
  if (!text) return std::unexpected(std::move(text.error()));
  // Through the one writer, never through a workspace: contexts are read back from the disk.
  AtomicFile file{path, text_bytes(*text)};
  file.makes_folder = false;
  if (auto written = commit_files_atomic(std::span(&file, 1), 1); !written)
    return std::unexpected(io_error("cannot write compile context", path, std::move(written.error().error)));
  return {};
}

// Checks only that the text has the form of the record. Whether its contents are usable is decided
// by `validate_compile_context`, which the caller has to run separately.
ContextResult<CompileContext> parse_compile_context(std::string_view text) {
  auto read = read_json_text_as<CompileContext>(text);
  if (!read) return std::unexpected(json_error(std::move(read.error())));
  return std::move(*read);
}

ContextResult<CompileContext> read_compile_context(const std::filesystem::path& path, const FileReads& reads) {
  // Never through a workspace or overrides: contexts live on the disk.
  auto text = fs_read_to_string(reads.on_disk(), path);
  // Only an I/O failure gets the path added; a parse error is returned without it.
  if (!text) return std::unexpected(io_error("cannot read compile context", path, std::move(text.error())));
  return parse_compile_context(*text);
}

ContextResult<TargetProfile> context_profile_builder(const CompileContext& context) {
  // The context is const and the resolver is handed a value to consume, so it gets a copy. A
  // missing profile is resolved as JSON null.
  nlohmann::json copy = context.profile ? *context.profile : nlohmann::json();
  auto profile = resolve_profile_value(std::move(copy));
  if (!profile) return std::unexpected(CompileContextError{CompileContextError::Profile{std::move(profile.error())}});
  return std::move(*profile);
}

namespace {

ContextResult<void> context_invalid(std::string message) {
  return std::unexpected(CompileContextError{CompileContextError::Invalid{std::move(message)}});
}

// Format version, absolute paths and localisation: what needs no report.
ContextResult<void> check_context_shape(const CompileContext& c) {
  // The version comes first, so a file of another schema is reported as that and not as breaking
  // some later rule.
  if (c.schema_version != kCompileContextSchemaVersion)
    return context_invalid("unsupported compile context schema " + std::to_string(c.schema_version) + "; expected " +
                   std::to_string(kCompileContextSchemaVersion));
  // One flag gathers three conditions under a single message: at least one scene, all scenes
  // absolute, and the components directory absolute if there is one. A relative path would change
  // its meaning with the working directory of the process that reads the context.
  bool paths_ok = !c.scenes.empty();
  for (const auto& scene : c.scenes) paths_ok = paths_ok && scene.is_absolute();
  if (c.components_dir && !c.components_dir->is_absolute()) paths_ok = false;
  if (!paths_ok)
    return context_invalid("compile context requires nonempty absolute scene paths and an absolute components directory");
  if (c.localization && (!c.localization->catalog.is_absolute() || c.localization->locale.empty()))
    return context_invalid("compile context localization needs an absolute catalog path and a locale");
  return {};
}

// Compiler identity, profile and slot capacities.
ContextResult<void> check_context_against(const CompileContext& c, const nlohmann::json& report) {
  // A named object, so that `compiler` below can refer either to it or to the context's own value
  // without a copy.
  const nlohmann::json null_value;
  const nlohmann::json& compiler = c.compiler ? *c.compiler : null_value;
  // Only these keys are compared; other differences between the two compiler records are ignored.
  // The first key that differs is the one reported.
  for (std::string_view key : kCompilerIdentityKeys) {
    const std::string name(key);
    const nlohmann::json* mine = compiler.is_object() && compiler.contains(name) ? &compiler.at(name) : nullptr;
    const nlohmann::json* ours = report.is_object() && report.contains(name) ? &report.at(name) : nullptr;
    // A key absent on both sides counts as equal, and a key present on one side only is a
    // mismatch. A key that is present with the value null is therefore not the same as an absent
    // one.
    const bool matches = (mine == nullptr && ours == nullptr) ||
                         (mine != nullptr && ours != nullptr && json_equal(*mine, *ours));
    if (!matches)
      return std::unexpected(CompileContextError{CompileContextError::CompilerMismatch{name}});
  }
  // Resolved only to learn whether it can be; the profile itself is dropped, and
  // `open_compile_context` resolves it again.
  if (auto profile = context_profile_builder(c); !profile) return std::unexpected(std::move(profile.error()));
  if (!slot_limits_in_range(c.slot_limits))
    return context_invalid("compile context slot capacities must be in " + slot_capacity_range_text());
  return {};
}

}  // namespace

// For callers that already hold a compatibility report. The overload below builds one on demand.
ContextResult<void> validate_compile_context(const CompileContext& c, const nlohmann::json& report) {
  if (auto shape = check_context_shape(c); !shape) return shape;
  return check_context_against(c, report);
}

ContextResult<void> validate_compile_context(const CompileContext& c, CompatibilityReportBuilder build_report) {
  // The shape is checked before the report is requested, so a malformed context is refused without
  // building one.
  if (auto shape = check_context_shape(c); !shape) return shape;
  auto report = build_report("unknown");
  if (!report) return std::unexpected(CompileContextError{CompileContextError::Format{std::move(report.error())}});
  return check_context_against(c, *report);
}

ContextResult<CompileContext> load_compile_context(const std::filesystem::path& path, const FileReads& reads,
                                                   CompatibilityReportBuilder build_report) {
  auto context = read_compile_context(path, reads);
  if (!context) return context;
  // The error has to be wrapped again because validation returns a result without a value, while a
  // failed read above already has this function's return type.
  if (auto valid = validate_compile_context(*context, build_report); !valid) return std::unexpected(std::move(valid.error()));
  return context;
}

// The full way in from a path: read, validate against this compiler's own report, then resolve the
// profile. The result keeps the path beside the context and the profile.
ContextResult<OpenedContext> open_compile_context(const std::filesystem::path& path, const FileReads& reads) {
  auto context = load_compile_context(
      path, reads, [](std::string_view build_id) { return build_compatibility_report(build_id); });
  if (!context) return std::unexpected(std::move(context.error()));
  auto profile = context_profile_builder(*context);
  if (!profile) return std::unexpected(std::move(profile.error()));
  return OpenedContext{std::move(*context), std::move(*profile), path};
}

}  // namespace kav
