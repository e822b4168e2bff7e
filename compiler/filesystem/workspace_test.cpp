#include "compiler/filesystem/filesystem.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "compiler/filesystem/fs_test_support.h"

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
  EXPECT_FALSE(workspace_metadata(*workspace, "/project").has_value());
  workspace->directories.insert("/__kavc_output/empty");
  auto found = workspace_metadata(*workspace, "/__kavc_output/empty");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->is_dir());
}

TEST(WorkspaceScope, InstallsAndRestoresOnEveryWayOut) {
  EXPECT_FALSE(workspace_installed());
  auto outer = make_workspace({{"/project/a.json", "outer"}});
  auto inner = make_workspace({{"/project/a.json", "inner"}});
  {
    WorkspaceScope outer_scope(outer);
    EXPECT_TRUE(workspace_installed());
    EXPECT_EQ(current_workspace(), outer);
    try {
      WorkspaceScope inner_scope(inner);
      EXPECT_EQ(testing::text_of(*fs_read("a.json")), "inner");
      throw std::runtime_error("step failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(current_workspace(), outer);
    EXPECT_EQ(testing::text_of(*fs_read("a.json")), "outer");
  }
  EXPECT_FALSE(workspace_installed());
  EXPECT_EQ(current_workspace(), nullptr);
}

// How a step ends: with a value, with an error value, or by unwinding.
enum class StepEnd { Value, Error, Unwind };

Result<int> run_step(StepEnd end, const std::shared_ptr<VirtualWorkspace>& workspace,
                     const SourceList& sources) {
  WorkspaceScope workspace_scope(workspace);
  return with_source_overrides(sources, [&]() -> Result<int> {
    DependencyRecordingScope recording;
    dependency_record("step.png", FileFingerprint{2, 2});
    EXPECT_EQ(fs_read_to_string("a.json"), "step override");
    EXPECT_EQ(fs_read_to_string("b.json"), "step workspace");
    if (end == StepEnd::Error) return std::unexpected(Error{ErrorKind::InvalidData, "bad", 0});
    if (end == StepEnd::Unwind) throw std::runtime_error("unwound");
    return 1;
  });
}

TEST(PerThreadState, EverySlotIsRestoredWhateverWayTheStepEnds) {
  auto outer = make_workspace({{"/project/a.json", "outer workspace"}});
  auto inner = make_workspace({{"/project/b.json", "step workspace"}});
  const SourceList outer_sources{{"o.json", "outer override"}};
  const SourceList step_sources{{"a.json", "step override"}};
  for (const StepEnd end : {StepEnd::Value, StepEnd::Error, StepEnd::Unwind}) {
    SCOPED_TRACE(static_cast<int>(end));
    // Inside outer scopes: each slot gets the outer value back, and the nested
    // recording scope leaves the shared record in place.
    {
      WorkspaceScope workspace_scope(outer);
      with_source_overrides(outer_sources, [&] {
        DependencyRecordingScope recording;
        dependency_record("kept.png", FileFingerprint{1, 1});
        try {
          EXPECT_EQ(run_step(end, inner, step_sources).has_value(), end == StepEnd::Value);
        } catch (const std::runtime_error&) {
          EXPECT_EQ(end, StepEnd::Unwind);
        }
        EXPECT_EQ(current_workspace(), outer);
        EXPECT_EQ(source_override_lookup("o.json"), "outer override");
        EXPECT_FALSE(source_override_lookup("a.json").has_value());
        EXPECT_EQ(fs_read_to_string("a.json"), "outer workspace");
        EXPECT_EQ(dependency_lookup("kept.png"), (FileFingerprint{1, 1}));
        EXPECT_EQ(dependency_lookup("step.png"), (FileFingerprint{2, 2}));
      });
    }
    // With nothing installed around it, every slot is empty again afterwards.
    try {
      (void)run_step(end, inner, step_sources);
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(workspace_installed());
    EXPECT_FALSE(source_override_lookup("a.json").has_value());
    EXPECT_FALSE(dependency_lookup("step.png").has_value());
    const bool started = dependency_recording_start();
    EXPECT_TRUE(started);  // recording was off again
    dependency_recording_stop(started);
  }
}

TEST(WorkspaceScope, IsInvisibleToOtherThreads) {
  WorkspaceScope scope(make_workspace({}));
  bool seen_elsewhere = true;
  std::thread([&] { seen_elsewhere = workspace_installed(); }).join();
  EXPECT_FALSE(seen_elsewhere);
  EXPECT_TRUE(workspace_installed());
}

}  // namespace
}  // namespace kav
