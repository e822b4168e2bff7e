// The README's first use and first editor session, run as a newcomer would run them, so that
// the first page stays true. The fenced blocks of the README's sections whose heading starts
// with "First" are read in order: a block whose info string names a file ("c hello/app.c")
// is written there, every "sh" block but "sh setup" runs in one shell from a scratch folder
// (kavc on PATH, KAV_RUNTIME naming the stub runtime headers), and a "text" block right after
// an "sh" block lists lines that block prints, in order, "…" standing for any text. Then the
// bundle the walk-through assembled is linked into a host program through the application
// header, which finds the bundle's bytes between bundle_start and bundle_end.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace readme_walkthrough {

namespace fs = std::filesystem;
using kav::testing::TempDir;

fs::path tree_root() { return fs::weakly_canonical(fixture_path("../..")); }

// One fenced block of the README: its info string split at the first space.
struct Block {
  std::string language;
  std::string argument;  ///< a file name, "setup", or empty
  std::string text;
  std::size_t line = 0;  ///< where the block opens, counting from 1
};

// The fenced blocks of the sections whose "## " heading starts with "First".
std::vector<Block> walkthrough_blocks(const std::string& readme) {
  std::vector<Block> blocks;
  std::istringstream in(readme);
  std::string line;
  std::size_t number = 0;
  bool in_walkthrough = false;
  std::optional<Block> open;
  while (std::getline(in, line)) {
    ++number;
    if (open) {
      if (line == "```") {
        blocks.push_back(std::move(*open));
        open.reset();
      } else {
        open->text += line + "\n";
      }
      continue;
    }
    if (line.starts_with("## ")) in_walkthrough = line.starts_with("## First");
    if (!in_walkthrough || !line.starts_with("```")) continue;
    const std::string info = line.substr(3);
    const std::size_t space = info.find(' ');
    open = Block{info.substr(0, space), space == std::string::npos ? "" : info.substr(space + 1), "", number};
  }
  return blocks;
}

// Whether `line` matches `pattern`, where "…" stands for any text.
bool matches(std::string_view line, std::string_view pattern) {
  static constexpr std::string_view kAny = "\xE2\x80\xA6";
  std::vector<std::string_view> pieces;
  for (std::size_t at = 0;;) {
    const std::size_t next = pattern.find(kAny, at);
    pieces.push_back(pattern.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) break;
    at = next + kAny.size();
  }
  if (pieces.size() == 1) return line == pattern;
  if (!line.starts_with(pieces.front()) || !line.ends_with(pieces.back())) return false;
  std::size_t at = pieces.front().size();
  const std::size_t end = line.size() - pieces.back().size();
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    const std::size_t found = line.substr(0, end).find(pieces[i], at);
    if (found == std::string_view::npos) return false;
    at = found + pieces[i].size();
  }
  return at <= end;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first pattern of `expected` that no later line of `output` matches, in order; empty when
// every pattern found its line.
std::optional<std::string> unmatched_pattern(const std::string& output, const std::string& expected) {
  const std::vector<std::string> lines = lines_of(output);
  std::size_t next = 0;
  for (const std::string& pattern : lines_of(expected)) {
    while (next < lines.size() && !matches(lines[next], pattern)) ++next;
    if (next == lines.size()) return pattern;
    ++next;
  }
  return std::nullopt;
}

// Runs `command` through the shell; its status, 128 + the signal when one ended it.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

constexpr std::string_view kBlockMark = "@@kavc-readme-block ";

TEST(ReadmeWalkthrough, RunsAsWrittenAndPrintsWhatItShows) {
  const std::vector<Block> blocks = walkthrough_blocks(read_file(tree_root() / "README.md"));
  ASSERT_FALSE(blocks.empty()) << "README.md has no \"## First ...\" section with blocks";

  // One script: files written where their blocks name them (from the walk-through's top
  // folder, whichever folder the shell is in), commands in order, each after a marker line.
  std::string script = "set -eu\ntop=$PWD\n";
  struct Expectation {
    std::size_t block;  ///< the shell block whose output it lists
    const Block* text;
  };
  std::vector<Expectation> expectations;
  std::optional<std::size_t> last_shell;
  std::size_t shell_blocks = 0;
  for (const Block& block : blocks) {
    SCOPED_TRACE("README.md line " + std::to_string(block.line));
    if (block.language == "text") {
      ASSERT_TRUE(last_shell.has_value()) << "a text block that follows no sh block";
      expectations.push_back({*last_shell, &block});
      last_shell.reset();
      continue;
    }
    last_shell.reset();
    if (block.language == "sh" && block.argument == "setup") continue;
    if (block.language == "sh") {
      ASSERT_TRUE(block.argument.empty()) << "an sh block's info string is \"sh\" or \"sh setup\"";
      script += "echo '" + std::string(kBlockMark) + std::to_string(shell_blocks) + "'\n" + block.text;
      last_shell = shell_blocks++;
      continue;
    }
    ASSERT_FALSE(block.argument.empty()) << "a " << block.language << " block names no file";
    const fs::path file(block.argument);
    ASSERT_TRUE(file.is_relative() && *file.begin() != "..") << block.argument;
    ASSERT_EQ(block.text.find("KAVC_README_EOF"), std::string::npos);
    script += "mkdir -p \"$top\"/" + quoted(file.parent_path()) + "\ncat > \"$top\"/" + quoted(file) +
              " <<'KAVC_README_EOF'\n" + block.text + "KAVC_README_EOF\n";
  }
  ASSERT_GT(shell_blocks, 0u);

  TempDir dir;
  const fs::path top = dir / "walkthrough";
  fs::create_directories(top);
  write_file(dir / "walkthrough.sh", script);
  const fs::path kavc_folder = fs::path(KAVC_BINARY).parent_path();
  const int status = shell("cd " + quoted(top) + " && PATH=" + quoted(kavc_folder) + ":\"$PATH\" KAV_RUNTIME=" +
                           quoted(tree_root() / "tests/c_stub") + " bash " + quoted(dir / "walkthrough.sh") + " > " +
                           quoted(dir / "out.log") + " 2> " + quoted(dir / "err.log"));
  const std::string out = read_file(dir / "out.log");
  const std::string err = read_file(dir / "err.log");
  ASSERT_EQ(status, 0) << err << out;
  // The page shows no warning, so none may be printed.
  EXPECT_EQ(err, "");

  // Each shell block's output: what follows its marker line up to the next one.
  std::vector<std::string> outputs(shell_blocks);
  std::optional<std::size_t> current;
  for (const std::string& line : lines_of(out)) {
    if (line.starts_with(kBlockMark)) {
      current = std::stoul(line.substr(kBlockMark.size()));
      continue;
    }
    if (current) outputs[*current] += line + "\n";
  }
  for (const Expectation& expected : expectations) {
    SCOPED_TRACE("README.md line " + std::to_string(expected.text->line));
    const std::optional<std::string> missing = unmatched_pattern(outputs[expected.block], expected.text->text);
    EXPECT_FALSE(missing.has_value()) << "no line matches\n  " << *missing << "\nin\n" << outputs[expected.block];
  }

  // The walk-through's build folder holds the bundle and its object; a host program that takes
  // its configuration from the application header sees the whole bundle, aligned as written.
  const fs::path build = top / "build";
  ASSERT_TRUE(fs::is_regular_file(build / "app.kavb"));
  ASSERT_TRUE(fs::is_regular_file(build / "bundle.o"));
  write_file(dir / "host.c",
             "#include <stdint.h>\n#include <stdio.h>\n#include \"app.h\"\n"
             "int main(void)\n{\n"
             "    mub_kav_config_t config = kav_bundle_config();\n"
             "    printf(\"%lu %lu\\n\", (unsigned long)config.bundle_size,\n"
             "           (unsigned long)((uintptr_t)config.bundle % 64u));\n"
             "    return config.bundle == bundle_start ? 0 : 1;\n}\n");
  ASSERT_EQ(shell("cc -std=c99 -Wall -Wextra -Werror -I " + quoted(build) + " -I " +
                  quoted(tree_root() / "tests/c_stub") + " " + quoted(dir / "host.c") + " " +
                  quoted(build / "bundle.o") + " -o " + quoted(dir / "host") + " > " + quoted(dir / "cc.log") +
                  " 2>&1"),
            0)
      << read_file(dir / "cc.log");
  ASSERT_EQ(shell(quoted(dir / "host") + " > " + quoted(dir / "host.log")), 0);
  EXPECT_EQ(read_file(dir / "host.log"), std::to_string(fs::file_size(build / "app.kavb")) + " 0\n");
}

// The pattern rule the walk-through's expectations are read with.
TEST(ReadmeWalkthrough, AnEllipsisStandsForAnyText) {
  struct Case {
    const char* line;
    const char* pattern;
    bool match;
  };
  for (const Case& c : {Case{"./app.h", "./app.h", true}, Case{"./app.h", "./app.hh", false},
                        Case{"0000000000000fd0 R bundle_end", "\xE2\x80\xA6 R bundle_end", true},
                        Case{"R bundle_end", "\xE2\x80\xA6 R bundle_end", false},
                        Case{"{\"a\":1,\"b\":2,\"c\":3}", "{\xE2\x80\xA6\"b\":2\xE2\x80\xA6}", true},
                        Case{"{\"a\":1,\"c\":3}", "{\xE2\x80\xA6\"b\":2\xE2\x80\xA6}", false},
                        Case{"abc", "ab\xE2\x80\xA6" "bc", false}, Case{"abbc", "ab\xE2\x80\xA6" "bc", true}}) {
    SCOPED_TRACE(std::string(c.line) + " ~ " + c.pattern);
    EXPECT_EQ(matches(c.line, c.pattern), c.match);
  }
  EXPECT_EQ(unmatched_pattern("a\nb\nc\n", "a\nc\n"), std::nullopt);
  EXPECT_EQ(unmatched_pattern("a\nb\nc\n", "c\na\n"), std::optional<std::string>("a"));
}

}  // namespace readme_walkthrough
}  // namespace kav::e2e
