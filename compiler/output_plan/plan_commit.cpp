// Writing a plan: its files committed in one batch, all or none, and a failed commit told as
// the build's failure.

#include "compiler/output_plan/output_plan.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "compiler/support/atomic_write.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

/// Files flushed to the device at once by a commit: flushing is mostly waiting, so this does
/// not follow the number of cores. A writer is started for every `kFilesPerWriter` files: a
/// scene's few files are written on the calling thread alone, where starting threads would cost
/// more than the waits they overlap.
constexpr unsigned kCommitWriters = 8;
constexpr std::size_t kFilesPerWriter = 16;

}  // namespace

PlanFailure plan_commit_failure(const PlanCommitFailure& failure) {
  const std::string path = display_path(failure.path);
  PlanFailure described;
  described.stop = PlanStop::Failed;
  switch (failure.step) {
    case AtomicCommitFailure::Step::Directory:
      described.message = "failed to create directory " + display_path(failure.path.parent_path()) + ": " +
                          failure.error.message;
      break;
    case AtomicCommitFailure::Step::InTheWay:
      described.message = "cannot write " + path + ": " + failure.error.message;
      break;
    case AtomicCommitFailure::Step::Write:
      described.message = "failed to write " + path;
      described.causes.push_back(failure.error.message);
      break;
  }
  return described;
}

std::expected<void, PlanCommitFailure> commit_files(std::span<const PlannedFile> files, void (*before_renames)()) {
  if (files.empty()) return {};
  std::vector<AtomicFile> batch;
  batch.reserve(files.size());
  for (const PlannedFile& file : files) {
    AtomicFile one{file.path, file.bytes, file.keep_if_unchanged, file.judged};
    if (file.replaces) one.replaces = std::span<const std::uint8_t>(*file.replaces);
    one.makes_folder = file.makes_folder;
    batch.push_back(std::move(one));
  }
  const auto writers = static_cast<unsigned>(std::clamp<std::size_t>(batch.size() / kFilesPerWriter, 1, kCommitWriters));
  if (auto committed = commit_files_atomic(batch, writers, before_renames); !committed)
    return std::unexpected(PlanCommitFailure{committed.error().step, files[committed.error().index].path,
                                              std::move(committed.error().error), committed.error().index});
  return {};
}

std::expected<void, PlanCommitFailure> commit_plan(const ProjectPlan& plan, void (*before_renames)()) {
  return commit_files(plan.files, before_renames);
}

}  // namespace kav
