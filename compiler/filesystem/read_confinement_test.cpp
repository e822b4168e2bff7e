// The folders a path may be confined to: judged where the path really leads, every link on it
// followed, a link to a file or folder not made yet included.

#include "compiler/filesystem/read_confinement.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/filesystem/fs_test_support.h"

namespace kav {
namespace {

using testing::TempDir;

/// project/ with a file, a link out of it and a link within it; outside/ beside it.
struct ConfinedProject {
  TempDir dir;
  std::filesystem::path project = dir / "project";
  std::filesystem::path outside = dir / "outside" / "secret.txt";

  ConfinedProject() {
    dir.write("project/scenes/a.txt", "inside");
    dir.write("outside/secret.txt", "secret");
    std::filesystem::create_symlink(outside, project / "scenes" / "out.txt");
    std::filesystem::create_symlink(project / "scenes" / "a.txt", project / "in.txt");
    std::filesystem::create_symlink(dir / "outside", project / "folder");
    // Links whose targets are not made yet: one out of the project, one within it, one to a
    // folder out of it, one that goes round.
    std::filesystem::create_symlink("../outside/escaped.txt", project / "dangling-out.txt");
    std::filesystem::create_symlink("scenes/new.txt", project / "dangling-in.txt");
    std::filesystem::create_symlink("../../outside/missing", project / "scenes" / "gone");
    std::filesystem::create_symlink("loop-b", project / "loop-a");
    std::filesystem::create_symlink("loop-a", project / "loop-b");
  }
};

TEST(ReadConfinement, AdmitsWhatLiesInsideOnceLinksAndParentsAreResolved) {
  ConfinedProject p;
  const std::shared_ptr<const ReadConfinement> confinement = read_confinement_of(std::vector{p.project});
  struct Case {
    std::filesystem::path path;
    bool admitted;
  };
  const Case cases[] = {
      {p.project / "scenes/a.txt", true},
      {p.project / "in.txt", true},                  // a link that stays inside
      {p.project / "scenes/missing.txt", true},      // judged by its components
      {p.project / "scenes/../scenes/a.txt", true},
      {p.project, true},
      {p.outside, false},
      {p.project / "scenes/out.txt", false},         // a link out of the project
      {p.project / "folder/secret.txt", false},      // through a linked folder
      {p.project / "dangling-out.txt", false},       // a link out to a file not made yet
      {p.project / "scenes/gone/x.txt", false},      // through a link out to a folder not made yet
      {p.project / "dangling-in.txt", true},         // a link within to a file not made yet
      {p.project / "folder/../scenes/a.txt", false},  // ".." after a link is taken where it led
      {p.project / "loop-a", false},                 // a loop of links leads nowhere
      {p.project / "../outside/secret.txt", false},
      {p.dir / "project-other/x.txt", false},        // a sibling whose name begins the same
      {std::string((p.project / "scenes/a.txt").string() + std::string(1, '\0') + "x"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(confinement_admits(*confinement, c.path), c.admitted);
  }
  // Several folders admit what any of them holds; none admits nothing.
  EXPECT_TRUE(confinement_admits(*read_confinement_of(std::vector{p.project, p.dir / "outside"}), p.outside));
  EXPECT_FALSE(confinement_admits(*read_confinement_of({}), p.project / "scenes/a.txt"));
}

// A loop of links leads nowhere: it is told apart from a place outside, also when more is
// named below it, and from a link within to a folder not made yet, which leads inside.
TEST(ReadConfinement, TellsALoopOfLinksFromAPlaceOutside) {
  ConfinedProject p;
  std::filesystem::create_symlink("made/later", p.project / "dangling-folder");
  const std::shared_ptr<const ReadConfinement> confinement = read_confinement_of(std::vector{p.project});
  struct Case {
    std::filesystem::path path;
    ConfinedPlace place;
  };
  const Case cases[] = {
      {p.project / "loop-a", ConfinedPlace::LinkLoop},
      {p.project / "loop-b/bundle.kavb", ConfinedPlace::LinkLoop},
      {p.project / "dangling-folder/bundle.kavb", ConfinedPlace::Inside},
      {p.project / "scenes/a.txt", ConfinedPlace::Inside},
      {p.project / "scenes/gone/x.txt", ConfinedPlace::Outside},
      {p.outside, ConfinedPlace::Outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(confined_place(*confinement, c.path), c.place);
  }
}

TEST(ReadConfinement, APathIsInsideARootWhereItReallyLeads) {
  ConfinedProject p;
  std::filesystem::create_symlink(p.project, p.dir / "project-link");
  struct Case {
    std::filesystem::path path;
    std::filesystem::path root;
    bool inside;
  };
  const Case cases[] = {
      {p.project / "scenes/a.txt", p.project, true},
      {p.project / "in.txt", p.project, true},                   // a link that stays inside
      {p.project / "scenes/missing.txt", p.project, true},       // judged by its components
      {p.project / "scenes/../scenes/a.txt", p.project, true},
      {p.project, p.project, true},                              // the root itself
      {p.project / "scenes/a.txt", p.project / "scenes/../", true},  // the root resolved too
      {p.project / "scenes/a.txt", p.dir / "project-link", true},    // a root that is a link
      {p.dir / "project-link/scenes/a.txt", p.project, true},
      {p.outside, p.project, false},
      {p.project / "scenes/out.txt", p.project, false},          // a link out of the root
      {p.project / "folder/secret.txt", p.project, false},       // through a linked folder
      {p.project / "dangling-out.txt", p.project, false},        // a link out to a file not made yet
      {p.project / "scenes/gone/x.txt", p.project, false},       // through a link out to a folder not made yet
      {p.project / "../outside/secret.txt", p.project, false},
      {p.dir / "project-other/x.txt", p.project, false},         // a sibling whose name begins the same
      {p.project, p.project / "scenes", false},                  // a parent of the root
      {std::string((p.project / "scenes/a.txt").string() + std::string(1, '\0') + "x"), p.project, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " in " + c.root.string());
    EXPECT_EQ(path_inside_root(c.path, c.root), c.inside);
  }
}

}  // namespace
}  // namespace kav
