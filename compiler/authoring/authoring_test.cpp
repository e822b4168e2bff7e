/*
 * Exercises the source, font and asset questions by passing short JSON texts or small temporary
 * files to them and comparing the answers, often as compact JSON so that members, order and
 * nesting are pinned together. The version string links the rewriting steps: it is computed from a
 * source, handed over with that source, and a value that differs in a single byte is refused.
 * Detaching is checked from two sides, first against the expected objects, then by passing the
 * candidate to the verification. Messages are often compared in full, so rewording one means
 * changing it here too. The font measurements read a font installed on the machine.
 */
#include "compiler/authoring/authoring.h"
#include "compiler/authoring/source/source.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using kav::testing::compact_json;

using kav::testing::json_of;

// The digits are zero-padded to eight, as the empty text shows, and the length after the second
// colon is counted in bytes.
TEST(SourceVersion, CrcAndLength) {
  EXPECT_EQ(source_version_string("abc"), "crc32:352441c2:3");
  EXPECT_EQ(source_version_string(""), "crc32:00000000:0");
  EXPECT_NE(source_version_string("abd"), source_version_string("abc"));
}

// The pointers follow JSON Pointer escaping: "~" is written "~0" and "/" is written "~1", so the
// key "a/b~c" becomes "a~1b~0c". Without it, the slash inside the key would read as one more
// level.
TEST(SourceReferences, WalkInKeyOrderWithEscapedPointers) {
  nlohmann::json references = nlohmann::json::array();
  collect_source_references(json_of(R"({"objects":[{"x":1},{"a/b~c":{"parent":{"target":3}}},
      {"parent_name":"p"},{"target":"t","events":[{"target_name":"n"}]}]})"),
                            "", references);
  // In object 3 the reference inside "events" comes before "target", although the text has them
  // the other way round, because members are visited in key order. Object 0 holds no reference and
  // adds nothing, and a parent that is itself an object is reported with its whole value.
  EXPECT_EQ(compact_json(references),
            R"([{"kind":"parent","pointer":"/objects/1/a~1b~0c/parent","value":{"target":3}},)"
            R"({"kind":"parent_name","pointer":"/objects/2/parent_name","value":"p"},)"
            R"({"kind":"target_name","pointer":"/objects/3/events/0/target_name","value":"n"},)"
            R"({"kind":"target","pointer":"/objects/3/target","value":"t"}])");
}

// A field the report cannot interpret might hold references to objects, so even an empty "events"
// array at the top level clears both completeness flags. The call still succeeds, and the nodes
// are still described.
TEST(SourceSemantics, UnknownTopLevelFieldsMakeTheReportIncomplete) {
  const std::string text = R"({"screen":"s","w":50,"h":50,"events":[],"objects":[{"type":"rect","w":5,"h":5}]})";
  auto report = authoring_source_semantics(FileReads(), text, std::nullopt, std::nullopt);
  ASSERT_TRUE(report.has_value()) << report.error();
  EXPECT_EQ(compact_json((*report)["incomplete_reasons"]),
            R"(["Source field /events has no authoring reference interpretation"])");
  EXPECT_EQ((*report)["complete"], false);
  EXPECT_EQ((*report)["references_complete"], false);
  // Absence is asked with contains, because indexing a mutable JSON object by a missing key would
  // insert a null there.
  EXPECT_FALSE(report->contains("compiled_content_id"));
  // The width is a literal in the source, so the resolved value and the value as written are the
  // same 5.
  EXPECT_EQ((*report)["nodes"][0]["properties"]["w"]["value"], 5);
  EXPECT_EQ((*report)["nodes"][0]["properties"]["w"]["source_value"], 5);
  EXPECT_EQ((*report)["source_version"], source_version_string(text));
}

// "{" breaks off before the object ends and fails in the parser, so only the start of the message
// is compared; the rest is the parser's own text. "[1]" parses, and is refused afterwards for its
// type.
TEST(SourceSemantics, RefusesTextThatIsNoSceneObject) {
  EXPECT_TRUE(authoring_source_semantics(FileReads(), "{", std::nullopt, std::nullopt).error().starts_with("Invalid source JSON: "));
  EXPECT_EQ(authoring_source_semantics(FileReads(), "[1]", std::nullopt, std::nullopt).error(), "Scene must be an object");
}

// The scene has one object, at index 0, so parent 9 points at nothing. That makes the expansion
// fail, yet the caller still gets a report that says why it is incomplete.
TEST(SourceSemantics, ErrorsOfTheExpansionAreReasonsNotFailures) {
  auto report = authoring_source_semantics(FileReads(), R"({"screen":"s","w":50,"h":50,"objects":[{"type":"rect","parent":9}]})", std::nullopt,
                                           std::nullopt);
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ((*report)["complete"], false);
  EXPECT_FALSE((*report)["incomplete_reasons"].empty());
  EXPECT_EQ(compact_json((*report)["nodes"]), "[]");  // no inspection document after an error
}

// The scene text has no "use" of the card, yet the card's file is expected in the list: files in
// the components folder count as dependencies whether or not an object uses them.
TEST(AssetDependencies, SortedWithThePathAndTheComponentsFolder) {
  const kav::testing::TempDir temp;
  temp.write("components/card.json", R"({"objects":[{"type":"image","src":"card.png","w":4,"h":4}]})");
  const std::string text = R"({"w":50,"h":50,"objects":[{"type":"image","src":"b.png","w":4,"h":4}]})";
  // Nothing is written at scene.json. The source arrives as text, and its path is listed all the
  // same.
  const std::vector<std::string> found =
      authoring_asset_dependencies(FileReads(), text, temp / "scene.json", temp / "components");
  EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
  EXPECT_NE(std::find(found.begin(), found.end(), (temp / "scene.json").string()), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), (temp / "components").string()), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), (temp / "components/card.json").string()), found.end());
  // A components folder that does not exist is still listed itself.
  const std::vector<std::string> missing = authoring_asset_dependencies(FileReads(), "{}", std::nullopt, temp / "none");
  EXPECT_EQ(missing, (std::vector<std::string>{(temp / "none").string()}));
}

// The two rects differ in name and x, so an exchange of places can be told from a mere change of
// layout in the text.
const std::string kTwoRects = R"({"screen":"s","w":100,"h":100,"objects":[
  {"type":"rect","name":"a","x":1,"w":5,"h":5},{"type":"rect","name":"b","x":9,"w":5,"h":5}]})";

// What may change is the white space and the order of members inside an object; the order of the
// objects array may not, since it decides painting and the numbers that references use.
TEST(VerifyCandidate, AcceptsReformattingAndRefusesReordering) {
  const std::string version = source_version_string(kTwoRects);
  auto same = authoring_verify_candidate(FileReads(), kTwoRects, kTwoRects, version, std::nullopt, std::nullopt);
  ASSERT_TRUE(same.has_value()) << same.error();
  // Source and candidate are the same bytes here, so they share one version string.
  EXPECT_EQ((*same)["candidate_version"], version);

  const std::string reformatted = R"({"screen":"s","objects":[{"h":5,"name":"a","type":"rect","w":5,"x":1},
      {"name":"b","h":5,"w":5,"x":9,"type":"rect"}],"h":100,"w":100})";
  EXPECT_TRUE(authoring_verify_candidate(FileReads(), kTwoRects, reformatted, version, std::nullopt, std::nullopt).has_value());

  const std::string swapped = R"({"screen":"s","w":100,"h":100,"objects":[
    {"type":"rect","name":"b","x":9,"w":5,"h":5},{"type":"rect","name":"a","x":1,"w":5,"h":5}]})";
  // Rect a spans x 1 to 6 and rect b 9 to 14, so they never overlap and would look the same in
  // either order. The exchange is refused nonetheless: the order itself is compared, not the
  // painted result.
  EXPECT_EQ(authoring_verify_candidate(FileReads(), kTwoRects, swapped, version, std::nullopt, std::nullopt).error(),
            "Cannot preserve preprocessed geometry, paint order and interaction references");
  // The version must match exactly; a trailing line feed is not trimmed away.
  EXPECT_EQ(authoring_verify_candidate(FileReads(), kTwoRects, kTwoRects, version + "\n", std::nullopt, std::nullopt).error(),
            "Stale source version");
  const std::string incomplete = R"({"screen":"s","w":100,"h":100,"events":[],"objects":[]})";
  // The top-level "events" makes the candidate's report incomplete. That reason is given instead
  // of the geometry one, although the objects differ as well.
  EXPECT_EQ(authoring_verify_candidate(FileReads(), kTwoRects, incomplete, version, std::nullopt, std::nullopt).error(),
            "Cannot verify incomplete source semantics");
}

TEST(VerifyCandidate, RefusesAUsesObjectsWrittenOutAtTheEnd) {
  // The same objects as the use expands to, the rect of the card written last: the card's rect
  // would paint above the rect written after the use.
  const std::string source = R"({"screen":"s","w":100,"h":100,
    "components":{"card":{"objects":[{"type":"container","w":50,"h":50},{"type":"rect","parent":0,"w":5,"h":5}]}},
    "objects":[{"use":"card"},{"type":"rect","name":"b","x":9,"w":5,"h":5}]})";
  // Parent 0 still names the container in this text, so the hierarchy is intact. Only the order
  // differs: the use expands to container, card rect, b, while this gives container, b, card rect.
  const std::string appended = R"({"screen":"s","w":100,"h":100,
    "components":{"card":{"objects":[{"type":"container","w":50,"h":50},{"type":"rect","parent":0,"w":5,"h":5}]}},
    "objects":[{"type":"container","w":50,"h":50},{"type":"rect","name":"b","x":9,"w":5,"h":5},
      {"type":"rect","parent":0,"w":5,"h":5}]})";
  const std::string version = source_version_string(source);
  EXPECT_EQ(authoring_verify_candidate(FileReads(), source, appended, version, std::nullopt, std::nullopt).error(),
            "Cannot preserve preprocessed geometry, paint order and interaction references");
}

TEST(VerifyCandidate, AcceptsAUsesObjectsWrittenInItsPlaceBeforeALaterObject) {
  // The card's rect written right after its container stands, paints and is numbered where the
  // use's rect is: before the rect written after the use.
  const std::string source = R"({"screen":"s","w":100,"h":100,
    "components":{"card":{"objects":[{"type":"container","w":50,"h":50},{"type":"rect","parent":0,"w":5,"h":5}]}},
    "objects":[{"use":"card"},{"type":"rect","name":"b","x":9,"w":5,"h":5}]})";
  const std::string in_place = R"({"screen":"s","w":100,"h":100,
    "components":{"card":{"objects":[{"type":"container","w":50,"h":50},{"type":"rect","parent":0,"w":5,"h":5}]}},
    "objects":[{"type":"container","w":50,"h":50},{"type":"rect","parent":0,"w":5,"h":5},
      {"type":"rect","name":"b","x":9,"w":5,"h":5}]})";
  // Both texts expand to the container at 0, the card's rect at 1 and b at 2. Comparing the
  // expanded forms first shows whether a later refusal comes from the expansion or from the
  // verification around it.
  EXPECT_EQ(preprocessed_scene_form(FileReads(), source, std::nullopt, std::nullopt).value(),
            preprocessed_scene_form(FileReads(), in_place, std::nullopt, std::nullopt).value());
  const auto verified = authoring_verify_candidate(FileReads(), source, in_place, source_version_string(source),
                                                   std::nullopt, std::nullopt);
  EXPECT_TRUE(verified.has_value()) << verified.error();
}

// A use detaches: its members, written right after its root, stand where the compile places
// them. Every object reference follows its object, and the candidate verifies as the same
// scene, whatever stands before or after the use.
TEST(DetachComponent, AUseWhoseMembersStandWhereTheCompileMeetsThemAndOnlyAnInstance) {
  // Indexes in "parent" and "target" count the entries of the array they stand in. Inside the
  // card, parent 0 is the card's container; in the scene's own objects, 1 is the rect named r.
  const std::string text = R"({"screen":"s","w":200,"h":200,
    "components":{"card":{"objects":[{"type":"container","w":50,"h":50},{"type":"rect","parent":0,"w":5,"h":5}]},
      "dot":{"objects":[{"type":"rect","w":3,"h":3}]}},
    "objects":[{"use":"dot","name":"d"},{"type":"rect","name":"r","w":5,"h":5},
      {"type":"rect","parent":1,"w":2,"h":2,"events":[{"event":"click","action":"hide","target":1}]},
      {"use":"card","name":"one","y":60}]})";
  const std::string version = source_version_string(text);
  // Index 2 is an ordinary rect and 9 lies past the four objects; both get the same answer.
  EXPECT_EQ(authoring_detach_component(FileReads(), text, version, 2, std::nullopt, std::nullopt).error(),
            "Target is not a component instance");
  EXPECT_EQ(authoring_detach_component(FileReads(), text, version, 9, std::nullopt, std::nullopt).error(),
            "Target is not a component instance");
  // Neither case moves the rect r away from index 1, so this object's parent and target must come
  // out unchanged in both.
  const std::string child = R"({"events":[{"action":"hide","event":"click","target":1}],"h":2,"parent":1,"type":"rect","w":2})";
  struct Case {
    std::uint64_t index;
    std::string added;
    std::string objects;  ///< the candidate's, compact
  };
  // The root of the component takes the place of the use and receives its name and y. The dot has
  // no further member, so 0 objects are added; the card adds 1, whose parent changes from 0 to 3
  // because its container now stands at index 3.
  const Case cases[] = {
      {0, "0",
       R"([{"h":3,"name":"d","type":"rect","w":3},{"h":5,"name":"r","type":"rect","w":5},)" + child +
           R"(,{"name":"one","use":"card","y":60}])"},
      {3, "1",
       R"([{"name":"d","use":"dot"},{"h":5,"name":"r","type":"rect","w":5},)" + child +
           R"(,{"h":50,"name":"one","type":"container","w":50,"y":60},{"h":5,"parent":3,"type":"rect","w":5}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    auto detached = authoring_detach_component(FileReads(), text, version, c.index, std::nullopt, std::nullopt);
    // The assertion leaves the test on failure, which keeps the lines below from reading a result
    // that is not there.
    ASSERT_TRUE(detached.has_value()) << detached.error();
    EXPECT_EQ(compact_json((*detached)["summary"]), R"({"added_objects":)" + c.added +
                                                        R"(,"shared_definition_retained":true,"target":)" +
                                                        std::to_string(c.index) + "}");
    // Entry i is the new index of the old object i. Detaching the dot adds nothing, and the card
    // is the last object, so nothing shifts in either case.
    EXPECT_EQ(compact_json((*detached)["index_map"]), "[0,1,2,3]");
    const std::string candidate = (*detached)["candidate"].get<std::string>();
    EXPECT_TRUE(candidate.ends_with("}\n"));
    EXPECT_EQ(compact_json(json_of(candidate)["objects"]), c.objects);
    // The definitions stay in the candidate even when their last use is gone, as
    // "shared_definition_retained" reports.
    EXPECT_NE(compact_json(json_of(candidate)["components"]), "null");
    auto verified = authoring_verify_candidate(FileReads(), text, candidate, version, std::nullopt, std::nullopt);
    EXPECT_TRUE(verified.has_value()) << verified.error();
  }

  // Followed by another use, or after one: the use's members are written where the compile
  // places them, right after its root, and the other use stays.
  const std::string followed = R"({"screen":"s","w":200,"h":200,
    "components":{"card":{"objects":[{"type":"container","w":50,"h":50},{"type":"rect","parent":0,"w":5,"h":5}]}},
    "objects":[{"use":"card","name":"one"},{"use":"card","name":"two","y":60}]})";
  const std::string followed_version = source_version_string(followed);
  const Case followed_cases[] = {
      {0, "1",
       R"([{"h":50,"name":"one","type":"container","w":50},{"h":5,"parent":0,"type":"rect","w":5},)"
       R"({"name":"two","use":"card","y":60}])"},
      {1, "1",
       R"([{"name":"one","use":"card"},{"h":50,"name":"two","type":"container","w":50,"y":60},)"
       R"({"h":5,"parent":1,"type":"rect","w":5}])"},
  };
  for (const Case& c : followed_cases) {
    SCOPED_TRACE(c.index);
    auto detached = authoring_detach_component(FileReads(), followed, followed_version, c.index, std::nullopt,
                                               std::nullopt);
    ASSERT_TRUE(detached.has_value()) << detached.error();
    const std::string candidate = (*detached)["candidate"].get<std::string>();
    EXPECT_EQ(compact_json(json_of(candidate)["objects"]), c.objects);
    // Detaching the first card puts its rect at index 1 and pushes the second use from 1 to 2,
    // hence [0,2]. Detaching the second adds its rect after everything else, hence [0,1].
    EXPECT_EQ(compact_json((*detached)["index_map"]), c.index == 0 ? "[0,2]" : "[0,1]");
    auto verified =
        authoring_verify_candidate(FileReads(), followed, candidate, followed_version, std::nullopt, std::nullopt);
    EXPECT_TRUE(verified.has_value()) << verified.error();
  }
}

// The report is written by hand, so the query is tested without expanding a scene. Nodes a and b
// take their radius from the same style pointer, while c has a pointer of its own and must not
// appear among the sharers; a node is not listed as sharing with itself.
TEST(ObjectQuery, NamesTheNodesThatShareTheQueriedSource) {
  const nlohmann::json semantics = json_of(R"({"schema_version":1,"screen":"main","complete":true,"files":[],
    "nodes":[
      {"id":1,"name":"a","type":"rect","source":{"file":0},"properties":{"radius":{"origin":"style","source":{"file":0,"pointer":"/styles/s"}}}},
      {"id":2,"name":"b","type":"rect","source":{"file":0},"properties":{"radius":{"origin":"style","source":{"file":0,"pointer":"/styles/s"}}}},
      {"id":3,"name":"c","type":"rect","source":{"file":0},"properties":{"radius":{"origin":"authored","source":{"file":0,"pointer":"/objects/2/radius"}}}},
      {"id":4,"name":"d","type":"rect","layout":{"owner":9},"properties":{"x":{"origin":"layout","source":null}}}]})");
  EXPECT_EQ(compact_json(authoring_object_query(semantics, "a", "radius")["matches"]),
            R"([{"id":1,"name":"a","property":{"origin":"style","source":{"file":0,"pointer":"/styles/s"}},)"
            R"("shared_by":[{"id":2,"name":"b","source":{"file":0}}],"source":{"file":0},"type":"rect"}])");
  // A layout value names the object that placed it; no source is shared by nobody.
  EXPECT_EQ(compact_json(authoring_object_query(semantics, "d", "x")["matches"]),
            R"([{"id":4,"layout_owner":9,"name":"d","property":{"origin":"layout","source":null},)"
            R"("shared_by":[],"source":null,"type":"rect"}])");
  // An unknown name is no error: the matches are empty, the report's own members are copied, and
  // those this report lacks, such as "scope", become null.
  const nlohmann::json none = authoring_object_query(semantics, "nobody", "radius");
  EXPECT_EQ(compact_json(none),
            R"({"complete":true,"files":[],"incomplete_reasons":null,"matches":[],"object":"nobody",)"
            R"("property":"radius","schema_version":1,"scope":null,"screen":"main","source_version":null})");
  // A report that is no object answers with nulls, never a failure.
  EXPECT_EQ(authoring_object_query(nlohmann::json(3), "a", "radius")["matches"], nlohmann::json::array());
}

TEST(PreprocessedForm, DropsComponentsAndMarks) {
  auto form = preprocessed_scene_form(FileReads(), R"({"w":10,"h":10,"components":{"c":{"objects":[{"type":"rect","w":1,"h":1}]}},
      "objects":[{"use":"c"}]})",
                                      std::nullopt, std::nullopt);
  ASSERT_TRUE(form.has_value()) << form.error();
  EXPECT_FALSE(form->contains("components"));
  // Searching the dumped text finds a mark at whatever depth it was left.
  EXPECT_EQ(compact_json(*form).find("__kav_component_source"), std::string::npos);
  EXPECT_EQ(preprocessed_scene_form(FileReads(), "[]", std::nullopt, std::nullopt).error(), "Expected scene object");
  nlohmann::json nested = json_of(R"({"a":[{"__kav_component_source":1,"b":{"__kav_component_source":2}}]})");
  // The marks are removed in place, through arrays and nested objects alike; the object that held
  // only a mark stays behind as an empty one.
  strip_component_source_marks(nested);
  EXPECT_EQ(compact_json(nested), R"({"a":[{"b":{}}]})");
}

// Needs DejaVu Sans at this path. The three spellings of a line break must measure alike, so
// "\r\n" counts as one break and not two.
TEST(FontTextMetrics, LinesMissingCharactersAndSizes) {
  const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  auto crlf = authoring_font_text_metrics(FileReads(), font, "a\r\nb", 16);
  auto lf = authoring_font_text_metrics(FileReads(), font, "a\nb", 16);
  auto cr = authoring_font_text_metrics(FileReads(), font, "a\rb", 16);
  ASSERT_TRUE(crlf.has_value()) << crlf.error();
  EXPECT_EQ(compact_json((*crlf)["measurement"]["lines"]), compact_json((*lf)["measurement"]["lines"]));
  EXPECT_EQ(compact_json((*cr)["measurement"]["lines"]), compact_json((*lf)["measurement"]["lines"]));

  auto empty = authoring_font_text_metrics(FileReads(), font, "", 16);
  ASSERT_TRUE(empty.has_value());
  const nlohmann::json& m = (*empty)["measurement"];
  // Even an empty text has one line, which has no ink, so the height is one line height and not 0.
  EXPECT_EQ(compact_json(m["lines"]), R"([{"advance_width":0,"ink_bounds":null}])");
  EXPECT_EQ(m["width"], 0);
  EXPECT_EQ(m["height"], m["line_height"]);

  // U+E000 lies in the private use area, which DejaVu leaves empty.
  auto missing = authoring_font_text_metrics(FileReads(), font, "\xEE\x80\x80x\xEE\x80\x80\n", 16);
  ASSERT_TRUE(missing.has_value());
  // 57344 is 0xE000. The character occurs twice in the text but is listed once, and the line feed
  // is not reported as missing.
  EXPECT_EQ(compact_json((*missing)["measurement"]["missing_codepoints"]), "[57344]");
  // The text ends in a line feed, after which an empty second line is measured.
  EXPECT_EQ((*missing)["measurement"]["lines"].size(), 2u);

  // The size is a 16-bit number, so 256 reaches the range check as it is instead of wrapping to 0.
  EXPECT_EQ(authoring_font_text_metrics(FileReads(), font, "a", 0).error(), "fontSize must be in 1..255");
  EXPECT_EQ(authoring_font_text_metrics(FileReads(), font, "a", 256).error(), "fontSize must be in 1..255");
  EXPECT_TRUE(authoring_font_text_metrics(FileReads(), font, "a", 255).has_value());
}

// The empty braces give services whose pointers are all null, so a check that needs one must
// answer with a message.
TEST(AssetInfo, ContainersAndSamplesNeedTheirServices) {
  const kav::testing::TempDir temp;
  std::string oxa4(64, '\0');
  oxa4.replace(0, 4, "OXA4");
  temp.write("a.oxa4", oxa4);
  // The four signature bytes are enough to recognise a container, and the missing reader is
  // reported before the zeros behind them are looked at.
  EXPECT_EQ(probe_asset_info(temp / "a.oxa4", false, {}).error(), "OXA/OXB/OXA4 animation containers cannot be read here");
  temp.write("font.woff", "wOFF....");
  // The extension sends the file to the font check, where "wOFF" is none of the accepted
  // signatures, so it is refused before the font is opened.
  EXPECT_EQ(probe_asset_info(temp / "font.woff", false, {}).error(), "Font format is invalid or unsupported by KAVC");
  temp.write("FONT.TTF", "not a font");
  // Extensions are compared in lower case, so FONT.TTF takes the font road too and fails on its
  // first four bytes.
  EXPECT_EQ(probe_asset_info(temp / "FONT.TTF", false, {}).error(), "Font format is invalid or unsupported by KAVC");
  // The same bytes under .png go to the PNG decoder, which refuses them.
  temp.write("fake.png", "not a picture");
  // That message is kept for bytes the picture probe has no answer for; here the probe answers
  // with an error, whose own text is passed on.
  EXPECT_NE(probe_asset_info(temp / "fake.png", false, {}).error(), "Unknown image format");
}

}  // namespace
}  // namespace kav
