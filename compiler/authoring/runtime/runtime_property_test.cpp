// The runtime-property question with a stand-in for the caller's compile: which texts it is
// asked to compile, what a failed or lossy compile of the edited source does to the answer,
// and which refusals come before any compile.

#include "compiler/authoring/authoring.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using json = nlohmann::json;
using SceneOutcome = std::expected<CompiledScene, std::vector<Diagnostic>>;

// The question and the real compile share this absolute path. The context cases below compare it
// with other paths, one of them the same path with an extra "." in it.
const std::filesystem::path kScenePath = "/project/main.json";

// Here x is the plain number 2 and nothing is bound, so a question about x is answered
// NotGenerated with an edit to suggest.
constexpr std::string_view kBoxScene =
    R"({"screen":"main","w":64,"h":48,"objects":[{"type":"rect","name":"box","x":2,"y":2,"w":10,"h":10,"bg_color":"#FF0000"}]})";
/// The box with its colour bound: a compiled property an edit must keep.
constexpr std::string_view kBoundScene =
    R"({"screen":"main","w":64,"h":48,"objects":[{"type":"rect","name":"box","x":2,"y":2,"w":10,"h":10,)"
    R"("bg_color":"#FF0000","bind":"box_fill","bind_target":"color"}]})";
// Well-formed JSON whose unknown object type makes the compile fail, so the failure comes with
// diagnostics to compare.
constexpr std::string_view kBrokenScene = R"({"screen":"main","w":64,"h":48,"objects":[{"type":"sldier","name":"box"}]})";

// Folds the optional scene and the separate diagnostics list into one expected. Diagnostics reach
// the caller only on failure; whatever a successful compile collected is dropped.
SceneOutcome compile_for_real(std::string_view text) {
  std::vector<Diagnostic> diagnostics;
  std::optional<CompiledScene> scene =
      pipeline_test::compile_scene_text(text, kScenePath, pipeline_test::production_services(), diagnostics);
  if (!scene) return std::unexpected(std::move(diagnostics));
  return std::move(*scene);
}

/// Compiles every text for real and keeps the texts it was asked for; `edited`, when set,
/// answers for every text after the first.
struct StandInCompile {
  std::vector<std::string> asked;
  // An empty function means that the later texts are compiled for real as well.
  std::function<SceneOutcome(std::string_view)> edited;

  // The returned function holds a pointer to this object, so the object must stay alive and in
  // place until the answer has been given; the texts asked for are then read from it.
  RuntimePropertyCompile compile() {
    return [this](std::string_view text) {
      // Recorded before the choice below, so the count includes the current call: the first text
      // sees a size of 1 and is compiled for real, the second sees 2 and goes to `edited` when
      // that is set.
      asked.emplace_back(text);
      return asked.size() > 1 && edited ? edited(text) : compile_for_real(text);
    };
  }
};

// The scene travels as text, so no file has to exist at the path. The two trailing optional fields
// start out unset, and a case that needs more changes its own copy.
RuntimePropertyQuestion question_about(std::string_view text, std::string property) {
  return RuntimePropertyQuestion{kScenePath, std::string(text), "box", std::move(property), std::nullopt, std::nullopt};
}

// Works on a copy, so the caller's reply keeps its suggestion. Erasing an absent key does nothing,
// so replies with and without a suggestion can both be passed through and compared.
json without_suggestion(json reply) {
  reply.erase("suggestion");
  return reply;
}

// Runs the answer twice: the text suggested by the first run is the source of the second, which
// shows that following the suggestion really yields the property.
TEST(RuntimePropertyAnswer, TheSuggestedEditIsTheSourceCompiledAgainWithTheAddition) {
  StandInCompile compiles;
  auto answer = answer_runtime_property(question_about(kBoxScene, "x"), compiles.compile(), FileReads());
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(answer->status, RuntimePropertyStatus::NotGenerated);
  // Matched character by character, so the form counts too: compact, with the keys in sorted
  // order. The plain x of 2 has become the default of an object whose max of 64 equals the
  // screen's w.
  const std::string edited =
      R"({"h":48,"objects":[{"bg_color":"#FF0000","h":10,"name":"box","type":"rect","w":10,)"
      R"("x":{"default":2,"max":64,"min":0},"y":2}],"screen":"main","w":64})";
  // The source is compiled first, exactly as given, and the edit second.
  EXPECT_EQ(compiles.asked, (std::vector<std::string>{std::string(kBoxScene), edited}));
  EXPECT_EQ(answer->reply["suggestion"]["add"], json::parse(R"({"x":{"default":2,"max":64,"min":0}})"));

  // The edited source answers "available" with the very setters the suggestion promised.
  StandInCompile again;
  auto made = answer_runtime_property(question_about(edited, "x"), again.compile(), FileReads());
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_EQ(made->status, RuntimePropertyStatus::Available);
  EXPECT_EQ(made->reply["status"], "available");
  EXPECT_EQ(made->reply["setters"], answer->reply["suggestion"]["setters"]);
  EXPECT_EQ(again.asked.size(), 1u);  // nothing to suggest, so nothing compiled twice
}

TEST(RuntimePropertyAnswer, AnEditStandsOnlyWhenItCompilesAndKeepsEveryCompiledProperty) {
  // The edited text as it would compile had the edit dropped the object's bind.
  const auto without_bind = [](std::string_view edited) {
    // The erased part takes its trailing comma along, so the remaining text is still valid JSON.
    // It relies on the compact, sorted form of the edit, where the two bind keys stand side by
    // side. If the part were not found, the text would compile unchanged, a suggestion would
    // appear and the case would fail.
    std::string text(edited);
    const std::string bind = R"("bind":"box_fill","bind_target":"color",)";
    if (const std::size_t at = text.find(bind); at != std::string::npos) text.erase(at, bind.size());
    return compile_for_real(text);
  };
  struct Case {
    const char* name;
    std::function<SceneOutcome(std::string_view)> edited;
    bool suggested;
  };
  const Case cases[] = {
      {"the edit compiles as written", nullptr, true},
      {"the edited source does not compile", [](std::string_view) { return compile_for_real(kBrokenScene); }, false},
      {"the edit loses the bound colour", without_bind, false},
  };
  StandInCompile plain;
  // Both compiles are real here, which gives the reply that every case is measured against.
  auto reference = answer_runtime_property(question_about(kBoundScene, "x"), plain.compile(), FileReads());
  ASSERT_TRUE(reference.has_value()) << reference.error().message();
  // The bind on "color" is what the edit has to preserve; the case that loses it depends on this
  // entry being present.
  EXPECT_EQ(reference->reply["compiled_properties"], json({"color"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInCompile compiles{{}, c.edited};
    auto answer = answer_runtime_property(question_about(kBoundScene, "x"), compiles.compile(), FileReads());
    ASSERT_TRUE(answer.has_value()) << answer.error().message();
    // Two in every case: the edit is compiled once, and a bad result is not followed by another
    // attempt.
    EXPECT_EQ(compiles.asked.size(), 2u);
    EXPECT_EQ(answer->status, RuntimePropertyStatus::NotGenerated);
    EXPECT_EQ(answer->reply.contains("suggestion"), c.suggested) << answer->reply.dump();
    // Whatever becomes of the edit, the rest of the answer is that of the source alone.
    EXPECT_EQ(without_suggestion(answer->reply), without_suggestion(reference->reply));
  }
}

// A source that does not compile still counts as an answer, not as an error of the call, so
// has_value() holds and the status carries the failure.
TEST(RuntimePropertyAnswer, ACompileErrorIsTheWholeAnswer) {
  StandInCompile compiles;
  auto answer = answer_runtime_property(question_about(kBrokenScene, "x"), compiles.compile(), FileReads());
  ASSERT_TRUE(answer.has_value()) << answer.error().message();
  EXPECT_EQ(answer->status, RuntimePropertyStatus::CompileError);
  // Compiles the same text directly to get the expected diagnostics. The reply is then compared
  // whole, so an additional member would fail the test.
  const SceneOutcome failed = compile_for_real(kBrokenScene);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(answer->reply, (json{{"diagnostics", diagnostics_to_json_value(failed.error())}, {"status", "compile_error"}}));
  // One text only: after a failed source compile no edit is tried.
  EXPECT_EQ(compiles.asked, std::vector<std::string>{std::string(kBrokenScene)});
}

TEST(RuntimePropertyAnswer, RefusalsComeBeforeAnyReadOrCompile) {
  const kav::testing::TempDir temp;
  struct Case {
    const char* name;
    RuntimePropertyQuestion question;
    std::size_t kind;  // index into RuntimePropertyError::detail; npos: answered
    std::string message;
  };
  const RuntimePropertyQuestion box = question_about(kBoxScene, "x");
  // Each case starts from a fresh copy of the valid question, so a refusal can come only from the
  // fields that its change touches.
  const auto with = [&](auto change) {
    RuntimePropertyQuestion changed = box;
    change(changed);
    return changed;
  };
  const std::string not_public = "Expected a public object name and runtime property key";
  const Case cases[] = {
      {"a generated object name", with([](auto& q) { q.object = "__box"; }), 0, not_public},
      {"an empty property key", with([](auto& q) { q.property.clear(); }), 0, not_public},
      {"a generated property key with a scene that cannot be read",
       with([&](auto& q) {
         // This question is wrong in two ways. Expecting kind 0 rather than 2 proves that the
         // names are checked before the scene file is read.
         q.property = "__x";
         q.text.reset();
         q.scene = temp / "missing.json";
       }),
       0, not_public},
      {"a scene the context does not build",
       with([](auto& q) { q.context_scenes = std::vector<std::filesystem::path>{"/project/other.json"}; }), 1,
       "scene is not part of the selected compile context"},
      {"a scene the context names in another spelling",
       with([](auto& q) { q.context_scenes = std::vector<std::filesystem::path>{"/project/./main.json"}; }),
       std::string::npos, ""},
      {"a scene file that is not there", with([&](auto& q) {
         // Without a text the scene has to come from the file, and nothing creates this one in the
         // temporary directory. The message is left empty in this row, so only the kind is
         // compared.
         q.text.reset();
         q.scene = temp / "missing.json";
       }),
       2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInCompile compiles;
    auto answer = answer_runtime_property(c.question, compiles.compile(), FileReads());
    // The accepted spelling has to reach a compile, which shows that the context check let it
    // through. The loop moves on here because the checks below read error(), which an answered
    // question does not have.
    if (c.kind == std::string::npos) {
      ASSERT_TRUE(answer.has_value()) << answer.error().message();
      EXPECT_FALSE(compiles.asked.empty());
      continue;
    }
    // Must stop the test on failure, since calling error() on an expected that holds a value is
    // undefined.
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().detail.index(), c.kind);
    if (!c.message.empty()) {
      EXPECT_EQ(answer.error().message(), c.message);
    }
    EXPECT_TRUE(compiles.asked.empty());
  }
}

}  // namespace
}  // namespace kav
