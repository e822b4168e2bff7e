/*
 * Drives the line reader and the daemon loop through real file descriptors and compares what comes
 * out with exact text. Input is written to a file in the harness's directory and reopened
 * read-only, so chunk refills, end of input and a missing last line feed all pass through real
 * read calls. The reader cases look at the splitting alone; the loop cases look at what reaches
 * the output, so reply order and line feeds count. Runs that share a harness within one test also
 * share its daemon state.
 */
#include "compiler/daemon/daemon_loop.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/daemon/daemon_test_support.h"

namespace kav {
namespace {

using daemon_test::DaemonHarness;

/// Runs the loop from a file holding `input` into a file; the output and the loop's result.
struct LoopRun {
  std::string out;
  // The error that ended the loop, if any; `out` still holds what was written before it.
  Result<void> result;
};

LoopRun run_loop(DaemonHarness& daemon, std::string_view input, std::size_t limit = kDaemonLineLimit) {
  const std::filesystem::path in_path = daemon.dir.write("loop.in", input);
  const std::filesystem::path out_path = daemon.dir / "loop.out";
  const int in = ::open(in_path.c_str(), O_RDONLY);
  // Truncated on opening, so a second run with the same harness sees only its own replies.
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The loop has returned once this initializer is done, so the file read back below is complete,
  // even after an error.
  LoopRun run{"", run_daemon_loop(daemon.state, in, out, limit)};
  ::close(in);
  ::close(out);
  std::ifstream text(out_path, std::ios::binary);
  run.out.assign(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
  return run;
}

/// Every line the reader gives for `input`, a line past the limit as "!".
std::vector<std::string> read_lines(DaemonHarness& daemon, std::string_view input, std::size_t limit) {
  const std::filesystem::path in_path = daemon.dir.write("lines.in", input);
  const int in = ::open(in_path.c_str(), O_RDONLY);
  RequestLineReader reader(in, limit);
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    Result<RequestLineReader::Status> read = reader.next(line);
    if (!read || *read == RequestLineReader::Status::End) break;
    lines.push_back(*read == RequestLineReader::Status::TooLong ? "!" : line);
  }
  ::close(in);
  return lines;
}

TEST(RequestLineReader, SplitsAtLineFeedsAndSkipsLinesPastTheLimit) {
  struct Case {
    std::string input;
    std::size_t limit;
    std::vector<std::string> lines;
  };
  // The limit counts the bytes before the line feed: with 8, "12345678" passes because 8 > 8 is
  // false, and a ninth byte makes it "!". The 200000-byte line fails on its first 65536-byte
  // chunk; the reader then drops chunk after chunk until the fourth, where the line feed follows
  // the last 3392 bytes and "after" is still read as a line.
  const Case cases[] = {
      {"", 64, {}},
      {"\n", 64, {""}},
      {"\r\n", 64, {""}},
      {"abc\r", 64, {"abc"}},             // the last line needs no line feed
      {"a\r\r\n", 64, {"a\r"}},           // only the carriage return before the line feed goes
      {"a\rb\nc", 64, {"a\rb", "c"}},      // a lone carriage return is text
      {"caf\xc3\xa9\n\xff\n", 64, {"caf\xc3\xa9", "\xff"}},  // bytes pass; the loop judges UTF-8
      {"12345678\n1234\n", 8, {"12345678", "1234"}},
      {"123456789\nnext\n", 8, {"!", "next"}},
      {std::string(200000, 'x') + "\nafter", 16, {"!", "after"}},  // longer than one read
      {std::string(100000, 'x'), 16, {"!"}},
  };
  DaemonHarness daemon;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 32));
    EXPECT_EQ(read_lines(daemon, c.input, c.limit), c.lines);
  }
}

constexpr std::string_view kPong = R"({"id":1,"ok":true,"result":{"status":"ok"}})";

TEST(DaemonLoop, OneReplyPerLineUntilTheEndOfInput) {
  DaemonHarness daemon;
  const LoopRun empty = run_loop(daemon, "");
  EXPECT_TRUE(empty.result.has_value());
  EXPECT_EQ(empty.out, "");

  const std::string ping(R"({"id":1,"method":"lifecycle/ping"})");
  // The empty line in the middle is not skipped: it goes to the handler like any other, gets a
  // parse error with a null id, and the loop carries on to the last ping.
  const LoopRun lines = run_loop(daemon, ping + "\r\n\n" + ping);
  EXPECT_TRUE(lines.result.has_value());
  EXPECT_EQ(lines.out, (std::string(kPong) + "\n" +
                           R"({"id":null,"ok":false,"error":"EOF while parsing a value at line 1 column 0",)"
                           R"("errorInfo":{"code":"KAVC-DAEMON-PARSE-ERROR","message":"EOF while parsing a value at )"
                           R"(line 1 column 0","path":"$"}})" "\n" +
                           std::string(kPong) + "\n"));
}

TEST(DaemonLoop, ShutdownAnswersAndReadsNoFurther) {
  DaemonHarness daemon;
  // Both lines fit in one read, so the ping is already buffered when the shutdown is handled; the
  // loop tests `state.shutdown` before it asks for another line.
  const LoopRun run = run_loop(daemon, "{\"id\":2,\"method\":\"lifecycle/shutdown\"}\n{\"id\":1,\"method\":\"lifecycle/ping\"}\n");
  EXPECT_TRUE(run.result.has_value());
  EXPECT_EQ(run.out, ("{\"id\":2,\"ok\":true,\"result\":{\"shutdown\":true}}\n"));
}

TEST(DaemonLoop, ALineOverTheLimitIsAnsweredAndSkipped) {
  DaemonHarness daemon;
  const std::string ping(R"({"id":1,"method":"lifecycle/ping"})");
  const std::string huge = "{\"id\":9,\"method\":\"" + std::string(200000, 'x') + "\"}";
  // The second long line ends at the end of input instead of a line feed and is refused all the
  // same. Its id 9 never shows in a reply, as the text is dropped unparsed.
  const LoopRun run = run_loop(daemon, huge + "\n" + ping + "\n" + huge, 1000);
  EXPECT_TRUE(run.result.has_value());
  const std::string refused =
      R"({"id":null,"ok":false,"error":"request line longer than 1000 bytes","errorInfo":{"code":)"
      R"("KAVC-DAEMON-PARSE-ERROR","message":"request line longer than 1000 bytes","path":"$"}})";
  EXPECT_EQ(run.out, refused + "\n" + std::string(kPong) + "\n" + refused + "\n");
}

TEST(DaemonLoop, TheNotificationsOfARequestFollowItsReply) {
  DaemonHarness daemon;
  const std::string path = daemon.dir.write("main.json", daemon_test::kBoxScene).string();
  const std::string watch = R"({"id":1,"method":"diagnostics/watch","params":{"path":")" + path + R"("}})";
  const std::string update = R"({"id":2,"method":"project/updateScreen","params":{"root":")" + daemon.path("") +
                             R"(","path":")" + path + R"(","text":"{"}})";
  const LoopRun run = run_loop(daemon, watch + "\n" + update + "\n");
  ASSERT_TRUE(run.result.has_value());
  std::vector<std::string> lines;
  // Splitting relies on the line feed the loop puts after each JSON text, the last included.
  for (std::size_t at = 0; at < run.out.size();) {
    const std::size_t end = run.out.find('\n', at);
    lines.push_back(run.out.substr(at, end - at));
    at = end + 1;
  }
  // The watch reply, the update reply and the one notification, which the update queued.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], (R"({"id":2,"ok":true,"result":{"changed":true,"updated":true}})"));
  EXPECT_TRUE((lines[2].starts_with(R"({"id":null,"method":"diagnostics/notify","ok":true,)"))) << lines[2];
  // The loop moves the queue out before writing, so no notification goes out again with a later
  // reply.
  EXPECT_TRUE(daemon.state.notifications.empty());
}

TEST(DaemonLoop, InvalidUtf8AndAClosedOutputEndTheLoopWithAnError) {
  DaemonHarness daemon;
  // The first line is answered before the second is read, so its reply stands although the run
  // ends in an error.
  const LoopRun bad = run_loop(daemon, std::string(R"({"id":1,"method":"lifecycle/ping"})") + "\n\"\xff\"\n");
  ASSERT_FALSE(bad.result.has_value());
  EXPECT_EQ(bad.result.error().message, "stream did not contain valid UTF-8");
  EXPECT_EQ(bad.out, std::string(kPong) + "\n");

  // The editor went away: the write fails and the loop returns instead of dying by SIGPIPE.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  int pipe_fds[2];
  // Once the read end is closed, writing the reply fails with EPIPE, which the loop hands back as
  // its result.
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);
  const std::filesystem::path in_path = daemon.dir.write("ping.in", R"({"id":1,"method":"lifecycle/ping"})");
  const int in = ::open(in_path.c_str(), O_RDONLY);
  const Result<void> closed = run_daemon_loop(daemon.state, in, pipe_fds[1]);
  ::close(in);
  ::close(pipe_fds[1]);
  // Restored ahead of the assertions below, since a failing ASSERT returns at once and would leave
  // SIGPIPE ignored for later tests.
  std::signal(SIGPIPE, previous);
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().os_error, EPIPE);
}

}  // namespace
}  // namespace kav
