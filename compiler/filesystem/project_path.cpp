// Virtual paths: the rules that turn any caller's path into "/project/..." or
// "/__kavc_output/...", and the component-wise order of the workspace's keys.

#include "compiler/filesystem/workspace.h"

#include <vector>

#include "compiler/filesystem/fs_internal.h"
#include "compiler/filesystem/path_order.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

// The part below the root may not exceed this many bytes.
constexpr std::size_t kMaxBelowRoot = 4096;

}  // namespace

// '/' sorts below every other byte, which makes plain lexicographic order
// component order ("a/b" before "a-b", "a" before "a/b").
bool VirtualPathLess::operator()(std::string_view a, std::string_view b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    if (a[i] == '/') return true;
    if (b[i] == '/') return false;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

Result<std::string> normalize_project_path(const std::filesystem::path& path) {
  using fs_detail::io_error;
  const std::string& text = path.native();
  if (!is_valid_utf8(text)) {
    return std::unexpected(io_error(ErrorKind::InvalidInput, "project paths must be UTF-8"));
  }
  // A ':' would let a drive letter or a drive-relative form through.
  if (text.find_first_of(std::string_view("\0:", 2)) != std::string::npos) {
    return std::unexpected(io_error(ErrorKind::InvalidInput,
                                    "project paths must use portable '/' separators"));
  }
  std::vector<std::string_view> components;
  if (text.empty() || (text.front() != '/' && text.front() != '\\')) components.push_back("project");
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t stop = text.find_first_of("/\\", start);
    if (stop == std::string::npos) stop = text.size();
    const std::string_view component(text.data() + start, stop - start);
    start = stop + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // The root component itself can never be dropped.
      if (components.size() <= 1) {
        return std::unexpected(io_error(ErrorKind::InvalidInput, "project path escapes its root"));
      }
      components.pop_back();
      continue;
    }
    components.push_back(component);
  }
  if (components.empty() || (components.front() != "project" &&
                             components.front() != "__kavc_output")) {
    return std::unexpected(io_error(ErrorKind::InvalidInput, "project path escapes its root"));
  }
  std::size_t below_root = 0;
  for (std::size_t i = 1; i < components.size(); ++i) below_root += components[i].size() + (i > 1);
  if (below_root > kMaxBelowRoot) {
    return std::unexpected(
        io_error(ErrorKind::InvalidInput, "project paths must be at most 4096 bytes"));
  }
  std::string result;
  result.reserve(below_root + components.front().size() + 2);
  for (const std::string_view component : components) {
    result += '/';
    result += component;
  }
  return result;
}

}  // namespace kav
