/*
 * Checks what a workspace reports at a virtual path, and that each FileReads keeps its own
 * workspace and texts. The metadata tests call workspace_metadata directly, so they pass full
 * normalised paths; the read tests go through FileReads, where "a.json" stands for
 * "/project/a.json". The later tests make further reads inside a step or copy them to a thread,
 * then check that the original still answers as before. Only the dependency record is meant to be
 * shared.
 */
#include "compiler/filesystem/workspace.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fingerprint.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/filesystem/source_overrides.h"

namespace kav {
namespace {

using testing::make_workspace;

Error workspace_not_found(std::string_view path) {
  return Error{ErrorKind::NotFound, "project file not found: " + std::string(path), 0};
}

TEST(WorkspaceMetadata, FilesAndImplicitDirectories) {
  auto workspace = make_workspace({{"/project/scenes/a.json", "{\"a\":1}"}});
  workspace->outputs.emplace("/__kavc_output/gen/x.h", testing::bytes_of("xy"));
  struct Case {
    std::string_view path;
    bool found;
    bool is_dir;
    std::uint64_t len;
  };
  // No directory is recorded, so the ones found here follow from the two stored files and have
  // length 0. "/project/scene" and "/project/scenes/a" begin a stored key as text but end inside a
  // component, so they must not count as its folders.
  const Case cases[] = {
      {"/project", true, true, 0},
      {"/project/scenes", true, true, 0},
      {"/project/scenes/a.json", true, false, 7},
      {"/project/scene", false, false, 0},
      {"/project/scenes/a", false, false, 0},
      {"/__kavc_output", true, true, 0},
      {"/__kavc_output/gen", true, true, 0},
      {"/__kavc_output/gen/x.h", true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = workspace_metadata(*workspace, c.path);
    if (!c.found) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), workspace_not_found(c.path));
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->is_virtual);
    EXPECT_EQ(got->is_dir(), c.is_dir);
    EXPECT_EQ(got->is_file(), !c.is_dir);
    EXPECT_EQ(got->len(), c.len);
  }
}

TEST(WorkspaceMetadata, EmptyOutputDirectoryExistsOnlyWhenRecorded) {
  auto workspace = make_workspace({});
  EXPECT_FALSE(workspace_metadata(*workspace, "/__kavc_output/empty").has_value());
  // Even the project root is missing while no input lies below it, since folders exist only
  // through stored files or an entry in directories.
  EXPECT_FALSE(workspace_metadata(*workspace, "/project").has_value());
  workspace->directories.insert("/__kavc_output/empty");
  auto found = workspace_metadata(*workspace, "/__kavc_output/empty");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->is_dir());
}

TEST(WorkspaceReads, EachValueReadsItsOwnWorkspace) {
  EXPECT_EQ(FileReads().workspace(), nullptr);
  auto outer = make_workspace({{"/project/a.json", "outer"}});
  auto inner = make_workspace({{"/project/a.json", "inner"}});
  const FileReads outer_reads(outer);
  EXPECT_EQ(outer_reads.workspace(), outer.get());
  try {
    const FileReads inner_reads(inner);
    EXPECT_EQ(testing::text_of(*fs_read(inner_reads, "a.json")), "inner");
    // Thrown while inner_reads is alive, so that it is destroyed by unwinding; outer_reads must
    // come through that unchanged.
    throw std::runtime_error("step failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(outer_reads.workspace(), outer.get());
  EXPECT_EQ(testing::text_of(*fs_read(outer_reads, "a.json")), "outer");
}

// How a step ends: with a value, with an error value, or by unwinding.
enum class StepEnd { Value, Error, Unwind };

/// A step that reads through reads of its own: another workspace, its own texts, and the
/// record of the reads it was given.
Result<int> run_step(StepEnd end, const FileReads& given, const std::shared_ptr<VirtualWorkspace>& workspace,
                     const SourceList& sources) {
  const FileReads reads = FileReads(workspace).with_overrides(build_source_overrides(sources));
  // When the given reads already have a record, the derived ones write into that same record, so
  // the caller sees step.png. When they have none, the new record belongs to the derived reads
  // alone and the given ones stay without.
  const FileReads recording = given.recorded();
  dependency_record(recording, "step.png", FileFingerprint{2, 2});
  // a.json exists only among the step's texts and b.json only in its workspace, so the two reads
  // cover both sources. They come before the exits below, so each kind of ending has done the same
  // work.
  EXPECT_EQ(fs_read_to_string(reads, "a.json"), "step override");
  EXPECT_EQ(fs_read_to_string(reads, "b.json"), "step workspace");
  if (end == StepEnd::Error) return std::unexpected(Error{ErrorKind::InvalidData, "bad", 0});
  if (end == StepEnd::Unwind) throw std::runtime_error("unwound");
  return 1;
}

TEST(WorkspaceReads, AStepsReadsLeaveTheCallersAsTheyWereWhateverWayTheStepEnds) {
  auto outer = make_workspace({{"/project/a.json", "outer workspace"}});
  auto inner = make_workspace({{"/project/b.json", "step workspace"}});
  const SourceList outer_sources{{"o.json", "outer override"}};
  const SourceList step_sources{{"a.json", "step override"}};
  for (const StepEnd end : {StepEnd::Value, StepEnd::Error, StepEnd::Unwind}) {
    SCOPED_TRACE(static_cast<int>(end));
    // The caller's reads keep their workspace and texts, and a step that records into them
    // leaves its entries in the one record.
    {
      const FileReads caller =
          FileReads(outer).with_overrides(build_source_overrides(outer_sources)).recorded();
      dependency_record(caller, "kept.png", FileFingerprint{1, 1});
      try {
        // Only StepEnd::Value gives a value. If the Unwind step returned instead of throwing, it
        // would give 1 and fail this comparison, so the catch below needs no flag to prove it was
        // reached.
        EXPECT_EQ(run_step(end, caller, inner, step_sources).has_value(), end == StepEnd::Value);
      } catch (const std::runtime_error&) {
        EXPECT_EQ(end, StepEnd::Unwind);
      }
      EXPECT_EQ(caller.workspace(), outer.get());
      EXPECT_EQ(source_override_lookup(caller, "o.json"), "outer override");
      EXPECT_FALSE(source_override_lookup(caller, "a.json").has_value());
      // The step overrode this same path in its own reads, so getting the outer workspace's text
      // shows that neither its texts nor its workspace reached the caller.
      EXPECT_EQ(fs_read_to_string(caller, "a.json"), "outer workspace");
      EXPECT_EQ(dependency_lookup(caller, "kept.png"), (FileFingerprint{1, 1}));
      EXPECT_EQ(dependency_lookup(caller, "step.png"), (FileFingerprint{2, 2}));
    }
    // Given reads with nothing in them, the step leaves them with nothing.
    const FileReads none;
    try {
      (void)run_step(end, none, inner, step_sources);
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(none.workspace(), nullptr);
    EXPECT_FALSE(source_override_lookup(none, "a.json").has_value());
    EXPECT_FALSE(dependency_lookup(none, "step.png").has_value());
    EXPECT_EQ(none.record(), nullptr);  // they still record nothing
  }
}

// A copy handed to another thread reads the same workspace: a worker of a compile reads what
// its caller reads.
TEST(WorkspaceReads, ACopyOnAnotherThreadReadsTheSameWorkspace) {
  const FileReads reads(make_workspace({{"/project/a.json", "shared"}}));
  Result<std::string> seen_elsewhere;
  // The lambda owns its copy of the reads and refers only to the result. The join ends the thread
  // before seen_elsewhere is read below, so the two threads do not touch it at once.
  std::thread([&seen_elsewhere, copy = reads] { seen_elsewhere = fs_read_to_string(copy, "a.json"); }).join();
  EXPECT_EQ(seen_elsewhere, "shared");
  EXPECT_NE(reads.workspace(), nullptr);
}

}  // namespace
}  // namespace kav
