/*
 * Checks the reader through its public functions alone: each test gives parse_yaml a short text
 * and looks at the resulting tree or at the exact error. Scalar cases go through a small helper
 * that wraps them in a mapping, and yaml_value_description turns the result into text a table can
 * hold. Error wording and positions are part of what is tested, so changing a message means
 * changing the tables here.
 */
#include "compiler/project/yaml_document.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

using Kind = YamlValue::Kind;

// Puts the text in as the value of key `v`, so an empty text tests an empty value inside a
// mapping, not an empty document. A failed parse is recorded and a default Null value returned,
// which lets the remaining cases of the table still run.
YamlValue scalar_of(const std::string& text) {
  auto doc = parse_yaml("v: " + text + "\n");
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  // EXPECT_TRUE does not leave the function, so this return is what keeps `doc->find` from reading
  // an error result.
  if (!doc) return {};
  const YamlValue* v = doc->find("v");
  EXPECT_NE(v, nullptr);
  return v ? *v : YamlValue{};
}

TEST(ParseYaml, ResolvesPlainScalarsByTheCoreSchema) {
  struct Case {
    const char* text;
    Kind kind;
    const char* shown;  // yaml_value_description
  };
  // Radix prefixes are worked out to the value: 0x1F is 16 + 15 = 31 and 0o17 is 8 + 7 = 15. A
  // leading zero without a prefix leaves a string. `!!str` overrides the resolution of 85, while
  // an unknown tag such as `!custom` leaves it an integer.
  const Case cases[] = {
      {"85", Kind::Integer, "integer `85`"},
      {"+85", Kind::Integer, "integer `85`"},
      {"-3", Kind::Integer, "integer `-3`"},
      {"0", Kind::Integer, "integer `0`"},
      {"-0", Kind::Integer, "integer `0`"},
      {"0x1F", Kind::Integer, "integer `31`"},
      {"0o17", Kind::Integer, "integer `15`"},
      {"0b101", Kind::Integer, "integer `5`"},
      {"4294967296", Kind::Integer, "integer `4294967296`"},
      {"010", Kind::String, "string \"010\""},
      {"00", Kind::String, "string \"00\""},
      {"'85'", Kind::String, "string \"85\""},
      {"\"85\"", Kind::String, "string \"85\""},
      {"1.5", Kind::Float, "floating point `1.5`"},
      {"1e3", Kind::Float, "floating point `1000`"},
      {".inf", Kind::Float, "floating point `inf`"},
      {"inf", Kind::String, "string \"inf\""},
      {"true", Kind::Bool, "boolean `true`"},
      {"False", Kind::Bool, "boolean `false`"},
      {"yes", Kind::String, "string \"yes\""},
      {"on", Kind::String, "string \"on\""},
      {"~", Kind::Null, "unit value"},
      {"null", Kind::Null, "unit value"},
      {"", Kind::Null, "unit value"},
      {"auto", Kind::String, "string \"auto\""},
      {"1_000", Kind::String, "string \"1_000\""},
      {"!!str 85", Kind::String, "string \"85\""},
      {"!custom 85", Kind::Integer, "integer `85`"},
      {"!!int 0x10", Kind::Integer, "integer `16`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const YamlValue v = scalar_of(c.text);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(yaml_value_description(v), c.shown);
  }
}

TEST(ParseYaml, KeepsDocumentOrderAndTags) {
  // The tag stands on its own line and so belongs to the whole mapping, not to its first key. The
  // keys are out of alphabetical order, so a sorted container would fail the checks below.
  auto doc = parse_yaml("!profile\nz: 1\na: [x, 2]\nm: {k: v}\n");
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  ASSERT_EQ(doc->kind, Kind::Mapping);
  EXPECT_EQ(doc->tag, "!profile");
  ASSERT_EQ(doc->entries.size(), 3u);
  EXPECT_EQ(doc->entries[0].first.text, "z");
  EXPECT_EQ(doc->entries[1].first.text, "a");
  EXPECT_EQ(doc->entries[2].first.text, "m");
  EXPECT_EQ(doc->find("a")->items.size(), 2u);
  EXPECT_EQ(doc->find("m")->find("k")->text, "v");
}

TEST(ParseYaml, EmptyAndCommentOnlyTextsAreNull) {
  // The last text opens a document explicitly but puts nothing in it.
  for (const char* text : {"", "# nothing\n", "---\n"}) {
    SCOPED_TRACE(text);
    auto doc = parse_yaml(text);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    EXPECT_EQ(doc->kind, Kind::Null);
  }
}

TEST(ParseYaml, RefusesDuplicatesSecondDocumentsAndBrokenSyntax) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"a: 1\nb: 2\na: 3\n", "duplicate entry with key \"a\" at line 3 column 1"},
      {"m:\n  1: x\n  1: y\n", "duplicate entry with key 1 at line 3 column 3"},
      // Keys are compared as values, whatever their spelling or tag.
      {"0x10: a\n16: b\n", "duplicate entry with key 16 at line 2 column 1"},
      {"0.0: a\n-0.0: b\n", "duplicate entry with key -0 at line 2 column 1"},
      {".nan: a\n.NaN: b\n", "duplicate entry with key nan at line 2 column 1"},
      {"'5': a\n!!str 5: b\n", "duplicate entry with key \"5\" at line 2 column 1"},
      {"~: a\nnull: b\n", "duplicate entry with null key at line 2 column 1"},
      {"[1, {a: 2}]: x\n[1, {a: 2}]: y\n", "duplicate entry in YAML map at line 2 column 1"},
      // The first key that repeats an earlier one is reported.
      {"a: 1\nb: 2\nb: 3\na: 4\n", "duplicate entry with key \"b\" at line 3 column 1"},
      {"a: 1\n---\nb: 2\n", "deserializing from YAML containing more than one document is not supported"},
      {"a: [1, 2\n", "end of sequence flow not found at line 2 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto doc = parse_yaml(c.text);
    ASSERT_FALSE(doc.has_value());
    EXPECT_EQ(doc.error().message(), c.message);
  }
}

TEST(ParseYaml, KeysEqualOnlyAsValuesAreDistinct) {
  // An integer and a float of the same size, a string and a number, and
  // sequences that differ in one item are all different keys.
  auto doc = parse_yaml("1: a\n1.0: b\n'1': c\n[1, 2]: d\n[1, 3]: e\n");
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  EXPECT_EQ(doc->entries.size(), 5u);
}

TEST(ParseYaml, FindsTheOneRepeatedKeyAmongMany) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "key_" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  auto many = parse_yaml(text);
  ASSERT_TRUE(many.has_value()) << many.error().message();
  EXPECT_EQ(many->entries.size(), 5000u);
  text += "key_1234: again\n";
  auto repeated = parse_yaml(text);
  ASSERT_FALSE(repeated.has_value());
  EXPECT_EQ(repeated.error(), (YamlError{"duplicate entry with key \"key_1234\"", 5001, 1, true}));
}

TEST(ParseYaml, ErrorKeepsDescriptionAndPlaceApart) {
  auto doc = parse_yaml("a: 1\nb: 2\na: 3\n");
  ASSERT_FALSE(doc.has_value());
  // Compares all four fields, so the position must not leak into the description; message() is
  // what joins them.
  EXPECT_EQ(doc.error(), (YamlError{"duplicate entry with key \"a\"", 3, 1, true}));
  auto two = parse_yaml("a: 1\n---\nb: 2\n");
  ASSERT_FALSE(two.has_value());
  EXPECT_FALSE(two.error().has_position);
}

TEST(ParseYaml, AliasesCopyTheAnchoredValueButExpansionIsBounded) {
  auto doc = parse_yaml("a: &x {k: 1}\nb: *x\n");
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  EXPECT_TRUE(yaml_equal(*doc->find("a"), *doc->find("b")));

  // Nine levels of ten-fold aliases would expand to a billion nodes.
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // The second line reads `b: &b [*a, *a, ...]` and stands for 100 scalars; each further letter
  // multiplies by ten, up to 10^9 at `i`. The text itself stays tiny, so only a limit on expansion
  // can refuse it.
  for (char level = 'b'; level <= 'i'; ++level) {
    std::string prev(1, static_cast<char>(level - 1));
    bomb += std::string(1, level) + ": &" + std::string(1, level) + " [";
    for (int i = 0; i < 10; ++i) bomb += (i ? ", *" : "*") + prev;
    bomb += "]\n";
  }
  auto refused = parse_yaml(bomb);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().description, "repetition limit exceeded");
}

TEST(ParseYaml, DeepNestingIsRefused) {
  // The brackets balance, so the text is valid YAML and depth is the only reason to refuse it.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  auto doc = parse_yaml(deep);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().description, "recursion limit exceeded");
}

}  // namespace
}  // namespace kav
