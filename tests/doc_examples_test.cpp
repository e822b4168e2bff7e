// The examples of the reference pages run as a reader would run them: the component file and
// the scene of docs/components.md pack, and their argument of the wrong type is refused as the
// page shows; the profile of docs/formats.md builds, and every key its table names is one kavc
// knows.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using kav::testing::TempDir;

std::string page(const std::string& name) { return read_file(fixture_path("../../docs/" + name)); }

/// The fenced blocks of `text` whose info string names a file ("```json scenes/home.json"),
/// keyed by that file.
std::map<std::string, std::string> named_blocks(const std::string& text) {
  std::map<std::string, std::string> blocks;
  std::istringstream in(text);
  std::string line;
  std::string* open = nullptr;
  bool fenced = false;
  while (std::getline(in, line)) {
    if (fenced) {
      if (line == "```") {
        fenced = false;
        open = nullptr;
      } else if (open) {
        *open += line + "\n";
      }
      continue;
    }
    if (!line.starts_with("```")) continue;
    fenced = true;
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) open = &blocks[line.substr(space + 1)];
  }
  return blocks;
}

/// Writes each named block of `text` below `dir`.
void write_blocks(const std::string& text, const fs::path& dir) {
  for (const auto& [name, body] : named_blocks(text)) write_file(dir / name, body);
}

/// The words of the page's `sh` block that runs kavc, without the program's name.
std::vector<std::string> shown_command(const std::string& text) {
  const std::size_t at = text.find("```sh\nkavc ");
  EXPECT_NE(at, std::string::npos) << "the page shows no kavc command";
  if (at == std::string::npos) return {};
  const std::size_t from = at + std::string("```sh\nkavc ").size();
  std::istringstream words(text.substr(from, text.find('\n', from) - from));
  std::vector<std::string> args;
  for (std::string word; words >> word;) args.push_back(word);
  return args;
}

TEST(DocExamples, TheComponentPageBuildsAsShownAndItsWrongArgumentIsToldAtTheUse) {
  const std::string text = page("components.md");
  TempDir dir;
  write_blocks(text, dir.root());
  ASSERT_TRUE(fs::exists(dir / "components/meter.json"));
  ASSERT_TRUE(fs::exists(dir / "scenes/home.json"));

  const RunResult packed = run_kavc(shown_command(text), run_in_folder(dir.root()));
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  const std::string objects = read_file(dir / "out/scene0/home_objects.h");
  for (const char* helper : {"kav_home_battery_bar_set_value", "kav_home_tank_bar_set_value"}) {
    SCOPED_TRACE(helper);
    EXPECT_NE(objects.find(helper), std::string::npos);
  }

  // The page's refusal of "value": "82", where the use wrote it.
  std::string scene = read_file(dir / "scenes/home.json");
  const std::size_t value = scene.find("\"value\": 82");
  ASSERT_NE(value, std::string::npos);
  scene.replace(value, std::string("\"value\": 82").size(), "\"value\": \"82\"");
  write_file(dir / "scenes/home.json", scene);
  const RunResult refused =
      run_kavc({"diagnose", "scenes/home.json", "--components-dir", "components"}, run_in_folder(dir.root()));
  EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
  const json findings = json::parse(refused.out);
  ASSERT_EQ(findings.size(), 1u) << refused.out;
  EXPECT_EQ(findings[0]["message"], "$.objects[0].value: expected integer");
  EXPECT_EQ(findings[0]["file"], "scenes/home.json");
  EXPECT_NE(text.find("scenes/home.json: $.objects[0].value: expected integer"), std::string::npos);
}

TEST(DocExamples, EveryParameterTypeThePageListsIsOneTheSchemaLists) {
  const RunResult schema = run_kavc({"schema", "--authoring"});
  ASSERT_EQ(schema.status, 0) << schema.err;
  const json types = json::parse(schema.out)["authoring"]["component"]["param_types"];
  const std::string text = page("components.md");
  for (const json& type : types) {
    SCOPED_TRACE(type.dump());
    EXPECT_NE(text.find("| `" + type.get<std::string>() + "` |"), std::string::npos);
  }
}

TEST(DocExamples, TheProfileOfTheFormatsPageBuildsAndEveryKeyItsTableNamesIsKnown) {
  const std::string text = page("formats.md");
  TempDir dir;
  write_blocks(text, dir.root());
  ASSERT_TRUE(fs::exists(dir / "board.yaml"));
  write_file(dir / "scenes/home.json", R"({"screen":"home","w":32,"h":32,"objects":[]})");
  const RunResult packed = run_kavc({"pack", "scenes/home.json", "--profile", "board.yaml", "-o", "out/app.kavb",
                                     "--api-header", "out/app.h"},
                                    run_in_folder(dir.root()));
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  const json profile = read_json(dir / "out/app.context.json")["profile"];
  EXPECT_EQ(profile["name"], "panel_480");
  EXPECT_EQ(profile["pixel_format"], "rgb888");
  EXPECT_EQ(profile["jpeg_quality"], 90);
  EXPECT_EQ(profile["bundle_max_bytes"], 4194304);

  // Each key of the table's rows, given a value of no type it takes, is refused for its
  // value, never as a key kavc does not know.
  const std::size_t from = text.find("### Profile files");
  ASSERT_NE(from, std::string::npos);
  const std::string section = text.substr(from, text.find("```yaml", from) - from);
  const std::regex row(R"(\n\| ((?:`[a-z0-9_]+`(?:, )?)+) \|)");
  std::vector<std::string> keys;
  for (auto it = std::sregex_iterator(section.begin(), section.end(), row); it != std::sregex_iterator(); ++it) {
    const std::string cell = (*it)[1];
    const std::regex key("`([a-z0-9_]+)`");
    for (auto k = std::sregex_iterator(cell.begin(), cell.end(), key); k != std::sregex_iterator(); ++k)
      keys.push_back((*k)[1]);
  }
  EXPECT_EQ(keys.size(), 32u);
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    write_file(dir / "wrong.yaml", key + ": [1]\n");
    const RunResult run =
        run_kavc({"pack", "scenes/home.json", "--profile", "wrong.yaml", "-o", "out2/app.kavb"}, run_in_folder(dir.root()));
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err.find("unknown profile key"), std::string::npos) << run.err;
  }
}

TEST(DocExamples, EveryFileTheArchitecturePageNamesIsInTheTree) {
  const fs::path root = fs::weakly_canonical(fixture_path("../.."));
  const std::string text = page("architecture.md");
  // A name in backticks with a folder or a source extension; a folder of compiler/ may be
  // named without its parent, and a `<type>` stands for any name.
  const std::regex named("`([A-Za-z0-9_./<>-]+(?:/|\\.h|\\.cpp|\\.md))`");
  int checked = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1];
    if (name.starts_with("../") || name.find('<') != std::string::npos) continue;
    SCOPED_TRACE(name);
    ++checked;
    EXPECT_TRUE(fs::exists(root / name) || fs::exists(root / "compiler" / name) ||
                fs::exists(root / "compiler/output_plan" / name) || fs::exists(root / "compiler/pipeline" / name));
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace kav::e2e
