/*
 * Sends requests through the daemon's line handler and checks what the method table answers, from
 * parameter checks to the values handed to the authoring functions. Each harness owns its own
 * scratch folder and DaemonState, so tests share nothing, but requests within one test build on
 * each other through the open projects, the payload cache and the reads. Where an answer comes
 * from another area, the expected value is computed by calling that area directly with the same
 * arguments, so these tests pin the routing and the parameter handling rather than the wording or
 * content of that area. Refusals are compared as one string of code, message and parameter path.
 */
#include "compiler/daemon/daemon.h"

#include <tuple>

#include <gtest/gtest.h>

#include <algorithm>

#include "compiler/authoring/authoring.h"
#include "compiler/binary/compatibility.h"
#include "compiler/daemon/daemon_test_support.h"
#include "compiler/filesystem/source_overrides.h"

namespace kav {
namespace {

using daemon_test::DaemonHarness;
using json = nlohmann::json;

// The cases depend on the order of checks in daemon_dispatch: params must be an object, null
// members are dropped, inspect is judged, and only then is an unknown method refused. That is why
// no/such with text params or with inspect fails for the parameter, while Lifecycle/ping, which
// differs only in case, fails for the method.
TEST(DaemonDispatch, RefusesMalformedParamsBeforeLookingAtTheMethod) {
  // A null params leaves the member out of the request altogether. The failure is the code,
  // message and path joined by spaces, as DaemonHarness::failure builds it.
  struct Case {
    std::string_view method;
    json params;
    std::string_view failure;
  };
  // A maxPayloadBytes of null reads as missing, not as invalid, because null members are erased
  // before the handler runs. An inspect of false is still refused, since its presence counts and
  // not its value. An index of 1.0 is refused although it is whole, because it is not stored as an
  // integer. For schema/get both versions are parsed before either is compared, and the protocol
  // is compared first.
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
  // One daemon can serve all the cases because each request is refused before its handler changes
  // the state, so no case affects a later one.
  DaemonHarness daemon;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
    EXPECT_EQ(daemon.failure(c.method, c.params), c.failure);
  }
}

TEST(DaemonDispatch, SmallMethodsAnswerTheirFixedResults) {
  DaemonHarness daemon;
  // schemaVersion here is the format catalog's own, separate from the authoring schema version
  // that schema/get accepts.
  EXPECT_EQ(daemon.result("format/get"),
            (json::parse(R"({"families":{"kavb":"KAVB","kfb":"KFB1","krb":"KRB1","ksb":"KSB1"},"schemaVersion":1})")));
  // The null inspect is erased before the check that refuses inspect outside compile methods, so
  // ping answers as if it had not been given.
  EXPECT_EQ((daemon.result("lifecycle/ping", {{"inspect", nullptr}})), (json::parse(R"({"status":"ok"})")));
  // Erasing a path that is not watched does nothing, so unwatching can be repeated and still
  // answers true.
  EXPECT_EQ((daemon.result("diagnostics/unwatch", {{"path", "/never/watched.json"}})), (json::parse(R"({"unwatched":true})")));
  // The handler looks the project up with find, so asking about an unknown root gives an empty
  // list and does not create a project.
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", "/never/opened"}})), (json::parse(R"({"screens":[]})")));
  EXPECT_EQ((daemon.result("project/open", {{"root", "/not/there"}})), (json::parse(R"({"opened":true})")));
  // Opening a root that does not exist still succeeds: the path is kept as given when it cannot be
  // canonicalised, and becomes the key.
  EXPECT_TRUE(daemon.state.projects.contains("/not/there"));
  EXPECT_FALSE(daemon.state.shutdown);
  EXPECT_EQ(daemon.result("lifecycle/shutdown"), (json::parse(R"({"shutdown":true})")));
  // The handler only sets this flag and still replies; acting on it is left to whoever runs the
  // daemon.
  EXPECT_TRUE(daemon.state.shutdown);
}

TEST(DaemonDispatch, CacheMethodsReportThePayloadCache) {
  DaemonHarness daemon;
  // Setting the budget answers with the full statistics, in the same form as cache/imageStats, so
  // a client need not ask again.
  const json stats = daemon.result("cache/configureImages", {{"maxPayloadBytes", 4096}});
  EXPECT_EQ(stats["maxPayloadBytes"], 4096);
  EXPECT_EQ(stats["schemaVersion"], 1);
  EXPECT_EQ(daemon.result("cache/imageStats")["maxPayloadBytes"], 4096);
  const json cleared = daemon.result("cache/clearImages");
  // No image was loaded in this test, so clearing releases nothing and both counts are zero.
  EXPECT_EQ(cleared, (json::parse(R"({"releasedEntries":0,"releasedPayloadBytes":0})")));
  // The cache is the daemon's own: another daemon's keeps its budget.
  DaemonHarness other;
  // The harness passes no budget, so this is the default: 32 shifted left by 20 bits is 33554432
  // bytes, or 32 MiB.
  EXPECT_EQ(other.result("cache/imageStats")["maxPayloadBytes"], 32u << 20);
  EXPECT_EQ(daemon.result("cache/imageStats")["maxPayloadBytes"], 4096);
}

TEST(DaemonDispatch, AStateStartsItsCacheWithTheBudgetItIsGiven) {
  // Zero is a budget of its own and must not be read as "use the default"; the last value is the
  // default passed explicitly.
  for (const std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{4096}, kDefaultPayloadCacheBudget}) {
    SCOPED_TRACE(budget);
    // Built without the harness, whose constructor takes no budget.
    DaemonState state(std::nullopt, budget);
    const PayloadCacheStats stats = payload_cache_stats(state.payload_cache);
    EXPECT_EQ(stats.max_payload_bytes, budget);
    EXPECT_EQ(std::tuple(stats.entries, stats.evictions, stats.hits, stats.misses), std::tuple(0u, 0u, 0u, 0u));
  }
}

TEST(DaemonDispatch, UpdateScreenStoresTextAndMarksItChangedOnce) {
  DaemonHarness daemon;
  // The same value is sent twice below: the first request stores the text, and the second finds
  // equal text already held and so reports no change.
  const json params{{"root", daemon.path("")}, {"path", daemon.path("b.json")}, {"text", "one"}};
  EXPECT_EQ(daemon.result("project/updateScreen", params), (json::parse(R"({"changed":true,"updated":true})")));
  EXPECT_EQ(daemon.result("project/updateScreen", params), (json::parse(R"({"changed":false,"updated":true})")));
  // b.json was updated first and a.json comes second, so the expected order below, a before b,
  // cannot be the order of the updates.
  json second = params;
  second["path"] = daemon.path("a.json");
  (void)daemon.result("project/updateScreen", second);
  // Two plain strings in braces make a JSON array, while the pair in json{{"screens", dirty}}
  // makes an object with one member.
  const json dirty{daemon.path("a.json"), daemon.path("b.json")};
  // The second argument needs its own parentheses: the preprocessor does not group by braces, so
  // the comma inside json{...} would otherwise split the macro's arguments.
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", daemon.path("")}})), (json{{"screens", dirty}}));
  // The root is spelled with a trailing /. here and must still find the same project, because
  // roots are canonicalised before they are used as keys.
  EXPECT_EQ((daemon.result("project/dirtyScreens", {{"root", daemon.path("") + "/."}})), (json{{"screens", dirty}}));
  // Opening a project that holds screens keeps them.
  (void)daemon.result("project/open", {{"root", daemon.path("")}});
  // Taking begin() is enough because both spellings of the root lead to a single project. The two
  // screens survive because project/open uses try_emplace, which leaves an existing entry alone.
  EXPECT_EQ(daemon.state.projects.begin()->second.screens.size(), 2u);
  // A screen of the project is a file under its root: anything else is refused and not held.
  for (const std::string& outside : {std::string("/etc/passwd"), daemon.path("../elsewhere.json")}) {
    SCOPED_TRACE(outside);
    // The first path is absolute and elsewhere; the second begins with the root but climbs out of
    // it. The message repeats the path as it was sent, not its resolved form.
    EXPECT_EQ((daemon.failure("project/updateScreen", {{"root", daemon.path("")}, {"path", outside}, {"text", "t"}})),
              "KAVC-DAEMON-INVALID-PARAM " + outside + " is outside the project root $.params.path");
  }
  // Confinement is checked before the screen is stored, so the refused requests leave the count at
  // two.
  EXPECT_EQ(daemon.state.projects.begin()->second.screens.size(), 2u);
}

// The questions about a screen's source read what its text names through the daemon's own
// reads, as its compiles do: a text standing in for a component file there is the component
// they see, where a reader of their own would see the file.
TEST(DaemonDispatch, AuthoringMethodsReadThroughTheDaemonsReads) {
  DaemonHarness daemon;
  // The file on disk is a 4 by 4 green rectangle and the override below a 6 by 6 blue one, so an
  // answer shows which of the two was read.
  const std::filesystem::path badge = daemon.dir.write("components/badge.json",
                                                       R"({"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#00FF00"}]})");
  SourceOverrides overrides;
  overrides.insert(badge, R"({"objects":[{"type":"rect","w":6,"h":6,"bg_color":"#0000FF"}]})");
  // The override has to be in place before the first request, since the handlers pass state.reads
  // on each time they are called.
  daemon.state.reads = daemon.state.reads.with_overrides(std::move(overrides));
  const std::string scene = R"({"screen":"main","w":64,"h":48,"objects":[{"use":"badge","name":"b","x":2,"y":2}]})";
  // No file is written at this path: the scene itself travels in the text member, and the path
  // only says where that text belongs.
  const std::filesystem::path path = daemon.dir.root() / "main.json";
  const std::filesystem::path components = daemon.dir.root() / "components";
  const json params{{"text", scene}, {"path", path.string()}, {"componentsDir", components.string()}};
  const json semantics = daemon.result("authoring/semantics", params);
  EXPECT_EQ(semantics, *authoring_source_semantics(daemon.state.reads, scene, path, components));
  // Without this check the equality above could hold even if the override had no effect; plain
  // reads see the file on disk and must give a different answer.
  EXPECT_NE(semantics, *authoring_source_semantics(FileReads(), scene, path, components));
  // Detaching needs the version of the source it applies to, so it is taken from the semantics
  // reply for the same text.
  const std::string version = semantics["source_version"].get<std::string>();
  json detach = params;
  // Index 0 is the scene's only object, the one that uses badge.
  detach.update({{"sourceVersion", version}, {"index", 0}});
  EXPECT_EQ(daemon.result("authoring/detach", detach),
            *authoring_detach_component(daemon.state.reads, scene, version, 0, path, components));
}

TEST(DaemonDispatch, AuthoringMethodsHandCheckedParametersOver) {
  DaemonHarness daemon;
  // An empty file exists and can be opened but is no font, so the request below passes the
  // parameter checks and fails in the authoring area.
  const std::filesystem::path font = daemon.dir.write("font.ttf", "");
  const std::string scene = R"({"screen":"main","w":64,"h":48,"objects":[)"
                            R"({"type":"image","name":"b","src":"b.png"},{"type":"image","name":"a","src":"a.png"}]})";
  const std::filesystem::path path = daemon.dir.write("main.json", scene);
  // Failures of the authoring functions arrive under this code with the path $.params, as they
  // concern the whole request and not one member.
  const std::string failed = "KAVC-DAEMON-INVALID-REQUEST ";
  EXPECT_EQ(daemon.result("cards/list"), agent_widget_card_list());
  // A widget that is not text names none: every card.
  EXPECT_EQ((daemon.result("cards/get", {{"widget", 3}})), *agent_widget_card(std::nullopt));
  EXPECT_EQ((daemon.result("cards/get", {{"widget", "rect"}})), *agent_widget_card("rect"));
  // The card lookup's own message is kept, but it is reported as an invalid widget parameter,
  // unlike the authoring failures below.
  EXPECT_EQ((daemon.failure("cards/get", {{"widget", "sldier"}})),
            "KAVC-DAEMON-INVALID-PARAM " + agent_widget_card("sldier").error() + " $.params.widget");
  // These are the two versions the document is written in; naming them gives the same document as
  // naming none.
  EXPECT_EQ((daemon.result("schema/get", {{"protocolVersion", 1}, {"schemaVersion", 2}})), build_authoring_schema());
  EXPECT_EQ(daemon.result("schema/get"), build_authoring_schema());

  json paths = json::array();
  for (const std::string& asset : authoring_asset_dependencies(FileReads(), scene, path, std::nullopt)) paths.push_back(asset);
  // Two empty lists would compare equal and prove nothing, so the scene has to yield at least one
  // asset first.
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ((daemon.result("authoring/dependencies", {{"text", scene}, {"path", path.string()}})), (json{{"paths", paths}}));
  EXPECT_EQ((daemon.result("authoring/semantics", {{"text", scene}, {"path", path.string()}})),
            *authoring_source_semantics(FileReads(), scene, path, std::nullopt));
  // No path or componentsDir is sent, so the direct call gets nullopt for both.
  EXPECT_EQ((daemon.failure("authoring/detach", {{"text", scene}, {"sourceVersion", "v1"}, {"index", 3}})),
            failed + authoring_detach_component(FileReads(), scene, "v1", 3, std::nullopt, std::nullopt).error() + " $.params");
  EXPECT_EQ((daemon.failure("authoring/verify", {{"text", scene}, {"candidate", "c"}, {"sourceVersion", "v"}})),
            failed + authoring_verify_candidate(FileReads(), scene, "c", "v", std::nullopt, std::nullopt).error() + " $.params");
  // 255 is the largest size accepted and still fits the 8-bit value it is narrowed to; 256 is
  // refused among the malformed cases above.
  EXPECT_EQ((daemon.failure("authoring/asset", {{"path", font.string()}, {"text", "Hi"}, {"fontSize", 255}})),
            failed + authoring_font_text_metrics(FileReads(), font, "Hi", 255).error() + " $.params");
  for (const bool validate : {false, true}) {
    SCOPED_TRACE(validate);
    const AuthoringResult info = probe_asset_info(font, validate, asset_probe_services(std::nullopt));
    // Uses call rather than result or failure because the probe may succeed or fail; the reply
    // only has to mirror the direct call, whichever it is.
    const json reply = daemon.call("authoring/asset", {{"path", font.string()}, {"validate", validate}});
    if (info) EXPECT_EQ(reply.value("result", json()), *info);
    else EXPECT_EQ(reply.value("error", json()), info.error());
  }

  // The present "project" member wins even when it is not text.
  const json doctor = daemon.result("doctor/get", {{"project", 5}, {"root", "/r"}, {"buildDir", "/b"}});
  // The harness gives its state the same 40-letter commit, so this contract equals the one the
  // handler builds.
  const auto contract = build_compatibility_report(std::string(40, 'a'));
  ASSERT_TRUE(contract.has_value());
  // The project is nullopt because "project" is present but is a number, which also keeps "root"
  // from being used. "build" is absent, so "buildDir" supplies /b.
  json expected = agent_doctor_report(std::nullopt, std::filesystem::path("/b"), *contract, daemon_method_names());
  // Added after the report is made, as the handler does, since the report takes the contract as an
  // argument and the member is set separately.
  expected["compatibility"] = *contract;
  EXPECT_EQ(doctor, expected);
  EXPECT_EQ(doctor["compatibility"]["build_commit"], std::string(40, 'a'));
  EXPECT_EQ(doctor["daemon_methods"].size(), 26u);
  // Positions count from zero, so this is the twentieth entry; it pins the order in the middle of
  // the table, where a count alone would not notice a swap.
  EXPECT_EQ(doctor["daemon_methods"][19], "authoring/runtimeProperty");
}

TEST(DaemonDispatch, TheMethodTableListsEveryMethodOnceInItsOrder) {
  const std::span<const std::string_view> names = daemon_method_names();
  // Must stop the test on failure, since front and back of an empty span are undefined. A method
  // added to the table changes this number and the one in the doctor check.
  ASSERT_EQ(names.size(), 26u);
  EXPECT_EQ(names.front(), "format/get");
  EXPECT_EQ(names.back(), "lifecycle/shutdown");
  DaemonHarness daemon;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // Dispatch takes the first entry whose name matches, so a second entry with the same name
    // could not be reached.
    EXPECT_EQ(std::count(names.begin(), names.end(), names[i]), 1);
    // Every listed name reaches a method: none is refused as unsupported.
    if (names[i] == "lifecycle/shutdown") continue;
    // With empty params many methods fail for a missing field, which is fine here: such an error
    // shows that the name was found.
    const json reply = daemon.call(names[i], json::object());
    // A successful reply has no errorInfo and gives an empty code, which passes the check below.
    const std::string code = reply.contains("errorInfo") ? reply.at("errorInfo").value("code", "") : "";
    EXPECT_NE(code, "KAVC-DAEMON-UNSUPPORTED-METHOD") << reply.dump();
  }
}

// The files that stand for the project's own sources stay inside it; an asset to probe and a
// member file are read as `kavc asset-info` and `kavc bundle` read them, wherever they lie,
// through the one file gate.
TEST(DaemonDispatch, RequestFilesStayInsideTheProject) {
  DaemonHarness daemon;
  const std::string outside = daemon.dir.root().parent_path().string();
  // Gives a path that is spelled under the scratch root but leads to /etc.
  std::filesystem::create_symlink("/etc", daemon.dir / "link");
  const std::string trail = " is outside the project root $.params.path";
  const std::string scene = R"({"screen":"s","w":8,"h":8,"objects":[]})";
  EXPECT_EQ((daemon.failure("authoring/semantics", {{"text", scene}, {"path", "/etc/passwd"}})),
            "KAVC-DAEMON-INVALID-PARAM /etc/passwd" + trail);
  // From the root, x/.. returns to the root and the next .. leaves it, so y lies one level above.
  EXPECT_EQ((daemon.failure("authoring/semantics", {{"text", scene}, {"path", daemon.path("x/../../y")}})),
            "KAVC-DAEMON-INVALID-PARAM " + daemon.path("x/../../y") + trail);
  // Comparing spellings alone would accept this path; it is refused because the link is followed.
  EXPECT_EQ((daemon.failure("authoring/semantics", {{"text", scene}, {"path", daemon.path("link/passwd")}})),
            "KAVC-DAEMON-INVALID-PARAM " + daemon.path("link/passwd") + trail);
  const testing::TempDir elsewhere;
  const std::string note = elsewhere.write("note.txt", "not a member of any bundle").string();
  const std::string member = daemon.failure("compile/pack", {{"members", {note}}});
  // A refusal about the file's content shows that it was read, so its place outside the project
  // did not stop it.
  EXPECT_TRUE(member.starts_with("KAVC-DAEMON-BINARY ")) << member;
  EXPECT_EQ(member.find("outside the project root"), std::string::npos) << member;
  // An asset outside the project is probed as the command line probes it: a file that is no
  // picture is refused for what it is, not for where it lies.
  const std::string probed = daemon.failure("authoring/asset", {{"path", note}});
  EXPECT_TRUE(probed.starts_with("KAVC-DAEMON-INVALID-REQUEST ")) << probed;
  EXPECT_EQ(probed.find("outside the project root"), std::string::npos) << probed;
  // A NUL byte would have the system open the shorter path before it: the gate refuses it.
  const std::string with_nul = daemon.path("ok") + std::string(1, '\0') + "/../../../etc/passwd";
  const std::string nul = daemon.failure("authoring/asset", {{"path", with_nul}});
  // Searches for a part of the message, as the text around it is not pinned here.
  EXPECT_NE(nul.find("holds a NUL byte, which no file name can"), std::string::npos) << nul;
  // A path held to the project is refused at the boundary instead: after the component with the
  // NUL, the first .. returns to the root and the next two climb above it. The NUL comes back
  // intact in the message.
  EXPECT_EQ(daemon.failure("authoring/semantics",
                           {{"text", scene}, {"path", daemon.path("ok") + std::string(1, '\0') + "/../../../etc"}}),
            "KAVC-DAEMON-INVALID-PARAM " + daemon.path("ok") + std::string(1, '\0') + "/../../../etc" + trail);
  // An open project moves the boundary to its root.
  (void)daemon.result("project/open", {{"root", outside}});
  // The new root is the scratch folder's parent, which is wider than before but still does not
  // contain /etc.
  EXPECT_EQ((daemon.failure("authoring/semantics", {{"text", scene}, {"path", "/etc/passwd"}})),
            "KAVC-DAEMON-INVALID-PARAM /etc/passwd" + trail);
  // font.ttf was not written in this test, so the request fails whatever the boundary is; the code
  // below must be the authoring area's own.
  const json inside = daemon.call("authoring/asset", {{"path", daemon.path("font.ttf")}});
  // Stops the test here if the member is absent, because at() would throw on the next line.
  ASSERT_TRUE(inside.contains("errorInfo")) << inside.dump();
  EXPECT_EQ(inside.at("errorInfo").value("code", ""), "KAVC-DAEMON-INVALID-REQUEST") << inside.dump();
}

}  // namespace
}  // namespace kav
