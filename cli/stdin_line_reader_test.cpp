#include "cli/stdin_line_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kav::cli {
namespace {

/// Every call's outcome until the end of the input: the line, or "!" and the error kind.
std::vector<std::string> read_all(const std::string& input, std::size_t max_bytes = kMaxStdinLineBytes) {
  std::istringstream in(input);
  std::vector<std::string> out;
  while (true) {
    auto line = read_stdin_line(in, max_bytes);
    if (!line) {
      out.push_back("!" + std::to_string(static_cast<int>(line.error().kind)));
      continue;
    }
    if (!*line) return out;
    out.push_back(**line);
  }
}

TEST(StdinLineReader, SplitsAtLineFeedsOnly) {
  const std::string bad = "!" + std::to_string(static_cast<int>(ErrorKind::InvalidData));
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"abc\r", {"abc\r"}},                 // no line feed: the carriage return stays
      {"a\r\r\n", {"a\r"}},                 // only the last carriage return goes
      {"a\rb\nc", {"a\rb", "c"}},           // a lone carriage return is text
      {"{\"id\":1}\n{\"id\":2}\n", {"{\"id\":1}", "{\"id\":2}"}},
      {"caf\xc3\xa9\n", {"caf\xc3\xa9"}},
      {"\xff\xfe\nok\n", {bad, "ok"}},      // the bad line is consumed, the next one read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read_all(c.input), c.lines);
  }
}

TEST(StdinLineReader, RefusesLinesPastTheLimitAndReadsOn) {
  const std::string bad = "!" + std::to_string(static_cast<int>(ErrorKind::InvalidData));
  EXPECT_EQ(read_all("12345678\n1234\n", 8), (std::vector<std::string>{"12345678", "1234"}));
  EXPECT_EQ(read_all("123456789\nnext\n", 8), (std::vector<std::string>{bad, "next"}));
  EXPECT_EQ(read_all(std::string(100000, 'x'), 16), (std::vector<std::string>{bad}));
  std::istringstream in("too long for this\n");
  auto line = read_stdin_line(in, 4);
  ASSERT_FALSE(line.has_value());
  EXPECT_EQ(line.error().message, "request line is longer than 4 bytes");
}

}  // namespace
}  // namespace kav::cli
