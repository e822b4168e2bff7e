// What the application's MUB-QIV build says about itself: the build description
// ("qivbuild.json"), the framework configuration it names ("tekopts") and the CMake cache.
// Nothing fails: a missing description is "unavailable", a broken one "invalid", and
// whatever is missing or contradicts is listed in the report.
//
// The description is outside input that names further files. Those are read only when they
// lie inside the project (the project root given, the folder holding the description, or
// the project the description claims when that folder lies inside it), only when they are
// regular files, and only up to kBuildFileByteLimit, so a description cannot make the
// report read a device, a pipe or a file elsewhere on the machine.

#include "compiler/authoring/authoring.h"
#include "compiler/authoring/doctor/doctor.h"

#include <algorithm>
#include <array>
#include <system_error>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/read_confinement.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using json = nlohmann::json;

// tekopts_values writes a key for each of these, with null for one the file lacks.
// agent_build_system_facts reads CONFIG_QIV_TARGET from a const object without checking that it is
// there, so that name must stay in the list.
constexpr std::array<std::string_view, 6> kTekoptsSettings{
    "CONFIG_MUB_KAV_ENABLE_IMAGE_CACHE", "CONFIG_MUB_KAV_ENABLE_JPEG", "CONFIG_QIV_TARGET",
    "CONFIG_SOC_DMA2D_SUPPORTED",        "CONFIG_SOC_KBA_SUPPORTED",   "CONFIG_SPIRAM"};

// Follows links, and is false for a folder, a device or a pipe. With the error code, a path that
// cannot be examined also counts as no file instead of throwing.
bool is_existing_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Empty when the path does not exist or cannot be resolved. The caller then makes no comparison,
// so an unknown folder is not reported as a different project.
std::optional<std::filesystem::path> os_canonical(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return canonical;
}

// True for a missing member, for a value that is not a string and for a string of white space
// only. Callers rely on the reverse: a value that is not blank is a string, so get_ref on it
// cannot throw.
bool is_blank(const json* value) {
  return value == nullptr || !value->is_string() || trim_white_space(value->get_ref<const std::string&>()).empty();
}

// Gives null for a missing member, so the report has the same keys whatever the description leaves
// out.
json member_copy(const json& object, std::string_view key) {
  const json* value = json_member(object, key);
  return value != nullptr ? *value : json(nullptr);
}

// The folders whose files the report may read. A path that does not exist names nothing the
// report could read, and is not admitted.
struct TrustedRoots {
  std::shared_ptr<const ReadConfinement> folders;

  // Both tests must pass. The error code makes a path that cannot be examined count as not
  // existing, which refuses it.
  [[nodiscard]] bool admits(const std::filesystem::path& path) const {
    std::error_code ec;
    return std::filesystem::exists(path, ec) && confinement_admits(*folders, path);
  }
};

// The project root given, the folder holding the description and the project the
// description claims when the description lies inside it.
TrustedRoots trusted_roots(const std::filesystem::path& description,
                           const std::optional<std::filesystem::path>& project, const json* parsed) {
  std::vector<std::filesystem::path> roots{path_parent(description).value_or(".")};
  if (project) roots.push_back(*project);
  // A bare file name such as "qivbuild.json" has no folder part. An empty root becomes ".", the
  // current folder, which is where such a file is looked up.
  for (std::filesystem::path& root : roots)
    if (root.empty()) root = ".";
  // The claim comes from the file being judged, so it counts only when the description itself lies
  // inside the claimed folder. A description in /work/app/build may claim /work/app, but claiming
  // /srv/other adds no root.
  const std::string* claimed = parsed != nullptr ? json_field_str_ptr(*parsed, "project_path") : nullptr;
  if (claimed != nullptr && !claimed->empty() && path_inside_root(description, *claimed)) roots.emplace_back(*claimed);
  return TrustedRoots{read_confinement_of(roots)};
}

// A regular file of at most kBuildFileByteLimit bytes, read from the disk.
Result<std::string> read_bounded_text(const std::filesystem::path& path) {
  return fs_read_to_string(FileReads(), path, FileKind::BuildFile);
}

// Splits at line feeds without copying, so `text` must outlive the result. The piece after the
// last line feed counts as a line: "a\n" gives "a" and an empty line, which the line parsers skip.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// Accepts the plain name or one with a prefix ending in two underscores: "team__mub-kav" matches,
// "my-mub-kav" does not.
bool selects_by_name(std::string_view name) { return name == "mub-kav" || name.ends_with("__mub-kav"); }

// Finds the runtime component by reading the two arrays as pairs, name i with path i. An entry
// counts if its name matches or if its path looks like the component's folder, so a renamed
// component is still found.
json runtime_component(const json& description) {
  const json* names = json_member(description, "build_components");
  const json* paths = json_member(description, "build_component_paths");
  json found_paths = json::array();
  json selected_names = json::array();
  if (names != nullptr && paths != nullptr && names->is_array() && paths->is_array()) {
    // The arrays may differ in length. Only the common part can be paired; names_and_paths_aligned
    // reports the mismatch separately.
    const std::size_t pairs = std::min(names->size(), paths->size());
    for (std::size_t i = 0; i < pairs; ++i) {
      const json& name = (*names)[i];
      const json& path = (*paths)[i];
      if (std::optional<std::string> found = runtime_component_path_of_pair(name, path))
        found_paths.push_back(*found);
      // is_blank has to come first, because get_ref throws on a name that is not a string.
      if (!is_blank(&name) && (selects_by_name(name.get_ref<const std::string&>()) ||
                               (path.is_string() && is_runtime_component_dir(path.get_ref<const std::string&>()))))
        selected_names.push_back(name);
    }
  }
  // Only when no pair gave a path are the paths searched alone, which helps when the names are
  // missing or shorter than the paths.
  if (found_paths.empty() && paths != nullptr && paths->is_array())
    for (const json& path : *paths)
      if (path.is_string() && is_runtime_component_dir(path.get_ref<const std::string&>())) found_paths.push_back(path);
  // A matching name also counts when it has no path beside it, so `selected` can be true while
  // "selected_names" is empty.
  bool selected = !selected_names.empty();
  if (names != nullptr && names->is_array())
    for (const json& name : *names)
      selected = selected || (name.is_string() && selects_by_name(name.get_ref<const std::string&>()));
  return json{{"name", "mub-kav"}, {"paths", std::move(found_paths)}, {"selected", selected},
              {"selected_names", std::move(selected_names)}};
}

// Two empty arrays are aligned, and so is an index where both entries are empty. Names ["main",
// ""] fit paths ["/p/main", ""], but not ["", "/p/main"].
bool names_and_paths_aligned(const json& description) {
  const json* names = json_member(description, "build_components");
  const json* paths = json_member(description, "build_component_paths");
  if (names == nullptr || paths == nullptr || !names->is_array() || !paths->is_array()) return false;
  if (names->size() != paths->size()) return false;
  for (std::size_t i = 0; i < names->size(); ++i) {
    const json& name = (*names)[i];
    const json& path = (*paths)[i];
    if (!name.is_string() || !path.is_string()) return false;
    const bool name_empty = name.get_ref<const std::string&>().empty();
    const bool path_empty = path.get_ref<const std::string&>().empty();
    if (name_empty != path_empty) return false;
    // Neither string is empty here, yet one may hold only white space, which names nothing and so
    // breaks the pair.
    if (!name_empty && (is_blank(&name) || is_blank(&path))) return false;
  }
  return true;
}

// The six settings, or null when the file is not named, outside the project or unreadable.
json tekopts_values(const std::optional<std::filesystem::path>& config, const TrustedRoots& trusted) {
  // The path comes from the description, so it must be admitted before anything is read.
  if (!config || !trusted.admits(*config)) return nullptr;
  auto text = read_bounded_text(*config);
  if (!text) return nullptr;
  // A setting given twice keeps its last value.
  std::map<std::string, std::string, std::less<>> settings;
  for (std::string_view line : text_lines(*text))
    if (auto pair = parse_tekopts_line(line)) settings.insert_or_assign(std::move(pair->first), std::move(pair->second));
  json values = json::object();
  for (std::string_view name : kTekoptsSettings) {
    const auto found = settings.find(name);
    // Null means that the file does not mention the setting, while false means that it is switched
    // off there.
    values[std::string(name)] = found != settings.end() ? tekopts_parse_value(found->second) : json(nullptr);
  }
  return values;
}

// Null means that there is no cache file the report may read. If the file is there but reading it
// fails, the result is an object with empty "values", so the path is still shown.
json cmake_cache(const std::optional<std::filesystem::path>& build_dir, const TrustedRoots& trusted) {
  if (!build_dir) return nullptr;
  const std::filesystem::path path = join_path(*build_dir, "CMakeCache.txt");
  if (!is_existing_file(path) || !trusted.admits(path)) return nullptr;
  std::map<std::string, json, std::less<>> entries;
  if (auto text = read_bounded_text(path)) {
    for (std::string_view line : text_lines(*text))
      if (auto pair = parse_cmake_cache_line(line)) entries.insert_or_assign(std::move(pair->first), std::move(pair->second));
  }
  json values = json::object();
  // Only the kept keys go into the report; the rest of the cache is dropped here.
  for (auto& [key, value] : entries)
    if (cmake_cache_key_kept(key)) values[key] = std::move(value);
  return json{{"path", display_path(path)}, {"values", std::move(values)}};
}

// `build` may be the description itself or the folder that holds it. When it is given, the project
// is not searched as a fallback, so a wrong build path is reported as such and not replaced by
// another build.
std::optional<std::filesystem::path> locate_description(const std::optional<std::filesystem::path>& project,
                                                        const std::optional<std::filesystem::path>& build) {
  if (build) {
    const std::filesystem::path candidate = is_existing_file(*build) ? *build : join_path(*build, "qivbuild.json");
    return is_existing_file(candidate) ? std::optional(candidate) : std::nullopt;
  }
  if (!project) return std::nullopt;
  // The build folder is tried first, so its description wins when both files exist.
  for (const char* relative : {"build/qivbuild.json", "qivbuild.json"}) {
    const std::filesystem::path candidate = join_path(*project, relative);
    if (is_existing_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

// Answers for one path whether the report would be allowed to read it. A description that cannot
// be read or parsed makes no claim, but its own folder and the given project still count.
bool build_description_may_name(const std::filesystem::path& description,
                                const std::optional<std::filesystem::path>& project,
                                const std::filesystem::path& named) {
  auto text = read_bounded_text(description);
  std::optional<json> parsed;
  if (text)
    if (auto value = parse_json(*text)) parsed = std::move(*value);
  return trusted_roots(description, project, parsed ? &*parsed : nullptr).admits(named);
}

// Only a bare n or y becomes a boolean. With quotes, "y" is the text y, and a number such as 5
// stays the text 5. Quotes are removed only as a pair, so a single quote character is returned as
// it is; escapes inside are not decoded.
json tekopts_parse_value(std::string_view text) {
  if (text == "n") return false;
  if (text == "y") return true;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return std::string(text.substr(1, text.size() - 2));
  return std::string(text);
}

// Reads one line into a name and its raw text, which tekopts_parse_value turns into a value later.
// Empty lines, comments and lines without "=" give nothing.
std::optional<std::pair<std::string, std::string>> parse_tekopts_line(std::string_view line) {
  line = trim_white_space(line);
  if (line.empty()) return std::nullopt;
  constexpr std::string_view kOffHead = "# ";
  constexpr std::string_view kOffTail = " is not set";
  // "# CONFIG_SPIRAM is not set" has 26 characters, so the name is the 26 - 2 - 11 = 13 after the
  // head. The head and the tail need 13 characters together; in the 12 of "# is not set" they
  // share a space, and the length of the name would wrap below zero.
  if (line.size() >= 13 && line.starts_with(kOffHead) && line.ends_with(kOffTail))
    return std::pair{std::string(line.substr(2, line.size() - 2 - kOffTail.size())), std::string("n")};
  if (line.starts_with("#")) return std::nullopt;
  // Splits at the first "=", so the value may contain more of them.
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))};
}

// Splits NAME:TYPE=VALUE at the first colon and then at the first "=" after it, and drops the
// type. "KAV_DIR:PATH=C:/a=b" gives "KAV_DIR" and "C:/a=b". A help line starting with "//" may get
// through as an odd key, which cmake_cache_key_kept then refuses.
std::optional<std::pair<std::string, json>> parse_cmake_cache_line(std::string_view line) {
  line = trim_white_space(line);
  if (line.empty() || line.starts_with("#")) return std::nullopt;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(colon + 1);
  const std::size_t equals = rest.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return std::pair{std::string(line.substr(0, colon)), tekopts_parse_value(rest.substr(equals + 1))};
}

// KAVC_EXECUTABLE is listed by itself because the prefix "KAV_" does not cover it.
bool cmake_cache_key_kept(std::string_view key) {
  return key == "QIV_TARGET" || key == "KAVC_EXECUTABLE" || key.starts_with("KAV_") || key.starts_with("CMAKE_PROJECT_");
}

// The last part of the path is enough when it carries the component's name. Otherwise the folder
// is known by three files that must all be there, so a checkout under another name is also found.
bool is_runtime_component_dir(std::string_view path) {
  if (trim_white_space(path).empty()) return false;
  if (const std::optional<std::string> name = path_file_name(path); name && selects_by_name(*name)) return true;
  const std::filesystem::path dir(path);
  return is_existing_file(join_path(dir, "CMakeLists.txt")) && is_existing_file(join_path(dir, "include/mub_kav.h")) &&
         is_existing_file(join_path(dir, "priv_include/kav/kav_runtime.h"));
}

// Gives the path of a pair that belongs to the runtime component. When the name matches, the path
// is returned even if it is empty, and agent_build_system_facts then reports the component path as
// missing.
std::optional<std::string> runtime_component_path_of_pair(const json& name, const json& path) {
  if (is_blank(&name)) return std::nullopt;
  if (!path.is_string()) return std::nullopt;
  const std::string& text = path.get_ref<const std::string&>();
  if (selects_by_name(name.get_ref<const std::string&>()) || is_runtime_component_dir(text)) return text;
  return std::nullopt;
}

// Finds the description, reads it, then compares it with the files it names. The status is
// "unavailable" without a description, "invalid" when it cannot be read or is no JSON object, and
// otherwise depends on the two lists gathered below.
json agent_build_system_facts(const std::optional<std::filesystem::path>& project,
                              const std::optional<std::filesystem::path>& build) {
  const std::optional<std::filesystem::path> source = locate_description(project, build);
  if (!source)
    return json{{"message", "MUB-QIV qivbuild.json was not found; target-specific facts remain unknown"},
                {"requested", build ? json(display_path(*build)) : json(nullptr)},
                {"status", "unavailable"}};
  const auto invalid = [&](std::string error) {
    return json{{"error", std::move(error)}, {"source", display_path(*source)}, {"status", "invalid"}};
  };
  auto text = read_bounded_text(*source);
  if (!text) return invalid("read qivbuild.json: " + text.error().message);
  auto parsed = parse_json(*text);
  if (!parsed) return invalid("parse qivbuild.json: " + parsed.error().message());
  // Everything below looks up members by name, so valid JSON of another kind, such as an array,
  // ends here.
  if (!parsed->is_object()) return invalid("qivbuild.json must contain an object");
  const json& d = *parsed;

  const TrustedRoots trusted = trusted_roots(*source, project, &d);

  std::optional<std::filesystem::path> build_dir;
  // Without a "build_dir" the folder holding the description is used to find the cache. The member
  // is still listed as missing, since the description did not give it.
  if (const std::string* dir = json_field_str_ptr(d, "build_dir"))
    build_dir = std::filesystem::path(*dir);
  else
    build_dir = path_parent(*source);
  std::optional<std::filesystem::path> config;
  if (const std::string* file = json_field_str_ptr(d, "config_file")) config = std::filesystem::path(*file);

  const json tekopts = tekopts_values(config, trusted);
  const json cmake = cmake_cache(build_dir, trusted);
  const json component = runtime_component(d);

  json missing = json::array();
  for (const char* key : {"project_name", "project_path", "build_dir", "target"})
    if (is_blank(json_member(d, key))) missing.push_back(key);
  if (!component["selected"].get<bool>()) missing.push_back("mub-kav component selection");
  const json& paths = component["paths"];
  // An empty list and a list with a blank path both count as missing; the blank one comes from a
  // matching name paired with an empty path.
  if (paths.empty() || std::any_of(paths.begin(), paths.end(), [](const json& p) { return is_blank(&p); }))
    missing.push_back("mub-kav component path");
  if (!names_and_paths_aligned(d)) missing.push_back("aligned component names and paths");
  if (tekopts.is_null()) missing.push_back("readable tekopts");
  // The null test must come first, because looking up a key in a const null value throws. Without
  // a readable file both entries are listed.
  if (tekopts.is_null() || !tekopts["CONFIG_QIV_TARGET"].is_string()) missing.push_back("tekopts CONFIG_QIV_TARGET");

  json stale = json::array();
  const std::string* target = json_field_str_ptr(d, "target");
  // A contradiction needs both sides: a target that is unknown in either file is a matter for
  // `missing`, not for this list.
  if (target != nullptr && !tekopts.is_null() && tekopts["CONFIG_QIV_TARGET"].is_string() &&
      tekopts["CONFIG_QIV_TARGET"].get_ref<const std::string&>() != *target)
    stale.push_back("tekopts target differs from qivbuild.json");
  if (target != nullptr && cmake.is_object()) {
    const std::string* cached = json_field_str_ptr(cmake["values"], "QIV_TARGET");
    if (cached != nullptr && *cached != *target) stale.push_back("CMakeCache target differs from qivbuild.json");
  }
  // Both folders are resolved on disk first, so a link or a ".." in one of them does not make the
  // same project look like two.
  if (const std::string* claimed = json_field_str_ptr(d, "project_path"); project && claimed != nullptr) {
    const std::optional<std::filesystem::path> a = os_canonical(*project);
    const std::optional<std::filesystem::path> b = os_canonical(*claimed);
    if (a && b && !paths_equal(*a, *b)) stale.push_back("build description belongs to a different project");
  }

  // Gaps outrank contradictions: with both, the status is "incomplete", and "stale_reasons" still
  // lists what differs.
  const char* status = !missing.empty() ? "incomplete" : !stale.empty() ? "stale" : "observed";
  return json{{"build_dir", member_copy(d, "build_dir")},
              {"cmake_cache", cmake},
              {"component", component},
              {"missing", std::move(missing)},
              {"project_name", member_copy(d, "project_name")},
              {"project_path", member_copy(d, "project_path")},
              {"project_version", member_copy(d, "project_version")},
              {"qiv_path", member_copy(d, "qiv_path")},
              {"qiv_revision", member_copy(d, "git_revision")},
              {"source", display_path(*source)},
              {"stale_reasons", std::move(stale)},
              {"status", status},
              {"target",
               {{"max_revision", member_copy(d, "max_rev")},
                {"min_revision", member_copy(d, "min_rev")},
                {"qiv_target", member_copy(d, "target")}}},
              {"tekopts", {{"path", config ? json(display_path(*config)) : json(nullptr)}, {"values", tekopts}}}};
}

}  // namespace kav
