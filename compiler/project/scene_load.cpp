// The merged scene document with the components directory, and absolute paths.

#include "compiler/project/scene_load.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/project_codes.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

std::vector<Diagnostic> one(Diagnostic diagnostic) {
  std::vector<Diagnostic> list;
  list.push_back(std::move(diagnostic));
  return list;
}

// Component files hold their own JSON errors; unlike the scene's syntax
// range, the end character is the reader's column itself.
Diagnostic component_json_failure(const std::filesystem::path& path, const JsonError& error) {
  Diagnostic diagnostic = make_diagnostic(kComponentsJsonCode,
                                                 display_path(path) + ": " + error.message());
  const auto line = static_cast<std::uint32_t>(error.line == 0 ? 0 : error.line - 1);
  const auto column = static_cast<std::uint32_t>(error.column == 0 ? 0 : error.column - 1);
  diagnostic.range = SourceRange{{line, column}, {line, static_cast<std::uint32_t>(error.column)}};
  return diagnostic_with_file(std::move(diagnostic), path);
}

}  // namespace

std::expected<std::vector<std::filesystem::path>, Diagnostic> component_file_paths(
    const FileReads& reads, const std::filesystem::path& components_dir) {
  auto listing = fs_read_dir(reads, components_dir);
  if (!listing)
    return std::unexpected(make_diagnostic(kComponentsIoCode, "cannot read components directory " +
                                                                  display_path(components_dir) + ": " +
                                                                  listing.error().message));
  std::vector<std::filesystem::path> files;
  for (Result<WorkspaceDirEntry>& entry : *listing) {
    if (!entry) return std::unexpected(make_diagnostic(kComponentsIoCode, entry.error().message));
    // ".json" alone has no extension; "Button.JSON" is not a component file.
    if (entry->is_file && entry->path.extension().native() == ".json") files.push_back(std::move(entry->path));
  }
  // Sorted by the bytes of the paths, so every system loads in the same order.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
  return files;
}

namespace {

/// The deepest nesting of arrays and objects the JSON reader takes.
constexpr std::size_t kReadableDepth = 127;
/// A definition sits two levels down in its scene (the root, then "components"), so it may
/// nest two levels less than a text the reader takes on its own.
constexpr std::size_t kDefinitionDepth = kReadableDepth - 2;

/// The offset of the first array or object of `text` that opens deeper than `depth` levels,
/// strings skipped; none when nothing nests that deep.
std::optional<std::size_t> first_opening_deeper_than(std::string_view text, std::size_t depth) {
  std::size_t level = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++level > depth) return i;
    } else if (c == ']' || c == '}') {
      if (level > 0) --level;
    }
  }
  return std::nullopt;
}

/// "KAVC-RS-COMPONENTS-JSON" for a definition that reads on its own but nests too deep for a
/// scene to hold it, placed on the bracket that goes past the depth a definition may have.
std::optional<Diagnostic> too_deep_for_a_scene(const std::filesystem::path& path, std::string_view text) {
  const std::optional<std::size_t> offset = first_opening_deeper_than(text, kDefinitionDepth);
  if (!offset) return std::nullopt;
  const SourcePosition at = text_position(text, *offset);
  Diagnostic diagnostic = make_diagnostic(
      kComponentsJsonCode, display_path(path) + ": a component nests at most " + std::to_string(kDefinitionDepth) +
                               " arrays and objects deep, which this one passes at line " +
                               std::to_string(at.line + 1) + " column " + std::to_string(at.character + 1));
  diagnostic.range = SourceRange{at, {at.line, at.character + 1}};
  return diagnostic_with_file(std::move(diagnostic), path);
}

/// The folder's load stopped at `path` with `diagnostic`.
ComponentFolder stopped(ComponentFolder folder, Diagnostic diagnostic) {
  folder.failure = one(std::move(diagnostic));
  return folder;
}

}  // namespace

const FolderComponent* ComponentFolder::file_named(std::string_view name) const {
  // A later file of one name replaces an earlier one (possible only for the empty name).
  for (auto file = files.rbegin(); file != files.rend(); ++file)
    if (file->name == name) return &*file;
  return nullptr;
}

std::vector<const FolderComponent*> ComponentFolder::by_name() const {
  std::map<std::string_view, const FolderComponent*> named;
  for (const FolderComponent& file : files) named.insert_or_assign(file.name, &file);
  std::vector<const FolderComponent*> ordered;
  for (const auto& [name, file] : named) ordered.push_back(file);
  return ordered;
}

ComponentFolder load_component_folder(const FileReads& reads, const std::filesystem::path& directory) {
  ComponentFolder folder{directory, {}, {}};
  auto paths = component_file_paths(reads, directory);
  if (!paths) return stopped(std::move(folder), std::move(paths.error()));
  for (const std::filesystem::path& file : *paths) {
    std::string name = file.stem().native();
    if (!is_valid_utf8(name))
      return stopped(std::move(folder),
                     diagnostic_with_file(make_diagnostic(kComponentsIoCode, display_path(file) +
                                                                                 ": component file name is not valid UTF-8"),
                                          file));
    Result<std::string> text = fs_read_to_string(reads, file);
    if (!text)
      return stopped(std::move(folder), diagnostic_with_file(make_diagnostic(kComponentsIoCode, display_path(file) + ": " +
                                                                                                    text.error().message),
                                                             file));
    auto value = parse_json(*text);
    if (!value) return stopped(std::move(folder), component_json_failure(file, value.error()));
    std::optional<Diagnostic> too_deep = too_deep_for_a_scene(file, *text);
    folder.files.push_back(
        FolderComponent{std::move(name), file, std::move(*text), std::move(*value), std::nullopt, std::move(too_deep)});
  }
  return folder;
}

std::expected<ComponentSet, std::vector<Diagnostic>> component_set(const ComponentFolder& folder,
                                                                   ComponentSourceSink* sink) {
  if (!folder.loaded()) return std::unexpected(folder.failure);
  ComponentSet components;
  for (const FolderComponent& file : folder.files) {
    if (sink != nullptr)
      sink->record_component_source(file.name, file.compiled_text.value_or(file.text), file.path, file.definition);
    components.insert_or_assign(file.name, file.definition);
  }
  return components;
}

std::expected<ComponentSet, std::vector<Diagnostic>> load_components_directory(
    const FileReads& reads, const std::filesystem::path& components_dir, ComponentSourceSink* sink) {
  return component_set(load_component_folder(reads, components_dir), sink);
}

Diagnostic json_syntax_diagnostic(const JsonError& error, const OptionalPath& path) {
  Diagnostic diagnostic = make_diagnostic(kJsonSyntaxCode, "JSON syntax error: " + error.message());
  if (error.has_position) {
    const auto line = static_cast<std::uint32_t>(error.line == 0 ? 0 : error.line - 1);
    const auto column = static_cast<std::uint32_t>(error.column == 0 ? 0 : error.column - 1);
    diagnostic.range = SourceRange{{line, column}, {line, column + 1}};
  }
  return diagnostic_with_file(std::move(diagnostic), path);
}

std::expected<MergedScene, std::vector<Diagnostic>> merge_scene_components(std::string_view text,
                                                                           const OptionalPath& path,
                                                                           const ComponentFolder& folder,
                                                                           ComponentSourceSink* sink) {
  auto parsed = parse_json(text);
  if (!parsed) {
    Diagnostic diagnostic = json_syntax_diagnostic(parsed.error(), path);
    // Callers of the merged document expect a file even without a path.
    if (!diagnostic.file) diagnostic.file = std::string();
    return std::unexpected(one(std::move(diagnostic)));
  }
  auto components = component_set(folder, sink);
  if (!components) return std::unexpected(std::move(components.error()));
  MergedScene scene{std::move(*parsed), {}};
  nlohmann::json& root = scene.document;
  if (!root.is_object())
    return std::unexpected(one(make_diagnostic(kSceneTypeCode, "scene root must be a JSON object")));
  scene.own_definitions = document_own_component_names(root);
  // A folder definition the scene's own replaces is not merged, so its depth does not matter.
  for (const FolderComponent& file : folder.files)
    if (file.too_deep && !scene.own_definitions.contains(file.name) && folder.file_named(file.name) == &file)
      return std::unexpected(one(*file.too_deep));
  if (auto own = root.find("components"); own != root.end()) {
    if (own->is_object())
      for (auto& [name, definition] : own->get_ref<nlohmann::json::object_t&>())
        components->insert_or_assign(name, std::move(definition));
    root.erase(own);
  }
  nlohmann::json merged = nlohmann::json::object();
  for (auto& [name, definition] : *components) merged[name] = std::move(definition);
  root["components"] = std::move(merged);
  return scene;
}

std::set<std::string, std::less<>> document_own_component_names(const nlohmann::json& document) {
  std::set<std::string, std::less<>> names;
  if (!document.is_object()) return names;
  if (auto own = document.find("components"); own != document.end() && own->is_object())
    for (const auto& [name, definition] : own->items()) names.insert(name);
  return names;
}

namespace {

/// A string as the writer writes it and the reader reads it back.
void settle_text(std::string& text) {
  if (is_valid_utf8(text)) return;
  std::string written;
  append_json_string(written, text);
  if (auto read = parse_json(written); read && read->is_string()) text = read->get<std::string>();
}

bool settle(nlohmann::json& value, std::size_t depth) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      if (depth >= kReadableDepth) return false;
      auto& members = value.get_ref<nlohmann::json::object_t&>();
      bool keys_settled = true;
      for (auto& [key, member] : members) {
        if (!settle(member, depth + 1)) return false;
        keys_settled = keys_settled && is_valid_utf8(key);
      }
      if (!keys_settled) {
        // Keys the writer has to replace may meet another once replaced: the last one written wins.
        nlohmann::json::object_t settled;
        for (auto& [key, member] : members) {
          std::string name = key;
          settle_text(name);
          settled.insert_or_assign(std::move(name), std::move(member));
        }
        members = std::move(settled);
      }
      return true;
    }
    case nlohmann::json::value_t::array:
      if (depth >= kReadableDepth) return false;
      for (nlohmann::json& element : value.get_ref<nlohmann::json::array_t&>())
        if (!settle(element, depth + 1)) return false;
      return true;
    case nlohmann::json::value_t::number_integer:
      if (const auto number = value.get<std::int64_t>(); number >= 0) value = static_cast<std::uint64_t>(number);
      return true;
    case nlohmann::json::value_t::number_float:
      if (!std::isfinite(value.get<double>())) value = nullptr;
      return true;
    case nlohmann::json::value_t::string:
      settle_text(value.get_ref<std::string&>());
      return true;
    default:
      return true;
  }
}

}  // namespace

bool settle_as_read_back(nlohmann::json& document) { return settle(document, 0); }

Result<std::filesystem::path> absolute_path_from_cwd(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec)
    return std::unexpected(error_from_errno(ec.value()));
  const std::filesystem::path joined = cwd / path;
  std::filesystem::path canonical = std::filesystem::canonical(joined, ec);
  if (ec) return joined;
  return canonical;
}

}  // namespace kav
