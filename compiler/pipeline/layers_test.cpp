// The include graph of the source tree keeps its layers: every area of compiler/ has a rank,
// and a file may include only its own area and areas of lower rank. A new area must be given
// its place here before it builds, so an upward edge or a cycle between two areas fails this
// test instead of creeping in.

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kav {
namespace {

// Lower ranks first. Areas of equal rank may not include each other.
const std::map<std::string, int> kAreaRanks{
    {"support", 0},
    {"binary", 1},      {"filesystem", 1},
    {"diagnostics", 2},
    {"bidi", 3},        {"bundle", 3},     {"codec", 3},      {"video", 3},      {"widget", 3},
    {"animation", 4},   {"font", 4},       {"project", 4},    {"repair", 4},
    {"i18n", 5},
    {"checks", 6},      {"context", 6},    {"image", 6},
    {"frontend", 7},    {"vector", 7},
    {"scene", 8},
    {"assets", 9},      {"codegen", 9},    {"tools", 9},      {"widgets", 9},
    {"pipeline", 10},
    {"reports", 11},
    {"authoring", 12},
    {"output_plan", 13},
    {"daemon", 14},     {"verify", 14},
};

struct Include {
  std::string file;    ///< the including file, relative to the source root
  std::string target;  ///< the included path as written
};

std::vector<Include> includes_under(const std::filesystem::path& root, const std::string& folder) {
  std::vector<Include> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const std::string prefix = "#include \"";
      if (line.rfind(prefix, 0) != 0) continue;
      const std::size_t end = line.find('"', prefix.size());
      if (end == std::string::npos) continue;
      found.push_back({std::filesystem::relative(entry.path(), root).string(),
                       line.substr(prefix.size(), end - prefix.size())});
    }
  }
  return found;
}

/// "compiler/<area>/..." -> area; anything else -> empty.
std::string compiler_area(const std::string& path) {
  const std::string prefix = "compiler/";
  if (path.rfind(prefix, 0) != 0) return {};
  const std::size_t slash = path.find('/', prefix.size());
  if (slash == std::string::npos) return {};
  return path.substr(prefix.size(), slash - prefix.size());
}

const std::filesystem::path kRoot = KAV_SOURCE_DIR;

TEST(SourceLayers, EveryCompilerAreaHasARank) {
  for (const auto& entry : std::filesystem::directory_iterator(kRoot / "compiler")) {
    if (!entry.is_directory()) continue;
    const std::string area = entry.path().filename().string();
    EXPECT_TRUE(kAreaRanks.contains(area)) << "compiler/" << area << " needs a place in kAreaRanks";
  }
}

TEST(SourceLayers, IncludesPointDownward) {
  std::set<std::string> upward;
  for (const Include& include : includes_under(kRoot, "compiler")) {
    if (include.target.rfind("cli/", 0) == 0) upward.insert(include.file + " -> " + include.target);
    const std::string from = compiler_area(include.file);
    const std::string to = compiler_area(include.target);
    if (to.empty() || from == to) continue;
    const auto from_rank = kAreaRanks.find(from);
    const auto to_rank = kAreaRanks.find(to);
    if (from_rank == kAreaRanks.end() || to_rank == kAreaRanks.end() || to_rank->second >= from_rank->second)
      upward.insert(include.file + " -> " + include.target);
  }
  for (const Include& include : includes_under(kRoot, "format"))
    if (include.target.rfind("compiler/", 0) == 0 || include.target.rfind("cli/", 0) == 0)
      upward.insert(include.file + " -> " + include.target);
  EXPECT_TRUE(upward.empty()) << [&] {
    std::string list;
    for (const std::string& edge : upward) list += "\n  " + edge;
    return "includes that point up or sideways:" + list;
  }();
}

TEST(SourceLayers, NoInstalledServiceRegistries) {
  // Services are passed as parameters; a global "install_..." hook would let a stage run
  // half-wired without anyone noticing.
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kRoot / "compiler")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.find("void install_") != std::string::npos)
        found.insert(std::filesystem::relative(entry.path(), kRoot).string());
    }
  }
  EXPECT_TRUE(found.empty()) << "service registries in: " << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace kav
