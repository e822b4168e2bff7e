// The api document of a bundle on every road that writes one, built end to end by the built
// kavc: the application header's sidecar of pack, the bundle's sidecar of the daemon's build and
// of a one-screen build. Each file is the cost report, or with inspection the inspection report;
// the daemon's "apiJson" reply is the cost report of the very bundle, whatever the request asks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/hash.h"
#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kApiFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A screen with a button and a bound label, named `screen`.
std::string api_scene(const std::string& screen) {
  return R"({"screen":")" + screen + R"(","w":320,"h":240,"font":")" + kApiFont + R"(","objects":[
      {"type":"button","name":"go","x":10,"y":10,"w":100,"h":40,"text":"Go","bg_color":"#204060",
       "fg_color":"#FFFFFF","callback":"go_pressed","font_charset":"Go"},
      {"type":"label","name":"level","bind":"level","x":10,"y":60,"w":100,"h":20,"text":"0",
       "fg_color":"#FFFFFF","dynamic":["text"],"font_charset":"0123456789"}]})";
}

/// `document` with no scene's inspection: the cost report an inspection report grows from.
json without_inspection(json document) {
  for (json& scene : document["scenes"]) scene.erase("inspection");
  return document;
}

/// Checks that `document` describes the bundle at `bundle` and carries each scene's
/// inspection exactly when `inspect` asks for it.
void expect_document_of(const json& document, const fs::path& bundle, bool inspect) {
  const std::vector<std::uint8_t> bytes = read_bytes(bundle);
  ASSERT_FALSE(bytes.empty()) << bundle;
  EXPECT_EQ(document["artifact"]["bytes"], bytes.size());
  char crc[11];
  std::snprintf(crc, sizeof crc, "0x%08x", crc32(bytes));
  EXPECT_EQ(document["artifact"]["crc32"], crc);
  ASSERT_TRUE(document.contains("resource_costs"));
  ASSERT_FALSE(document["scenes"].empty());
  for (const json& scene : document["scenes"]) {
    SCOPED_TRACE(scene.value("screen", std::string("?")));
    EXPECT_EQ(scene.contains("inspection"), inspect);
    if (inspect) {
      EXPECT_TRUE(scene["inspection"].is_object());
    }
  }
}

class ApiDocumentRoads : public ::testing::TestWithParam<bool> {};

// pack's sidecar beside the application header, and the daemon's pack and build from the
// compile context pack wrote: one bundle, one document, with inspection or without.
TEST_P(ApiDocumentRoads, PackAndTheDaemonWriteOneDocumentAndReplyTheCostReport) {
  const bool inspect = GetParam();
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "home.json", api_scene("home"));
  write_file(dir / "menu.json", api_scene("menu"));
  std::vector<std::string> args{"pack",     "home.json", "menu.json",   "--symbol", "app", "-o", "cli/app.kavb",
                                "--api-header", "cli/app.h"};
  if (inspect) args.push_back("--inspect");
  RunOptions options;
  options.cwd = dir.string();
  const RunResult packed = run_kavc(args, options);
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string cli_text = read_file(dir / "cli" / "app.api.json");
  const json cli = json::parse(cli_text);
  expect_document_of(cli, dir / "cli" / "app.kavb", inspect);

  fs::create_directories(dir / "daemon");
  json build_params{{"context", "cli/app.context.json"}, {"output", "daemon/build"},
                    {"applicationHeader", {{"symbol", "app"}}}};
  json pack_params{{"context", "cli/app.context.json"}, {"output", "daemon/pack.kavb"}};
  if (inspect) {
    build_params["inspect"] = true;
    pack_params["inspect"] = true;
  }
  std::string printed;
  std::map<int, json> replies = daemon_replies({{{"method", "compile/build"}, {"params", build_params}},
                                                {{"method", "compile/pack"}, {"params", pack_params}}},
                                               options, &printed);
  ASSERT_TRUE(replies[1].value("ok", false)) << printed;
  ASSERT_TRUE(replies[2].value("ok", false)) << printed;
  const json& build = replies[1]["result"];
  const json& pack = replies[2]["result"];
  ASSERT_TRUE(build["success"].get<bool>()) << build.dump();
  ASSERT_EQ(read_bytes(dir / "daemon" / "build" / "bundle.kavb"), read_bytes(dir / "cli" / "app.kavb"));

  // The daemon's sidecar is pack's, byte for byte.
  EXPECT_EQ(read_file(dir / "daemon" / "build" / "bundle.api.json"), cli_text);
  // Both replies tell the cost report of that bundle; the inspection rides beside it.
  EXPECT_EQ(build["apiJson"], without_inspection(cli));
  EXPECT_EQ(pack["apiJson"], without_inspection(cli));
  EXPECT_EQ(build.contains("inspection"), inspect);
  EXPECT_EQ(pack.contains("inspection"), inspect);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutInspection, ApiDocumentRoads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Inspected" : "Plain");
                         });

// A screen built on its own with a bundle: the bundle's document tells the screen by the id it
// was built with, with the very section its own artifact manifest holds.
TEST(ApiDocumentOneScreenBuild, DescribesItsBundleAsItsScene) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "home.json", api_scene("home"));
  const fs::path out = dir / "out";
  const RunResult built = run_kavc({"build", (dir / "home.json").string(), "-o", out.string(), "--scene-id", "3",
                                    "--bundle", (out / "app.kavb").string()});
  ASSERT_EQ(built.status, 0) << built.err;
  const json document = read_json(out / "app.api.json");
  expect_document_of(document, out / "app.kavb", false);
  ASSERT_EQ(document["scenes"].size(), 1u);
  EXPECT_EQ(document["scenes"][0]["scene_id"], 3);
  EXPECT_EQ(document["scenes"], read_json(out / "home.api.json")["scenes"]);

  // Inspection is asked of an application header's sidecar only.
  const RunResult inspected = run_kavc({"build", (dir / "home.json").string(), "-o", out.string(), "--bundle",
                                        (out / "app.kavb").string(), "--inspect"});
  EXPECT_EQ(inspected.status, 2) << inspected.err;
}

}  // namespace
}  // namespace kav::e2e
