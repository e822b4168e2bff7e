/*
 * Exercises check_outputs_apart in two settings: on real files in a temporary folder, where links
 * and spellings both matter, and in a workspace, where normalised virtual paths are compared. The
 * disk tests are tables whose rows hold paths and an expected message; a row without a message
 * must be accepted. Two helpers build the refusal texts from paths exactly as a row spells them,
 * so a message that showed a resolved path would fail. The workspace tests pair each refusal with
 * targets that must pass.
 */
#include "compiler/filesystem/output_targets.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

std::string refused(const std::string& output, const std::string& input) {
  return "output " + output + " is the input " + input + "; choose another output path";
}

// The folder keeps the spelling of the input, a trailing slash included: "alias/img/" appears that
// way in the expected text.
std::string in_folder(const std::string& output, const std::string& folder) {
  return "output " + output + " lies in the input folder " + folder + "; choose another output path";
}

// One project folder: a scene, a picture, a symbolic link to the scene, a hard link to the
// picture and a link to the folder itself. The test runs inside the temporary folder, so
// relative spellings are relative to it.
class CheckOutputsApartTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so temp_ has its root before cwd_ takes it.
  CheckOutputsApartTest() : cwd_(temp_.root()) {
    temp_.write("app/s.json", "{}");
    temp_.write("app/img/a.png", "png");
    fs::create_directories(temp_ / "app/sub");
    fs::create_symlink(temp_ / "app/s.json", temp_ / "link.json");
    // A hard link has no target to resolve, and its path shares nothing with app/img/a.png. Only
    // comparing the existing files themselves can show that the two names are one file.
    fs::create_hard_link(temp_ / "app/img/a.png", temp_ / "hard.png");
    fs::create_directory_symlink(temp_ / "app", temp_ / "alias");
  }

  // Must stay declared before cwd_, which is built from its root and is destroyed before it.
  kav::testing::TempDir temp_;
  kav::testing::WorkingDirectory cwd_;
};

TEST_F(CheckOutputsApartTest, RefusesATargetThatIsAnInputByAnySpellingOrLink) {
  const FileReads reads;
  struct Case {
    const char* name;
    std::vector<fs::path> targets;
    std::vector<fs::path> inputs;
    std::optional<std::string> want;  // none: apart
  };
  // The root is known only at run time, and the message repeats the absolute spelling, so the
  // expected text is built from it too.
  const std::string abs = temp_.root().string();
  // Three rows pin which clash is reported. Of out/r.json, hard.png and link.json, hard.png is
  // refused although link.json matches an earlier input, so target order decides first. app/s.json
  // is reported against link.json, the earlier of two inputs that are its file. hard.png is
  // reported as an input although app/img/a.h, an earlier target, lies in an input folder, so
  // identity comes before the folder rule.
  const Case cases[] = {
      {"same text", {"app/s.json"}, {"app/s.json"}, refused("app/s.json", "app/s.json")},
      {"leading ./", {"./app/s.json"}, {"app/s.json"}, refused("./app/s.json", "app/s.json")},
      {"through ..", {"app/sub/../s.json"}, {"app/s.json"}, refused("app/sub/../s.json", "app/s.json")},
      {"doubled slash", {"app//s.json"}, {"app/s.json"}, refused("app//s.json", "app/s.json")},
      {"absolute against relative", {abs + "/app/s.json"}, {"app/s.json"},
       refused(abs + "/app/s.json", "app/s.json")},
      {"target is a link to the input", {"link.json"}, {"app/s.json"}, refused("link.json", "app/s.json")},
      {"input named through a link", {"app/s.json"}, {"link.json"}, refused("app/s.json", "link.json")},
      {"hard link", {"hard.png"}, {"app/img/a.png"}, refused("hard.png", "app/img/a.png")},
      {"through a linked folder", {"alias/img/a.png"}, {"app/img/a.png"},
       refused("alias/img/a.png", "app/img/a.png")},
      // Neither exists yet: the place the write would make decides.
      {"new file, two spellings", {"alias/new.json"}, {"app/./new.json"},
       refused("alias/new.json", "app/./new.json")},
      {"missing folder then ..", {"app/missing/../s.json"}, {"app/s.json"},
       refused("app/missing/../s.json", "app/s.json")},
      {"the first input of its file is named", {"app/s.json"}, {"app/img/a.png", "link.json", "app/s.json"},
       refused("app/s.json", "link.json")},
      {"the first target is refused first", {"out/r.json", "hard.png", "link.json"}, {"app/s.json", "app/img/a.png"},
       refused("hard.png", "app/img/a.png")},
      {"beside the input", {"app/s.kavb", "app/img/a.png.h", "app/sub/s.json"}, {"app/s.json", "app/img/a.png"},
       std::nullopt},
      {"a missing folder of the same name", {"app/missing/s.json"}, {"app/s.json"}, std::nullopt},
      // A folder the command reads takes no output anywhere below it.
      {"in an input folder", {"app/img/a.h"}, {"app/img"}, in_folder("app/img/a.h", "app/img")},
      {"below an input folder", {"app/sub/new/x.json"}, {"app"}, in_folder("app/sub/new/x.json", "app")},
      {"in a folder named through a link", {"app/img/a.h"}, {"alias/img/"}, in_folder("app/img/a.h", "alias/img/")},
      {"a name that only begins like the folder", {"app/img2/a.h", "app/imgs"}, {"app/img"}, std::nullopt},
      {"an input file is named before a folder", {"app/img/a.h", "hard.png"}, {"app/img", "app/img/a.png"},
       refused("hard.png", "app/img/a.png")},
      {"no inputs", {"app/s.json"}, {}, std::nullopt},
      {"no targets", {}, {"app/s.json"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<void> apart = check_outputs_apart(reads, c.targets, c.inputs);
    if (!c.want) {
      // The message is read only when the expectation fails, which is when an error exists.
      EXPECT_TRUE(apart.has_value()) << apart.error().message;
      continue;
    }
    // Leaves the test if the plan was accepted, because error() may be read only from a refused
    // result.
    ASSERT_FALSE(apart.has_value());
    // Comparing the whole Error holds the kind and the zero beside the message, not just the text.
    EXPECT_EQ(apart.error(), (Error{ErrorKind::InvalidInput, *c.want, 0}));
  }
}

TEST_F(CheckOutputsApartTest, RefusesTwoTargetsThatAreOneFile) {
  const FileReads reads;
  struct Case {
    std::vector<fs::path> targets;
    std::optional<std::string> want;
  };
  // The clashing pair need not be adjacent: the second row matches its first and third targets
  // around out/b.json. The last row differs only in letter case or a longer name, and since no out
  // folder is made here, the names alone keep those targets apart.
  const Case cases[] = {
      {{"out/a.S", "out/a.S"}, "outputs out/a.S and out/a.S are the same file; choose another output path"},
      {{"out/a.S", "out/b.json", "./out//a.S"},
       "outputs out/a.S and ./out//a.S are the same file; choose another output path"},
      {{"link.json", "app/s.json"}, "outputs link.json and app/s.json are the same file; choose another output path"},
      {{"out/a.S", "out/a.s", "out/a.S.json"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targets.back().string());
    // With no inputs, a refusal can come only from two targets being one file.
    const Result<void> apart = check_outputs_apart(reads, c.targets, {});
    if (!c.want) {
      EXPECT_TRUE(apart.has_value()) << apart.error().message;
      continue;
    }
    ASSERT_FALSE(apart.has_value());
    EXPECT_EQ(apart.error().message, *c.want);
  }
}

TEST(CheckOutputsApart, InAWorkspaceComparesTheProjectPaths) {
  const FileReads reads(kav::testing::make_workspace({{"/project/s.json", "{}"}}));
  // A relative path counts from /project, so this and "/project/./s.json" both normalise to
  // /project/s.json.
  const std::vector<fs::path> inputs{"s.json"};
  const std::vector<fs::path> same{"/project/./s.json"};
  const Result<void> refused_write = check_outputs_apart(reads, same, inputs);
  ASSERT_FALSE(refused_write.has_value());
  EXPECT_EQ(refused_write.error().message, refused("/project/./s.json", "s.json"));
  // The same file name under the other root is a different virtual path, so it clashes with
  // nothing.
  const std::vector<fs::path> output{"/__kavc_output/s.json"};
  EXPECT_TRUE(check_outputs_apart(reads, output, inputs).has_value());
}

TEST(CheckOutputsApart, InAWorkspaceAFolderOfInputsTakesNoOutput) {
  const FileReads reads(kav::testing::make_workspace({{"/project/comps/badge.json", "{}"}}));
  const std::vector<fs::path> inputs{"/project/comps"};
  const std::vector<fs::path> inside{"/project/comps/app.api.json"};
  const Result<void> refused_write = check_outputs_apart(reads, inside, inputs);
  ASSERT_FALSE(refused_write.has_value());
  EXPECT_EQ(refused_write.error().message, in_folder("/project/comps/app.api.json", "/project/comps"));
  // The second path begins with the same characters as /project/comps, but compsx is another
  // component, so it is not below that folder.
  const std::vector<fs::path> elsewhere{"/__kavc_output/comps/app.api.json", "/project/compsx/a.json"};
  EXPECT_TRUE(check_outputs_apart(reads, elsewhere, inputs).has_value());
}

}  // namespace
}  // namespace kav
