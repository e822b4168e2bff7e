/*
 * Tests of the authoring/runtimeProperty request, which asks whether a property of an object in a
 * scene can be set at run time. Each request goes through a DaemonHarness and names a path, an
 * object and a property, in all but one case with the scene's text. Answers carry the status
 * compile_error, not_generated or available, while bad requests come back as failures with a code.
 * One test applies the suggested edit and asks again, which checks the suggestion against the next
 * answer.
 */
#include <gtest/gtest.h>

#include "compiler/binary/compatibility.h"
#include "compiler/context/context.h"
#include "compiler/daemon/daemon_test_support.h"
#include "compiler/project/profile.h"

namespace kav {
namespace {

using daemon_test::DaemonHarness;
using daemon_test::kBoxScene;
using daemon_test::kBrokenScene;
using json = nlohmann::json;

// A scene that does not compile is a successful reply with diagnostics, not a failed request. Two
// members in all means that object and property are not echoed. main.json is never written: the
// text in the request stands in for it.
TEST(DaemonRuntimeProperty, ACompileErrorIsAnAnswer) {
  DaemonHarness daemon;
  const json reply = daemon.result("authoring/runtimeProperty",
                                   {{"path", daemon.path("main.json")}, {"text", kBrokenScene},
                                    {"object", "box"}, {"property", "x"}});
  EXPECT_EQ(reply["status"], "compile_error");
  EXPECT_EQ(reply.size(), 2u);
  EXPECT_FALSE(reply["diagnostics"].empty());
}

TEST(DaemonRuntimeProperty, ConflictingOrMissingSourcesAreRequestErrors) {
  DaemonHarness daemon;
  CompileContext context;
  context.scenes = {daemon.dir.write("main.json", kBoxScene)};
  context.profile.emplace(profile_context_object(default_host_profile(PixelFormat::Rgb565)));
  context.compiler.emplace(*build_compatibility_report("unknown"));
  ASSERT_TRUE(write_compile_context(context, daemon.dir / "c.json").has_value());
  // The context file is valid, so the refusal comes from componentsDir beside it. The 27
  // characters are the code and the space after it.
  EXPECT_EQ((daemon.failure("authoring/runtimeProperty",
                           {{"path", daemon.path("main.json")}, {"text", kBoxScene}, {"object", "box"},
                            {"property", "x"}, {"context", daemon.path("c.json")}, {"componentsDir", "c"}})
                 .substr(0, 27)),
            "KAVC-DAEMON-PARAM-CONFLICT ");
  // Without a text the daemon reads the file, which does not exist here. The failure is tied to no
  // parameter, hence the closing "-" where others have a params path.
  EXPECT_EQ((daemon.failure("authoring/runtimeProperty",
                           {{"path", daemon.path("none.json")}, {"object", "box"}, {"property", "x"}})),
            "KAVC-DAEMON-IO cannot read " + daemon.path("none.json") + ": No such file or directory (os error 2) -");
}

TEST(DaemonRuntimeProperty, AnUnknownObjectIsNamedWithItsScene) {
  DaemonHarness daemon;
  const std::string path = daemon.path("main.json");
  EXPECT_EQ((daemon.failure("authoring/runtimeProperty",
                           {{"path", path}, {"text", kBoxScene}, {"object", "no\"pe"}, {"property", "x"}})),
            "KAVC-DAEMON-INVALID-PARAM unknown object \"no\\\"pe\" in " + path + " $.params.object");
}

TEST(DaemonRuntimeProperty, ABoundedFieldGetsAProvedEdit) {
  DaemonHarness daemon;
  const std::string path = daemon.path("main.json");
  const json reply = daemon.result("authoring/runtimeProperty",
                                   {{"path", path}, {"text", kBoxScene}, {"object", "box"}, {"property", "x"}});
  EXPECT_EQ(reply["status"], "not_generated") << reply.dump();
  EXPECT_EQ(reply["object"], "box");
  EXPECT_EQ(reply["property"], "x");
  EXPECT_EQ(reply["screen"], "main");
  EXPECT_EQ(reply["type"], "rect");
  EXPECT_EQ(reply["setters"], json::array());
  EXPECT_EQ(reply["compiled_properties"], json::array());
  EXPECT_EQ(reply["source"], (json::parse(R"({"path":")" + path + R"(","pointer":"/objects/0"})")));
  ASSERT_TRUE(reply.contains("suggestion")) << reply.dump();
  // The default of 2 is the x the scene already has, so the edit keeps the starting value and adds
  // a range of 0 to 64.
  EXPECT_EQ(reply["suggestion"]["add"], (json::parse(R"({"x":{"default":2,"max":64,"min":0}})")));
  ASSERT_FALSE(reply["suggestion"]["setters"].empty());
  const std::string setter = reply["suggestion"]["setters"][0];
  // The name joins screen, object and property: main, box and x. The parenthesis keeps a longer
  // name with the same beginning from matching.
  EXPECT_NE(setter.find("kav_main_box_set_x("), std::string::npos) << setter;
  EXPECT_TRUE(setter.ends_with(");")) << setter;

  // With the edit made, the property is available.
  std::string edited(kBoxScene);
  // Replaces the five characters "x":2 by the suggested object. kBoxScene must spell the member
  // exactly so; if find fails, replace throws std::out_of_range.
  edited.replace(edited.find("\"x\":2"), 5, R"("x":{"default":2,"min":0,"max":64})");
  const json available = daemon.result("authoring/runtimeProperty",
                                       {{"path", path}, {"text", edited}, {"object", "box"}, {"property", "x"}});
  EXPECT_EQ(available["status"], "available") << available.dump();
  // The setters promised in the suggestion must be the ones the edited scene has, text for text.
  EXPECT_EQ(available["setters"], reply["suggestion"]["setters"]);
  EXPECT_FALSE(available.contains("suggestion"));
}


// A box whose bind, box_fill, already exposes color. The tests below ask for that property under
// another name, then for one that is not bound.
constexpr std::string_view kBoundScene =
    R"({"screen":"main","w":64,"h":48,"objects":[{"type":"rect","name":"box","x":2,"y":2,"w":10,"h":10,)"
    R"("bg_color":"#FF0000","bind":"box_fill","bind_target":"color"}]})";

TEST(DaemonRuntimeProperty, AnAliasAnswersForTheBoundProperty) {
  DaemonHarness daemon;
  const std::string path = daemon.path("main.json");
  const json reply = daemon.result("authoring/runtimeProperty",
                                   {{"path", path}, {"text", kBoundScene}, {"object", "box"}, {"property", "bg_color"}});
  EXPECT_EQ(reply["property"], "color") << reply.dump();
  EXPECT_EQ(reply["status"], "available");
  EXPECT_EQ(reply["note"], "This widget exposes bg_color through bind_target=\"color\".");
  ASSERT_FALSE(reply["setters"].empty());
  EXPECT_NE(reply["setters"][0].get<std::string>().find("kav_main_box_set_color"), std::string::npos);
}

TEST(DaemonRuntimeProperty, AnObjectWithABindGetsNoSecondOne) {
  DaemonHarness daemon;
  const std::string path = daemon.path("main.json");
  // box_fill does not expose text, and the object already has its bind, so the reply describes
  // that bind and offers no edit.
  const json reply = daemon.result("authoring/runtimeProperty",
                                   {{"path", path}, {"text", kBoundScene}, {"object", "box"}, {"property", "text"}});
  EXPECT_EQ(reply["status"], "not_generated") << reply.dump();
  EXPECT_EQ(reply["existing_binding"]["name"], "box_fill");
  EXPECT_EQ(reply["existing_binding"]["bind_target"], "color");
  EXPECT_EQ(reply["existing_binding"]["properties"], (json({"color"})));
  // The pointer leads to the bind member itself, one step below the object at /objects/0.
  EXPECT_EQ(reply["existing_binding"]["source"], (json::parse(R"({"path":")" + path + R"(","pointer":"/objects/0/bind"})")));
  EXPECT_EQ(reply["note"],
            "This object already has a public bind. Use its compiled properties or name a separate object for an "
            "independent binding.");
  EXPECT_FALSE(reply.contains("suggestion"));
}

}  // namespace
}  // namespace kav
