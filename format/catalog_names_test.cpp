// Checks over the sources: the compiler's writers and readers name catalog
// structures, fields, codes and sections only through the typed handles, so a
// misspelt name fails the build instead of a lookup at run time; and format/
// stays free of JSON.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kav {
namespace {

namespace fs = std::filesystem;

// The lookups that take a name as text. With a string literal for the name
// they would name the catalog by text; names that arrive from outside the
// program come in variables and stay allowed.
constexpr std::array<std::string_view, 21> kByNameCalls{
    "format_structure",   "catalog_common_structure", "structure_field",
    "format_enum_value",  "catalog_common_enum_value", "format_enum_group",
    "catalog_common_enum_group", "format_feature",  "format_section",
    "format_section_value", "store_field",          "store_signed_field",
    "store_field_bytes",  "load_field",              "load_signed_field",
    "load_field_bytes",   "read_catalog_field",      "find_structure",
    "find_enum_group",    "find_section",            "find_feature",
};

// Indexing a run-time catalog map by a literal name, and the compile-time
// lookups that only the handles headers make.
constexpr std::array<std::string_view, 10> kByNameIndexing{
    "sections.at",   "structures.at",   "enums.at",   "features.at",     "sections.find",
    "structures.find", "enums.find",    "features.find", "structure.field", "group.code",
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Test files and the helpers only tests include.
bool is_test_source(const fs::path& path) {
  return path.filename().string().find("_test") != std::string::npos;
}

std::vector<fs::path> sources_under(const fs::path& root) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// The text between the parentheses of a call whose name ends at `at`, or
/// none when no parenthesis follows.
std::optional<std::string_view> call_arguments(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) ++at;
  if (at >= text.size() || text[at] != '(') return std::nullopt;
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return text.substr(at + 1, i - at - 1);
  }
  return text.substr(at + 1);
}

std::size_t line_of(std::string_view text, std::size_t at) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

/// "path:line: name(...)" for every listed call in `text` with a string literal among its arguments.
std::vector<std::string> literal_calls(const fs::path& path, std::string_view text,
                                       std::span<const std::string_view> names) {
  std::vector<std::string> found;
  for (std::string_view name : names) {
    for (std::size_t at = text.find(name); at != std::string_view::npos;
         at = text.find(name, at + 1)) {
      const bool starts_word = at == 0 || !is_identifier_char(text[at - 1]) ||
                               name.find('.') != std::string_view::npos;
      const std::size_t end = at + name.size();
      if (!starts_word || (end < text.size() && is_identifier_char(text[end]))) continue;
      const auto arguments = call_arguments(text, end);
      if (arguments && arguments->find('"') != std::string_view::npos)
        found.push_back(path.string() + ":" + std::to_string(line_of(text, at)) + ": " +
                        std::string(name) + "(" + std::string(*arguments) + ")");
    }
  }
  return found;
}

TEST(CatalogNames, WritersAndReadersNameNoCatalogEntryByText) {
  const fs::path root = KAV_SOURCE_DIR;
  std::vector<std::string> found;
  std::size_t scanned = 0;
  for (const char* area : {"compiler", "cli"}) {
    for (const fs::path& path : sources_under(root / area)) {
      if (is_test_source(path)) continue;
      ++scanned;
      const std::string text = read_text(path);
      const fs::path shown = fs::relative(path, root);
      const std::span<const std::string_view> lists[] = {kByNameCalls, kByNameIndexing};
      for (std::span<const std::string_view> names : lists) {
        auto more = literal_calls(shown, text, names);
        found.insert(found.end(), more.begin(), more.end());
      }
    }
  }
  EXPECT_GT(scanned, 100u);  // the walk found the sources
  EXPECT_EQ(found, std::vector<std::string>{})
      << "name catalog entries through the handles of format/ksb.h, common.h, ...";
}

TEST(CatalogNames, TheCheckFindsLiteralNamesAndLetsVariablesPass) {
  const std::string_view text =
      "auto a = format_structure(catalog.ksb, \"command\");\n"
      "auto b = store_field(out, 0, layout,\n    \"magic\", 1);\n"
      "auto c = format_structure(catalog.ksb, user_name);\n"
      "auto d = my_format_structure(\"x\");\n"
      "auto e = format.sections.at(\"commands\");\n"
      "auto f = store_field(out, 0, header::magic, kav::ksb::magic_code);\n";
  std::vector<std::string> found = literal_calls("w.cpp", text, kByNameCalls);
  auto indexing = literal_calls("w.cpp", text, kByNameIndexing);
  found.insert(found.end(), indexing.begin(), indexing.end());
  EXPECT_EQ(found, (std::vector<std::string>{
                       "w.cpp:1: format_structure(catalog.ksb, \"command\")",
                       "w.cpp:2: store_field(out, 0, layout,\n    \"magic\", 1)",
                       "w.cpp:6: sections.at(\"commands\")",
                   }));
}

TEST(CatalogNames, FormatUsesNoJson) {
  const fs::path root = KAV_SOURCE_DIR;
  std::vector<std::string> found;
  for (const fs::path& path : sources_under(root / "format")) {
    const std::string text = read_text(path);
    // The include is looked for in two pieces so that this file does not match itself.
    for (std::size_t at = text.find("#include <"); at != std::string::npos;
         at = text.find("#include <", at + 1)) {
      if (text.compare(at + 10, 8, "nlohmann") == 0)
        found.push_back(fs::relative(path, root).string());
    }
  }
  const std::string cmake = read_text(root / "format" / "CMakeLists.txt");
  if (cmake.find("NO_JSON") == std::string::npos) found.push_back("format/CMakeLists.txt");
  EXPECT_EQ(found, std::vector<std::string>{});
}

}  // namespace
}  // namespace kav
