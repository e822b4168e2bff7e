// What a compile reads through, as one value: each step below returns a copy that differs
// from its original in one of its parts and shares the others with it.

#include "compiler/filesystem/filesystem.h"

#include "compiler/filesystem/fs_internal.h"
#include "compiler/filesystem/source_overrides.h"
#include "compiler/filesystem/workspace.h"

namespace kav {

FileReads::FileReads(std::shared_ptr<VirtualWorkspace> workspace) : workspace_(std::move(workspace)) {}

FileReads FileReads::with_overrides(SourceOverrides overrides) const {
  FileReads reads = *this;
  reads.overrides_ = std::make_shared<const SourceOverrides>(std::move(overrides));
  return reads;
}

FileReads FileReads::as_written() const {
  FileReads reads = *this;
  reads.overrides_.reset();
  return reads;
}

FileReads FileReads::on_disk() const {
  FileReads reads = as_written();
  reads.workspace_.reset();
  return reads;
}

FileReads FileReads::recorded() const {
  if (record_) return *this;
  FileReads reads = *this;
  reads.record_ = std::make_shared<DependencyRecord>();
  return reads;
}

FileReads FileReads::recorded_apart() const {
  FileReads reads = *this;
  reads.record_ = std::make_shared<DependencyRecord>();
  return reads;
}

}  // namespace kav
