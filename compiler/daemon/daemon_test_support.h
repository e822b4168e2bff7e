#pragma once
// Tests of the daemon: a state over a scratch project folder and requests sent
// as lines through the line handler.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/daemon/daemon.h"
#include "compiler/daemon/daemon_response.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"

namespace kav::daemon_test {

using json = nlohmann::json;

/// A small screen that compiles: one named rectangle.
inline constexpr std::string_view kBoxScene =
    R"({"screen":"main","w":64,"h":48,"objects":[{"type":"rect","name":"box","x":2,"y":2,"w":10,"h":10,"bg_color":"#FF0000"}]})";
/// The same screen with a widget type that does not exist: a compile error.
inline constexpr std::string_view kBrokenScene =
    R"({"screen":"main","w":64,"h":48,"objects":[{"type":"sldier","name":"box"}]})";
/// A text whose root checks fail: it is not JSON.
inline constexpr std::string_view kUnparsableScene = R"({"screen":"main",)";

/// A daemon whose project files live in a scratch folder, which is also where request
/// files may lie while no project is open.
class DaemonHarness {
 public:
  DaemonHarness() : state(std::string(40, 'a')) {
    state.default_root = dir.root();
  }

  /// The reply line to one request line, as text.
  std::string line(std::string_view text) { return daemon_response_json(daemon_handle_line(state, text)); }

  /// The reply to a request as a value; `params` null leaves them out.
  json call(std::string_view method, const json& params = nullptr, const json& id = 1) {
    json request{{"id", id}, {"method", method}};
    if (!params.is_null()) request["params"] = params;
    return json::parse(line(write_json(request, JsonStyle::Compact)));
  }

  /// The result of a request that must succeed.
  json result(std::string_view method, const json& params = nullptr) {
    json reply = call(method, params);
    EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();
    return reply.contains("result") ? reply["result"] : json();
  }

  /// "code message path" of a request that must fail.
  std::string failure(std::string_view method, const json& params = nullptr) {
    json reply = call(method, params);
    EXPECT_FALSE(reply["ok"].get<bool>()) << reply.dump();
    const json& info = reply["errorInfo"];
    return info.value("code", "") + " " + info.value("message", "") + " " + info.value("path", "-");
  }

  std::string path(std::string_view relative) const { return (dir / relative).string(); }

  testing::TempDir dir;
  DaemonState state;
};

}  // namespace kav::daemon_test
