// kavc bundle end to end: the members pack wrote, bundled again, give pack's bundle byte for
// byte; bad members end the run with their message and leave no output. The project summary in
// its two forms is checked here too.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// The screen name goes into the JSON unescaped, so it must hold no quotes or backslashes. An x
// from 0 to 144 keeps the 16-wide rectangle inside the 160-wide screen.
std::string bundle_e2e_scene(std::string_view screen, int x) {
  return R"({"screen":")" + std::string(screen) + R"(","w":160,"h":120,"objects":[{"type":"rect","x":)" +
         std::to_string(x) + R"(,"y":0,"w":16,"h":16,"bg_color":"#00FF00"}]})";
}

// A project folder with the start of a pack command line, to which a test adds its own "-o". The
// order of members matters: dir is initialised from temp, so temp has to be declared before it.
// Holding the folder through a pointer lets a returned project hand over the same TempDir object.
struct BundleE2eProject {
  std::unique_ptr<kav::testing::TempDir> temp = std::make_unique<kav::testing::TempDir>();
  fs::path dir = temp->root();
  std::vector<std::string> pack_args{"pack"};
};

BundleE2eProject bundle_e2e_project() {
  BundleE2eProject p;
  int x = 0;
  // The order here becomes the member order: home is packed as scene0 and settings as scene1.
  // Naming the element type std::string turns the literals into strings that + can join.
  for (const std::string name : {"home", "settings"}) {
    // x grows before it is used, so home gets 8 and settings 16, and the scenes differ in geometry
    // as well as in name.
    write_file(p.dir / (name + ".json"), bundle_e2e_scene(name, x += 8));
    p.pack_args.push_back((p.dir / (name + ".json")).string());
  }
  return p;
}

TEST(BundleCommandRoad, BundleOfPackedMembersIsPacksBundle) {
  BundleE2eProject p = bundle_e2e_project();
  const fs::path packed = p.dir / "out" / "app.kavb";
  std::vector<std::string> args = p.pack_args;
  args.insert(args.end(), {"-o", packed.string()});
  RunResult r = run_kavc(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // Neither "again" nor "deeper" exists yet, so the run also has to create the output's missing
  // parent folders.
  const fs::path rebundled = p.dir / "again" / "deeper" / "app.kavb";
  r = run_kavc({"bundle", (p.dir / "out" / "scene0" / "home.ksb").string(),
                (p.dir / "out" / "scene1" / "settings.ksb").string(), "-o", rebundled.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const std::string expected = read_file(packed);
  // Guards the comparison below: two files that both read as empty would compare equal and prove
  // nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(read_file(rebundled) == expected);
  // An older file at the output is replaced as a whole, and nothing is left beside it.
  write_file(rebundled, "older");
  r = run_kavc({"bundle", (p.dir / "out" / "scene0" / "home.ksb").string(),
                (p.dir / "out" / "scene1" / "settings.ksb").string(), "-o", rebundled.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_file(rebundled) == expected);
  // A temporary file left in the folder would make the count 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(rebundled.parent_path()), fs::directory_iterator{}), 1);
}

// A member that cannot be packed, or an output over a file the pack read, ends the run with
// status 1; nothing is written and what the pack read stays as it was.
TEST(BundleCommandRoad, BadMembersFailWithStatusOneAndWriteNothing) {
  BundleE2eProject p = bundle_e2e_project();
  std::vector<std::string> args = p.pack_args;
  args.insert(args.end(), {"-o", (p.dir / "out" / "app.kavb").string()});
  // The good pack has to come first: it supplies the members, the sidecar and the bundle that the
  // cases below misuse.
  ASSERT_EQ(run_kavc(args).status, 0);
  write_file(p.dir / "empty.ksb", "");
  // The member is copied without its home.execution.json, so the container itself is sound and
  // only the sidecar is absent.
  write_file(p.dir / "lonely" / "home.ksb", read_file(p.dir / "out" / "scene0" / "home.ksb"));
  const fs::path scene0 = p.dir / "out" / "scene0";
  const std::string home = (scene0 / "home.ksb").string();
  const std::string sidecar = (scene0 / "home.execution.json").string();
  const std::string lonely = (p.dir / "lonely" / "home.ksb").string();
  // No step here creates the "new" folder, so its absence after a run shows that not even the
  // output's parent was made.
  const std::string fresh = (p.dir / "new" / "x.kavb").string();
  // An output over a file the pack read (a member, or a scene member's sidecar), by whichever
  // spelling, is refused naming that file as the pack read it.
  const std::string over_home = (scene0 / "." / "home.ksb").string();
  // Both spellings differ from the member paths as text but lead to the same files, so comparing
  // plain path strings would miss them.
  const std::string over_sidecar = (scene0 / ".." / "scene0" / "home.execution.json").string();
  // The third case puts a good member first, so its error shows that later members are examined
  // too. Errors about a file's contents name it by file name alone, while a missing member, or one
  // without its sidecar, is named by its full path.
  const struct {
    std::vector<std::string> members;
    std::string output;
    std::string error;
  } cases[] = {
      {{(p.dir / "nothing.ksb").string()}, fresh,
       "Error: " + (p.dir / "nothing.ksb").string() + ": No such file or directory (os error 2)\n"},
      {{(p.dir / "empty.ksb").string()}, fresh, "Error: empty.ksb: too small for a container header\n"},
      {{home, (p.dir / "out" / "app.kavb").string()}, fresh, "Error: app.kavb: unknown container magic 0x4256414b\n"},
      {{lonely}, fresh,
       "Error: " + lonely + ": missing valid requirements sidecar " + (p.dir / "lonely" / "home.execution.json").string() +
           "; rebuild the scene with kavc 0.13.0: No such file or directory (os error 2)\n"},
      {{home}, over_home, "Error: output " + over_home + " is the input " + home + "; choose another output path\n"},
      {{home}, over_sidecar,
       "Error: output " + over_sidecar + " is the input " + sidecar + "; choose another output path\n"},
  };
  const std::string home_before = read_file(home);
  const std::string sidecar_before = read_file(sidecar);
  for (const auto& item : cases) {
    SCOPED_TRACE(item.error);
    std::vector<std::string> bundle_args{"bundle"};
    bundle_args.insert(bundle_args.end(), item.members.begin(), item.members.end());
    bundle_args.insert(bundle_args.end(), {"-o", item.output});
    RunResult r = run_kavc(bundle_args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, item.error);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(p.dir / "new"));
    EXPECT_EQ(read_file(home), home_before);
    EXPECT_EQ(read_file(sidecar), sidecar_before);
  }
}

// `kavc bundle` and the daemon's compile/pack of members are one layout of the one build: the
// same bundle, the same refusal of an output over a member's requirements sidecar (which is
// left as it was), and the bundle written through pack's commit, whose failure reads as pack's
// and leaves no folder it made.
TEST(BundleCommandRoad, TheCommandLineAndTheDaemonPackMembersAlike) {
  BundleE2eProject p = bundle_e2e_project();
  std::vector<std::string> args = p.pack_args;
  args.insert(args.end(), {"-o", (p.dir / "out" / "app.kavb").string()});
  ASSERT_EQ(run_kavc(args).status, 0);
  const std::string home = (p.dir / "out" / "scene0" / "home.ksb").string();
  const std::string sidecar = (p.dir / "out" / "scene0" / "home.execution.json").string();
  const std::string sidecar_before = read_file(sidecar);
  const RunResult cli = run_kavc({"bundle", home, "-o", (p.dir / "cli" / "app.kavb").string()});
  ASSERT_EQ(cli.status, 0) << cli.err;

  RunOptions in_project;
  // The daemon runs in the project folder, so its relative output "daemon/app.kavb" lands under
  // p.dir, where it is read back below.
  in_project.cwd = p.dir.string();
  std::string printed;
  // Replies are looked up by request id, 1 for the first request and 2 for the second. The first
  // should succeed; the second aims its output at the sidecar of its own member.
  const std::map<int, nlohmann::json> replies = daemon_replies(
      {{{"method", "compile/pack"}, {"params", {{"members", {home}}, {"output", "daemon/app.kavb"}}}},
       {{"method", "compile/pack"}, {"params", {{"members", {home}}, {"output", sidecar}}}}},
      in_project, &printed);
  // at() throws for a missing id, so the count is asserted first, with what the daemon printed as
  // the failure text.
  ASSERT_EQ(replies.size(), 2u) << printed;
  ASSERT_TRUE(replies.at(1).value("ok", false)) << replies.at(1).dump();
  EXPECT_EQ(read_file(p.dir / "daemon" / "app.kavb"), read_file(p.dir / "cli" / "app.kavb"));
  // The wording both sides share: the daemon returns it bare in "error", while the command line
  // puts "Error: " before it and a newline after it.
  const std::string refusal = "output " + sidecar + " is the input " + sidecar + "; choose another output path";
  EXPECT_EQ(replies.at(2)["errorInfo"].value("code", ""), "KAVC-DAEMON-INVALID-PARAM") << replies.at(2).dump();
  EXPECT_EQ(replies.at(2).value("error", ""), refusal);

  const RunResult over = run_kavc({"bundle", home, "-o", sidecar});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, "Error: " + refusal + "\n");
  EXPECT_EQ(read_file(sidecar), sidecar_before);

  // A regular file stands where the output needs a folder, so "plain/deep" cannot be created.
  write_file(p.dir / "plain", "a file, not a folder");
  const RunResult blocked = run_kavc({"bundle", home, "-o", (p.dir / "plain" / "deep" / "app.kavb").string()});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(blocked.err.starts_with("Error: failed to create directory " + (p.dir / "plain" / "deep").string() + ": "))
      << blocked.err;
  EXPECT_TRUE(fs::is_regular_file(p.dir / "plain"));
}

TEST(BundleCommandRoad, MembersOfDifferentTargetsAreRefusedWithTheirIds) {
  BundleE2eProject p = bundle_e2e_project();
  for (const char* format : {"rgb565", "rgb888"}) {
    const fs::path out = p.dir / format;
    RunResult r = run_kavc({"build", (p.dir / "home.json").string(), "-o", out.string(), "--pixel-format", format});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  RunResult r = run_kavc({"bundle", (p.dir / "rgb565" / "home.ksb").string(), (p.dir / "rgb888" / "home.ksb").string(),
                          "-o", (p.dir / "x.kavb").string()});
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 can match only at the start, so this tests a prefix; the ids after the
  // bracket are left open.
  EXPECT_EQ(r.err.rfind("Error: members target different profiles: [", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(p.dir / "x.kavb"));
}

TEST(BundleCommandRoad, PrettySummaryOnlyForExactlyPretty) {
  BundleE2eProject p = bundle_e2e_project();
  const fs::path packed = p.dir / "out" / "app.kavb";
  std::vector<std::string> args = p.pack_args;
  args.insert(args.end(), {"-o", packed.string()});
  RunOptions pretty;
  pretty.set_env["KAVC_RESOURCE_SUMMARY"] = "pretty";
  RunResult r = run_kavc(args, pretty);
  ASSERT_EQ(r.status, 0) << r.err;
  // The size is measured and not written down, so the expected text does not depend on how many
  // bytes the bundle takes.
  const std::string size = std::to_string(fs::file_size(packed));
  // The fixture has two scenes with one rectangle each and no lists, labels or images, hence the
  // zeros. The whole output is compared, so an added or reordered line fails too.
  EXPECT_EQ(r.out,
            "kavc: Derived scene needs: 2 scenes, 0 lists/wheels, 0 text slots outside lists, 2 total glyph-run "
            "slots, 0 template instances, 0 runtime image targets\n"
            "kavc: Resource usage estimate\n"
            "kavc:   Target profile      : host_rgb565 (RGB565)\n"
            "kavc:   Scenes              : 2\n"
            "kavc:   Bundle flash        : " + size + " B (" + size + " bytes)\n"
            "kavc:   Animation RAM       : 0 B peak / 2.0 MiB limit (0.0% used, 2.0 MiB headroom)\n"
            "kavc:   Image cache RAM     : enabled by default; automatic runtime budget, allocated on demand\n"
            "kavc:   Output              : " + packed.string() + "\n"
            "kavc:   Detailed reports    : " + (p.dir / "out").string() + "\n"
            "kavc:   Internal RAM        : control/task/DMA needs still require the application and display "
            "configuration\n"
            "kavc:   PSRAM               : not specified by target profile\n"
            "kavc:   Dynamic workload    : runtime data/objects are allowed; undeclared peaks are checked at runtime\n"
            "kavc:   Estimate scope      : compiler-known resources only\n"
            "kavc:   Not included        : framebuffers, task stacks, and application allocations\n");
  RunOptions other;
  // Only the capital letter differs, which shows that the value is matched with case; this one
  // gets the one-line form.
  other.set_env["KAVC_RESOURCE_SUMMARY"] = "Pretty";
  r = run_kavc(args, other);
  ASSERT_EQ(r.status, 0) << r.err;
  // The space after the size ends the number; without it an expected 120 would also match 1204.
  EXPECT_EQ(r.out.rfind("kavc: resource-usage bundle_bytes=" + size + " ", 0), 0u) << r.out;
  // The first newline is also the last character, so the output is a single line.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1);
}

}  // namespace
}  // namespace kav::e2e
