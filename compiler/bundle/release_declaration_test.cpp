/*
 * Checks the life of a release declaration in three stages: reading the JSON text, validating the
 * result against the folder of the declaration, and comparing a declared bundle with an inspection
 * report. Most tests are tables of small inputs with the exact message each must give, so wording,
 * error position and order of checks are all fixed here. The comparison tests go straight from
 * reading to comparing and skip validation, so the paths they declare reach the findings exactly
 * as written.
 */
#include "compiler/bundle/bundle.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/bundle/bundle_codes.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using nlohmann::json;

// Success is turned into the marker "(read)", so accepted and refused texts can share one table
// and one comparison.
std::string read_error(std::string_view text) {
  auto release = parse_release_declaration(text);
  return release ? "(read)" : release.error().message();
}

TEST(ReleaseDeclaration, ReaderRefusesUnlistedMissingAndRepeatedKeys) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Columns count from 1 and point at the character where the reader gave up. The missing
  // "bundles" is noticed at the closing brace, column 20, while an unknown or repeated key is
  // reported at its own closing quote: the second "schema_version" starts at column 21 and ends at
  // 36. For 70000, which does not fit 16 bits, it is the last digit, column 58.
  const Case cases[] = {
      {R"({"schema_version":1,"bundles":[{"path":"a.kavb"}]})", "(read)"},
      // The array form: positions of optional fields must be there, defaulted ones may end the array.
      {R"([1,[["a.kavb",null,null,false,null]]])", "(read)"},
      {R"([1,[["a.kavb"]]])", "invalid length 1, expected struct ExpectedBundle with 8 elements at line 1 column 14"},
      {R"({"schema_version":1,"bundles":[{"path":"a","name":"x"}]})",
       "unknown field `name`, expected one of `path`, `identity`, `scenes`, `allow_extra_scenes`, `members`, "
       "`allow_extra_members`, `bindings`, `animations` at line 1 column 49"},
      {R"({"Schema_version":1})", "unknown field `Schema_version`, expected `schema_version` or `bundles` at line 1 column 17"},
      {R"({"schema_version":1})", "missing field `bundles` at line 1 column 20"},
      {R"({"schema_version":1,"schema_version":1,"bundles":[]})", "duplicate field `schema_version` at line 1 column 36"},
      {R"({"schema_version":1,"bundles":[{"path":"a","scenes":[70000]}]})",
       "invalid value: integer `70000`, expected u16 at line 1 column 58"},
      {R"({"schema_version":1,"bundles":[{"path":"a","allow_extra_scenes":null}]})",
       "invalid type: null, expected a boolean at line 1 column 68"},
      {R"({"schema_version":1,"bundles":[]} x)", "trailing characters at line 1 column 35"},
  };
  // The trace prints the input text with a failure, which is the only way to tell which row went
  // wrong.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_error(c.text), c.error);
  }
}

// Each row is expected to read without error and then to pass or fail in validation, which
// separates the two stages.
TEST(ReleaseDeclaration, ValidationChecksEachEntryInOrder) {
  kav::testing::TempDir dir;
  // This file is never written: validation uses only the folder part of the path and does not open
  // the declaration.
  const std::filesystem::path declaration = dir / "release.json";
  struct Case {
    std::string bundles;  // the "bundles" array
    std::string error;
  };
  // An empty error means the entry is accepted. The row with krb 0 twice and a "font" member has
  // two problems and expects "duplicate member", which proves that duplicates are looked for
  // before kinds are checked. Rows that differ by one value, such as crc32 null and crc32 0, mark
  // the line between absent and zero.
  const Case cases[] = {
      {R"([{"path":"a"}])", ""},
      {R"([])", "release declaration requires schema_version 1 and a nonempty bundles array"},
      {R"([{"path":""}])", "release bundle path must not be empty"},
      {R"([{"path":"a","identity":{}}])", "identity must specify at least one field"},
      {R"([{"path":"a","identity":{"crc32":null}}])", "identity must specify at least one field"},
      {R"([{"path":"a","identity":{"crc32":0}}])", ""},
      {R"([{"path":"a","scenes":[1,1]}])", "duplicate scene ID"},
      {R"([{"path":"a","allow_extra_scenes":true}])", "allow_extra_scenes requires scenes"},
      {R"([{"path":"a","allow_extra_scenes":true,"scenes":[]}])", ""},
      {R"([{"path":"a","allow_extra_members":true}])", "allow_extra_members requires members"},
      {R"([{"path":"a","members":[{"kind":"krb","id":0},{"kind":"krb","id":0},{"kind":"font","id":1}]}])",
       "duplicate member"},
      {R"([{"path":"a","members":[{"kind":"ksb","id":1},{"kind":"kmd","id":1}]}])", ""},
      {R"([{"path":"a","members":[{"kind":"KRB","id":0}]}])", "unknown member kind \"KRB\""},
      {R"([{"path":"a","bindings":[{"scene_id":0,"bind_id":1,"bind_type":"string"}]}])", "unknown bind_type \"string\""},
      {R"([{"path":"a","bindings":[{"scene_id":0,"bind_id":1},{"scene_id":0,"bind_id":1}]}])", "duplicate binding"},
      {R"([{"path":"a","animations":[{"member_id":0,"resource_id":1,"loop_count":0}]}])", ""},
      {R"([{"path":"a","animations":[{"member_id":0,"resource_id":1,"frame_count":0}]}])",
       "animation frame count and durations must be positive"},
      {R"([{"path":"a","animations":[{"member_id":0,"resource_id":1,"frame_intervals_ms":[100,0]}]}])",
       "animation frame count and durations must be positive"},
      {R"([{"path":"a","animations":[{"member_id":0,"resource_id":1,"frame_intervals_ms":[]}]}])",
       "animation frame count and durations must be positive"},
      {R"([{"path":"a","animations":[{"member_id":0,"resource_id":1},{"member_id":0,"resource_id":1}]}])",
       "duplicate animation"},
      {R"([{"path":"b.kavb"},{"path":"./b.kavb"}])", "duplicate bundle path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundles);
    auto release = parse_release_declaration(R"({"schema_version":1,"bundles":)" + c.bundles + "}");
    // A row the reader refuses would leave no release to validate, so the test stops here and
    // shows the reader's message.
    ASSERT_TRUE(release.has_value()) << release.error().message();
    auto valid = validate_release_declaration(std::move(*release), declaration);
    EXPECT_EQ(valid ? std::string() : valid.error().message, c.error);
  }
  // Schema 2 is well-formed for the reader; only validation refuses it, with the same text as for
  // an empty bundle list.
  auto wrong_schema = parse_release_declaration(R"({"schema_version":2,"bundles":[{"path":"a"}]})");
  EXPECT_EQ(validate_release_declaration(*wrong_schema, declaration).error().message,
            "release declaration requires schema_version 1 and a nonempty bundles array");
}

TEST(ReleaseDeclaration, PathsResolveAgainstTheDeclarationsFolder) {
  kav::testing::TempDir dir;
  // One bundle exists and the other does not, to cover both outcomes of path resolution. The
  // content "x" is no bundle, which does not matter because validation never opens the file.
  const std::filesystem::path real = dir.write("out/app.kavb", "x");
  auto release = parse_release_declaration(R"({"schema_version":1,"bundles":[{"path":"out/app.kavb"},{"path":"gone.kavb"}]})");
  auto valid = validate_release_declaration(*release, dir / "release.json");
  ASSERT_TRUE(valid.has_value()) << valid.error().message;
  // The expected path is made canonical too, since the temporary folder itself may be reached
  // through a symbolic link.
  EXPECT_EQ(valid->bundles[0].path, std::filesystem::canonical(real));
  // A bundle that does not exist stays absolute and is no error here.
  EXPECT_EQ(valid->bundles[1].path, dir.root() / "gone.kavb");
}

TEST(ReleaseComparison, EveryDifferenceIsOneFinding) {
  // Stands in for the report of an inspected bundle, cut down to the keys the comparison needs.
  // Its three resources cover three states: metadata that cannot be read, a resource that is no
  // animation, and a readable animation.
  const json entry = json::parse(R"({
    "identity": {"bytes": 100, "crc32": 9},
    "scenes": [{"id": 1, "bindings": [{"id": 3, "type": "i32"}]}, {"id": 2, "bindings": []}, {"id": 3}],
    "members": [{"kind": "ksb", "id": 0, "content_id": 5, "name_hash": 6}, {"kind": "kfb", "id": 1, "content_id": 7}],
    "resources": [{"member_id": 0, "id": 4, "animation_metadata": "unavailable_for_oxa", "animation": null},
                  {"member_id": 0, "id": 5, "animation_metadata": "not_applicable", "animation": null},
                  {"member_id": 0, "id": 6, "animation_metadata": "available",
                   "animation": {"frame_count": 2, "loop_count": 0, "cycle_duration_ms": 200, "frame_intervals_ms": [100, 100]}}]})");
  // Almost every line here disagrees with the report in one way. Scene 4 is absent from it, while
  // scenes 2 and 3 are extra but allowed. Members allow no extras, so kfb 1 and the absent kmd 0
  // make a single finding about the set, and the differing content id of ksb 0 makes a second one.
  auto release = parse_release_declaration(R"({"schema_version":1,"bundles":[{"path":"/b.kavb",
      "identity": {"crc32": 7},
      "scenes": [1, 4], "allow_extra_scenes": true,
      "members": [{"kind": "ksb", "id": 0, "content_id": 8}, {"kind": "kmd", "id": 0}],
      "bindings": [{"scene_id": 1, "bind_id": 3, "bind_type": "text"}, {"scene_id": 9, "bind_id": 1}],
      "animations": [{"member_id": 0, "resource_id": 4}, {"member_id": 0, "resource_id": 5},
                     {"member_id": 0, "resource_id": 6, "frame_intervals_ms": [100, 90]}, {"member_id": 1, "resource_id": 6}]}]})");
  ASSERT_TRUE(release.has_value()) << release.error().message();
  json findings = json::array();
  compare_with_declared_bundle(findings, entry, release->bundles[0]);
  // JSON objects keep their keys sorted, so the order in which the four are written here has no
  // effect on the comparison.
  const auto finding = [](const DiagnosticCode& code, std::string path, std::string message) {
    return json{{"bundle", "/b.kavb"}, {"code", code.code}, {"message", std::move(message)}, {"path", std::move(path)}};
  };
  // Arrays compare in order, so this also fixes the sequence of findings: identity, scenes,
  // members, bindings, animations. Fields that were not declared, such as the byte count and the
  // name hash, give no finding.
  const json expected = json::array({
      finding(kBundleIdentity, "/identity/crc32", "expected 7, observed 9"),
      finding(kBundleScenes, "/scenes", "expected at least scene IDs {1, 4}, observed {1, 2, 3}"),
      finding(kBundleMembers, "/members", "expected exact members {(\"kmd\", 0), (\"ksb\", 0)}, observed {(\"kfb\", 1), (\"ksb\", 0)}"),
      finding(kBundleMembers, "/members/ksb:0/content_id", "expected 8, observed 5"),
      finding(kBundleBinding, "/scenes/1/bindings/3/type", "expected \"text\", observed \"i32\""),
      finding(kBundleBinding, "/scenes/9/bindings/1", "required binding is missing"),
      finding(kBundleAnimationUnverified, "/resources/0:4/animation",
              "resource exists as oxa_oxb; this inspector does not read its animation metadata, so the requested "
              "animation check is unverified"),
      finding(kBundleAnimation, "/resources/0:5/animation", "resource exists but is not a compiled animation"),
      finding(kBundleAnimation, "/resources/0:6/animation/frame_intervals_ms", "expected [100,90], observed [100,100]"),
      finding(kBundleAnimation, "/resources/1:6/animation", "required animation resource is missing"),
  });
  EXPECT_EQ(findings, expected);
}

TEST(ReleaseComparison, SceneSetsPassExactlyOrAsASubset) {
  const json entry = json::parse(R"({"scenes": [{"id": 1}, {"id": 2}, {"id": 3}]})");
  struct Case {
    std::string declared;
    std::size_t findings;
  };
  // The report holds scenes 1, 2 and 3. Declaring [1,2] is one finding when the sets must be equal
  // and none when extras are allowed; [3,2,1] passes because order does not count. An empty list
  // is still a demand: without the flag it means no scenes at all.
  const Case cases[] = {
      {R"("scenes":[1,2])", 1}, {R"("scenes":[1,2],"allow_extra_scenes":true)", 0},
      {R"("scenes":[],"allow_extra_scenes":true)", 0}, {R"("scenes":[])", 1}, {R"("scenes":[3,2,1])", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    auto release = parse_release_declaration(R"({"schema_version":1,"bundles":[{"path":"/b",)" + c.declared + "}]}");
    ASSERT_TRUE(release.has_value());
    json findings = json::array();
    compare_with_declared_bundle(findings, entry, release->bundles[0]);
    // Only the number is compared, as the wording of a scene finding is already covered by the
    // test above.
    EXPECT_EQ(findings.size(), c.findings);
  }
}

}  // namespace
}  // namespace kav
