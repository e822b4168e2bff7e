/*
 * Sends generated text to fs_write when the reads carry a workspace, and otherwise straight to
 * write_file_atomic.
 */
#include "compiler/codegen/generated_file.h"

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/atomic_write.h"

namespace kav {

Result<void> write_generated_file(const FileReads& reads, const std::filesystem::path& path, std::string_view text) {
  if (reads.workspace() != nullptr) return fs_write(reads, path, text);
  return write_file_atomic(path, text);
}

}  // namespace kav
