/*
 * Sends request lines to a daemon and compares the replies, mostly as whole text, so member order
 * and spacing count as well as values. A line is parsed into id, method and params, dispatched,
 * and written back as one reply. The id reaches the reply only once the whole request has been
 * read; a line that fails earlier is answered with a null id. One test swaps in its own dispatcher
 * to make a handler throw, and the others use the harness's line call.
 */
#include "compiler/daemon/daemon.h"

#include <exception>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "compiler/daemon/daemon_internal.h"
#include "compiler/daemon/daemon_response.h"
#include "compiler/daemon/daemon_test_support.h"

namespace kav {
namespace {

using daemon_test::DaemonHarness;

TEST(DaemonRequestLine, AnswersEveryLineWithOneReply) {
  struct Case {
    std::string_view line;
    std::string_view reply;
  };
  // In array form the params may be left out, so two elements pass, one is too short, and a fourth
  // is reported as trailing characters. An unsupported method keeps its id "s" because parsing had
  // already succeeded, while the object lacking a method loses its id 1. Columns count from 1: in
  // the line ending in x, the object fills 34 characters, so the error is at column 35.
  const Case cases[] = {
      {R"({"id":7,"method":"lifecycle/ping"})", R"({"id":7,"ok":true,"result":{"status":"ok"}})"},
      {R"({"method":"lifecycle/ping"})", R"({"id":null,"ok":true,"result":{"status":"ok"}})"},
      {R"({"id":null,"method":"lifecycle/ping","params":null})", R"({"id":null,"ok":true,"result":{"status":"ok"}})"},
      {R"({"id":"a","method":"lifecycle/ping","extra":[1,{"x":2}]})", R"({"id":"a","ok":true,"result":{"status":"ok"}})"},
      {R"({"id":[1,{"b":2,"a":1}],"method":"lifecycle/ping"})",
       R"({"id":[1,{"a":1,"b":2}],"ok":true,"result":{"status":"ok"}})"},
      {R"([5,"lifecycle/ping"])", R"({"id":5,"ok":true,"result":{"status":"ok"}})"},
      {R"([5,"lifecycle/ping",{}])", R"({"id":5,"ok":true,"result":{"status":"ok"}})"},
      {"", R"({"id":null,"ok":false,"error":"EOF while parsing a value at line 1 column 0",)"
           R"("errorInfo":{"code":"KAVC-DAEMON-PARSE-ERROR","message":"EOF while parsing a value at line 1 column 0","path":"$"}})"},
      {"   ", R"({"id":null,"ok":false,"error":"EOF while parsing a value at line 1 column 3",)"
              R"("errorInfo":{"code":"KAVC-DAEMON-PARSE-ERROR","message":"EOF while parsing a value at line 1 column 3","path":"$"}})"},
      {R"({"id":1,"method":"lifecycle/ping"}x)",
       R"({"id":null,"ok":false,"error":"trailing characters at line 1 column 35",)"
       R"("errorInfo":{"code":"KAVC-DAEMON-PARSE-ERROR","message":"trailing characters at line 1 column 35","path":"$"}})"},
      {R"({"id":1})", R"({"id":null,"ok":false,"error":"missing field `method` at line 1 column 8",)"
                      R"("errorInfo":{"code":"KAVC-DAEMON-INVALID-REQUEST","message":"missing field `method` at line 1 column 8","path":"$"}})"},
      {R"({"method":"lifecycle/ping","method":"x"})",
       R"({"id":null,"ok":false,"error":"duplicate field `method` at line 1 column 35",)"
       R"("errorInfo":{"code":"KAVC-DAEMON-INVALID-REQUEST","message":"duplicate field `method` at line 1 column 35","path":"$"}})"},
      {"[5]", R"({"id":null,"ok":false,"error":"invalid length 1, expected struct Request with 3 elements at line 1 column 3",)"
              R"("errorInfo":{"code":"KAVC-DAEMON-INVALID-REQUEST","message":"invalid length 1, expected struct Request with 3 elements at line 1 column 3","path":"$"}})"},
      {R"([5,"lifecycle/ping",{},4])",
       R"({"id":null,"ok":false,"error":"trailing characters at line 1 column 24",)"
       R"("errorInfo":{"code":"KAVC-DAEMON-PARSE-ERROR","message":"trailing characters at line 1 column 24","path":"$"}})"},
      {"5", R"({"id":null,"ok":false,"error":"invalid type: integer `5`, expected struct Request at line 1 column 1",)"
            R"("errorInfo":{"code":"KAVC-DAEMON-INVALID-REQUEST","message":"invalid type: integer `5`, expected struct Request at line 1 column 1","path":"$"}})"},
      {"null", R"({"id":null,"ok":false,"error":"invalid type: null, expected struct Request at line 1 column 4",)"
               R"("errorInfo":{"code":"KAVC-DAEMON-INVALID-REQUEST","message":"invalid type: null, expected struct Request at line 1 column 4","path":"$"}})"},
      {"nul", R"({"id":null,"ok":false,"error":"EOF while parsing a value at line 1 column 3",)"
              R"("errorInfo":{"code":"KAVC-DAEMON-PARSE-ERROR","message":"EOF while parsing a value at line 1 column 3","path":"$"}})"},
      {R"({"id":"s","method":"x/y"})",
       R"({"id":"s","ok":false,"error":"unsupported method: x/y",)"
       R"("errorInfo":{"code":"KAVC-DAEMON-UNSUPPORTED-METHOD","message":"unsupported method: x/y","path":"$.method"}})"},
  };
  // One daemon takes all the lines in turn, so a good reply after a rejected line also shows that
  // the failure did not stop it.
  DaemonHarness daemon;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(daemon.line(c.line), c.reply);
  }
}

TEST(DaemonRequestLine, AnExceptionInAHandlerIsItsRequestsFailedReply) {
  struct Case {
    std::string name;
    // An exception_ptr can hold unrelated types, even a plain int, and rethrowing restores the
    // original type, which is what selects the catch clause.
    std::exception_ptr thrown;
    std::string_view message;
  };
  // bad_alloc derives from std::exception, so its catch clause must come first for the memory
  // message to appear. The int 42 matches neither type and reaches the catch-all, which has no
  // text to add.
  const Case cases[] = {
      {"memory", std::make_exception_ptr(std::bad_alloc()), "the request ran out of memory"},
      {"library", std::make_exception_ptr(std::runtime_error("inflate stream broke")),
       "the request failed: inflate stream broke"},
      {"anything", std::make_exception_ptr(42), "the request failed"},
  };
  DaemonHarness daemon;
  // The dispatcher captures this by reference, so assigning it in the loop changes what the next
  // call throws.
  std::exception_ptr thrown;
  // The method table, except that "cards/list" throws what the case gives.
  const DaemonDispatcher dispatch = [&](DaemonState& state, std::string_view method, nlohmann::json params) {
    // The null check matters because rethrow_exception requires a non-null pointer.
    if (method == "cards/list" && thrown) std::rethrow_exception(thrown);
    return daemon_dispatch(state, method, std::move(params));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    thrown = c.thrown;
    // The id "r7" survives because it is taken from the request before dispatch. All three cases
    // share one error code, and only the message differs.
    EXPECT_EQ(daemon_response_json(daemon_handle_line_with(daemon.state, R"({"id":"r7","method":"cards/list"})", dispatch)),
              R"({"id":"r7","ok":false,"error":")" + std::string(c.message) +
                  R"(","errorInfo":{"code":"KAVC-DAEMON-IO","message":")" + std::string(c.message) + R"("}})");
    // The session goes on: the next request is answered as ever.
    EXPECT_EQ(daemon_response_json(daemon_handle_line_with(daemon.state, R"({"id":8,"method":"lifecycle/ping"})", dispatch)),
              R"({"id":8,"ok":true,"result":{"status":"ok"}})");
  }
}

TEST(DaemonRequestLine, NestingPastTheReaderLimitIsASyntaxError) {
  DaemonHarness daemon;
  // The request object counts as one level: params may nest 126 more.
  const auto request = [](int depth) {
    // Two levels are the request object and the params object, so depth 127 gives 125 nested
    // arrays. Depth must be at least 2, or the count turns into a huge unsigned length.
    return R"({"id":1,"method":"lifecycle/ping","params":{"x":)" + std::string(depth - 2, '[') +
           std::string(depth - 2, ']') + "}}";
  };
  EXPECT_EQ(daemon.line(request(127)), (R"({"id":1,"ok":true,"result":{"status":"ok"}})"));
  // Parsed rather than compared as text, which leaves the message and its column open.
  const nlohmann::json deep = nlohmann::json::parse(daemon.line(request(128)));
  EXPECT_EQ(deep["errorInfo"]["code"], "KAVC-DAEMON-PARSE-ERROR");
  // The id stands before the deep part, yet is null, since a failed parse yields no request at
  // all.
  EXPECT_EQ(deep["id"], nullptr);
}

TEST(DaemonRequestLine, ResultObjectsAreWrittenInNameOrder) {
  DaemonHarness daemon;
  // Only the start is compared, so the number of released entries may vary.
  EXPECT_TRUE(daemon.line(R"({"id":1,"method":"cache/clearImages"})")
                  .starts_with(R"({"id":1,"ok":true,"result":{"releasedEntries":)"));
  EXPECT_EQ((daemon.line(R"({"id":1,"method":"project/updateScreen","params":{"text":"t","path":"/p/b","root":"/p"}})")),
            (R"({"id":1,"ok":true,"result":{"changed":true,"updated":true}})"));
}

}  // namespace
}  // namespace kav
