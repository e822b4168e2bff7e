// Cases for the profile reader and the scene checks: the hostile shapes an
// editor can send on every keystroke (one huge YAML mapping, scenes with many
// findings, one object with thousands of unsupported fields).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/project/profile.h"
#include "compiler/checks/checks.h"
#include "tests/bench/bench.h"

namespace kav::bench {
namespace {

std::string write_file(const std::string& name, const std::string& text) {
  const std::string path = bench_temp_dir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string first_line(std::string text) {
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text.size() > 90 ? text.substr(0, 87) + "..." : text;
}

// A profile whose one mapping has `keys` entries.
BenchRun profile_yaml_keys(std::size_t keys) {
  std::string text = "name: bench\npixel_format: rgb565\n";
  char line[64];
  for (std::size_t i = 0; i < keys; ++i) {
    std::snprintf(line, sizeof line, "key_%06zu: %zu\n", i, i % 1000);
    text += line;
  }
  const std::string path = write_file("profile.yaml", text);
  return {text.size(), [path] {
            auto loaded = load_profile(path);
            if (loaded) return std::string("loaded");
            // The message starts with the file's temporary path.
            std::string message = loaded.error().message();
            if (message.starts_with(path)) message.erase(0, path.size());
            return "refused" + first_line(message);
          }};
}

// One scene object with five findings: an unsupported field with a rename
// suggestion, an invalid colour, a number where a path belongs, and a
// bind_target that is not one of its names and has no bind.
std::string object_with_findings(std::size_t i) {
  const std::string n = std::to_string(i);
  return R"({"type": "label", "x": 0, "y": )" + n + R"(, "w": 100, "h": 20, "text": "item )" + n +
         R"(", "colr": "#ff0000", "bg_color": "bluish", "font": 12, )"
         R"("bind_target": "t)" + n + R"("})";
}

std::string scene_text(std::size_t objects, bool one_line) {
  const char* gap = one_line ? " " : "\n    ";
  std::string text = std::string("{") + gap + R"("screen": "main", "w": 320, "h": 240,)" + gap +
                     R"("objects": [)";
  for (std::size_t i = 0; i < objects; ++i) {
    if (i > 0) text += ",";
    text += gap;
    text += object_with_findings(i);
  }
  text += gap;
  text += "]";
  text += one_line ? " }" : "\n}\n";
  return text;
}

BenchRun check_scene(std::string text) {
  const std::size_t bytes = text.size();
  return {bytes, [text = std::move(text)] {
            const auto findings = parse_scene_root(text, std::filesystem::path("bench.json"));
            return std::to_string(findings.size()) + " findings";
          }};
}

// One label carrying `fields` members that no widget accepts.
BenchRun unsupported_fields(std::size_t fields) {
  std::string text = R"({"screen": "main", "w": 320, "h": 240, "objects": [{"type": "label", "text": "x")";
  for (std::size_t i = 0; i < fields; ++i) text += ",\n  \"extra_" + std::to_string(i) + "\": " + std::to_string(i);
  text += "}]}\n";
  return check_scene(std::move(text));
}

}  // namespace

std::vector<BenchCase> project_bench_cases() {
  return {
      {"profile-yaml-keys", "keys", {10'000, 20'000, 40'000, 80'000}, profile_yaml_keys},
      {"scene-findings", "objects", {1'000, 2'000, 5'000},
       [](std::size_t n) { return check_scene(scene_text(n, false)); }},
      {"scene-findings-one-line", "objects", {1'000, 2'000, 5'000},
       [](std::size_t n) { return check_scene(scene_text(n, true)); }},
      {"scene-unsupported-fields", "fields", {1'500, 3'000, 6'000}, unsupported_fields},
  };
}

}  // namespace kav::bench
