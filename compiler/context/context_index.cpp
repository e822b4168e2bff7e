// The compile-context index of a build directory: every "*.txt" file in
// kav_contexts names one context file; each becomes one entry saying where
// that context is and in what state. Read from the disk directly; nothing
// is written, and no problem stops the listing.

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "compiler/context/context.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/support_routines.h"
#include "compiler/support/path.h"

namespace kav {

namespace {

// The read is bounded by FileKind::ContextIndex. Text past that bound comes back as OutOfRange and
// gets a fixed wording here; other failures, such as bytes that are not UTF-8, keep the message of
// the read.
std::expected<std::string, std::string> read_index_file(const FileReads& reads, const std::filesystem::path& path) {
  // An index file holds one path; anything this large is not an index file.
  auto text = fs_read_to_string(reads, path, FileKind::ContextIndex);
  if (!text) {
    if (text.error().kind == ErrorKind::OutOfRange)
      return std::unexpected(std::string("index file is too large"));
    return std::unexpected(std::move(text.error().message));
  }
  return std::move(*text);
}

// Yields JSON null when the value is absent, is no object or lacks the key, so callers can store
// the result without checking. A found member is copied whatever its type, so a numeric
// kavc_version stays a number.
nlohmann::json member_or_null(const OptionalJson& value, const char* key) {
  if (!value || !value->is_object()) return nullptr;
  auto found = value->find(key);
  return found == value->end() ? nlohmann::json() : *found;
}

// Each step returns early with what is known so far, so the members present show how far the file
// got. An entry is identified by "index" until an absolute context path is known, and by "path"
// from then on.
nlohmann::json index_entry(const FileReads& reads, const std::filesystem::path& index_file,
                           const nlohmann::json& report) {
  auto text = read_index_file(reads, index_file);
  if (!text) return {{"index", display_path(index_file)}, {"status", "invalid"}, {"error", text.error()}};
  std::string context_text = *text;
  // Strips trailing line ends only, so "/a.json\r\n" becomes "/a.json". Spaces stay: " /a.json" is
  // a relative path and is refused below, as is the empty path of an empty file.
  while (!context_text.empty() && (context_text.back() == '\n' || context_text.back() == '\r'))
    context_text.pop_back();
  const std::filesystem::path context_path(context_text);
  if (!context_path.is_absolute())
    return {{"index", display_path(index_file)},
            {"status", "invalid"},
            {"error", "context index requires an absolute path"}};

  nlohmann::json entry = {{"path", display_path(context_path)}};
  std::error_code ec;
  // With an error code this returns false instead of throwing, so a missing file, a directory and
  // a failed lookup all count as pending.
  if (!std::filesystem::is_regular_file(context_path, ec)) {  // follows symbolic links
    entry["status"] = "pending";
    return entry;
  }
  auto context = read_compile_context(context_path, reads);
  if (!context) {
    entry["status"] = "invalid";
    entry["error"] = context.error().message();
    return entry;
  }
  // Scenes and compiler are filled in before validation, so a context that parses but is then
  // rejected still reports them.
  nlohmann::json scenes = nlohmann::json::array();
  for (const auto& scene : context->scenes) scenes.push_back(display_path(scene));
  entry["scenes"] = std::move(scenes);
  entry["compiler"] = {{"kavc_version", member_or_null(context->compiler, "kavc_version")},
                       {"build_commit", member_or_null(context->compiler, "build_commit")}};
  if (auto valid = validate_compile_context(*context, report); !valid) {
    entry["status"] = "invalid";
    entry["error"] = valid.error().message();
    // Only a compiler mismatch gets a machine-readable code and field; other validation failures
    // carry just the text.
    if (const auto* mismatch = std::get_if<CompileContextError::CompilerMismatch>(&valid.error().detail)) {
      entry["error_code"] = "compiler_mismatch";
      entry["mismatch_field"] = mismatch->field;
    }
    return entry;
  }
  entry["status"] = "observed";
  // Stays in the entry as null when the context names no components directory.
  entry["components_dir"] =
      context->components_dir ? nlohmann::json(display_path(*context->components_dir)) : nlohmann::json();
  entry["pixel_format"] = member_or_null(context->profile, "pixel_format");
  // Paths are copied from the context; whether the artifacts exist is not checked here.
  entry["artifacts"] = {{"bundle", display_path(context->artifacts.bundle)},
                        {"api_json", display_path(context->artifacts.api_json)},
                        {"api_header", display_path(context->artifacts.api_header)}};
  return entry;
}

}  // namespace

nlohmann::json compile_context_index(const FileReads& reads, const std::filesystem::path& build_dir,
                                     const nlohmann::json& report) {
  nlohmann::json entries = nlohmann::json::array();
  std::error_code ec;
  // A missing kav_contexts, or a plain file of that name, sets the error code and gives an empty
  // list instead of an exception.
  std::filesystem::directory_iterator listing(join_path(build_dir, "kav_contexts"), ec);
  if (ec) return entries;
  std::vector<std::filesystem::path> index_files = context_index_entry_filter(listing);
  // Directory iteration has no defined order, so sorting is what keeps the output the same between
  // runs.
  std::sort(index_files.begin(), index_files.end(),
            [](const auto& a, const auto& b) { return compare_paths(a, b) < 0; });
  for (const auto& index_file : index_files) entries.push_back(index_entry(reads, index_file, report));
  return entries;
}

}  // namespace kav
