/*
 * Checks scene and component loading against real files in a scratch directory: what the merge
 * keeps, which failure wins when several apply, and where each diagnostic is placed. Tests write
 * component files through the fixture, load the folder and pass it to merge_scene_components,
 * often through a helper that returns the merged document as compact text. Several expectations
 * compare whole diagnostics, so wording, file and range are pinned together. The last three tests
 * need no fixture: they cover settling a value built in code to what its text reads back as, and
 * making a path absolute.
 */
#include "compiler/project/scene_load.h"

#include "compiler/filesystem/dependency_record.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/project/scene_test_support.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using scene_test::on_line;

// GoogleTest builds a new fixture object for each test, so every test starts from its own empty
// directory.
class SceneLoadTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) {
    // Creates the parent first so that a name such as "x.json/inner.json" works; that also makes
    // "x.json" a directory, which one test relies on.
    std::filesystem::create_directories((dir_ / name).parent_path());
    // Binary mode keeps the bytes as given, which the column checks depend on. The temporary
    // stream closes at the end of the statement, so the text is on disk before a load reads it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  testing::TempDir scratch_;
  // Initialised from scratch_, so it must stay declared after it.
  std::filesystem::path dir_ = scratch_.root();
};

struct RecordedComponent {
  std::string name;
  std::string text;
};

// Copies the name and text out of the views it receives, so the records can be examined after the
// load has returned.
class Recorder : public ComponentSourceSink {
 public:
  void record_component_source(std::string_view name, std::string_view text,
                               const std::filesystem::path&, const nlohmann::json&) override {
    seen.push_back({std::string(name), std::string(text)});
  }
  std::vector<RecordedComponent> seen;
};

/// The scene with the folder's components merged in, as compact JSON with sorted keys.
std::expected<std::string, std::vector<Diagnostic>> merged_scene_text(std::string_view text,
                                                                      const OptionalPath& path,
                                                                      const std::filesystem::path& components_dir,
                                                                      ComponentSourceSink* sink = nullptr) {
  auto merged = merge_scene_components(text, path, load_component_folder(FileReads(), components_dir), sink);
  // The failure is handed on unchanged, so tests see the diagnostics exactly as the merge gave
  // them.
  if (!merged) return std::unexpected(std::move(merged.error()));
  return write_json(merged->document, JsonStyle::Compact);
}

// Four of the six entries are not component files: a foreign extension, an upper-case extension,
// an empty name and a directory. Three of them hold "{", which would fail the load if it were
// read.
TEST_F(SceneLoadTest, MergesComponentsInSortedOrderWithSceneDefinitionsWinning) {
  write("button.json", R"({"from": "dir"})");
  write("a.b.json", "[1]");
  write("README.md", "x");
  write("Button.JSON", "{");
  write(".json", "{");
  write("x.json/inner.json", "{");
  Recorder recorder;
  auto merged = merged_scene_text(
      R"({"w" : 1, "components": {"button": {"from": "scene"}}, "screen" : "a"})", std::nullopt,
      dir_, &recorder);
  ASSERT_TRUE(merged.has_value()) << diagnostics_to_pretty_json(merged.error());
  EXPECT_EQ(*merged,
            R"({"components":{"a.b":[1],"button":{"from":"scene"}},"screen":"a","w":1})");
  // The folder's "button" is recorded although the scene's own definition replaces it in the
  // document, and its text keeps the space after the colon, as written.
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[0].name, "a.b");
  EXPECT_EQ(recorder.seen[1].name, "button");
  EXPECT_EQ(recorder.seen[1].text, R"({"from": "dir"})");
}

// The merged document has a "components" object even when nothing fills it, and a "components"
// member that is not an object is replaced by one.
TEST_F(SceneLoadTest, EmptyDirectoryAndForeignComponentsMember) {
  auto plain = merged_scene_text(R"({"w" : 1, "screen" : "a"})", std::nullopt, dir_);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(*plain, R"({"components":{},"screen":"a","w":1})");
  auto array = merged_scene_text(R"({"components": [1]})", std::nullopt, dir_);
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(*array, R"({"components":{}})");
}

TEST_F(SceneLoadTest, FailuresInOrderOfPrecedence) {
  // Both the text and the folder are bad here; the syntax error is the one reported.
  auto syntax = merged_scene_text("{", std::nullopt, dir_ / "missing");
  ASSERT_FALSE(syntax.has_value());
  ASSERT_EQ(syntax.error().size(), 1u);
  EXPECT_EQ(syntax.error()[0].code, "KAVC-RS-JSON-SYNTAX");
  EXPECT_EQ(syntax.error()[0].message,
            "JSON syntax error: EOF while parsing an object at line 1 column 1");
  // Without a path the syntax diagnostic still carries a file, the empty string, whereas the
  // folder failure below carries none.
  EXPECT_EQ(syntax.error()[0].file, "");
  // The place where reading stopped, as the scene's own checks give it.
  EXPECT_EQ(syntax.error()[0].range, (SourceRange{{0, 0}, {0, 1}}));

  // "[]" reads as JSON, so the missing folder is reached, and it is told before the wrong root
  // type.
  auto no_dir = merged_scene_text("[]", std::nullopt, dir_ / "missing");
  ASSERT_FALSE(no_dir.has_value());
  EXPECT_EQ(no_dir.error()[0].code, "KAVC-RS-COMPONENTS-IO");
  EXPECT_TRUE(no_dir.error()[0].message.starts_with(
      "cannot read components directory " + (dir_ / "missing").string() + ": "));
  EXPECT_EQ(no_dir.error()[0].file, std::nullopt);

  // With a readable folder the root type is what is left to fail. Whole diagnostics are compared,
  // so the result must not mention the given path "s.json".
  auto root = merged_scene_text("[]", std::filesystem::path("s.json"), dir_);
  ASSERT_FALSE(root.has_value());
  EXPECT_EQ(root.error()[0],
            diagnostic_error("KAVC-RS-SCENE-TYPE", "scene root must be a JSON object"));
}

TEST_F(SceneLoadTest, BrokenComponentFilesStopTheLoad) {
  write("empty.json", "");
  auto empty = load_components_directory(FileReads(), dir_, nullptr);
  ASSERT_FALSE(empty.has_value());
  Diagnostic want = diagnostic_error(
      "KAVC-RS-COMPONENTS-JSON",
      (dir_ / "empty.json").string() + ": EOF while parsing a value at line 1 column 0");
  want.file = (dir_ / "empty.json").string();
  // An empty file has no character to mark, so the range has zero width at the very start.
  want.range = on_line(0, 0, 0);
  EXPECT_EQ(empty.error(), std::vector<Diagnostic>{want});

  // The first broken file ends a load, so each one is removed before the next is written.
  std::filesystem::remove(dir_ / "empty.json");
  write("bad.json", "{\n  \"a\": 1,\n}");
  auto bad = load_components_directory(FileReads(), dir_, nullptr);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error()[0].message,
            (dir_ / "bad.json").string() + ": trailing comma at line 3 column 1");
  EXPECT_EQ(bad.error()[0].range, (SourceRange{{2, 0}, {2, 1}}));

  std::filesystem::remove(dir_ / "bad.json");
  // The byte FF can't occur in UTF-8. The message shows it as the three bytes of U+FFFD, so the
  // diagnostic itself stays valid text.
  write("n\xFFme.json", "{}");
  auto name = load_components_directory(FileReads(), dir_, nullptr);
  ASSERT_FALSE(name.has_value());
  EXPECT_EQ(name.error()[0].code, "KAVC-RS-COMPONENTS-IO");
  EXPECT_EQ(name.error()[0].message,
            dir_.string() + "/n\xEF\xBF\xBDme.json: component file name is not valid UTF-8");
}

TEST_F(SceneLoadTest, MergedDocumentIsTheMergedTextReadOnceWithTheOwnDefinitionsAsWritten) {
  write("button.json", R"({"from": "dir", "n": [1, -2, 0.5]})");
  write("card.json", R"({"from": "dir"})");
  const std::string text = R"({"w": 1, "components": {"button": {"from": "scene"}, "badge": {}}, "screen": "a"})";
  const ComponentFolder folder = load_component_folder(FileReads(), dir_);
  auto merged = merge_scene_components(text, std::nullopt, folder, nullptr);
  ASSERT_TRUE(merged.has_value()) << diagnostics_to_pretty_json(merged.error());
  EXPECT_EQ(write_json(merged->document, JsonStyle::Compact),
            R"({"components":{"badge":{},"button":{"from":"scene"},"card":{"from":"dir"}},"screen":"a","w":1})");
  // "card" comes from the folder and is absent here, while "button" counts as the scene's own
  // although the folder defines it too.
  EXPECT_EQ(merged->own_definitions, (std::set<std::string, std::less<>>{"badge", "button"}));
  // A folder definition the scene does not replace keeps its numbers as written.
  auto with_folder = merge_scene_components(R"({"screen": "b"})", std::nullopt, folder, nullptr);
  ASSERT_TRUE(with_folder.has_value());
  EXPECT_EQ(write_json(with_folder->document["components"]["button"], JsonStyle::Compact),
            R"({"from":"dir","n":[1,-2,0.5]})");
  EXPECT_TRUE(with_folder->own_definitions.empty());
  // Text that is no JSON or no object fails with the scene's own finding.
  for (const auto& [bad, code] : {std::pair<std::string, std::string>{"{", "KAVC-RS-JSON-SYNTAX"},
                                  std::pair<std::string, std::string>{"[]", "KAVC-RS-SCENE-TYPE"}}) {
    auto refused = merge_scene_components(bad, std::nullopt, folder, nullptr);
    ASSERT_FALSE(refused.has_value());
    ASSERT_EQ(refused.error().size(), 1u);
    EXPECT_EQ(refused.error()[0].code, code);
  }
}

/// `depth` arrays, one inside the other.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The folder is read once and every scene merges that value: the files are not read again.
TEST_F(SceneLoadTest, AFolderLoadedOnceServesEveryScene) {
  write("card.json", R"({"objects": []})");
  write("zed.json", "{");
  // The recording reads let the end of the test check which files were opened.
  const FileReads reads = FileReads().recorded();
  const ComponentFolder folder = load_component_folder(reads, dir_);
  // With the file gone, a merge that went back to the disk would meet a different folder; both
  // scenes must still report the failure kept in the value.
  std::filesystem::remove(dir_ / "card.json");
  for (const char* scene : {R"({"screen":"a"})", R"({"screen":"b"})"}) {
    auto merged = merge_scene_components(scene, std::nullopt, folder, nullptr);
    ASSERT_FALSE(merged.has_value());
    EXPECT_EQ(merged.error()[0].code, "KAVC-RS-COMPONENTS-JSON");
  }
  // The files read before the one that stopped the load are kept, for the build's readers.
  ASSERT_EQ(folder.files.size(), 1u);
  EXPECT_EQ(folder.files[0].name, "card");
  EXPECT_EQ(folder.files[0].text, R"({"objects": []})");
  // The file that failed to parse is recorded as well: it was read, so the result depends on it.
  EXPECT_EQ(dependency_recorded_paths(reads),
            (std::vector<std::filesystem::path>{dir_ / "card.json", dir_ / "zed.json"}));
}

// A definition that reads on its own but nests deeper than a scene can hold once merged under
// "components" is told at its own file, on the bracket that goes too deep; one the scene's own
// definition replaces is not merged and not told.
TEST_F(SceneLoadTest, ADefinitionTooDeepForAScreenIsToldAtItsFile) {
  // Merging adds two levels, the scene object and its "components". A definition 125 deep thus
  // reaches 127, the deepest the reader accepts, and one of 126 passes it.
  const struct {
    std::size_t depth;
    bool refused;
  } cases[] = {{125, false}, {126, true}, {127, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    // The outer object is one level, hence depth - 1 arrays. The text before them is 11
    // characters, so the 126th level opens at column 11 + 125 = 136, for both refused depths.
    write("k.json", "{\"objects\":" + nested_arrays(c.depth - 1) + "}");
    const ComponentFolder folder = load_component_folder(FileReads(), dir_);
    // The folder still counts as loaded: the depth matters when a scene takes the definition.
    ASSERT_TRUE(folder.loaded());
    auto merged = merge_scene_components(R"({"screen":"s","objects":[]})", std::filesystem::path("s.json"), folder,
                                         nullptr);
    ASSERT_EQ(merged.has_value(), !c.refused);
    if (!c.refused) continue;
    Diagnostic want = diagnostic_error(
        "KAVC-RS-COMPONENTS-JSON", (dir_ / "k.json").string() +
                                       ": a component nests at most 125 arrays and objects deep, which this one "
                                       "passes at line 1 column 136");
    want.file = (dir_ / "k.json").string();
    want.range = on_line(0, 135, 136);
    EXPECT_EQ(merged.error(), std::vector<Diagnostic>{want});
    // The scene's own "k" replaces the folder's, so the same folder merges without complaint.
    EXPECT_TRUE(merge_scene_components(R"({"components":{"k":{}}})", std::nullopt, folder, nullptr).has_value());
  }
}

TEST(SettleAsReadBack, MakesABuiltValueWhatItsTextReadsBack) {
  nlohmann::json built = nlohmann::json::object();
  built["count"] = 5;  // a signed integer, read back unsigned
  built["below"] = -5;
  built["size"] = std::uint64_t{7};
  built["ratio"] = 0.25;
  built["whole"] = 2.0;
  built["none"] = std::numeric_limits<double>::quiet_NaN();
  built["far"] = std::numeric_limits<double>::infinity();
  built["text"] = std::string("caf\xC3\xA9 \xFF!");
  built["list"] = nlohmann::json::array({1, nlohmann::json::object({{"k\xFE", -0.0}})});
  // Settles a copy, because the untouched value is still needed to write the text it is compared
  // with.
  nlohmann::json settled = built;
  ASSERT_TRUE(settle_as_read_back(settled));
  auto read = parse_json(write_json(built, JsonStyle::Compact));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(write_json(settled, JsonStyle::Compact), write_json(*read, JsonStyle::Compact));
  // The number kinds are the reader's, not the builder's.
  EXPECT_EQ(settled, *read);
  // nlohmann's == holds between a signed and an unsigned 5, so equality alone would not show the
  // kind.
  EXPECT_TRUE(settled["count"].is_number_unsigned());
  // is_number_integer is also true for unsigned values, hence the second condition.
  EXPECT_TRUE(settled["below"].is_number_integer() && !settled["below"].is_number_unsigned());
  EXPECT_TRUE(settled["none"].is_null());
  EXPECT_TRUE(settled["whole"].is_number_float());
}

TEST(SettleAsReadBack, RefusesWhatTheReaderRefusesForDepth) {
  for (const std::size_t depth : {1u, 126u, 127u, 128u, 200u}) {
    SCOPED_TRACE(depth);
    // The reader supplies at most 127 levels; the loop below wraps the rest by hand, 73 more for a
    // depth of 200, since no text that deep could be parsed.
    auto read = parse_json(nested_arrays(std::min<std::size_t>(depth, 127)));
    ASSERT_TRUE(read.has_value());
    nlohmann::json value = *read;
    for (std::size_t more = 127; more < depth; ++more) value = nlohmann::json::array({std::move(value)});
    const bool readable = parse_json(write_json(value, JsonStyle::Compact)).has_value();
    // The reader's own verdict on the written text is the expected value, so the two can't drift
    // apart unnoticed.
    EXPECT_EQ(settle_as_read_back(value), readable);
    // Pins the limit itself; the comparison above would still pass if both sides moved together.
    EXPECT_EQ(readable, depth <= 127);
  }
}

TEST(AbsolutePathFromCwd, JoinsAndCanonicalises) {
  // Joining an absolute path replaces the current directory, so only the canonical form is left to
  // check.
  auto absolute = absolute_path_from_cwd("/tmp/../tmp");
  ASSERT_TRUE(absolute.has_value());
  EXPECT_EQ(*absolute, std::filesystem::canonical("/tmp"));
  // A path that does not exist can't be made canonical; the plain join comes back rather than a
  // failure.
  auto missing = absolute_path_from_cwd("no/such/dir");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, std::filesystem::current_path() / "no/such/dir");
}

}  // namespace
}  // namespace kav
