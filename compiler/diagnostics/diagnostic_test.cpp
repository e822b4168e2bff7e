#include "compiler/diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"

namespace kav {
namespace {

Diagnostic full_diagnostic() {
  Diagnostic d = diagnostic_at_property(
      diagnostic_with_path(diagnostic_warning("KAVC-RS-SCHEMA-FIELD", "unknown field"),
                           "$.objects[3].colour"),
      3, "colour");
  d.file = "scenes/main.json";
  d.screen = "main";
  d.range = SourceRange{{4, 6}, {4, 14}};
  d = diagnostic_with_suggestion(std::move(d), suggestion_replace("use color", "\"color\""));
  d = diagnostic_with_suggestion(std::move(d), suggestion_hint("remove the field"));
  return d;
}

TEST(DiagnosticBuilders, ErrorStartsWithNothingButCodeAndMessage) {
  const Diagnostic d = diagnostic_error("KAVC-A", "broken");
  EXPECT_EQ(d.code, "KAVC-A");
  EXPECT_EQ(d.message, "broken");
  EXPECT_EQ(d.severity, Severity::Error);
  EXPECT_FALSE(d.file || d.screen || d.path || d.object_index || d.property || d.range);
  EXPECT_TRUE(d.suggestions.empty());
  EXPECT_EQ(d, diagnostic_error_owned("KAVC-A", std::string("broken")));
  EXPECT_EQ(d, diagnostic_new("KAVC-A", "broken"));
  EXPECT_EQ(diagnostic_warning_owned("KAVC-A", "broken").severity, Severity::Warning);
  EXPECT_EQ(diagnostic_warning("KAVC-A", "broken").severity, Severity::Warning);
}

TEST(DiagnosticBuilders, LaterLocationReplacesEarlier) {
  Diagnostic d = diagnostic_at_property(diagnostic_error("C", "m"), 1, "w");
  d = diagnostic_at_property_owned(std::move(d), 7, std::string("h"));
  d = diagnostic_with_path(std::move(d), "$.a");
  d = diagnostic_with_path_owned(std::move(d), std::string("$.objects[7].h"));
  EXPECT_EQ(d.object_index, 7u);
  EXPECT_EQ(d.property, "h");
  EXPECT_EQ(d.path, "$.objects[7].h");
}

TEST(DiagnosticBuilders, WithFileShowsDisplayTextOrLeavesUnchanged) {
  const Diagnostic plain = diagnostic_error("C", "m");
  EXPECT_EQ(diagnostic_with_file(plain, std::nullopt), plain);
  EXPECT_EQ(diagnostic_with_file(plain, std::filesystem::path("scenes/a.json")).file,
            "scenes/a.json");
  EXPECT_EQ(diagnostic_with_file(plain, std::filesystem::path("a\xFF" "b\xC3.json")).file,
            "a\xEF\xBF\xBD" "b\xEF\xBF\xBD.json");
  EXPECT_EQ(diagnostic_with_file(plain, std::filesystem::path("\xC3\xA9t\xC3\xA9")).file,
            "\xC3\xA9t\xC3\xA9");
}

TEST(DiagnosticEquality, ComparesEveryFieldAndSuggestionOrder) {
  const Diagnostic d = full_diagnostic();
  EXPECT_EQ(d, full_diagnostic());

  Diagnostic swapped = d;
  std::swap(swapped.suggestions[0], swapped.suggestions[1]);
  EXPECT_NE(d, swapped);

  Diagnostic no_replacement = d;
  no_replacement.suggestions[0].replacement.reset();
  EXPECT_NE(d, no_replacement);

  Diagnostic other_range = d;
  other_range.range->end.character = 15;
  EXPECT_NE(d, other_range);

  const std::vector<Diagnostic> list{diagnostic_error("C", "m"), no_replacement};
  EXPECT_FALSE(diagnostic_list_contains(list, d));
  EXPECT_TRUE(diagnostic_list_contains(list, no_replacement));
  EXPECT_TRUE(diagnostic_list_contains(list, diagnostic_new("C", "m")));
  EXPECT_FALSE(diagnostic_list_contains({}, d));
}

TEST(SeverityText, NamesEveryCodeAndFallsBackToError) {
  EXPECT_EQ(severity_text(Severity::Error), "error");
  EXPECT_EQ(severity_text(Severity::Warning), "warning");
  EXPECT_EQ(severity_text(Severity::Information), "information");
  EXPECT_EQ(severity_text(Severity::Hint), "hint");
  EXPECT_EQ(severity_text(static_cast<Severity>(4)), "error");
  EXPECT_EQ(severity_text(static_cast<Severity>(255)), "error");
}

TEST(DiagnosticsPrettyJson, EmptyListIsBrackets) {
  EXPECT_EQ(diagnostics_to_pretty_json(std::span<const Diagnostic>{}), "[]");
}

TEST(DiagnosticsPrettyJson, AbsentFieldsAreNull) {
  const std::vector<Diagnostic> list{diagnostic_error("KAVC-A", "broken")};
  EXPECT_EQ(diagnostics_to_pretty_json(list),
            "[\n"
            "  {\n"
            "    \"code\": \"KAVC-A\",\n"
            "    \"message\": \"broken\",\n"
            "    \"severity\": \"error\",\n"
            "    \"file\": null,\n"
            "    \"screen\": null,\n"
            "    \"path\": null,\n"
            "    \"objectIndex\": null,\n"
            "    \"property\": null,\n"
            "    \"range\": null,\n"
            "    \"suggestions\": []\n"
            "  }\n"
            "]");
}

TEST(DiagnosticsPrettyJson, EveryFieldPresentInDeclaredOrder) {
  Diagnostic second = diagnostic_error("KAVC-B", "b");
  second.object_index = 0;
  second.severity = static_cast<Severity>(9);
  const std::vector<Diagnostic> list{full_diagnostic(), second};
  EXPECT_EQ(diagnostics_to_pretty_json(list),
            "[\n"
            "  {\n"
            "    \"code\": \"KAVC-RS-SCHEMA-FIELD\",\n"
            "    \"message\": \"unknown field\",\n"
            "    \"severity\": \"warning\",\n"
            "    \"file\": \"scenes/main.json\",\n"
            "    \"screen\": \"main\",\n"
            "    \"path\": \"$.objects[3].colour\",\n"
            "    \"objectIndex\": 3,\n"
            "    \"property\": \"colour\",\n"
            "    \"range\": {\n"
            "      \"start\": {\n"
            "        \"line\": 4,\n"
            "        \"character\": 6\n"
            "      },\n"
            "      \"end\": {\n"
            "        \"line\": 4,\n"
            "        \"character\": 14\n"
            "      }\n"
            "    },\n"
            "    \"suggestions\": [\n"
            "      {\n"
            "        \"title\": \"use color\",\n"
            "        \"replacement\": \"\\\"color\\\"\"\n"
            "      },\n"
            "      {\n"
            "        \"title\": \"remove the field\",\n"
            "        \"replacement\": null\n"
            "      }\n"
            "    ]\n"
            "  },\n"
            "  {\n"
            "    \"code\": \"KAVC-B\",\n"
            "    \"message\": \"b\",\n"
            "    \"severity\": \"error\",\n"
            "    \"file\": null,\n"
            "    \"screen\": null,\n"
            "    \"path\": null,\n"
            "    \"objectIndex\": 0,\n"
            "    \"property\": null,\n"
            "    \"range\": null,\n"
            "    \"suggestions\": []\n"
            "  }\n"
            "]");
  const std::vector<const Diagnostic*> borrowed{&list[0], &list[1]};
  EXPECT_EQ(diagnostics_to_pretty_json(borrowed), diagnostics_to_pretty_json(list));
}

TEST(DiagnosticsPrettyJson, EscapesStrings) {
  const std::vector<Diagnostic> list{
      diagnostic_error("C", "a\nb\tc\"d\\e\x1F" "f\b\f\r\x01\x7F\xC3\xA9")};
  const std::string text = diagnostics_to_pretty_json(list);
  EXPECT_NE(text.find("\"message\": \"a\\nb\\tc\\\"d\\\\e\\u001ff\\b\\f\\r\\u0001\x7F\xC3\xA9\",\n"),
            std::string::npos)
      << text;
}

TEST(DiagnosticJsonValue, KeysInByteOrderWithSameValues) {
  const nlohmann::json value = diagnostic_to_json_value(full_diagnostic());
  std::vector<std::string> keys;
  for (const auto& [key, member] : value.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "file", "message", "objectIndex", "path",
                                            "property", "range", "screen", "severity",
                                            "suggestions"}));
  EXPECT_EQ(value.dump(),
            R"({"code":"KAVC-RS-SCHEMA-FIELD","file":"scenes/main.json","message":"unknown field",)"
            R"("objectIndex":3,"path":"$.objects[3].colour","property":"colour",)"
            R"("range":{"end":{"character":14,"line":4},"start":{"character":6,"line":4}},)"
            R"("screen":"main","severity":"warning","suggestions":[)"
            R"({"replacement":"\"color\"","title":"use color"},)"
            R"({"replacement":null,"title":"remove the field"}]})");
  EXPECT_TRUE(value["objectIndex"].is_number_unsigned());
}

TEST(DiagnosticJsonValue, AbsentFieldsAreNullAndIndexZeroIsANumber) {
  Diagnostic d = diagnostic_error("KAVC-A", "broken");
  EXPECT_EQ(diagnostic_to_json_value(d).dump(),
            R"({"code":"KAVC-A","file":null,"message":"broken","objectIndex":null,"path":null,)"
            R"("property":null,"range":null,"screen":null,"severity":"error","suggestions":[]})");
  d.object_index = 0;
  d.suggestions.push_back(suggestion_replace("empty", ""));
  const nlohmann::json value = diagnostic_to_json_value(d);
  EXPECT_EQ(value["objectIndex"], 0u);
  EXPECT_EQ(value["suggestions"].dump(), R"([{"replacement":"","title":"empty"}])");
}

TEST(DiagnosticJsonValue, ListsConvertElementByElement) {
  const std::vector<Diagnostic> list{diagnostic_error("A", "a"), diagnostic_warning("B", "b")};
  const nlohmann::json value = diagnostics_to_json_value(list);
  ASSERT_EQ(value.size(), 2u);
  EXPECT_EQ(value[0], diagnostic_to_json_value(list[0]));
  EXPECT_EQ(value[1]["severity"], "warning");
  EXPECT_EQ(diagnostics_to_json_value({}), nlohmann::json::array());
  EXPECT_EQ(suggestions_to_json_value({}), nlohmann::json::array());
}

TEST(DiagnosticJson, StreamedAndValueTreeFormsDifferOnlyInKeyOrder) {
  Diagnostic d = diagnostic_at_property(diagnostic_error("KAVC-A", "bad \"w\""), 0, "w");
  d.file = "a.json";
  JsonWriter streamed(JsonStyle::Compact);
  streamed.begin_object();
  streamed.key("diagnostics").begin_array();
  write_diagnostic_json(streamed, d);
  streamed.end_array();
  streamed.end_object();
  EXPECT_EQ(streamed.take(),
            R"({"diagnostics":[{"code":"KAVC-A","message":"bad \"w\"","severity":"error",)"
            R"("file":"a.json","screen":null,"path":null,"objectIndex":0,"property":"w",)"
            R"("range":null,"suggestions":[]}]})");

  nlohmann::json report = nlohmann::json::object();
  report["diagnostics"] = diagnostics_to_json_value(std::span(&d, 1));
  EXPECT_EQ(write_json(report, JsonStyle::Compact),
            R"({"diagnostics":[{"code":"KAVC-A","file":"a.json","message":"bad \"w\"",)"
            R"("objectIndex":0,"path":null,"property":"w","range":null,"screen":null,)"
            R"("severity":"error","suggestions":[]}]})");
  EXPECT_TRUE(json_equal(*parse_json(write_json(report, JsonStyle::Compact)),
                         *parse_json(R"({"diagnostics":[)" +
                                     diagnostics_to_pretty_json(std::span(&d, 1)).substr(1) + "}")));
}

}  // namespace
}  // namespace kav
