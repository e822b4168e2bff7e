// The folders a compile's reads of the disk may be confined to: judged where a path really
// leads, refused with the place it leads to, carried to the workers of a compile in their copy
// of the reads, and no bound at all for reads without one.

#include "compiler/filesystem/filesystem.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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
  }
};

Error outside_error(const std::filesystem::path& resolved) {
  return Error{ErrorKind::InvalidInput, resolved.string() + " is outside the project root", 0};
}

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

TEST(ReadConfinement, EveryReadOfTheDiskIsRefusedOutsideWithThePlaceItLeadsTo) {
  ConfinedProject p;
  const std::filesystem::path link = p.project / "scenes/out.txt";
  std::array<std::uint8_t, 4> head{};
  {
    const FileReads reads = FileReads().confined_to(std::vector{p.project});
    EXPECT_EQ(fs_read_to_string(reads, p.project / "scenes/a.txt"), "inside");
    EXPECT_EQ(fs_read(reads, link).error(), outside_error(p.outside));
    EXPECT_EQ(fs_read_to_string(reads, link).error(), outside_error(p.outside));
    EXPECT_EQ(read_tracked_file(reads, link).error(), outside_error(p.outside));
    EXPECT_EQ(fs_read_prefix(reads, link, 2).error(), outside_error(p.outside));
    EXPECT_EQ(fs_read_head(reads, link, head).error(), outside_error(p.outside));
    EXPECT_EQ(fingerprint_asset(reads, link).error(), outside_error(p.outside));
    EXPECT_EQ(fs_read_dir(reads, p.project / "folder").error(), outside_error(p.dir / "outside"));
    EXPECT_EQ(check_read_confinement(reads, p.project / "../outside/secret.txt").error(), outside_error(p.outside));
    EXPECT_TRUE(check_read_confinement(reads, p.project / "in.txt").has_value());
  }
  // Without a confinement nothing is bounded, and the direct reads know none.
  const FileReads reads;
  EXPECT_EQ(fs_read_to_string(reads, link), "secret");
  EXPECT_EQ(os_read_to_string(link), "secret");
  EXPECT_TRUE(check_read_confinement(reads, p.outside).has_value());
}

TEST(ReadConfinement, AWorkerThatTakesItsCallersReadsIsConfinedAlike) {
  ConfinedProject p;
  const FileReads caller = FileReads().confined_to(std::vector{p.project});
  Result<std::string> inside, outside;
  Result<std::string> unconfined;
  std::thread worker([&, reads = caller] {
    unconfined = fs_read_to_string(FileReads(), p.outside);  // reads of its own are unconfined
    inside = fs_read_to_string(reads, p.project / "scenes/a.txt");
    outside = fs_read_to_string(reads, p.outside);
  });
  worker.join();
  EXPECT_EQ(unconfined, "secret");
  EXPECT_EQ(inside, "inside");
  EXPECT_EQ(outside.error(), outside_error(p.outside));
}

}  // namespace
}  // namespace kav
