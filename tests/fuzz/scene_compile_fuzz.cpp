// libFuzzer target for the whole compile road, the one users take: every input is one scene
// text, built by plan_project as `kavc pack --deployable --api-header` builds it (a one-scene
// project with components compiled to its members, checked, linked into a bundle, and every
// file planned: its C headers, its reports, the application header and its sidecars), and
// nothing written. The project folder lives in memory and holds a fixed font (DejaVu Sans and its bold face), the example
// project's pictures and components:
//   /project/fuzz.json          the input
//   /project/fonts/DejaVuSans.ttf, /project/fonts/DejaVuSans-Bold.ttf
//   /project/images/<the pictures of examples/images>
//   /project/components/<the components of examples/components>
// Font paths in the components, and in the example scenes tests/fuzz/run seeds the corpus
// with, are rewritten to this folder, picture paths in the scenes too. Besides "no crash, no
// sanitizer report", a refused build must say why, and a build that passes must give a bundle
// that passes inspection and planned JSON files that are JSON.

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
#include "compiler/filesystem/workspace.h"
#include "compiler/font/font.h"
#include "compiler/image/payload_cache.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/project/profile.h"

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

void check_planned_files(const ProjectPlan& plan) {
  check(!plan.files.empty(), "a pack plans its files");
  for (const PlannedFile& file : plan.files)
    if (file.path.extension() == ".json")
      check(nlohmann::json::accept(file.bytes.begin(), file.bytes.end()), "a planned report or sidecar is JSON");
}

void fuzz_compile(std::span<const std::uint8_t> text) {
  static const std::shared_ptr<VirtualWorkspace> workspace = project_folder();
  static const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  workspace->inputs.insert_or_assign(kScenePath, std::vector<std::uint8_t>(text.begin(), text.end()));
  const FileReads reads(workspace);

  const std::vector<fs::path> scenes{kScenePath};
  PayloadCache cache;  // each input's own: nothing memoised by one input answers the next
  FontRasterCache glyphs;
  const ProductionImages images(cache, glyphs);
  const ProjectPlanInputs inputs =
      plan_inputs(scenes, profile, BuildOptions{.components_dir = fs::path("/project/components"), .deployable = true},
                  BuildRunner{.images = images, .reads = reads},
                  SceneFoldersLayout{.output = fs::path("/__kavc_output/app.kavb"),
                                     .gen_dir = fs::path("/__kavc_output/gen"),
                                     .api_header = fs::path("/__kavc_output/gen/app.h"),
                                     .symbol = "app"});
  const BuildOutcome planned = plan_project(inputs);
  if (!planned.plan) {
    check(!planned.findings.empty() || !planned.plan.error().message.empty(), "a refused build says why");
    return;
  }
  check_bundle(planned.plan->project);
  check_planned_files(*planned.plan);
}

}  // namespace
}  // namespace kav

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kav::fuzz_compile(std::span<const std::uint8_t>(data, size));
  return 0;
}
