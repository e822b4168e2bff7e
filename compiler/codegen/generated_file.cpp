#include "compiler/codegen/generated_file.h"

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/atomic_write.h"

namespace kav {

Result<void> write_generated_file(const std::filesystem::path& path, std::string_view text) {
  if (workspace_installed()) return fs_write(path, text);
  return write_file_atomic(path, text);
}

}  // namespace kav
