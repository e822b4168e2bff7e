// Puts finished diagnostics where an editor can show them: a finding below
// "$.components.<name>" moves into the component's own file when the components directory
// holds it; everything else stays in the scene text. Component files are read at most once
// per call.

#include "compiler/checks/checks.h"

#include <map>
#include <string>

#include "compiler/checks/checks_codes.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/project_codes.h"
#include "compiler/project/scene_ranges.h"
#include "compiler/support/path.h"
#include "compiler/widget/component_diagnostics.h"

namespace kav {
namespace {

struct Target {
  std::string_view text;
  std::optional<std::filesystem::path> file;
};

// A component name that is its own last path component: no separator, not "." or "..".
bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

std::vector<std::string> segment_texts(const std::vector<JsonPathSegment>& segments) {
  std::vector<std::string> texts;
  for (const JsonPathSegment& segment : segments) {
    if (const auto* index = std::get_if<std::uint64_t>(&segment))
      texts.push_back(std::to_string(*index));
    else
      texts.push_back(std::get<std::string>(segment));
  }
  return texts;
}

bool is_member(const JsonPathSegment& segment, std::string_view name) {
  const auto* text = std::get_if<std::string>(&segment);
  return text != nullptr && *text == name;
}

}  // namespace

void check_component_schema_fields(const FileReads& reads, std::string_view scene_text, const OptionalPath& scene_path,
                                   const OptionalPath& components_dir, std::vector<Diagnostic>& diagnostics) {
  // Component file path -> its text, or none when it could not be read.
  std::map<std::filesystem::path, std::optional<std::string>> cache;
  for (Diagnostic& d : diagnostics) {
    // A finding on an object's member is placed by the scene's own range pass; one on a whole
    // object (a layout finding, a widget's advice) is placed here, by its path.
    if (!components_dir && d.object_index && d.property && d.code != kComponentsCode.code) continue;
    std::vector<JsonPathSegment> segments;
    if (d.path) {
      auto parsed = parse_json_path(*d.path);
      if (!parsed) continue;
      segments = std::move(*parsed);
    } else {
      if (!d.range || !d.property || !d.object_index) continue;
      segments = {std::string("objects"), std::uint64_t{*d.object_index}};
    }

    std::optional<Target> target;
    if (components_dir && segments.size() >= 2 && is_member(segments[0], "components") &&
        std::holds_alternative<std::string>(segments[1]) && is_plain_file_name(std::get<std::string>(segments[1]))) {
      const std::filesystem::path candidate = *components_dir / (std::get<std::string>(segments[1]) + ".json");
      auto metadata = fs_metadata(reads, candidate);
      if (metadata && metadata->is_file() && !metadata->special) {
        auto cached = cache.find(candidate);
        if (cached == cache.end()) {
          auto text = fs_read_to_string(reads, candidate);
          cached = cache.emplace(candidate, text ? std::optional<std::string>(std::move(*text)) : std::nullopt).first;
        }
        if (!cached->second) continue;
        segments.erase(segments.begin(), segments.begin() + 2);
        target = Target{*cached->second, candidate};
      }
    }
    if (!target) {
      if (d.file) {
        if (!scene_path || !paths_equal(*d.file, *scene_path)) continue;
        target = Target{scene_text, scene_path};
      } else {
        target = Target{scene_text, scene_path};
      }
    }

    std::vector<std::string> texts = segment_texts(segments);
    if (segments.size() == 2 && is_member(segments[0], "objects") &&
        std::holds_alternative<std::uint64_t>(segments[1]) && d.property && d.object_index)
      texts.push_back(*d.property);
    const bool prefer_value = d.code == kSchemaFieldCode.code || d.code == kUnsupportedTypeCode.code;
    std::optional<SourceRange> range = json_path_text_range(target->text, texts, prefer_value);
    // An action member that cannot be found still shows the whole action entry.
    if (!range && segments.size() >= 2 && is_member(segments[0], "actions") &&
        std::holds_alternative<std::uint64_t>(segments[1]))
      range = json_path_text_range(target->text, std::span<const std::string>(texts.data(), 2), prefer_value);
    d.range = range;
    if (target->file)
      d.file = display_path(*target->file);
    else
      d.file.reset();
    if (d.path) {
      const std::string path = format_json_path(segments);
      d.message = [&] {
        std::string out;
        std::string_view rest = d.message;
        for (std::size_t found; !d.path->empty() && (found = rest.find(*d.path)) != std::string_view::npos;) {
          out.append(rest.substr(0, found));
          out.append(path);
          rest.remove_prefix(found + d.path->size());
        }
        out.append(rest);
        return out;
      }();
      d.path = path;
    }
    drop_replacements_without_range(d);
  }
}

}  // namespace kav
