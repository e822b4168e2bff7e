#pragma once
// Writes one generated file. Private to compiler/codegen.

#include <filesystem>
#include <string_view>

#include "compiler/support/result.h"

namespace kav {

class FileReads;

/// Inside a virtual workspace through its recorded outputs; on disk through
/// a temporary sibling moved over the target, so a reader (a build tool
/// reading the depfile) never sees half a file.
[[nodiscard]] Result<void> write_generated_file(const FileReads& reads, const std::filesystem::path& path,
                                                std::string_view text);

}  // namespace kav
