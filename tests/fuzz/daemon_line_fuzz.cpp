// libFuzzer target for the daemon's line handler: each input is split at line
// feeds and every line is handed to one fresh daemon state in turn, so that
// sequences of requests (open a project, push a screen, watch, preview) are
// reached as well as single lines.
//
// Besides "no crash, no sanitizer report", it checks for every line:
// - the reply is one line of JSON that reads back;
// - "ok" true has a result and nothing else; "ok" false has "error" and an
//   "errorInfo" whose message equals it and whose code is one of the twelve;
// - notifications carry "method" and no id.
// The daemon runs in a scratch folder, so files that requests write stay there.
// Built and run by tests/fuzz/run; not part of the CMake build.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "compiler/daemon/daemon.h"
#include "compiler/daemon/daemon_response.h"
#include "compiler/support/json.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

const std::set<std::string> kCodes{
    "KAVC-DAEMON-IO",          "KAVC-DAEMON-INVALID-REQUEST",      "KAVC-DAEMON-PARSE-ERROR",
    "KAVC-DAEMON-FORMAT",      "KAVC-DAEMON-BINARY",               "KAVC-DAEMON-CONTEXT",
    "KAVC-DAEMON-MISSING-PARAM", "KAVC-DAEMON-UNSUPPORTED-PROTOCOL", "KAVC-DAEMON-UNSUPPORTED-SCHEMA",
    "KAVC-DAEMON-UNSUPPORTED-METHOD", "KAVC-DAEMON-INVALID-PARAM", "KAVC-DAEMON-PARAM-CONFLICT"};

void check_reply(const DaemonResponse& reply) {
  const std::string text = daemon_response_json(reply);
  check(text.find('\n') == std::string::npos, "a reply is one line");
  auto parsed = parse_json(text);
  check(parsed.has_value() && parsed->is_object(), "a reply reads back as an object");
  if (reply.ok) {
    check(reply.result.has_value() && !reply.error && !reply.error_info, "a success has a result only");
    return;
  }
  check(!reply.result.has_value() && reply.error && reply.error_info, "a failure has an error and its info");
  check(reply.error_info->message == *reply.error, "the error and its message agree");
  check(kCodes.contains(reply.error_info->code), "the code is a daemon code");
}

}  // namespace
}  // namespace kav

namespace {

/// A scratch folder made once; each input runs with it as the working directory, and the
/// fuzzer's own folder comes back afterwards for its corpus and artifacts.
const std::filesystem::path& scratch_folder() {
  static const std::filesystem::path scratch = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavc-daemon-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(scratch_folder());
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  {
    kav::DaemonState state(std::string(40, '0'));
    while (!rest.empty() && !state.shutdown) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      // The loop refuses text that is not UTF-8 before it reaches the handler.
      if (!kav::is_valid_utf8(line)) continue;
      kav::check_reply(kav::daemon_handle_line(state, line));
      for (const kav::DaemonResponse& notification : state.notifications) {
        kav::check(notification.method.has_value() && !notification.id, "a notification has a method and no id");
        kav::check_reply(notification);
      }
      state.notifications.clear();
    }
  }
  std::filesystem::current_path(home);
  return 0;
}
