#include "compiler/daemon/daemon.h"

#include <tuple>

#include <gtest/gtest.h>

#include "compiler/daemon/daemon_test_support.h"

namespace kav {
namespace {

using daemon_test::DaemonHarness;
using daemon_test::FakeAuthoring;
using json = nlohmann::json;

TEST(DaemonDispatch, RefusesMalformedParamsBeforeLookingAtTheMethod) {
  struct Case {
    std::string_view method;
    json params;
    std::string_view failure;
  };
  const Case cases[] = {
      {"lifecycle/ping", 5, "KAVC-DAEMON-INVALID-PARAM params must be an object or null $.params"},
      {"no/such", "x", "KAVC-DAEMON-INVALID-PARAM params must be an object or null $.params"},
      {"lifecycle/ping", {{"inspect", true}},
       "KAVC-DAEMON-INVALID-PARAM inspect is supported by compile methods only $.params.inspect"},
      {"no/such", {{"inspect", false}},
       "KAVC-DAEMON-INVALID-PARAM inspect is supported by compile methods only $.params.inspect"},
      {"Lifecycle/ping", nullptr, "KAVC-DAEMON-UNSUPPORTED-METHOD unsupported method: Lifecycle/ping $.method"},
      {"", nullptr, "KAVC-DAEMON-UNSUPPORTED-METHOD unsupported method:  $.method"},
      {"cache/configureImages", {{"maxPayloadBytes", 1}, {"extra", 2}},
       "KAVC-DAEMON-INVALID-PARAM unknown cache parameter: extra $.params.extra"},
      {"cache/configureImages", {{"maxPayloadBytes", -1}},
       "KAVC-DAEMON-INVALID-PARAM maxPayloadBytes must be a nonnegative integer fitting the host "
       "$.params.maxPayloadBytes"},
      {"cache/configureImages", {{"maxPayloadBytes", 1.5}},
       "KAVC-DAEMON-INVALID-PARAM maxPayloadBytes must be a nonnegative integer fitting the host "
       "$.params.maxPayloadBytes"},
      {"cache/configureImages", {{"maxPayloadBytes", nullptr}},
       "KAVC-DAEMON-MISSING-PARAM missing field: maxPayloadBytes $.params.maxPayloadBytes"},
      {"project/open", json::object(), "KAVC-DAEMON-MISSING-PARAM missing field: root $.params.root"},
      {"project/open", {{"root", 5}}, "KAVC-DAEMON-INVALID-PARAM root must be a string $.params.root"},
      {"project/updateScreen", {{"root", "/p"}, {"text", "t"}},
       "KAVC-DAEMON-MISSING-PARAM missing field: path $.params.path"},
      {"diagnostics/unwatch", json::object(), "KAVC-DAEMON-MISSING-PARAM missing field: path $.params.path"},
      {"schema/get", {{"protocolVersion", 2}},
       "KAVC-DAEMON-UNSUPPORTED-PROTOCOL unsupported schema protocol version: 2 $.params.protocolVersion"},
      {"schema/get", {{"schemaVersion", -1}},
       "KAVC-DAEMON-INVALID-PARAM schemaVersion must be a nonnegative integer $.params.schemaVersion"},
      {"schema/get", {{"protocolVersion", 1}, {"schemaVersion", 3}},
       "KAVC-DAEMON-UNSUPPORTED-SCHEMA unsupported authoring schema version: 3 $.params.schemaVersion"},
      {"authoring/asset", {{"path", "f.ttf"}, {"fontSize", 12}},
       "KAVC-DAEMON-MISSING-PARAM missing field: text $.params.text"},
      {"authoring/asset", {{"path", "f.ttf"}, {"text", "a"}},
       "KAVC-DAEMON-INVALID-PARAM expected integer in 1..255 $.params.fontSize"},
      {"authoring/asset", {{"path", "f.ttf"}, {"text", "a"}, {"fontSize", 256}},
       "KAVC-DAEMON-INVALID-PARAM expected integer in 1..255 $.params.fontSize"},
      {"authoring/detach", {{"text", "{}"}, {"sourceVersion", "v"}, {"index", 1.0}},
       "KAVC-DAEMON-INVALID-PARAM expected nonnegative index $.params.index"},
      {"authoring/detach", {{"text", "{}"}, {"sourceVersion", "v"}, {"index", -1}},
       "KAVC-DAEMON-INVALID-PARAM expected nonnegative index $.params.index"},
      {"authoring/verify", {{"text", "{}"}, {"sourceVersion", "v"}},
       "KAVC-DAEMON-MISSING-PARAM missing field: candidate $.params.candidate"},
      {"authoring/semantics", {{"text", 3}}, "KAVC-DAEMON-INVALID-PARAM text must be a string $.params.text"},
      {"authoring/runtimeProperty", {{"path", "s.json"}, {"text", 3}},
       "KAVC-DAEMON-INVALID-PARAM expected scene text $.params.text"},
      {"authoring/runtimeProperty", {{"path", "s.json"}, {"text", "{}"}, {"object", "__x"}, {"property", "w"}},
       "KAVC-DAEMON-INVALID-REQUEST Expected a public object name and runtime property key $.params"},
      {"authoring/runtimeProperty", {{"path", "s.json"}, {"text", "{}"}, {"object", "a"}, {"property", ""}},
       "KAVC-DAEMON-INVALID-REQUEST Expected a public object name and runtime property key $.params"},
  };
  FakeAuthoring authoring;
  DaemonHarness daemon(authoring);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
    EXPECT_EQ(daemon.failure(c.method, c.params), c.failure);
  }
}

TEST(DaemonDispatch, SmallMethodsAnswerTheirFixedResults) {
  DaemonHarness daemon;
  EXPECT_EQ(daemon.result("format/get"),
            (json::parse(R"({"families":{"kavb":"KAVB","kfb":"KFB1","krb":"KRB1","ksb":"KSB1"},"schemaVersion":1})")));
  EXPECT_EQ((daemon.result("lifecycle/ping", {{"inspect", nullptr}})), (json::parse(R"({"status":"ok"})")));
  EXPECT_EQ((daemon.result("diagnostics/unwatch", {{"path", "/never/watched.json"}})), (json::parse(R"({"unwatched":true})")));
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", "/never/opened"}})), (json::parse(R"({"screens":[]})")));
  EXPECT_EQ((daemon.result("project/open", {{"root", "/not/there"}})), (json::parse(R"({"opened":true})")));
  EXPECT_TRUE(daemon.state.projects.contains("/not/there"));
  EXPECT_FALSE(daemon.state.shutdown);
  EXPECT_EQ(daemon.result("lifecycle/shutdown"), (json::parse(R"({"shutdown":true})")));
  EXPECT_TRUE(daemon.state.shutdown);
}

TEST(DaemonDispatch, CacheMethodsReportThePayloadCache) {
  DaemonHarness daemon;
  const json stats = daemon.result("cache/configureImages", {{"maxPayloadBytes", 4096}});
  EXPECT_EQ(stats["maxPayloadBytes"], 4096);
  EXPECT_EQ(stats["schemaVersion"], 1);
  EXPECT_EQ(daemon.result("cache/imageStats")["maxPayloadBytes"], 4096);
  const json cleared = daemon.result("cache/clearImages");
  EXPECT_EQ(cleared, (json::parse(R"({"releasedEntries":0,"releasedPayloadBytes":0})")));
  // The cache is the daemon's own: another daemon's keeps its budget.
  DaemonHarness other;
  EXPECT_EQ(other.result("cache/imageStats")["maxPayloadBytes"], 32u << 20);
  EXPECT_EQ(daemon.result("cache/imageStats")["maxPayloadBytes"], 4096);
}

TEST(DaemonDispatch, AStateStartsItsCacheWithTheBudgetItIsGiven) {
  for (const std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{4096}, kDefaultPayloadCacheBudget}) {
    SCOPED_TRACE(budget);
    DaemonState state(unavailable_daemon_authoring(), std::nullopt, budget);
    const PayloadCacheStats stats = payload_cache_stats(state.payload_cache);
    EXPECT_EQ(stats.max_payload_bytes, budget);
    EXPECT_EQ(std::tuple(stats.entries, stats.evictions, stats.hits, stats.misses), std::tuple(0u, 0u, 0u, 0u));
  }
}

TEST(DaemonDispatch, UpdateScreenStoresTextAndMarksItChangedOnce) {
  DaemonHarness daemon;
  const json params{{"root", daemon.path("")}, {"path", daemon.path("b.json")}, {"text", "one"}};
  EXPECT_EQ(daemon.result("project/updateScreen", params), (json::parse(R"({"changed":true,"updated":true})")));
  EXPECT_EQ(daemon.result("project/updateScreen", params), (json::parse(R"({"changed":false,"updated":true})")));
  json second = params;
  second["path"] = daemon.path("a.json");
  (void)daemon.result("project/updateScreen", second);
  const json dirty{daemon.path("a.json"), daemon.path("b.json")};
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", daemon.path("")}})), (json{{"screens", dirty}}));
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", daemon.path("") + "/."}})), (json{{"screens", dirty}}));
  // Opening a project that holds screens keeps them.
  (void)daemon.result("project/open", {{"root", daemon.path("")}});
  EXPECT_EQ(daemon.state.projects.begin()->second.screens.size(), 2u);
}

TEST(DaemonDispatch, AuthoringMethodsHandCheckedParametersOver) {
  FakeAuthoring authoring;
  DaemonHarness daemon(authoring);
  daemon.dir.write("font.ttf", "");
  EXPECT_EQ(daemon.result("cards/list"), (json{{"from", "cards"}}));
  EXPECT_EQ((daemon.result("cards/get", {{"widget", 3}})), (json{{"from", "card(-)"}}));
  EXPECT_EQ((daemon.result("schema/get", {{"protocolVersion", 1}, {"schemaVersion", 2}})),
            (json{{"from", "schema"}, {"protocol_version", 1}, {"schema_version", 2}}));
  EXPECT_EQ((daemon.result("authoring/dependencies", {{"text", "{}"}})), (json::parse(R"({"paths":["a.png","b.png"]})")));
  EXPECT_EQ((daemon.result("authoring/detach", {{"text", "{}"}, {"sourceVersion", "v1"}, {"index", 3}})),
            (json{{"from", "detach(v1,3)"}}));
  EXPECT_EQ((daemon.result("authoring/verify", {{"text", "{}"}, {"candidate", "c"}, {"sourceVersion", "v"}})),
            (json{{"from", "verify(c,v)"}}));
  EXPECT_EQ((daemon.result("authoring/asset", {{"path", daemon.path("font.ttf")}, {"text", "Hi"}, {"fontSize", 255}})),
            (json{{"from", "metrics(font.ttf,Hi,255)"}}));
  EXPECT_EQ((daemon.result("authoring/asset", {{"path", daemon.path("font.ttf")}, {"validate", "yes"}})),
            (json{{"from", "asset(font.ttf,-)"}}));
  EXPECT_EQ((daemon.result("authoring/asset", {{"path", daemon.path("font.ttf")}, {"validate", true}})),
            (json{{"from", "asset(font.ttf,validate)"}}));

  // The present "project" member wins even when it is not text.
  const json doctor = daemon.result("doctor/get", {{"project", 5}, {"root", "/r"}, {"buildDir", "/b"}});
  EXPECT_EQ(doctor["from"], "doctor(-,/b)");
  EXPECT_EQ(doctor["compatibility"]["build_commit"], std::string(40, 'a'));

  authoring.failure = "no card for sldier";
  EXPECT_EQ((daemon.failure("cards/get", {{"widget", "sldier"}})),
            "KAVC-DAEMON-INVALID-PARAM no card for sldier $.params.widget");
  EXPECT_EQ((daemon.failure("authoring/semantics", {{"text", "{}"}})),
            "KAVC-DAEMON-INVALID-REQUEST no card for sldier $.params");
}

TEST(DaemonDispatch, WithoutTheAuthoringAreaItsMethodsSayTheyAreMissing) {
  DaemonHarness daemon;
  EXPECT_EQ(daemon.failure("cards/list"), "KAVC-DAEMON-INVALID-REQUEST cards/list is not available in this build yet $.params");
  EXPECT_EQ(daemon.failure("schema/get"), "KAVC-DAEMON-INVALID-REQUEST schema/get is not available in this build yet $.params");
  EXPECT_EQ((daemon.failure("compile/preview", {{"inspect", true}})),
            "KAVC-DAEMON-INVALID-PARAM inspect is not available in this build yet $.params.inspect");
}

TEST(DaemonDispatch, RequestFilesStayInsideTheProject) {
  DaemonHarness daemon;
  const std::string outside = daemon.dir.root().parent_path().string();
  std::filesystem::create_symlink("/etc", daemon.dir / "link");
  const std::string trail = " is outside the project root $.params.path";
  EXPECT_EQ((daemon.failure("authoring/asset", {{"path", "/etc/passwd"}})),
            "KAVC-DAEMON-INVALID-PARAM /etc/passwd" + trail);
  EXPECT_EQ((daemon.failure("authoring/asset", {{"path", daemon.path("x/../../y")}})),
            "KAVC-DAEMON-INVALID-PARAM " + daemon.path("x/../../y") + trail);
  EXPECT_EQ((daemon.failure("authoring/asset", {{"path", daemon.path("link/passwd")}})),
            "KAVC-DAEMON-INVALID-PARAM " + daemon.path("link/passwd") + trail);
  EXPECT_EQ((daemon.failure("compile/pack", {{"members", {"/etc/hostname"}}})),
            "KAVC-DAEMON-INVALID-PARAM /etc/hostname is outside the project root $.params.members[0]");
  EXPECT_EQ(daemon.failure("authoring/asset", {{"path", daemon.path("ok") + std::string(1, '\0') + "/../../../etc"}}),
            "KAVC-DAEMON-INVALID-PARAM " + daemon.path("ok") + std::string(1, '\0') + "/../../../etc" + trail);
  // An open project moves the boundary to its root.
  (void)daemon.result("project/open", {{"root", outside}});
  EXPECT_EQ((daemon.failure("authoring/asset", {{"path", "/etc/passwd"}})),
            "KAVC-DAEMON-INVALID-PARAM /etc/passwd" + trail);
  EXPECT_EQ((daemon.failure("authoring/asset", {{"path", daemon.path("font.ttf")}})),
            "KAVC-DAEMON-INVALID-REQUEST authoring/asset is not available in this build yet $.params");
}

}  // namespace
}  // namespace kav
