// What a command or an editor's request asks of its build, read once: the command line's
// options, a compile context and a request's options each fill the one record of a build's
// options, with the file they were read from among the build's inputs; and the reports of
// diagnose and verify are outputs of the build like its other files, judged with them before
// anything is written and written by the one commit.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr std::string_view kGreenScene =
    "{\"screen\":\"main\",\"w\":320,\"h\":240,\"objects\":[\n"
    "  {\"type\":\"rect\",\"x\":0,\"y\":0,\"w\":10,\"h\":10,\"bg_color\":\"#00FF00\"}\n]}\n";
/// A colour written by its name: an error whose repair --fix writes.
constexpr std::string_view kRedByName =
    "{\"screen\":\"main\",\"w\":320,\"h\":240,\"objects\":[\n"
    "  {\"type\":\"rect\",\"x\":0,\"y\":0,\"w\":10,\"h\":10,\"bg_color\":\"red\"}\n]}\n";

std::string over_input(const std::string& file) {
  return "output " + file + " is the input " + file + "; choose another output path";
}

class BuildRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(scratch_.root());
    write_file(root_ / "screens" / "home.json", kGreenScene);
    write_file(root_ / "board.yaml", "pixel_format: rgb565\n");
    const RunResult packed = run_kavc({"pack", "screens/home.json", "-o", "out/app.kavb", "--api-header", "app.h"}, here());
    ASSERT_EQ(packed.status, 0) << packed.err;
    ASSERT_TRUE(fs::exists(root_ / "app.context.json"));
  }
  RunOptions here() const {
    RunOptions options;
    options.cwd = root_.string();
    return options;
  }

  kav::testing::TempDir scratch_;
  fs::path root_;
};

// No report replaces the compile context or the profile the run was given, nor the context of
// a verify that could not read it; a --fix run so refused repairs nothing. The editor's
// requests refuse a bundle over their context or profile alike.
TEST_F(BuildRequest, NoOutputReplacesTheFileTheOptionsWereReadFrom) {
  // The scene the context names is broken after the pack: a --fix run would repair it.
  write_file(root_ / "screens" / "home.json", kRedByName);
  write_file(root_ / "broken.context.json", "{");
  struct Case {
    std::vector<std::string> args;
    std::string file;  ///< the file the options were read from, which the report aims at
  };
  const Case cases[] = {
      {{"diagnose", "--context", "app.context.json", "-o", "app.context.json"}, "app.context.json"},
      {{"diagnose", "--context", "app.context.json", "--fix", "-o", "app.context.json"}, "app.context.json"},
      {{"verify", "--context", "app.context.json", "-o", "app.context.json"}, "app.context.json"},
      {{"verify", "--context", "broken.context.json", "-o", "broken.context.json"}, "broken.context.json"},
      {{"diagnose", "screens/home.json", "--profile", "board.yaml", "-o", "board.yaml"}, "board.yaml"},
      {{"diagnose", "screens/home.json", "--profile", "board.yaml", "--fix", "-o", "board.yaml"}, "board.yaml"},
      {{"verify", "screens/home.json", "--profile", "board.yaml", "--fix", "-o", "board.yaml"}, "board.yaml"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const std::string before = read_file(root_ / c.file);
    const RunResult r = run_kavc(c.args, here());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: " + over_input(c.file) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(root_ / c.file), before);
    EXPECT_EQ(read_file(root_ / "screens" / "home.json"), kRedByName);
  }

  write_file(root_ / "screens" / "home.json", kGreenScene);
  const std::string scene = (root_ / "screens" / "home.json").string();
  const std::string context = (root_ / "app.context.json").string();
  const std::string profile = (root_ / "board.yaml").string();
  // A profile's artifact is read with the profile, on the command line and in the daemon alike.
  write_file(root_ / "cal_board.yaml", "calibration: cal.json\n");
  write_file(root_ / "cal.json", R"({"schema_version": 1, "board": "b1", "target": "keltra", "measured_at": )"
                                 R"("2024-02-29", "status": "fresh", "qiv_revision": "r7", "metrics": {}})");
  const std::string calibration = (root_ / "cal.json").string();
  const RunResult over_artifact =
      run_kavc({"pack", "screens/home.json", "--profile", "cal_board.yaml", "-o", "cal.json"}, here());
  EXPECT_EQ(over_artifact.status, 1) << over_artifact.err;
  EXPECT_NE(over_artifact.err.find("cal.json"), std::string::npos) << over_artifact.err;
  const std::vector<json> requests{
      {{"method", "compile/pack"}, {"params", {{"context", context}, {"output", context}}}},
      {{"method", "compile/pack"}, {"params", {{"scenes", {scene}}, {"profile", profile}, {"output", profile}}}},
      {{"method", "compile/pack"},
       {"params", {{"scenes", {scene}}, {"profile", (root_ / "cal_board.yaml").string()}, {"output", calibration}}}},
  };
  std::string printed;
  const std::map<int, json> replies = daemon_replies(requests, here(), &printed);
  ASSERT_EQ(replies.size(), 3u) << printed;
  const std::string files[] = {context, profile, calibration};
  for (int id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    const json& reply = replies.at(id);
    EXPECT_EQ(reply["error"], over_input(files[id - 1])) << reply.dump();
    EXPECT_EQ(reply["errorInfo"]["path"], "$.params.output") << reply.dump();
  }
}

// A profile's artifact that is not JSON is named with the reader's text, as one that cannot be
// read is, on the command line and in the daemon alike.
TEST_F(BuildRequest, AProfilesArtifactThatIsNotJsonIsNamed) {
  struct Case {
    std::string key;
    std::string text;
    std::string reader;  ///< what the JSON reader says of the text
  };
  const Case cases[] = {
      {"calibration", "", "EOF while parsing a value at line 1 column 0"},
      {"calibration", "measured: today\n", "expected value at line 1 column 1"},
      {"capability", "", "EOF while parsing a value at line 1 column 0"},
      {"capability", "{\"schema_version\": 1,", "EOF while parsing a value at line 1 column 21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.text);
    write_file(root_ / "kit" / "board.yaml", c.key + ": artifact.json\n");
    write_file(root_ / "kit" / "artifact.json", c.text);
    const std::string expected = "invalid JSON in " + c.key + " kit/artifact.json: " + c.reader;
    const RunResult packed =
        run_kavc({"pack", "screens/home.json", "--profile", "kit/board.yaml", "-o", "out/app.kavb"}, here());
    EXPECT_EQ(packed.status, 1);
    EXPECT_EQ(packed.err, "Error: " + expected + "\n");
    const std::map<int, json> replies = daemon_replies(
        {{{"method", "compile/pack"},
          {"params", {{"scenes", {"screens/home.json"}}, {"profile", "kit/board.yaml"}, {"output", "out/d.kavb"}}}}},
        here());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies.at(1)["error"], expected) << replies.at(1).dump();
    EXPECT_FALSE(fs::exists(root_ / "out" / "d.kavb"));
  }
}

// A report goes where the build's other outputs go, through the one commit: into folders made
// for it, as the same bytes it prints without a file, and judged with the build before anything
// is written, so a report that cannot be written is named as a bundle would be, and a --fix
// run whose report cannot be written repairs nothing.
TEST_F(BuildRequest, AReportIsWrittenAsTheBuildsOtherOutputsAre) {
  write_file(root_ / "screens" / "home.json", kRedByName);
  for (const std::string command : {"diagnose", "verify"}) {
    SCOPED_TRACE(command);
    const RunResult printed = run_kavc({command, "screens/home.json"}, here());
    const std::string report = "reports/" + command + "/report.json";
    const RunResult written = run_kavc({command, "screens/home.json", "-o", report}, here());
    EXPECT_EQ(written.status, printed.status);
    EXPECT_EQ(written.err, printed.err);
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(read_file(root_ / report), printed.out);
    EXPECT_NE(printed.out.find("KAVC-RS-SCHEMA-FIELD"), std::string::npos) << printed.out;

    fs::create_directories(root_ / "taken.json");
    const RunResult fixed = run_kavc({command, "screens/home.json", "--fix", "-o", "taken.json"}, here());
    EXPECT_EQ(fixed.status, 1);
    EXPECT_EQ(fixed.err, "Error: cannot write taken.json: a directory is in the way\n");
    EXPECT_EQ(read_file(root_ / "screens" / "home.json"), kRedByName);
  }
  // A context that cannot be read has its report, of no compile, written as any other.
  write_file(root_ / "broken.context.json", "{");
  const RunResult broken = run_kavc({"verify", "--context", "broken.context.json", "-o", "reports/v.json"}, here());
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err, "Error: application verification failed\n");
  const json report = read_json(root_ / "reports" / "v.json");
  EXPECT_EQ(report["status"], "context_error");
  ASSERT_EQ(report["diagnostics"].size(), 1u) << report.dump();
  EXPECT_EQ(report["diagnostics"][0]["file"], "broken.context.json");
}

// A pack's dependency file lists what the build was named and what it read, taken once every
// file of the pack is made: the same list whatever number of scenes are made at once. The
// profile file is among them, and so are the capability and calibration artifacts it names.
TEST_F(BuildRequest, TheDependencyFileIsTheSameWhateverTheJobs) {
  write_file(root_ / "screens" / "about.json", std::string(kGreenScene).replace(11, 4, "info"));
  write_file(root_ / "kit" / "board.yaml", "pixel_format: rgb565\ncapability: cap.json\ncalibration: cal.json\n");
  write_file(root_ / "kit" / "cap.json", R"({"schema_version": 1, "board": "b1", "target": "keltra", "panel": "p",)"
                                         R"( "qiv_revision": "r7", "pixel_formats": ["RGB565"], "codecs": ["store"],)"
                                         R"( "alpha_modes": ["opaque"], "acceleration": {}})");
  write_file(root_ / "kit" / "cal.json", R"({"schema_version": 1, "board": "b1", "target": "keltra", "measured_at": )"
                                         R"("2024-02-29", "status": "fresh", "qiv_revision": "r7", "metrics": {}})");
  const std::string scenes = (root_ / "screens/about.json").string() + " " + (root_ / "screens/home.json").string();
  const struct {
    std::string profile;
    std::string read;  ///< what the dependency file lists, the scenes left out
  } cases[] = {
      {"board.yaml", (root_ / "board.yaml").string() + " "},
      {"kit/board.yaml", (root_ / "kit/board.yaml").string() + " " + (root_ / "kit/cal.json").string() + " " +
                             (root_ / "kit/cap.json").string() + " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    std::vector<std::string> dependencies;
    for (const std::string jobs : {"1", "8"}) {
      SCOPED_TRACE(jobs);
      RunOptions options = here();
      options.set_env["KAVC_JOBS"] = jobs;
      const RunResult packed = run_kavc({"pack", "screens/home.json", "screens/about.json", "-o", "out/app.kavb",
                                         "--api-header", "app.h", "--depfile", "out/app.d", "--profile", c.profile},
                                        options);
      ASSERT_EQ(packed.status, 0) << packed.err;
      dependencies.push_back(read_file(root_ / "out" / "app.d"));
    }
    EXPECT_EQ(dependencies[0], dependencies[1]);
    EXPECT_EQ(dependencies[0], "out/app.kavb: " + c.read + scenes + "\n");
  }
}

}  // namespace
}  // namespace kav::e2e
