/*
 * Checks the diagnostic builders, equality, the functions that thin out lists, and both JSON
 * forms. Most tests start from full_diagnostic, which has the optional location fields filled in
 * and two suggestions, and then change one thing. The helpers streamed and tree print the same
 * finding through the two JSON routes, so that a test can compare the exact text of each. Expected
 * texts are written out in full because key order and layout are part of what is tested.
 */
#include "compiler/diagnostics/diagnostics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"

namespace kav {
namespace {

// Returns a fresh copy on each call, so a test may change one and compare it with another. One
// suggestion has a replacement and the other has none, which covers both kinds.
Diagnostic full_diagnostic() {
  Diagnostic d = diagnostic_at_property(
      diagnostic_with_path(diagnostic_warning("KAVC-RS-SCHEMA-FIELD", "unknown field"),
                           "$.objects[3].colour"),
      3, "colour");
  d.file = "scenes/main.json";
  d.screen = "main";
  // The range covers 14 - 6 = 8 characters, the length of "colour" with its quotes. The
  // replacement below therefore carries its own quotes as well.
  d.range = SourceRange{{4, 6}, {4, 14}};
  d = diagnostic_with_suggestion(std::move(d), suggestion_replace("use color", "\"color\""));
  d = diagnostic_with_suggestion(std::move(d), suggestion_hint("remove the field"));
  return d;
}

// The streamed form, as the command-line writers put it straight into their output.
std::string streamed(const Diagnostic& d, JsonStyle style) {
  // A new writer for each call, so its text holds this one finding and nothing else.
  JsonWriter writer(style);
  write_diagnostic_json(writer, d);
  return writer.take();
}

// The value-tree form, as a report built in memory prints it.
std::string tree(const Diagnostic& d, JsonStyle style) {
  return write_json(diagnostic_to_json_value(d), style);
}

TEST(DiagnosticBuilders, ErrorStartsWithNothingButCodeAndMessage) {
  const Diagnostic d = diagnostic_error("KAVC-A", "broken");
  EXPECT_EQ(d.code, "KAVC-A");
  EXPECT_EQ(d.message, "broken");
  EXPECT_EQ(d.severity, Severity::Error);
  // One present field is enough to make the whole condition true, so this checks all six at once.
  EXPECT_FALSE(d.file || d.screen || d.path || d.object_index || d.property || d.range);
  EXPECT_TRUE(d.suggestions.empty());
  // The three ways to make an error must agree completely, which comparing whole diagnostics
  // shows.
  EXPECT_EQ(d, diagnostic_error_owned("KAVC-A", std::string("broken")));
  EXPECT_EQ(d, diagnostic_new("KAVC-A", "broken"));
  EXPECT_EQ(diagnostic_warning_owned("KAVC-A", "broken").severity, Severity::Warning);
  EXPECT_EQ(diagnostic_warning("KAVC-A", "broken").severity, Severity::Warning);
}

// Applying a builder twice must leave no trace of the first call, and the borrowed and owned forms
// must be interchangeable.
TEST(DiagnosticBuilders, LaterLocationReplacesEarlier) {
  Diagnostic at_h = diagnostic_error("C", "m");
  at_h.object_index = 7;
  at_h.property = "h";
  // Only the path is expected here: diagnostic_with_path does not read the index 7 out of it, as
  // diagnostic_at_path would.
  Diagnostic at_path = diagnostic_error("C", "m");
  at_path.path = "$.objects[7].h";
  Diagnostic at_both = at_h;
  at_both.path = "$.objects[7].h";

  struct Case {
    std::string_view label;
    Diagnostic got;
    Diagnostic want;
  };
  // Each case first sets a place that must vanish, such as object 1 and "width", and then the
  // place that must remain. The last case mixes both forms and sets the property and the path
  // independently.
  const Case cases[] = {
      {"at_property twice",
       diagnostic_at_property(diagnostic_at_property(diagnostic_error("C", "m"), 1, "width"), 7,
                              "h"),
       at_h},
      {"at_property_owned twice",
       diagnostic_at_property_owned(
           diagnostic_at_property_owned(diagnostic_error("C", "m"), 1, std::string("width")), 7,
           std::string("h")),
       at_h},
      {"with_path twice",
       diagnostic_with_path(diagnostic_with_path(diagnostic_error("C", "m"), "$.objects[1].width"),
                            "$.objects[7].h"),
       at_path},
      {"with_path_owned twice",
       diagnostic_with_path_owned(
           diagnostic_with_path_owned(diagnostic_error("C", "m"), std::string("$.a")),
           std::string("$.objects[7].h")),
       at_path},
      {"borrowed then owned forms",
       diagnostic_with_path_owned(
           diagnostic_with_path(diagnostic_at_property_owned(
                                    diagnostic_at_property(diagnostic_error("C", "m"), 1, "w"), 7,
                                    std::string("h")),
                                "$.a"),
           std::string("$.objects[7].h")),
       at_both},
  };
  for (const Case& c : cases) {
    // Adds the label to any failure inside the loop, as the comparison alone would not name its
    // case.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(DiagnosticBuilders, WithFileShowsDisplayTextOrLeavesUnchanged) {
  const Diagnostic plain = diagnostic_error("C", "m");
  // A finding that already has a file, to tell "leaves it alone" from "clears it" when no path is
  // given.
  Diagnostic filed = plain;
  filed.file = "old.json";
  struct Case {
    std::string_view label;
    // Refers to plain or filed above, which outlive the table.
    const Diagnostic& start;
    std::optional<std::filesystem::path> file;
    std::optional<std::string> want;
  };
  // In the invalid UTF-8 case 0xFF can start no character and 0xC3 lacks its second byte, so each
  // becomes U+FFFD, the bytes EF BF BD. The literal is split after \xFF because the following "b"
  // is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {"no path leaves no file", plain, std::nullopt, std::nullopt},
      {"no path keeps the file already there", filed, std::nullopt, "old.json"},
      {"a path sets the file", plain, std::filesystem::path("scenes/a.json"), "scenes/a.json"},
      {"a path replaces the file", filed, std::filesystem::path("b.json"), "b.json"},
      {"invalid UTF-8 shows U+FFFD", plain, std::filesystem::path("a\xFF" "b\xC3.json"),
       "a\xEF\xBF\xBD" "b\xEF\xBF\xBD.json"},
      {"non-ASCII kept", plain, std::filesystem::path("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The expected value is the start with the file alone changed, so a change to any other field
    // fails the test too.
    Diagnostic want = c.start;
    want.file = c.want;
    EXPECT_EQ(diagnostic_with_file(c.start, c.file), want);
  }
}

// A finding with a range must pass through unchanged; one without a range keeps its suggestions
// but loses their replacement texts.
TEST(DiagnosticBuilders, ReplacementsNeedARange) {
  Diagnostic placed = full_diagnostic();
  drop_replacements_without_range(placed);
  EXPECT_EQ(placed, full_diagnostic());

  Diagnostic unplaced = full_diagnostic();
  unplaced.range.reset();
  drop_replacements_without_range(unplaced);
  Diagnostic want = full_diagnostic();
  want.range.reset();
  // Without its replacement the first suggestion equals a plain hint with the same title.
  want.suggestions = {suggestion_hint("use color"), suggestion_hint("remove the field")};
  EXPECT_EQ(unplaced, want);
}

TEST(DiagnosticEquality, ComparesEveryFieldAndSuggestionOrder) {
  const Diagnostic d = full_diagnostic();
  EXPECT_EQ(d, full_diagnostic());

  Diagnostic swapped = d;
  // The same two suggestions in the other order make a different finding.
  std::swap(swapped.suggestions[0], swapped.suggestions[1]);
  EXPECT_NE(d, swapped);

  Diagnostic no_replacement = d;
  no_replacement.suggestions[0].replacement.reset();
  EXPECT_NE(d, no_replacement);

  Diagnostic other_range = d;
  // The end moves from 14 to 15, and one character is enough to differ.
  other_range.range->end.character = 15;
  EXPECT_NE(d, other_range);

  const std::vector<Diagnostic> list{diagnostic_error("C", "m"), no_replacement};
  // The list holds a near match that lacks just the replacement, so the search must compare
  // suggestions as well.
  EXPECT_FALSE(diagnostic_list_contains(list, d));
  EXPECT_TRUE(diagnostic_list_contains(list, no_replacement));
  EXPECT_TRUE(diagnostic_list_contains(list, diagnostic_new("C", "m")));
  EXPECT_FALSE(diagnostic_list_contains({}, d));
}

// Changes one thing at a time in a full diagnostic and expects inequality, so a field dropped from
// the comparison shows up under its own label.
TEST(DiagnosticEquality, AnyOneFieldDifferingMakesDiagnosticsUnequal) {
  struct Case {
    std::string_view label;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(Diagnostic&);
  };
  // Optional fields are both removed and changed, since absent and different are separate ways to
  // be unequal. "replacement gained" sets an empty text, which must still differ from none.
  const Case cases[] = {
      {"code", [](Diagnostic& d) { d.code += "-X"; }},
      {"message", [](Diagnostic& d) { d.message += "."; }},
      {"severity", [](Diagnostic& d) { d.severity = Severity::Hint; }},
      {"file absent", [](Diagnostic& d) { d.file.reset(); }},
      {"file", [](Diagnostic& d) { d.file = "scenes/Main.json"; }},
      {"screen absent", [](Diagnostic& d) { d.screen.reset(); }},
      {"screen", [](Diagnostic& d) { d.screen = ""; }},
      {"path absent", [](Diagnostic& d) { d.path.reset(); }},
      {"path", [](Diagnostic& d) { d.path = "$.objects[3][\"colour\"]"; }},
      {"objectIndex absent", [](Diagnostic& d) { d.object_index.reset(); }},
      {"objectIndex", [](Diagnostic& d) { d.object_index = 0; }},
      {"property absent", [](Diagnostic& d) { d.property.reset(); }},
      {"property", [](Diagnostic& d) { d.property = "color"; }},
      {"range absent", [](Diagnostic& d) { d.range.reset(); }},
      {"range start line", [](Diagnostic& d) { d.range->start.line = 5; }},
      {"range start character", [](Diagnostic& d) { d.range->start.character = 7; }},
      {"range end line", [](Diagnostic& d) { d.range->end.line = 5; }},
      {"range end character", [](Diagnostic& d) { d.range->end.character = 15; }},
      {"no suggestions", [](Diagnostic& d) { d.suggestions.clear(); }},
      {"one suggestion fewer", [](Diagnostic& d) { d.suggestions.pop_back(); }},
      {"suggestion title", [](Diagnostic& d) { d.suggestions[1].title += "!"; }},
      {"replacement gained", [](Diagnostic& d) { d.suggestions[1].replacement = ""; }},
      {"replacement text", [](Diagnostic& d) { d.suggestions[0].replacement = "\"colour\""; }},
      {"a related place", [](Diagnostic& d) { d.related.push_back({"first here", {}, "$.objects[0].name", {}}); }},
  };
  const Diagnostic d = full_diagnostic();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new copy for each case, so the changes do not add up.
    Diagnostic other = d;
    c.change(other);
    EXPECT_NE(d, other);
    // The changed finding is in the list twice, and neither copy may pass for the original.
    const std::vector<Diagnostic> list{diagnostic_error("C", "m"), other, other};
    EXPECT_FALSE(diagnostic_list_contains(list, d));
    EXPECT_TRUE(diagnostic_list_contains(list, other));
  }
}

TEST(DiagnosticRepeats, EveryFieldDecidesWhatRepeatsAndTheFirstIsKept) {
  const Diagnostic d = full_diagnostic();
  Diagnostic other_range = d;
  other_range.range->end.character = 15;
  // This one has the same hash as d, because diagnostic_hash does not read suggestions. Keeping
  // both therefore rests on the equality check.
  Diagnostic other_suggestion = d;
  other_suggestion.suggestions[0].replacement.reset();
  // Two separately built but equal findings must hash alike, or the sets would miss repeats.
  EXPECT_EQ(diagnostic_hash(d), diagnostic_hash(full_diagnostic()));

  // Positions 2, 5 and 6 repeat earlier entries, so four of the seven remain, in the order in
  // which they first appeared.
  std::vector<Diagnostic> list{d, other_range, d, diagnostic_error("C", "m"), other_suggestion, other_range,
                               diagnostic_error("C", "m")};
  drop_repeated_diagnostics(list);
  const std::vector<Diagnostic> once{d, other_range, diagnostic_error("C", "m"), other_suggestion};
  EXPECT_EQ(list, once);

  std::vector<Diagnostic> base{diagnostic_error("C", "m")};
  // The second entry is already in base, and the third repeats the first of the added ones. Both
  // must be left out.
  append_unseen_diagnostics(base, {d, diagnostic_error("C", "m"), d, other_range});
  EXPECT_EQ(base, (std::vector<Diagnostic>{diagnostic_error("C", "m"), d, other_range}));
}

// A finding another object's error tells goes whether that error came before or after it;
// a warning there tells nothing, nor does another finding that waits on an object.
TEST(DiagnosticRepeats, AFindingIsLeftOutWhereTheObjectThatTellsItHasAnErrorOfItsOwn) {
  // Places a finding on an object through its path, which also sets the object index that the
  // removal looks at.
  const auto at = [](Diagnostic d, std::uint32_t object) {
    return diagnostic_at_path(std::move(d), "$.objects[" + std::to_string(object) + "].image");
  };
  // Marks a finding as waiting on an object without placing it on one.
  const auto told_by = [](Diagnostic d, std::uint32_t object) {
    d.told_by_object = object;
    return d;
  };
  // Waits on object 2, whose error comes later in the list.
  const Diagnostic before = told_by(diagnostic_error("G", "pane 1"), 2);
  const Diagnostic image = at(diagnostic_error("I", "picture"), 2);
  const Diagnostic after = told_by(diagnostic_error("G", "pane 3"), 2);
  // Object 4 has a warning but no error, so this finding stays.
  const Diagnostic warned = told_by(diagnostic_error("G", "pane 5"), 4);
  // Sits on object 6 and waits on object 7, which has no findings, so it stays.
  const Diagnostic waiting = told_by(at(diagnostic_error("G", "pane 6"), 6), 7);
  // Waits on object 6. The one error there is itself waiting, so it does not count and this
  // finding stays.
  const Diagnostic on_waiting = told_by(diagnostic_error("G", "pane 8"), 6);
  std::vector<Diagnostic> list{before, image, after, at(diagnostic_warning("W", "w"), 4), warned, waiting, on_waiting};
  // Only object 2 counts as failed, so before and after are removed and the other five remain in
  // order.
  drop_findings_told_by_their_object(list);
  EXPECT_EQ(list, (std::vector<Diagnostic>{image, at(diagnostic_warning("W", "w"), 4), warned, waiting, on_waiting}));
}

TEST(DiagnosticStages, TheLocalisationsWarningsAreTakenOutInOrderAndItsErrorsStay) {
  // Sets the stage by hand; the builders used here leave it at its default.
  const auto localised = [](Diagnostic d) {
    d.stage = FindingStage::Localization;
    return d;
  };
  const Diagnostic first = localised(diagnostic_warning("KAVC-RS-I18N-MISSING", "a"));
  const Diagnostic second = localised(diagnostic_warning("KAVC-RS-I18N-MISSING", "b"));
  // The same code and stage as the warnings but with error severity, so it must stay with the
  // findings.
  const Diagnostic strict = localised(diagnostic_error("KAVC-RS-I18N-MISSING", "c"));
  const Diagnostic compiled = diagnostic_warning("KAVC-RS-I18N-MISSING", "a");  // same text, the compile's
  // The two warnings to take are apart and mixed with others, which shows that both the taken and
  // the remaining findings keep their order.
  std::vector<Diagnostic> found{compiled, first, strict, diagnostic_error("C", "m"), second};
  EXPECT_EQ(take_localization_warnings(found), (std::vector<Diagnostic>{first, second}));
  EXPECT_EQ(found, (std::vector<Diagnostic>{compiled, strict, diagnostic_error("C", "m")}));
  EXPECT_NE(first, compiled);  // the stage tells them apart
}

TEST(DiagnosticRepeats, FortyThousandFindingsAreSortedOutInLinearTime) {
  // Five findings on each of 8,000 objects, every one given twice: a quadratic removal would
  // compare about 3.2e9 pairs here.
  std::vector<Diagnostic> list;
  // The path of each finding is unique, so none of these 40,000 repeats another before the list is
  // doubled.
  for (std::uint32_t object = 0; object < 8000; ++object)
    for (int field = 0; field < 5; ++field)
      list.push_back(diagnostic_at_path(diagnostic_warning("KAVC-RS-UNSUPPORTED-FIELD", "unknown field"),
                                        "$.objects[" + std::to_string(object) + "].f" + std::to_string(field)));
  std::vector<Diagnostic> twice = list;
  // Appends the whole list again, so each repeat lies 40,000 places after its first copy.
  twice.insert(twice.end(), list.begin(), list.end());
  drop_repeated_diagnostics(twice);
  // Comparing the whole list checks that the first copies are kept in order, not just that the
  // number is right.
  EXPECT_EQ(twice, list);
  // All of these are already present, so the size must not change.
  append_unseen_diagnostics(twice, list);
  EXPECT_EQ(twice.size(), list.size());
}

TEST(SeverityText, NamesEveryCodeAndFallsBackToError) {
  EXPECT_EQ(severity_text(Severity::Error), "error");
  EXPECT_EQ(severity_text(Severity::Warning), "warning");
  EXPECT_EQ(severity_text(Severity::Information), "information");
  EXPECT_EQ(severity_text(Severity::Hint), "hint");
  // The enum has a fixed 8-bit underlying type, so casting 4 or 255 is well defined even though no
  // enumerator has that value.
  EXPECT_EQ(severity_text(static_cast<Severity>(4)), "error");
  EXPECT_EQ(severity_text(static_cast<Severity>(255)), "error");
}

TEST(DiagnosticsPrettyJson, EmptyListIsBrackets) {
  // No line break goes between the brackets when there is nothing to list.
  EXPECT_EQ(diagnostics_to_pretty_json(std::span<const Diagnostic>{}), "[]");
}

// Absent fields are written as null and the suggestions as an empty array, so readers find the
// same keys in any finding. The related key is not written at all.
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
  // Index 0 must print as 0 and not be taken for an absent one.
  second.object_index = 0;
  // A value outside the enumerators, which must print as "error".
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
  // The pointers refer to the elements of list, which stays unchanged, so both overloads must give
  // the same text.
  const std::vector<const Diagnostic*> borrowed{&list[0], &list[1]};
  EXPECT_EQ(diagnostics_to_pretty_json(borrowed), diagnostics_to_pretty_json(list));
}

TEST(DiagnosticsPrettyJson, EscapesStrings) {
  // The literal is split after \x1F because the following "f" is a hex digit and would join the
  // escape.
  const std::vector<Diagnostic> list{
      diagnostic_error("C", "a\nb\tc\"d\\e\x1F" "f\b\f\r\x01\x7F\xC3\xA9")};
  const std::string text = diagnostics_to_pretty_json(list);
  // The search text includes the closing quote, comma and line break, so nothing may follow the
  // message unnoticed.
  EXPECT_NE(text.find("\"message\": \"a\\nb\\tc\\\"d\\\\e\\u001ff\\b\\f\\r\\u0001\x7F\xC3\xA9\",\n"),
            std::string::npos)
      << text;
}

TEST(DiagnosticJsonValue, KeysInByteOrderWithSameValues) {
  const nlohmann::json value = diagnostic_to_json_value(full_diagnostic());
  // Collects the keys in the order in which the object yields them, which is the sorted order and
  // not the order of assignment.
  std::vector<std::string> keys;
  for (const auto& [key, member] : value.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"code", "file", "message", "objectIndex", "path",
                                            "property", "range", "screen", "severity",
                                            "suggestions"}));
  EXPECT_EQ(write_json(value, JsonStyle::Compact),
            R"({"code":"KAVC-RS-SCHEMA-FIELD","file":"scenes/main.json","message":"unknown field",)"
            R"("objectIndex":3,"path":"$.objects[3].colour","property":"colour",)"
            R"("range":{"end":{"character":14,"line":4},"start":{"character":6,"line":4}},)"
            R"("screen":"main","severity":"warning","suggestions":[)"
            R"({"replacement":"\"color\"","title":"use color"},)"
            R"({"replacement":null,"title":"remove the field"}]})");
  // The kind matters as well as the value: the index must not turn into a signed number or a
  // float.
  EXPECT_TRUE(value["objectIndex"].is_number_unsigned());
}

// Checks an absent field beside its smallest present value: null against index 0, and null against
// an empty replacement.
TEST(DiagnosticJsonValue, AbsentFieldsAreNullAndIndexZeroIsANumber) {
  Diagnostic d = diagnostic_error("KAVC-A", "broken");
  EXPECT_EQ(tree(d, JsonStyle::Compact),
            R"({"code":"KAVC-A","file":null,"message":"broken","objectIndex":null,"path":null,)"
            R"("property":null,"range":null,"screen":null,"severity":"error","suggestions":[]})");
  d.object_index = 0;
  // An empty replacement is a real edit that deletes the range, so it must be written as "" and
  // not as null.
  d.suggestions.push_back(suggestion_replace("empty", ""));
  const nlohmann::json value = diagnostic_to_json_value(d);
  EXPECT_EQ(value["objectIndex"], 0u);
  EXPECT_EQ(write_json(value["suggestions"], JsonStyle::Compact),
            R"([{"replacement":"","title":"empty"}])");
}

TEST(DiagnosticJsonValue, ListsConvertElementByElement) {
  const std::vector<Diagnostic> list{diagnostic_error("A", "a"), diagnostic_warning("B", "b")};
  const nlohmann::json value = diagnostics_to_json_value(list);
  // Stops the test here if the size is wrong, before the elements are read by index.
  ASSERT_EQ(value.size(), 2u);
  EXPECT_EQ(value[0], diagnostic_to_json_value(list[0]));
  EXPECT_EQ(value[1]["severity"], "warning");
  // Empty input gives an empty array, not null, for both list functions.
  EXPECT_EQ(diagnostics_to_json_value({}), nlohmann::json::array());
  EXPECT_EQ(suggestions_to_json_value({}), nlohmann::json::array());
  const Diagnostic full = full_diagnostic();
  EXPECT_EQ(write_json(suggestions_to_json_value(full.suggestions), JsonStyle::Compact),
            R"([{"replacement":"\"color\"","title":"use color"},)"
            R"({"replacement":null,"title":"remove the field"}])");
}

// Prints each case in both forms and compares the exact text, then parses both texts to show that
// they carry the same data.
TEST(DiagnosticJson, BothFormsWriteAllTenKeysInTheirOwnOrder) {
  // Combines two values that a careless check could take for absent: index 0 and an empty
  // replacement.
  Diagnostic index_zero = diagnostic_error("KAVC-Z", "z");
  index_zero.object_index = 0;
  index_zero.suggestions.push_back(suggestion_replace("clear it", ""));

  // Texts go through the one string writer: escapes, raw non-ASCII, and
  // U+FFFD for bytes that are not UTF-8 rather than a failure.
  Diagnostic awkward = diagnostic_error("KAVC-Q", "say \"hi\"\n\t\x1F\xC3\xA9\xFF");
  // A backslash here and a tab in the title below check that the property and suggestion texts are
  // escaped just as the message is.
  awkward.property = "a\\b";
  awkward.suggestions.push_back(suggestion_hint("tab\there"));

  // A finding that names another place writes an eleventh key after the ten.
  Diagnostic related = diagnostic_error("KAVC-R", "again");
  // One related place with all its parts and one with a message alone, so both present and null
  // members are covered.
  related.related.push_back({"first", "main.json", "$.objects[0].name", SourceRange{{1, 2}, {1, 6}}});
  related.related.push_back({"unplaced", {}, {}, {}});

  struct Case {
    std::string_view label;
    Diagnostic diagnostic;
    // The same finding in the two key orders: streamed starts code, message, severity, while tree
    // is sorted and starts code, file, message.
    std::string_view streamed;
    std::string_view tree;
  };
  const Case cases[] = {
      {"every optional field absent", diagnostic_error("KAVC-A", "broken"),
       R"({"code":"KAVC-A","message":"broken","severity":"error","file":null,"screen":null,)"
       R"("path":null,"objectIndex":null,"property":null,"range":null,"suggestions":[]})",
       R"({"code":"KAVC-A","file":null,"message":"broken","objectIndex":null,"path":null,)"
       R"("property":null,"range":null,"screen":null,"severity":"error","suggestions":[]})"},
      {"every optional field present", full_diagnostic(),
       R"({"code":"KAVC-RS-SCHEMA-FIELD","message":"unknown field","severity":"warning",)"
       R"("file":"scenes/main.json","screen":"main","path":"$.objects[3].colour",)"
       R"("objectIndex":3,"property":"colour",)"
       R"("range":{"start":{"line":4,"character":6},"end":{"line":4,"character":14}},)"
       R"("suggestions":[{"title":"use color","replacement":"\"color\""},)"
       R"({"title":"remove the field","replacement":null}]})",
       R"({"code":"KAVC-RS-SCHEMA-FIELD","file":"scenes/main.json","message":"unknown field",)"
       R"("objectIndex":3,"path":"$.objects[3].colour","property":"colour",)"
       R"("range":{"end":{"character":14,"line":4},"start":{"character":6,"line":4}},)"
       R"("screen":"main","severity":"warning","suggestions":[)"
       R"({"replacement":"\"color\"","title":"use color"},)"
       R"({"replacement":null,"title":"remove the field"}]})"},
      {"index 0 and an empty replacement", index_zero,
       R"({"code":"KAVC-Z","message":"z","severity":"error","file":null,"screen":null,)"
       R"("path":null,"objectIndex":0,"property":null,"range":null,)"
       R"("suggestions":[{"title":"clear it","replacement":""}]})",
       R"({"code":"KAVC-Z","file":null,"message":"z","objectIndex":0,"path":null,)"
       R"("property":null,"range":null,"screen":null,"severity":"error",)"
       R"("suggestions":[{"replacement":"","title":"clear it"}]})"},
      {"escaped and repaired texts", awkward,
       "{\"code\":\"KAVC-Q\",\"message\":\"say \\\"hi\\\"\\n\\t\\u001f\xC3\xA9\xEF\xBF\xBD\","
       "\"severity\":\"error\",\"file\":null,\"screen\":null,\"path\":null,"
       "\"objectIndex\":null,\"property\":\"a\\\\b\",\"range\":null,"
       "\"suggestions\":[{\"title\":\"tab\\there\",\"replacement\":null}]}",
       "{\"code\":\"KAVC-Q\",\"file\":null,"
       "\"message\":\"say \\\"hi\\\"\\n\\t\\u001f\xC3\xA9\xEF\xBF\xBD\","
       "\"objectIndex\":null,\"path\":null,\"property\":\"a\\\\b\",\"range\":null,"
       "\"screen\":null,\"severity\":\"error\","
       "\"suggestions\":[{\"replacement\":null,\"title\":\"tab\\there\"}]}"},
      {"a related place", related,
       R"({"code":"KAVC-R","message":"again","severity":"error","file":null,"screen":null,)"
       R"("path":null,"objectIndex":null,"property":null,"range":null,"suggestions":[],)"
       R"("related":[{"message":"first","file":"main.json","path":"$.objects[0].name",)"
       R"("range":{"start":{"line":1,"character":2},"end":{"line":1,"character":6}}},)"
       R"({"message":"unplaced","file":null,"path":null,"range":null}]})",
       R"({"code":"KAVC-R","file":null,"message":"again","objectIndex":null,"path":null,)"
       R"("property":null,"range":null,)"
       R"("related":[{"file":"main.json","message":"first","path":"$.objects[0].name",)"
       R"("range":{"end":{"character":6,"line":1},"start":{"character":2,"line":1}}},)"
       R"({"file":null,"message":"unplaced","path":null,"range":null}],)"
       R"("screen":null,"severity":"error","suggestions":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(streamed(c.diagnostic, JsonStyle::Compact), c.streamed);
    EXPECT_EQ(tree(c.diagnostic, JsonStyle::Compact), c.tree);
    // Same members and values, number kinds included; only the order differs.
    const auto reread = parse_json(c.streamed);
    // Must hold before the result is dereferenced on the next line.
    ASSERT_TRUE(reread.has_value());
    EXPECT_TRUE(json_equal(*reread, *parse_json(c.tree)));
  }
}

// The streamed and tree forms look up the severity text separately, so each is checked, including
// values outside the enumerators.
TEST(DiagnosticJson, EverySeverityHasItsTextInBothForms) {
  struct Case {
    Severity severity;
    std::string_view text;
  };
  const Case cases[] = {
      {Severity::Error, "error"},         {Severity::Warning, "warning"},
      {Severity::Information, "information"}, {Severity::Hint, "hint"},
      {static_cast<Severity>(4), "error"}, {static_cast<Severity>(255), "error"},
  };
  for (const Case& c : cases) {
    // Cast to a number because a scoped enum cannot be printed to a stream by itself.
    SCOPED_TRACE(static_cast<int>(c.severity));
    Diagnostic d = diagnostic_error("KAVC-S", "s");
    d.severity = c.severity;
    // The part after the severity is the same for all cases in the streamed form. The tree form
    // cannot share it, since its sorted keys put the severity near the end.
    const std::string nulls =
        R"("file":null,"screen":null,"path":null,"objectIndex":null,"property":null,)"
        R"("range":null,"suggestions":[]})";
    EXPECT_EQ(streamed(d, JsonStyle::Compact),
              R"({"code":"KAVC-S","message":"s","severity":")" + std::string(c.text) + "\"," +
                  nulls);
    EXPECT_EQ(tree(d, JsonStyle::Compact),
              R"({"code":"KAVC-S","file":null,"message":"s","objectIndex":null,"path":null,)"
              R"("property":null,"range":null,"screen":null,"severity":")" +
                  std::string(c.text) + R"(","suggestions":[]})");
  }
}

// A finding placed in a report takes the report's indentation, and its keys are sorted along with
// the rest.
TEST(DiagnosticJson, ValueTreeTakesTheLayoutOfTheEmbeddingReport) {
  nlohmann::json report = nlohmann::json::object();
  // Set first but printed last, because "diagnostics" sorts before "ok".
  report["ok"] = false;
  report["diagnostics"] = diagnostics_to_json_value(std::vector<Diagnostic>{full_diagnostic()});
  EXPECT_EQ(write_json(report, JsonStyle::Pretty),
            "{\n"
            "  \"diagnostics\": [\n"
            "    {\n"
            "      \"code\": \"KAVC-RS-SCHEMA-FIELD\",\n"
            "      \"file\": \"scenes/main.json\",\n"
            "      \"message\": \"unknown field\",\n"
            "      \"objectIndex\": 3,\n"
            "      \"path\": \"$.objects[3].colour\",\n"
            "      \"property\": \"colour\",\n"
            "      \"range\": {\n"
            "        \"end\": {\n"
            "          \"character\": 14,\n"
            "          \"line\": 4\n"
            "        },\n"
            "        \"start\": {\n"
            "          \"character\": 6,\n"
            "          \"line\": 4\n"
            "        }\n"
            "      },\n"
            "      \"screen\": \"main\",\n"
            "      \"severity\": \"warning\",\n"
            "      \"suggestions\": [\n"
            "        {\n"
            "          \"replacement\": \"\\\"color\\\"\",\n"
            "          \"title\": \"use color\"\n"
            "        },\n"
            "        {\n"
            "          \"replacement\": null,\n"
            "          \"title\": \"remove the field\"\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"ok\": false\n"
            "}");
}

TEST(DiagnosticJson, StreamedAndValueTreeFormsDifferOnlyInKeyOrder) {
  // Combines quotes in the message with object index 0, so escaping and the zero index are checked
  // inside an enclosing report too.
  Diagnostic d = diagnostic_at_property(diagnostic_error("KAVC-A", "bad \"w\""), 0, "w");
  d.file = "a.json";
  // Inside this test the name refers to the writer and hides the helper function streamed.
  JsonWriter streamed(JsonStyle::Compact);
  streamed.begin_object();
  streamed.key("diagnostics").begin_array();
  // The writer stands inside an open array here, which is how a larger report takes in one finding
  // without building a tree.
  write_diagnostic_json(streamed, d);
  streamed.end_array();
  streamed.end_object();
  EXPECT_EQ(streamed.take(),
            R"({"diagnostics":[{"code":"KAVC-A","message":"bad \"w\"","severity":"error",)"
            R"("file":"a.json","screen":null,"path":null,"objectIndex":0,"property":"w",)"
            R"("range":null,"suggestions":[]}]})");

  nlohmann::json report = nlohmann::json::object();
  // A span over a single object serves as a list of one, without copying it into a vector.
  report["diagnostics"] = diagnostics_to_json_value(std::span(&d, 1));
  EXPECT_EQ(write_json(report, JsonStyle::Compact),
            R"({"diagnostics":[{"code":"KAVC-A","file":"a.json","message":"bad \"w\"",)"
            R"("objectIndex":0,"path":null,"property":"w","range":null,"screen":null,)"
            R"("severity":"error","suggestions":[]}]})");
  // The pretty list brings its own brackets. substr(1) drops the opening one, which the prefix
  // already supplies, and the closing one ends the array before the final brace.
  EXPECT_TRUE(json_equal(*parse_json(write_json(report, JsonStyle::Compact)),
                         *parse_json(R"({"diagnostics":[)" +
                                     diagnostics_to_pretty_json(std::span(&d, 1)).substr(1) + "}")));
}

}  // namespace
}  // namespace kav
