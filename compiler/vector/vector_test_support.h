#pragma once
// Test helpers of the vector area: drawings held in an in-memory project.

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/vector/vector.h"

namespace kav::testing {

/// SVG files in an in-memory project, and the reads that see them.
class SvgProject {
 public:
  SvgProject(std::initializer_list<std::pair<std::string, std::string>> files) : reads_(make(files)) {}

  [[nodiscard]] const FileReads& reads() const { return reads_; }

 private:
  static std::shared_ptr<VirtualWorkspace> make(std::initializer_list<std::pair<std::string, std::string>> files) {
    auto workspace = std::make_shared<VirtualWorkspace>();
    for (const auto& [path, text] : files) {
      workspace->inputs.emplace("/project/" + path, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    return workspace;
  }

  FileReads reads_;
};

/// The render tree of `text`, checked in `mode`; fails the test when it cannot be read.
inline SvgTree tree_of(std::string_view text, SvgCheckMode mode = SvgCheckMode::Strict) {
  auto tree = load_svg_tree("t.svg", text, mode);
  EXPECT_TRUE(tree.has_value()) << (tree ? "" : tree.error().message());
  return tree ? std::move(*tree) : SvgTree{};
}

/// The error text of reading `text`, or "" when it reads.
inline std::string load_error(std::string_view text, SvgCheckMode mode = SvgCheckMode::Strict) {
  auto tree = load_svg_tree("t.svg", text, mode);
  return tree ? std::string() : tree.error().message();
}

}  // namespace kav::testing
