// A detached component use compiles to what the use compiled to, through the built kavc: every
// use of every example scene is detached with `kavc authoring --detach`, and the candidate,
// built under the scene's own file name, gives the same scene member (but for its content id),
// resource and font members and generated headers (but for the content id and the notes on
// what a use made). A use whose objects, written out, would be numbered or painted elsewhere is
// refused with the reason and what to do, by the command and the daemon alike: a composite a
// definition writes, beside one the scene writes after the use.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "format/common.h"
#include "format/field_access.h"
#include "tests/e2e_support.h"

namespace kav::e2e::detach_outputs {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::string kCompositeOutOfPlace =
    "Cannot preserve preprocessed object order and interaction references: the compile expands the composites a "
    "use makes after those the scene writes, so their parts are numbered and their overlays painted after the "
    "scene's, and a composite written out is expanded with the scene's; keep this instance as a use";

/// One use of an example scene and what its detach gives: a candidate (no refusal) or the
/// refusal's text.
struct UseCase {
  std::string scene;
  std::uint64_t index = 0;
  std::string refusal;
};

void PrintTo(const UseCase& c, std::ostream* out) { *out << c.scene << "[" << c.index << "]"; }

/// Every use the example scenes write. A use's objects are numbered and painted where the use
/// is written, as the same objects written out there are, so each detaches, those after
/// another use and those before one alike.
const std::vector<UseCase>& example_uses() {
  static const std::vector<UseCase> all{
      {"about", 5, ""},  {"about", 6, ""},  {"about", 7, ""},  {"about", 10, ""}, {"dashboard", 12, ""},
      {"home", 4, ""},   {"home", 5, ""},   {"home", 6, ""},   {"lists", 2, ""},  {"lists", 3, ""},
      {"media", 0, ""},  {"media", 8, ""},  {"media", 9, ""},  {"media", 11, ""},
  };
  return all;
}

/// A copy of the example project's scenes, components and pictures, so that a candidate can
/// stand under its scene's own name.
struct ExampleCopy {
  kav::testing::TempDir temp;
  ExampleCopy() {
    const fs::path examples = fs::weakly_canonical(fixture_path("../../examples"));
    for (const char* folder : {"scenes", "components", "images"})
      fs::copy(examples / folder, temp.root() / folder, fs::copy_options::recursive);
  }
  [[nodiscard]] fs::path scene(const std::string& name) const { return temp.root() / "scenes" / (name + ".json"); }
  [[nodiscard]] RunOptions in_folder() const {
    RunOptions options;
    options.cwd = temp.root().string();
    return options;
  }
};

std::vector<std::string> authoring_args(const std::string& scene, std::vector<std::string> more = {}) {
  std::vector<std::string> args{"authoring", "scenes/" + scene + ".json", "--components-dir", "components"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string source_version(const ExampleCopy& copy, const std::string& scene) {
  const RunResult r = run_kavc(authoring_args(scene), copy.in_folder());
  EXPECT_EQ(r.status, 0) << r.err;
  return json::parse(r.out)["source_version"].get<std::string>();
}

/// The members and headers a build of the scene writes into `out`, by file name.
std::map<std::string, std::string> build_outputs(const ExampleCopy& copy, const std::string& scene,
                                                 const std::string& out) {
  const RunResult r = run_kavc({"build", "scenes/" + scene + ".json", "-o", out, "--components-dir", "components"},
                               copy.in_folder());
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> files;
  for (const std::string& name : files_below(copy.temp.root() / out)) {
    const std::string extension = fs::path(name).extension().string();
    if (extension == ".ksb" || extension == ".krb" || extension == ".kfb" || extension == ".h")
      files[name] = read_file(copy.temp.root() / out / name);
  }
  return files;
}

std::uint32_t read_u32(const std::string& bytes, const FieldSpec& field) {
  std::uint32_t value = 0;
  for (std::uint32_t k = 0; k < 4 && field.offset + k < bytes.size(); ++k)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[field.offset + k])) << (8 * k);
  return value;
}

/// The outputs with what may differ taken out: the scene member's content id (and so its
/// checksum), the id where the resource member and the headers repeat it, and the headers'
/// notes on what a use made.
std::map<std::string, std::string> comparable(std::map<std::string, std::string> files) {
  std::string content_id;
  for (auto& [name, bytes] : files) {
    // The resource member carries the scene's content id too.
    if (!name.ends_with(".ksb") && !name.ends_with(".krb")) continue;
    if (name.ends_with(".ksb")) content_id = std::to_string(read_u32(bytes, common::file_header::content_id));
    for (const FieldSpec& field : {FieldSpec(common::file_header::content_id), FieldSpec(common::file_header::crc32)})
      for (std::uint32_t k = 0; k < field.width && field.offset + k < bytes.size(); ++k) bytes[field.offset + k] = 0;
  }
  static const std::regex note(R"(/\* [^\n]*: made by the use of component [^\n]* \*/\n)");
  for (auto& [name, text] : files) {
    if (!name.ends_with(".h")) continue;
    text = std::regex_replace(text, note, "");
    if (!content_id.empty()) text = std::regex_replace(text, std::regex("\\b" + content_id + "u"), "CONTENT_IDu");
  }
  return files;
}

class ExampleUseDetach : public ::testing::TestWithParam<UseCase> {};

TEST_P(ExampleUseDetach, CompilesAsTheUseOrIsRefused) {
  const UseCase& c = GetParam();
  const ExampleCopy copy;
  const std::string source = read_file(copy.scene(c.scene));
  const std::string version = source_version(copy, c.scene);
  const RunResult detached =
      run_kavc(authoring_args(c.scene, {"--detach", std::to_string(c.index), "--source-version", version}),
               copy.in_folder());
  if (!c.refusal.empty()) {
    EXPECT_EQ(detached.status, 1) << detached.out;
    EXPECT_EQ(detached.err, "Error: " + c.refusal + "\n");
    EXPECT_EQ(read_file(copy.scene(c.scene)), source);
    return;
  }
  ASSERT_EQ(detached.status, 0) << detached.err;
  const std::string candidate = json::parse(detached.out)["candidate"].get<std::string>();
  EXPECT_EQ(json::parse(candidate)["objects"][c.index].contains("use"), false);

  // The candidate verifies as the same scene.
  write_file(copy.temp.root() / "candidate.json", candidate);
  const RunResult verified =
      run_kavc(authoring_args(c.scene, {"--verify-candidate", "candidate.json", "--source-version", version}),
               copy.in_folder());
  EXPECT_EQ(verified.status, 0) << verified.err;

  // Built under the scene's own name, it makes what the source made.
  const auto before = build_outputs(copy, c.scene, "out_source");
  write_file(copy.scene(c.scene), candidate);
  const auto after = build_outputs(copy, c.scene, "out_candidate");
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](const auto& file) { return file.first.ends_with(".ksb"); }));
  const auto a = comparable(before);
  const auto b = comparable(after);
  for (const auto& [name, bytes] : a) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(b.contains(name));
    EXPECT_TRUE(bytes == b.at(name));
  }
  EXPECT_EQ(a.size(), b.size());
}

INSTANTIATE_TEST_SUITE_P(EveryUse, ExampleUseDetach, ::testing::ValuesIn(example_uses()));

// The table holds every use the example scenes write, each once.
TEST(ExampleDetach, TheTableHoldsEveryUseOfTheExampleScenes) {
  std::vector<std::pair<std::string, std::uint64_t>> written;
  const fs::path scenes = fs::weakly_canonical(fixture_path("../../examples/scenes"));
  for (const auto& entry : fs::directory_iterator(scenes)) {
    const json objects = read_json(entry.path())["objects"];
    for (std::uint64_t i = 0; i < objects.size(); ++i)
      if (objects[i].is_object() && objects[i].contains("use")) written.emplace_back(entry.path().stem().string(), i);
  }
  std::vector<std::pair<std::string, std::uint64_t>> listed;
  for (const UseCase& c : example_uses()) listed.emplace_back(c.scene, c.index);
  std::sort(written.begin(), written.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, written);
}

// A scene whose use makes a dropdown beside a dropdown the scene writes after it: the use's
// dropdown is expanded after the scene's, its list painted above the scene's, which the same
// dropdown written out would not be.
constexpr const char* kPickerScene = R"({"screen":"picker","w":320,"h":240,
  "components":{"pick":{"objects":[{"type":"container","w":100,"h":40},
    {"type":"dropdown","parent":0,"w":80,"h":30,"options":["a","b"]}]}},
  "objects":[{"use":"pick","name":"p"},
    {"type":"dropdown","name":"d","x":120,"y":10,"w":80,"h":30,"options":["c","d"]}]})";

// The daemon's detach answers as the command: the candidate of a use that detaches, the
// refusal, with its reason and what to do, of one that does not.
TEST(ExampleDetach, TheDaemonDetachesAndRefusesAsTheCommand) {
  const ExampleCopy copy;
  write_file(copy.scene("picker"), kPickerScene);
  for (const UseCase& c : {UseCase{"about", 10, ""}, UseCase{"lists", 2, ""}, UseCase{"picker", 0, kCompositeOutOfPlace}}) {
    SCOPED_TRACE(c.scene);
    const std::string version = source_version(copy, c.scene);
    const RunResult command =
        run_kavc(authoring_args(c.scene, {"--detach", std::to_string(c.index), "--source-version", version}),
                 copy.in_folder());
    if (c.refusal.empty()) {
      EXPECT_EQ(command.status, 0) << command.err;
    } else {
      EXPECT_EQ(command.status, 1);
      EXPECT_EQ(command.err, "Error: " + c.refusal + "\n");
    }
    const auto replies = daemon_replies({daemon_request("authoring/detach", {{"text", read_file(copy.scene(c.scene))},
                                                                             {"path", copy.scene(c.scene).string()},
                                                                             {"componentsDir",
                                                                              (copy.temp.root() / "components").string()},
                                                                             {"sourceVersion", version},
                                                                             {"index", c.index}})},
                                        copy.in_folder());
    ASSERT_TRUE(replies.contains(1));
    const json& reply = replies.at(1);
    if (command.status == 0) {
      EXPECT_EQ(reply.value("result", json()), json::parse(command.out)) << reply.dump();
    } else {
      EXPECT_EQ(reply["errorInfo"]["code"], "KAVC-DAEMON-INVALID-REQUEST") << reply.dump();
      EXPECT_EQ("Error: " + reply["error"].get<std::string>() + "\n", command.err);
    }
  }
}

}  // namespace
}  // namespace kav::e2e::detach_outputs
