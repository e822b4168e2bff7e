/*
 * Compares whole replies as exact text, so member order, escaping and left-out members all count.
 * Each case fills a DaemonResponse by hand and serialises it; the last one writes through a stream
 * and expects a stream already in a failed state to come back as an Io error.
 */
#include "compiler/daemon/daemon_response.h"

#include <sstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kav {
namespace {

TEST(DaemonResponseJson, SuccessWithoutIdHasOnlyIdOkAndResult) {
  DaemonResponse response;
  response.ok = true;
  // zeta goes in before alpha, and b before a, yet the reply lists alpha and a first:
  // nlohmann::json keeps object keys sorted, so insertion order does not show in the text.
  nlohmann::json result = nlohmann::json::object();
  result["zeta"] = 1;
  result["alpha"] = {{"b", nullptr}, {"a", "x y"}};
  response.result.emplace(result);
  EXPECT_EQ(daemon_response_json(response),
            R"({"id":null,"ok":true,"result":{"alpha":{"a":"x y","b":null},"zeta":1}})");
}

TEST(DaemonResponseJson, FailureWritesEveryPresentMemberInOrder) {
  DaemonResponse response;
  response.id.emplace(nlohmann::json(7));
  response.method = "compile/preview";
  // The braces must come out as written; they would not if this message were used as a format
  // string.
  response.error = "{} cannot be combined with {}";
  response.error_info = DaemonErrorInfo{"KAVC-DAEMON-PARAM-CONFLICT", "context cannot be combined",
                                        "$.params.context", {"$.params.profile"}};
  EXPECT_EQ(daemon_response_json(response),
            R"({"id":7,"method":"compile/preview","ok":false,"error":"{} cannot be combined with {}",)"
            R"("errorInfo":{"code":"KAVC-DAEMON-PARAM-CONFLICT","message":"context cannot be combined",)"
            R"("path":"$.params.context","relatedPaths":["$.params.profile"]}})");
}

TEST(DaemonResponseJson, ErrorInfoLeavesOutAbsentPathAndEmptyRelatedPaths) {
  DaemonResponse response;
  response.id.emplace(nlohmann::json("req-1"));
  response.error = "No such file or directory (os error 2)";
  response.error_info = DaemonErrorInfo{"KAVC-DAEMON-IO", "line\nbreak", std::nullopt, {}};
  // The delimiter j is needed because a parenthesis followed by a quote occurs in the text and
  // would end a plain raw string. Here \n is a backslash and an n, the escaped form of the
  // message's real line break.
  EXPECT_EQ(daemon_response_json(response),
            R"j({"id":"req-1","ok":false,"error":"No such file or directory (os error 2)",)j"
            R"j("errorInfo":{"code":"KAVC-DAEMON-IO","message":"line\nbreak"}})j");
}

TEST(DaemonResponseJson, WritesToAStreamOrReportsItsFailure) {
  DaemonResponse response;
  response.ok = true;
  std::ostringstream out;
  ASSERT_TRUE(write_daemon_response(response, out).has_value());
  EXPECT_EQ(out.str(), R"({"id":null,"ok":true})");

  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  auto failed = write_daemon_response(response, broken);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, ErrorKind::Io);
}

}  // namespace
}  // namespace kav
