#pragma once
// Test fixtures of the file layer: a scratch directory on disk and an
// in-memory workspace built from path/text pairs.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "compiler/filesystem/filesystem.h"

namespace kav::testing {

/// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavc-fs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = std::filesystem::canonical(pattern);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(std::string_view relative) const { return root_ / relative; }

  /// Writes `text` to `relative`, creating its folders.
  std::filesystem::path write(std::string_view relative, std::string_view text) const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private:
  std::filesystem::path root_;
};

/// Runs in another working directory for the guard's life.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& path)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

/// A workspace whose inputs are the given (virtual path, text) pairs.
inline std::shared_ptr<VirtualWorkspace> make_workspace(
    std::initializer_list<std::pair<std::string_view, std::string_view>> inputs,
    std::uint64_t budget = 1 << 20) {
  auto workspace = std::make_shared<VirtualWorkspace>();
  for (const auto& [path, text] : inputs) workspace->inputs.emplace(path, bytes_of(text));
  workspace->output_budget = budget;
  return workspace;
}

}  // namespace kav::testing
