// libFuzzer target for the whole compile road: every input is one scene text, compiled as a
// one-scene project with components to its members (scene, component, font and image
// members) and linked into a bundle, then given its C headers and its reports. The project
// folder lives in memory and holds a fixed font (DejaVu Sans and its bold face), the example
// project's pictures and components:
//   /project/fuzz.json          the input
//   /project/fonts/DejaVuSans.ttf, /project/fonts/DejaVuSans-Bold.ttf
//   /project/images/<the pictures of examples/images>
//   /project/components/<the components of examples/components>
// Font paths in the components, and in the example scenes tests/fuzz/run seeds the corpus
// with, are rewritten to this folder, picture paths in the scenes too. Besides "no crash, no sanitizer report", a compile that succeeds must
// give a bundle that passes inspection and reports that are JSON.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/bundle/bundle.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/font/font.h"
#include "compiler/image/payload_cache.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/project_compile.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/reports/scene_reports.h"

#ifndef KAVC_SOURCE_DIR
#error "the target needs KAVC_SOURCE_DIR for the example project's pictures and components"
#endif

namespace kav {
namespace {

namespace fs = std::filesystem;

const char* const kScenePath = "/project/fuzz.json";

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

std::vector<std::uint8_t> read_host_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  check(in.good(), "a file of the fixed project folder can be read");
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every regular file of `dir` on the host, stored under `folder` of the project, with the
// system's font folder in its texts turned into the project's.
void add_folder(VirtualWorkspace& workspace, const fs::path& dir, const std::string& folder) {
  const std::string system_fonts = "/usr/share/fonts/truetype/dejavu/";
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::vector<std::uint8_t> bytes = read_host_file(entry.path());
    if (entry.path().extension() == ".json") {
      std::string text(bytes.begin(), bytes.end());
      for (std::size_t at = text.find(system_fonts); at != std::string::npos; at = text.find(system_fonts, at))
        text.replace(at, system_fonts.size(), "fonts/");
      bytes.assign(text.begin(), text.end());
    }
    workspace.inputs.emplace(folder + "/" + entry.path().filename().string(), std::move(bytes));
  }
}

std::shared_ptr<VirtualWorkspace> project_folder() {
  auto workspace = std::make_shared<VirtualWorkspace>();
  const fs::path fonts = "/usr/share/fonts/truetype/dejavu";
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
    workspace->inputs.emplace(std::string("/project/fonts/") + name, read_host_file(fonts / name));
  const fs::path examples = fs::path(KAVC_SOURCE_DIR) / "examples";
  add_folder(*workspace, examples / "images", "/project/images");
  add_folder(*workspace, examples / "components", "/project/components");
  return workspace;
}

// The bundle passes the whole inspection bundle-info and verify make: its directory, every
// member's container and sections, the resources and fonts the scenes refer to.
void check_bundle(const LinkedBundle& linked) {
  const auto inspected = bundle_info_inspect(format_catalog(), linked.bundle);
  if (!inspected) std::fprintf(stderr, "bundle inspection: %s\n", inspected.error().message().c_str());
  check(inspected.has_value(), "the bundle the linker wrote passes inspection");
}

void check_outputs(const LinkedBundle& linked, const TargetProfile& profile) {
  const std::vector<CompiledScene>& scenes = linked.scenes;
  (void)check_screen_name_conflicts(scenes, std::vector<fs::path>{kScenePath});
  BundleApiHeaderInput api;
  api.symbol = "app";
  // Only a C name clash may refuse the headers; either way the answer is a value.
  (void)plan_compiled_project_headers(scenes, "/__kavc_output/gen", fs::path("/__kavc_output/gen/app.h"), api);
  std::vector<SceneApiRecord> records;
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    const auto id = static_cast<std::uint16_t>(i);
    for (const SceneReportFile& report :
         scene_report_files(scenes[i], profile, "/__kavc_output/scene.ksb", kScenePath, id))
      check(nlohmann::json::accept(report.text), "a scene report is JSON");
    records.push_back(scene_api_record(scenes[i], id));
  }
  check(nlohmann::json::accept(bundle_cost_report_file(records, linked.bundle, "/__kavc_output/app.h").text),
        "the bundle's cost report is JSON");
}

void fuzz_compile(std::span<const std::uint8_t> text) {
  static const std::shared_ptr<VirtualWorkspace> workspace = project_folder();
  static const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  static const PassOptions passes{};
  static const SlotLimits limits{};
  workspace->inputs.insert_or_assign(kScenePath, std::vector<std::uint8_t>(text.begin(), text.end()));
  const FileReads reads(workspace);

  const std::vector<fs::path> scenes{kScenePath};
  PayloadCache cache;  // each input's own: nothing memoised by one input answers the next
  FontRasterCache glyphs;
  const ProductionImages images(cache, glyphs);
  ProjectCompileInputs inputs{scenes, fs::path("/project/components"), profile, passes, limits, images, reads};
  inputs.deployable = true;
  ProjectCompileResult linked = compile_project_scenes(inputs);
  if (!linked) {
    check(!linked.error().empty(), "a refused compile says why");
    return;
  }
  check_bundle(*linked);
  check_outputs(*linked, profile);
}

}  // namespace
}  // namespace kav

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kav::fuzz_compile(std::span<const std::uint8_t>(data, size));
  return 0;
}
