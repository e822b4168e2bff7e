// What a compile reads through, as one value: each step below returns a copy that differs
// from its original in one of the four parts and shares the other three with it.

#include "compiler/filesystem/filesystem.h"

#include "compiler/filesystem/fs_internal.h"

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

FileReads FileReads::recorded() const {
  if (record_) return *this;
  FileReads reads = *this;
  reads.record_ = std::make_shared<DependencyRecord>();
  return reads;
}

FileReads FileReads::confined_to(std::span<const std::filesystem::path> folders) const {
  FileReads reads = *this;
  reads.confinement_ = read_confinement_of(folders);
  return reads;
}

}  // namespace kav
