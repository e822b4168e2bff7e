/*
 * Drives the pack and build requests end to end through a DaemonHarness and checks the replies,
 * the error texts and the files left on disk. Scenes are written into the harness's folder and a
 * request is sent. `result` then yields a reply, while `failure` yields one line made of a code, a
 * message and the parameter at fault. The two outcomes matter: a project that does not compile is
 * still a reply with findings, while a bad parameter or an unwritable output is a failure. The
 * last test calls the base64 encoder directly, without a daemon.
 */
#include "compiler/daemon/daemon_internal.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "compiler/binary/compatibility.h"

#include "compiler/daemon/daemon_test_support.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using daemon_test::DaemonHarness;
using daemon_test::kBoxScene;
using daemon_test::kBrokenScene;
using json = nlohmann::json;

// Binary mode and stream-buffer iterators keep every byte, whitespace and zeros included, so a
// bundle can be compared exactly. A file that cannot be opened reads as an empty string.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the box scene another screen name, so that several can share one project. The first "main"
// in the text is replaced, by a name of any length; if the scene text no longer held "main",
// `replace` would throw.
std::string screen_named(std::string_view name) {
  std::string text(kBoxScene);
  text.replace(text.find("main"), 4, name);
  return text;
}

TEST(DaemonSceneList, RefusesMissingAndMalformedScenes) {
  struct Case {
    json params;
    std::string_view failure;
  };
  // The third case has two bad entries, 3 and 4, and expects the first of them, index 1, to be
  // named. The last shows that null counts as absent: with neither scenes nor a context, pack
  // turns to packing members, and reports those as missing.
  const Case cases[] = {
      {{{"scenes", json::array()}}, "KAVC-DAEMON-INVALID-PARAM at least one scene is required $.params.scenes"},
      {{{"scenes", "a.json"}}, "KAVC-DAEMON-INVALID-PARAM scenes must be an array of paths $.params.scenes"},
      {{{"scenes", {"a.json", 3, 4}}}, "KAVC-DAEMON-INVALID-PARAM scene must be a path string $.params.scenes[1]"},
      {{{"scenes", nullptr}, {"members", nullptr}}, "KAVC-DAEMON-MISSING-PARAM missing field: members $.params.members"},
  };
  DaemonHarness daemon;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    EXPECT_EQ(daemon.failure("compile/pack", c.params), c.failure);
    // Build has no members mode, so the case that names members applies to pack alone. The others
    // must fail alike, because both requests read their scenes through `daemon_scene_params`.
    if (!c.params.contains("members")) {
      EXPECT_EQ(daemon.failure("compile/build", c.params), c.failure);
    }
  }
  // Unlike pack, build cannot fall back to members, so a request with nothing to compile is
  // refused as a whole, at `$.params`.
  EXPECT_EQ(daemon.failure("compile/build", json::object()),
            "KAVC-DAEMON-INVALID-REQUEST scenes or context is required $.params");
}

TEST(DaemonPack, CompilesTheScenesIntoOneBundle) {
  DaemonHarness daemon;
  const std::string a = daemon.dir.write("a.json", screen_named("first")).string();
  const std::string b = daemon.dir.write("b.json", screen_named("second")).string();
  std::filesystem::create_directories(daemon.dir / "out");
  // Descriptor 1 is passed along with the stream flag to show that neither has an effect: the
  // binary members stay null and the bundle still comes back as base64.
  const json reply =
      daemon.result("compile/pack", {{"scenes", {a, b}}, {"output", daemon.path("out/app.kavb")}, {"streamBinary", true},
                                     {"streamBinaryFd", 1}});
  EXPECT_EQ(reply["sceneCount"], 2);
  EXPECT_EQ(reply["binary"], nullptr);
  EXPECT_EQ(reply["binaryLength"], nullptr);
  // Six base64 characters carry 36 bits, so this pins the bundle's first four bytes and the upper
  // half of the fifth.
  EXPECT_EQ(reply["bundleBase64"].get<std::string>().substr(0, 6), "S0FWQg");
  EXPECT_EQ(reply["apiJson"]["scenes"].size(), 2u);
  // The output's folders are made as `kavc pack` makes them; one that cannot be made fails as
  // the system says, and the reply names it, as the command line does.
  const std::string fresh = daemon.path("none/deeper/app.kavb");
  (void)daemon.result("compile/pack", {{"scenes", {a}}, {"output", fresh}});
  // Neither `none` nor `none/deeper` existed before the request, so the file's presence proves
  // that both levels were made.
  EXPECT_TRUE(std::filesystem::is_regular_file(fresh));
  // `a.json` is a regular file, so no folder can be made under that name. The scene itself
  // compiles; the error arises when the plan is committed, which is why it is a failure and not a
  // diagnostic.
  const std::string unwritable = daemon.path("a.json/app.kavb");
  EXPECT_TRUE((daemon.failure("compile/pack", {{"scenes", {a}}, {"output", unwritable}})
                  .starts_with("KAVC-DAEMON-IO failed to create directory " + a + ": ")));
  // The file written and the base64 answered must be the same bundle, so the file's bytes are
  // encoded again and compared with the reply.
  const std::string bytes = file_text(daemon.dir / "out/app.kavb");
  EXPECT_EQ(daemon_base64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
            reply["bundleBase64"]);
}

TEST(DaemonPack, AFailedCompileIsAnAnswerNotAnError) {
  DaemonHarness daemon;
  const std::string broken = daemon.dir.write("broken.json", kBrokenScene).string();
  const json reply = daemon.result("compile/pack", {{"scenes", {broken, daemon.path("missing.json")}}});
  EXPECT_EQ(reply["bundleBase64"], nullptr);
  // A stopped build counts the scenes asked for, not those compiled: one is broken and one does
  // not exist, yet the count is 2.
  EXPECT_EQ(reply["sceneCount"], 2);
  // The API document is left out entirely when the build stops, whereas the bundle is present as
  // null. A client has to tell the two apart.
  EXPECT_FALSE(reply.contains("apiJson"));
  EXPECT_FALSE(reply["diagnostics"].empty());

  // Two screens of one name.
  const std::string a = daemon.dir.write("a.json", kBoxScene).string();
  // Both files hold the unchanged box scene, so both screens are called "main" although their
  // paths differ.
  const std::string b = daemon.dir.write("b.json", kBoxScene).string();
  const json clash = daemon.result("compile/pack", {{"scenes", {a, b}}});
  // Only the last finding is checked, so other findings may come before it.
  EXPECT_EQ(clash["diagnostics"].back()["code"], "KAVC-RS-SCENE-NAME-CONFLICT");
}

// Pack and build answer the same members of the project they built, or of the findings that
// stopped it, each beside its own: the bundle for pack, the files written for build.
TEST(DaemonPack, PackAndBuildAnswerTheSameMembersBesideTheirOwn) {
  DaemonHarness daemon;
  const std::string good = daemon.dir.write("a.json", kBoxScene).string();
  const std::string broken = daemon.dir.write("broken.json", kBrokenScene).string();
  struct Case {
    std::string method;
    std::string scene;
    bool inspect;
    std::vector<std::string> members;
  };
  // The member names are listed alphabetically because `nlohmann::json` keeps object keys sorted;
  // the order in which the reply is filled does not matter. "apiJson" appears only for the good
  // scene, and "inspection" only when it was asked for.
  const Case cases[] = {
      {"compile/pack", good, false, {"apiJson", "binary", "binaryLength", "bundleBase64", "diagnostics", "sceneCount"}},
      {"compile/pack", good, true,
       {"apiJson", "binary", "binaryLength", "bundleBase64", "diagnostics", "inspection", "sceneCount"}},
      {"compile/pack", broken, false, {"binary", "binaryLength", "bundleBase64", "diagnostics", "sceneCount"}},
      {"compile/pack", broken, true,
       {"binary", "binaryLength", "bundleBase64", "diagnostics", "inspection", "sceneCount"}},
      {"compile/build", good, false, {"apiJson", "diagnostics", "files", "sceneCount", "success"}},
      {"compile/build", good, true, {"apiJson", "diagnostics", "files", "inspection", "sceneCount", "success"}},
      {"compile/build", broken, false, {"diagnostics", "files", "sceneCount", "success"}},
      {"compile/build", broken, true, {"diagnostics", "files", "inspection", "sceneCount", "success"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.scene + (c.inspect ? " inspected" : ""));
    json params{{"scenes", {c.scene}}};
    if (c.inspect) params["inspect"] = true;
    const json reply = daemon.result(c.method, params);
    std::vector<std::string> members;
    for (const auto& [key, value] : reply.items()) members.push_back(key);
    EXPECT_EQ(members, c.members);
    EXPECT_EQ(reply["sceneCount"], 1);
    // The good scene is the one that builds, so this flag alone decides the findings, the
    // inspection, the bundle and the success value expected below.
    const bool built = c.scene == good;
    EXPECT_EQ(reply["diagnostics"].empty(), built);
    // When asked for, the inspection is present even if the build stopped, but then it is null.
    if (c.inspect) EXPECT_EQ(reply["inspection"].is_null(), !built);
    if (c.method == "compile/pack") {
      EXPECT_EQ(reply["binary"], nullptr);
      EXPECT_EQ(reply["binaryLength"], nullptr);
      EXPECT_EQ(reply["bundleBase64"].is_string(), built);
    } else {
      EXPECT_EQ(reply["success"], built);
      // No output was given, so the list is empty even for a build that succeeded. An empty list
      // therefore does not mean failure; "success" tells that.
      EXPECT_EQ(reply["files"], json::array());
    }
  }
}

TEST(DaemonPack, APictureTheSceneNamesIsReadWhereverItLies) {
  // The scene lies in the daemon's starting folder and names a picture in another folder by
  // its absolute path: the picture is read as the command line reads it, with a project open
  // or not.
  DaemonHarness daemon;
  // A second temporary folder, outside the daemon's own. The daemon's folder becomes the project
  // root below, so the picture lies outside the open project.
  const testing::TempDir shared;
  const testing::Bytes png = testing::rgba_png(4, 3, testing::solid_rgba(12, 200, 10, 20));
  const std::filesystem::path picture = shared.write("logo.png", std::string(png.begin(), png.end()));
  const std::string scene =
      daemon.dir
          .write("main.json", R"({"screen":"main","w":64,"h":48,"objects":[{"type":"image","w":4,"h":3,"image":")" +
                                  picture.string() + R"("}]})")
          .string();
  // First run with no project opened by the test; its bundle is the reference for the second run.
  const json first = daemon.result("compile/pack", {{"scenes", {scene}}});
  EXPECT_TRUE(first["bundleBase64"].is_string()) << first.dump();
  EXPECT_EQ(first["diagnostics"], json::array());

  (void)daemon.result("project/open", {{"root", daemon.dir.root().string()}});
  // The same request once the project is open. Equal bundles show that confining outputs to the
  // project does not stop a picture outside it from being read, nor change the result.
  const json compiled = daemon.result("compile/pack", {{"scenes", {scene}}});
  EXPECT_EQ(compiled["bundleBase64"], first["bundleBase64"]) << compiled.dump();
  EXPECT_EQ(compiled["diagnostics"], json::array());
}

TEST(DaemonPack, AProjectOverItsLimitsFailsWithTheCapacityFinding) {
  DaemonHarness daemon;
  const std::filesystem::path a = daemon.dir.write("a.json", screen_named("first"));
  const std::filesystem::path b = daemon.dir.write("b.json", screen_named("second"));
  CompileContext context;
  context.scenes = {a, b};
  context.profile.emplace(profile_context_object(default_host_profile(PixelFormat::Rgb565)));
  context.compiler.emplace(*build_compatibility_report("unknown"));
  // The context lists two scenes but allows one, so the project is over its limit by one although
  // each screen is valid alone.
  context.project_limits.scene_count = 1;
  ASSERT_TRUE(write_compile_context(context, daemon.dir / "app.context.json").has_value());
  // Naming a context is enough to compile a project; without it, a request lacking "scenes" would
  // be taken as a pack of members.
  const json reply = daemon.result("compile/pack", {{"context", daemon.path("app.context.json")}});
  EXPECT_EQ(reply["bundleBase64"], nullptr);
  EXPECT_EQ(reply["diagnostics"].back()["code"], "KAVC-RS-PROJECT-CAPACITY");
  // "scenes" wins over the context's own list, which keeps every other option.
  const json one = daemon.result("compile/pack", {{"context", daemon.path("app.context.json")}, {"scenes", {a.string()}}});
  // One scene meets the limit of 1 exactly, so the limit is inclusive and the bundle is built.
  EXPECT_EQ(one["sceneCount"], 1);
  EXPECT_NE(one["bundleBase64"], nullptr);
  // Asking about one screen under the same context gives no findings: the capacity finding
  // concerns the project of two, not this screen.
  const json pulled = daemon.result("diagnostics/pull", {{"level", "compile"}, {"path", a.string()},
                                                         {"context", daemon.path("app.context.json")}});
  EXPECT_TRUE(pulled.empty()) << pulled.dump();
}

TEST(DaemonPack, MembersModePacksExistingMemberFiles) {
  DaemonHarness daemon;
  const std::string a = daemon.dir.write("a.json", screen_named("first")).string();
  const std::string b = daemon.dir.write("b.json", screen_named("second")).string();
  // Scene members written by a build of the same scenes.
  ASSERT_TRUE((daemon.result("compile/build", {{"scenes", {a, b}}, {"output", daemon.path("gen")},
                                              {"applicationHeader", {{"symbol", "app"}}}})["success"]
                  .get<bool>()));
  // "inspect" is judged before the members are read, so a well-formed selector is refused here
  // whatever the member list holds. The next request fails earlier still, because 3 is no selector
  // at all.
  EXPECT_EQ((daemon.failure("compile/pack", {{"members", {daemon.path("gen/bundle.kavb")}}, {"inspect", true}})),
            "KAVC-DAEMON-INVALID-PARAM inspect requires authored scenes or a context $.params.inspect");
  EXPECT_EQ((daemon.failure("compile/pack", {{"members", {daemon.path("gen/bundle.kavb")}}, {"inspect", 3}})),
            "KAVC-DAEMON-INVALID-PARAM inspect must be true, false or a selector object $.params.inspect");
  EXPECT_EQ((daemon.failure("compile/pack", {{"members", "x"}})),
            "KAVC-DAEMON-INVALID-PARAM members must be an array of paths $.params.members");
  EXPECT_EQ((daemon.failure("compile/pack", {{"members", {1}}})),
            "KAVC-DAEMON-INVALID-PARAM member must be a path string $.params.members[0]");
  // An empty array passes the parameter checks, since there is no entry to reject, and is refused
  // only when the pack is planned. It gives a binary error, as does the scene's JSON text below,
  // which is readable but no member.
  EXPECT_TRUE((daemon.failure("compile/pack", {{"members", json::array()}}).starts_with("KAVC-DAEMON-BINARY ")));
  EXPECT_TRUE((daemon.failure("compile/pack", {{"members", {a}}}).starts_with("KAVC-DAEMON-BINARY ")));
  // A path that cannot be read is an I/O error, which keeps it distinct from a file whose content
  // is wrong.
  EXPECT_TRUE((daemon.failure("compile/pack", {{"members", {daemon.path("none.ksb")}}}).starts_with("KAVC-DAEMON-IO ")));
}

TEST(DaemonBuild, WritesBundleApiDocumentAndHeadersInOrder) {
  DaemonHarness daemon;
  const std::string a = daemon.dir.write("a.json", screen_named("first")).string();
  const std::string b = daemon.dir.write("b.json", screen_named("second")).string();
  // The missing output is noticed before the header object is examined, so this message comes
  // first even when the symbol is good.
  EXPECT_EQ((daemon.failure("compile/build", {{"scenes", {a}}, {"applicationHeader", {{"symbol", "app"}}}})),
            "KAVC-DAEMON-INVALID-PARAM applicationHeader requires an output directory $.params.applicationHeader");
  EXPECT_EQ((daemon.failure("compile/build", {{"scenes", {a}}, {"output", daemon.path("gen")},
                                            {"applicationHeader", {{"symbol", "app"}, {"x", 1}}}})),
            "KAVC-DAEMON-INVALID-PARAM expected an object containing only symbol $.params.applicationHeader");
  // "9app" is a string, so it passes the parameter check and is refused by the build's layout,
  // because a C identifier cannot start with a digit.
  EXPECT_EQ((daemon.failure("compile/build", {{"scenes", {a}}, {"output", daemon.path("gen")},
                                            {"applicationHeader", {{"symbol", "9app"}}}})),
            "KAVC-DAEMON-INVALID-PARAM expected a C identifier $.params.applicationHeader.symbol");
  // An output goes where the request says, but never over a file the request read.
  EXPECT_EQ((daemon.failure("compile/pack", {{"scenes", {a}}, {"output", a}})),
            "KAVC-DAEMON-INVALID-PARAM output " + a + " is the input " + a +
                "; choose another output path $.params.output");

  // The symbol "_app2" is the counterpart of "9app": a leading underscore and a later digit are
  // both allowed.
  const json reply = daemon.result("compile/build", {{"scenes", {a, b}}, {"output", daemon.path("gen")},
                                                     {"applicationHeader", {{"symbol", "_app2"}}}});
  EXPECT_TRUE(reply["success"].get<bool>());
  EXPECT_EQ(reply["sceneCount"], 2);
  const std::string gen = daemon.path("gen");
  // Order is part of the comparison: bundle, API document, four headers for each scene, then the
  // application header, so 2 + 2 * 4 + 1 = 11 files. The scene folders are numbered from 0 in the
  // order of the request.
  const json expected{gen + "/bundle.kavb",
                      gen + "/bundle.api.json",
                      gen + "/scene0/first_binds.h",
                      gen + "/scene0/first_actions.h",
                      gen + "/scene0/first_objects.h",
                      gen + "/scene0/first_templates.h",
                      gen + "/scene1/second_binds.h",
                      gen + "/scene1/second_actions.h",
                      gen + "/scene1/second_objects.h",
                      gen + "/scene1/second_templates.h",
                      gen + "/_app2_kav.h"};
  EXPECT_EQ(reply["files"], expected);
  for (const json& file : reply["files"]) EXPECT_TRUE(std::filesystem::is_regular_file(file.get<std::string>()));
  // The document is parsed before it is compared, so its layout on disk may differ from the reply,
  // but its content may not.
  EXPECT_EQ(json::parse(file_text(daemon.dir / "gen/bundle.api.json")), reply["apiJson"]);

  const json quiet = daemon.result("compile/build", {{"scenes", {a}}});
  EXPECT_TRUE(quiet["success"].get<bool>());
  EXPECT_EQ(quiet["files"], json::array());
  const std::string broken = daemon.dir.write("broken.json", kBrokenScene).string();
  const json failed = daemon.result("compile/build", {{"scenes", {broken}}, {"output", daemon.path("gen2")}});
  EXPECT_FALSE(failed["success"].get<bool>());
  EXPECT_EQ(failed["files"], json::array());
  // A stopped build returns before its plan is committed, so not even the output folder is made.
  EXPECT_FALSE(std::filesystem::exists(daemon.dir / "gen2"));
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

// An output through a link inside the project to a folder not made yet is made where the link
// leads, as the command line makes a missing folder; a loop of links is refused as a loop, for
// an output and for a scene alike, with nothing written.
TEST(DaemonBuild, AFolderALinkNamesIsMadeAndALoopIsRefusedAsOne) {
  DaemonHarness daemon;
  const std::string a = daemon.dir.write("a.json", screen_named("first")).string();
  // The link's target is relative to the link's own folder, and neither `sub` nor `sub/newdir`
  // exists yet, so the link dangles when the build starts.
  std::filesystem::create_symlink("sub/newdir", daemon.dir / "inl");
  const std::string inl = daemon.path("inl");
  const json built = daemon.result("compile/build", {{"scenes", {a}}, {"output", inl}});
  EXPECT_TRUE(built["success"].get<bool>()) << built.dump();
  // The reply names the files through the link, as the request did, though they are stored under
  // `sub/newdir`.
  EXPECT_EQ(built["files"], (json{inl + "/bundle.kavb", inl + "/bundle.api.json"}));
  EXPECT_TRUE(std::filesystem::is_regular_file(daemon.dir / "sub/newdir/bundle.kavb"));
  EXPECT_EQ(json::parse(file_text(daemon.dir / "sub/newdir/bundle.api.json")), built["apiJson"]);
  // The link must survive: a build that put a real folder in its place would still satisfy the
  // file list above.
  EXPECT_TRUE(std::filesystem::is_symlink(daemon.dir / "inl"));

  // Each link points to the other, so no path through either can be resolved. It is tried as the
  // output folder itself, as a folder above the output, and as a folder above a scene.
  std::filesystem::create_symlink("lp2", daemon.dir / "lp1");
  std::filesystem::create_symlink("lp1", daemon.dir / "lp2");
  const std::string loop = " leads through a loop of symbolic links ";
  EXPECT_EQ((daemon.failure("compile/build", {{"scenes", {a}}, {"output", daemon.path("lp1")}})),
            "KAVC-DAEMON-INVALID-PARAM " + daemon.path("lp1") + loop + "$.params.output");
  EXPECT_EQ((daemon.failure("compile/pack", {{"scenes", {a}}, {"output", daemon.path("lp2/app.kavb")}})),
            "KAVC-DAEMON-INVALID-PARAM " + daemon.path("lp2/app.kavb") + loop + "$.params.output");
  EXPECT_EQ((daemon.failure("compile/build", {{"scenes", {daemon.path("lp1/a.json")}}})),
            "KAVC-DAEMON-INVALID-PARAM " + daemon.path("lp1/a.json") + loop + "$.params.scenes[0]");
  // The five entries are `a.json`, `sub`, `inl`, `lp1` and `lp2`. The listing does not descend
  // into folders, so `sub` counts once, and a refused request that left something here would raise
  // the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(daemon.dir.root()), {}), 5);
}

TEST(DaemonBase64, MatchesTheStandardVectors) {
  // Lengths 0 to 6 cover each kind of padding: one byte left over gives "==", two give "=", none
  // gives no padding. The last case uses bytes above 127: ff fe fd splits into the six-bit values
  // 63, 63, 59, 61, hence "//79". Sign extension of a `char` would spoil it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(daemon_base64(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size())), encoded);
  }
}

}  // namespace
}  // namespace kav
