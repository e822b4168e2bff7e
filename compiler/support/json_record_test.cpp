/*
 * Checks the record readers by feeding them small JSON inputs and comparing whole error messages,
 * so the wording is fixed as well as the outcome. Each namespace-scope record type here comes with
 * a read_json_field overload that hands a static field table to read_json_record; the choice type
 * picks between two such tables by its tag. read_json_as goes through a parsed tree and gives
 * messages without a position, while read_json_text_as reads the text directly and adds the line
 * and column. Most tests are tables of input and expected message, followed by a few checks on the
 * values read.
 */
#include "compiler/support/json_record.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json_cursor.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using nlohmann::json;

// Test data goes through our own reader so that number kinds are ours.
json parse(const std::string& text) {
  auto value = parse_json(text);
  // EXPECT and not ASSERT, because ASSERT needs a function returning void. A bad text is reported
  // and the caller goes on with a null value.
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json();
}

// A record whose defaulted fields stand before a required one refuses a short array at that
// required position, however many elements stand before it: over a value tree and over text alike.
TEST(JsonRecordValue, AShortArrayIsNamedByItsMissingRequiredPosition) {
  struct Pair {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t last = 0;
  };
  // The type is local to the test, so no namespace-scope read_json_field can name it; the table
  // goes to read_json_record directly. Positions 0 and 1 may be missing, which makes position 2
  // the first that can fail, hence "length 2" even for an empty array.
  const JsonRecord<Pair> counted = JsonRecord<Pair>("struct Pair")
                                       .defaulted("first", &Pair::first)
                                       .defaulted("second", &Pair::second)
                                       .required("last", &Pair::last);
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"[]", "invalid length 2, expected struct Pair with 3 elements"},
      {"[1]", "invalid length 2, expected struct Pair with 3 elements"},
      {"[1,2]", "invalid length 2, expected struct Pair with 3 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Pair from_value;
    const json tree = parse(c.text);
    JsonIn value(tree);
    const auto read = read_json_record(value, from_value, counted);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), c.message);
    Pair from_text;
    JsonCursor cursor(c.text);
    JsonIn text(cursor);
    const auto streamed = read_json_record(text, from_text, counted);
    ASSERT_FALSE(streamed);
    // The failure is placed at the closing bracket, the last character of these one-line texts, so
    // the column equals the text's length: 5 for "[1,2]".
    EXPECT_EQ(streamed.error().message(), c.message + " at line 1 column " + std::to_string(c.text.size()));
  }
  // With all three positions given the same table reads the array, so the refusals above come from
  // the length alone.
  Pair whole;
  const json three_values = parse("[1,2,3]");
  JsonIn three(three_values);
  ASSERT_TRUE(read_json_record(three, whole, counted));
  EXPECT_EQ(whole.last, 3u);
}

// Numbers of every width, over a value tree and over text.
struct Numbers {
  std::int8_t i8 = 0;
  std::int16_t i16 = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  std::uint8_t u8 = 0;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  double f64 = 0.0;
  float f32 = 0.0f;
};

// Argument-dependent lookup finds this overload when the read_json_as and read_json_text_as
// templates are instantiated, so it must stay in the namespace of Numbers.
JsonResult<void> read_json_field(JsonIn& in, Numbers& out) {
  // Built once, on the first call, and shared by later reads. With each field defaulted, a case
  // needs to name only the widths it tests.
  static const JsonRecord<Numbers> record = JsonRecord<Numbers>("struct Numbers")
                                                .defaulted("i8", &Numbers::i8)
                                                .defaulted("i16", &Numbers::i16)
                                                .defaulted("i32", &Numbers::i32)
                                                .defaulted("i64", &Numbers::i64)
                                                .defaulted("u8", &Numbers::u8)
                                                .defaulted("u16", &Numbers::u16)
                                                .defaulted("u32", &Numbers::u32)
                                                .defaulted("u64", &Numbers::u64)
                                                .defaulted("f64", &Numbers::f64)
                                                .defaulted("f32", &Numbers::f32);
  return read_json_record(in, out, record);
}

TEST(JsonRecordValue, ChecksEachIntegerWidth) {
  struct Case {
    std::string text;
    std::string message;  // empty: reads
  };
  // The first two rows sit on the limits of their types, and most failing rows go one step past,
  // such as 128 and -129 for i8. 9223372036854775808 still fits an unsigned 64-bit integer, so for
  // i64 it is a wrong value. 18446744073709551616 is 2^64 and fits no 64-bit integer; it is held
  // as floating point and fails as a wrong type. "-0" is floating point too, which i64 refuses.
  const Case cases[] = {
      {R"({"i8":-128,"i16":-32768,"i32":-2147483648,"i64":-9223372036854775808})", ""},
      {R"({"i8":127,"u8":255,"u16":65535,"u32":4294967295,"u64":18446744073709551615})", ""},
      {R"({"f64":5,"f32":-2})", ""},
      {R"({"i8":128})", "invalid value: integer `128`, expected i8"},
      {R"({"i8":-129})", "invalid value: integer `-129`, expected i8"},
      {R"({"i16":32768})", "invalid value: integer `32768`, expected i16"},
      {R"({"i32":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"i64":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"u8":256})", "invalid value: integer `256`, expected u8"},
      {R"({"u64":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"u64":18446744073709551616})", "invalid type: floating point `18446744073709552000.0`, expected u64"},
      {R"({"i64":-0})", "invalid type: floating point `-0.0`, expected i64"},
      {R"({"f64":"1"})", "invalid type: string \"1\", expected f64"},
      {R"({"f32":true})", "invalid type: boolean `true`, expected f32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = read_json_as<Numbers>(parse(c.text));
    // A successful read becomes the empty string, so one comparison covers both kinds of row.
    EXPECT_EQ(got ? std::string() : got.error().message(), c.message);
  }
  // The table shows only that these inputs are accepted. Here the values are checked too: the
  // integers 5 and -2 land in floating point members, and the lowest i64 survives unchanged.
  const auto got = read_json_as<Numbers>(parse(R"({"f64":5,"f32":-2,"i64":-9223372036854775808})"));
  EXPECT_EQ(got->f64, 5.0);
  EXPECT_EQ(got->f32, -2.0f);
  EXPECT_EQ(got->i64, INT64_MIN);
}

TEST(JsonRecordValue, AcceptsNumbersBuiltAsSignedIntegers) {
  json value = json::object();
  // A u32 member must go by the number's value and not by the signed kind it is stored as.
  value["u32"] = 7;  // an int, stored signed
  const auto got = read_json_as<Numbers>(value);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->u32, 7u);
}

// A record read straight from text, with two string fields.
struct TargetHint {
  std::string scene;
  std::string image;
};

JsonResult<void> read_json_field(JsonIn& in, TargetHint& out) {
  // The order of declaration matters twice: it gives the positions in the array form, and it
  // decides that "{}" reports `scene` rather than `image`.
  static const JsonRecord<TargetHint> record =
      JsonRecord<TargetHint>("struct TargetHint").required("scene", &TargetHint::scene).required("image", &TargetHint::image);
  return read_json_record(in, out, record);
}

TEST(JsonRecordText, PlacesEachFailureWhereAStreamingReaderStops) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Columns count from 1 and show how far the reader had got. A repeated key is refused before its
  // colon: at column 20, its closing quote, or at 21 when a space follows. A scalar of the wrong
  // type is read to its end first, so null in columns 11 to 14 gives 14. A sequence is refused
  // before its bracket is taken, so a "[" in column 11 gives 10. A missing field is placed at the
  // closing brace.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"scene":"a","scene":"b"})", "duplicate field `scene` at line 1 column 20"},
      {R"({"scene":"a","scene")", "duplicate field `scene` at line 1 column 20"},
      {R"({"scene":"a","scene" : "a"})", "duplicate field `scene` at line 1 column 21"},
      {R"({"Scene":"a"})", "unknown field `Scene`, expected `scene` or `image` at line 1 column 8"},
      {"{\n  \"scene\": \"a\",\n  \"bogus\": 1\n}",
       "unknown field `bogus`, expected `scene` or `image` at line 3 column 9"},
      {"{}", "missing field `scene` at line 1 column 2"},
      {R"({"scene":"a"})", "missing field `image` at line 1 column 13"},
      {R"({"scene":"a" })", "missing field `image` at line 1 column 14"},
      {"[]", "invalid length 0, expected struct TargetHint with 2 elements at line 1 column 2"},
      {R"(["a"])", "invalid length 1, expected struct TargetHint with 2 elements at line 1 column 5"},
      {R"(["a","b","c"])", "trailing characters at line 1 column 10"},
      {R"(["a","b",])", "trailing comma at line 1 column 10"},
      {R"(["a",])", "trailing comma at line 1 column 6"},
      {R"("x")", "invalid type: string \"x\", expected struct TargetHint at line 1 column 3"},
      {"5", "invalid type: integer `5`, expected struct TargetHint at line 1 column 1"},
      {" true", "invalid type: boolean `true`, expected struct TargetHint at line 1 column 5"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"?", "expected value at line 1 column 1"},
      {R"({"scene": null, "image": "i"})", "invalid type: null, expected a string at line 1 column 14"},
      {R"({"scene": 5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
      {R"({"scene": [1], "image": "i"})", "invalid type: sequence, expected a string at line 1 column 10"},
      {R"({"scene": "a", "image": "b"} x)", "trailing characters at line 1 column 30"},
      {R"({"scene": "a", "image": "b",})", "trailing comma at line 1 column 29"},
      {R"({"scene": "a" "image": "b"})", "expected `,` or `}` at line 1 column 15"},
      {R"({"scene" "a"})", "expected `:` at line 1 column 10"},
      {R"({"scene": "a)", "EOF while parsing a string at line 1 column 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = read_json_text_as<TargetHint>(c.text);
    // Stops the test when a text is accepted by mistake, since error() may not be called on a
    // result that holds a value.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
    // The category is stored apart from the message, so it is checked separately against what the
    // test helper derives from the expected wording.
    EXPECT_EQ(got.error().category, testing::json_error_category_of(c.message));
  }
}

TEST(JsonRecordText, ReadsBothFormsInAnyKeyOrder) {
  // Object keys are matched by name, so `image` may come first, while the array form goes by
  // declared position. The last text puts white space around its tokens.
  for (const std::string text : {R"({"image":"i","scene":"s"})", R"(["s","i"])", " { \"scene\" : \"s\" , \"image\" : \"i\" } "}) {
    SCOPED_TRACE(text);
    const auto got = read_json_text_as<TargetHint>(text);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->scene, "s");
    EXPECT_EQ(got->image, "i");
  }
  // Required means that the key is present; an empty string satisfies it.
  const auto empty = read_json_text_as<TargetHint>(R"({"scene":"","image":""})");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->scene, "");
}

TEST(JsonRecordText, NumbersOfEveryWidth) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The largest float is about 3.403e38, so 3.4e38 reads and 3.5e38 is out of range; 1e309
  // likewise exceeds a double. Numbers too small to represent, 1e-50 for a float and 1e-400 for a
  // double, are accepted and not reported as errors.
  const Case cases[] = {
      {R"({"u64": 18446744073709551615, "i64": -9223372036854775808, "f32": 3.4e38})", ""},
      {R"({"i8": 200})", "invalid value: integer `200`, expected i8 at line 1 column 10"},
      {R"({"f32": 3.5e38})", "number out of range at line 1 column 14"},
      {R"({"f64": 1e309})", "number out of range at line 1 column 13"},
      {R"({"f32": 1e-50, "f64": 1e-400})", ""},
      {R"({"u8": "1"})", "invalid type: string \"1\", expected u8 at line 1 column 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = read_json_text_as<Numbers>(c.text);
    EXPECT_EQ(got ? std::string() : got.error().message(), c.message);
  }
  // The comparison is exact: the result must be the very float that the literal 0.1f gives.
  EXPECT_EQ(read_json_text_as<Numbers>(R"({"f32": 0.1})")->f32, 0.1f);
}

// Other keys kept aside; unknown keys skipped; aliases; no fields.
struct Asset {
  std::string name;
  std::optional<std::uint32_t> width;
  std::map<std::string, json> extra;
};

JsonResult<void> read_json_field(JsonIn& in, Asset& out) {
  // other_keys takes in just the keys that match no declared field, so `name` and `width` do not
  // reach the extra map.
  static const JsonRecord<Asset> record = JsonRecord<Asset>("struct Asset")
                                              .required("name", &Asset::name)
                                              .optional("width", &Asset::width)
                                              .other_keys(&Asset::extra);
  return read_json_record(in, out, record);
}

TEST(JsonRecordText, KeepsOtherKeysAside) {
  // The unlisted key `rotation` comes twice and the later value, [45], replaces 90. The null width
  // counts as given and leaves the optional empty.
  const auto got = read_json_text_as<Asset>(R"({"rotation": 90, "name": "a", "width": null, "rotation": [45]})");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->name, "a");
  EXPECT_FALSE(got->width.has_value());
  ASSERT_EQ(got->extra.size(), 1u);
  EXPECT_TRUE(json_equal(got->extra.at("rotation"), parse("[45]")));
  // Replacing applies to unlisted keys only; a declared field given twice still fails.
  EXPECT_EQ(read_json_text_as<Asset>(R"({"name": "a", "name": "b"})").error().message(),
            "duplicate field `name` at line 1 column 20");
}

struct Request {
  std::string method;
};

JsonResult<void> read_json_field(JsonIn& in, Request& out) {
  static const JsonRecord<Request> record =
      JsonRecord<Request>("struct Request").required("method", &Request::method).skip_unknown_keys();
  return read_json_record(in, out, record);
}

TEST(JsonRecordText, SkipsUnknownKeysButNotBrokenValues) {
  // The skipped value mixes nesting, an exponent, an escape and the literals, so skipping has to
  // step over each of these forms to reach `method`.
  const auto got = read_json_text_as<Request>(R"({"zz": {"deep": [1, -2.5e3, "\u00e9", true, null, {}]}, "method": "m"})");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->method, "m");
  // Skipping checks the syntax as it goes, but words a trailing comma differently: "expected
  // value" at the bracket in column 11, where a record's own array form says "trailing comma".
  EXPECT_EQ(read_json_text_as<Request>(R"({"zz": [1,]})").error().message(), "expected value at line 1 column 11");
  EXPECT_EQ(read_json_text_as<Request>(R"({"zz": {"a" 1}})").error().message(), "expected `:` at line 1 column 13");
  EXPECT_EQ(read_json_text_as<Request>(R"({"zz": [1 2]})").error().message(),
            "expected `,` or `]` at line 1 column 11");
  EXPECT_EQ(read_json_text_as<Request>(R"({"zz": "a)").error().message(),
            "EOF while parsing a string at line 1 column 9");
  // Skipped values are not nested-limited (nothing is built from them).
  const std::string deep = R"({"zz": )" + std::string(300, '[') + std::string(300, ']') + R"(, "method": "m"})";
  EXPECT_TRUE(read_json_text_as<Request>(deep).has_value());
  // Over a value tree, too, an unlisted key is passed over and does not fail the read.
  const auto value = read_json_as<Request>(parse(R"({"a":1,"method":"m"})"));
  EXPECT_TRUE(value.has_value());
}

struct Empty {};

JsonResult<void> read_json_field(JsonIn& in, Empty& out) {
  // A table without fields is allowed; it accepts an empty object and has no key names to offer in
  // an error.
  static const JsonRecord<Empty> record("struct Empty");
  return read_json_record(in, out, record);
}

TEST(JsonRecordValue, NamesTheKeyListByItsLength) {
  // The wording follows the number of known keys: none gives "there are no fields", two are joined
  // by "or" as for TargetHint, and three are listed after "one of" as for ConstraintDef.
  EXPECT_EQ(read_json_as<Empty>(parse(R"({"x":1})")).error().message(),
            "unknown field `x`, there are no fields");
  // One field takes the singular "1 element", where TargetHint with two has "2 elements".
  EXPECT_EQ(read_json_as<Request>(parse("[]")).error().message(),
            "invalid length 0, expected struct Request with 1 element");
}

// An internally tagged choice with an alias.
struct Couple {
  std::string target;
  // This initialiser is the default that remains when neither `min_deg` nor its alias is given.
  double min_deg = -90.0;
};
struct Aim {
  std::string target;
};
struct ConstraintDef {
  std::variant<Couple, Aim> form;
};
// The order is tied to the callback below, which gets the position of the matched name: 0 must
// stay "couple" and 1 "aim".
constexpr std::array<std::string_view, 2> kConstraintKinds{"couple", "aim"};

JsonResult<void> read_json_field(JsonIn& in, ConstraintDef& out) {
  // alias attaches to the field declared last, so it has to follow `min_deg` directly; another
  // field added in between would take the alias instead.
  static const JsonRecord<Couple> couple = JsonRecord<Couple>("struct variant ConstraintDef::Couple")
                                               .required("target", &Couple::target)
                                               .defaulted("min_deg", &Couple::min_deg)
                                               .alias("min");
  static const JsonRecord<Aim> aim = JsonRecord<Aim>("struct variant ConstraintDef::Aim").required("target", &Aim::target);
  // The callback sees the value without its tag. For ["aim"] nothing is left, so the Aim record
  // reports length 0 and not 1.
  return in.read_tagged("kind", "internally tagged enum ConstraintDef", kConstraintKinds,
                        [&](std::size_t index, JsonIn& rest) -> JsonResult<void> {
                          if (index == 0) {
                            // Read into a local first, so a failed variant leaves out.form as it
                            // was. The assignment afterwards also switches the std::variant to
                            // this alternative.
                            Couple value;
                            if (auto read = read_json_record(rest, value, couple); !read) return read;
                            out.form = value;
                            return {};
                          }
                          Aim value;
                          if (auto read = read_json_record(rest, value, aim); !read) return read;
                          out.form = value;
                          return {};
                        });
}

TEST(JsonRecordValue, ReadsTaggedChoices) {
  struct Case {
    std::string text;
    std::string message;
  };
  // `min` and `min_deg` fill the same field, so giving both is a duplicate. The list of expected
  // keys includes aliases, which is why a record of two fields offers three names.
  // ["couple","t",-10,1] has three elements after the tag against two fields, hence "invalid
  // length 3". Null is called a "unit value" in this message, where the text reader says "null".
  const Case cases[] = {
      {R"({"kind":"couple","target":"t","min":-10,"min_deg":-20})", "duplicate field `min_deg`"},
      {R"({"kind":"couple","target":"t","zz":1})", "unknown field `zz`, expected one of `target`, `min`, `min_deg`"},
      {R"({"kind":"bogus","target":"t"})", "unknown variant `bogus`, expected `couple` or `aim`"},
      {R"({"target":"t"})", "missing field `kind`"},
      {R"({"kind":5})", "invalid type: integer `5`, expected variant identifier"},
      {"5", "invalid type: integer `5`, expected internally tagged enum ConstraintDef"},
      {"[]", "missing field `kind`"},
      {R"(["aim"])", "invalid length 0, expected struct variant ConstraintDef::Aim with 1 element"},
      {R"({"kind":"aim"})", "missing field `target`"},
      // The variant is read from the value held whole: a long array says what it expected.
      {R"(["couple","t",-10,1])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["aim","t",1])", "invalid length 2, expected 1 element in sequence"},
      {R"({"kind":"couple","target":"t","min":null})", "invalid type: unit value, expected f64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = read_json_as<ConstraintDef>(parse(c.text));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
  }
  // The alias alone fills min_deg and replaces its default of -90.
  const auto couple = read_json_as<ConstraintDef>(parse(R"({"kind":"couple","target":"t","min":-10})"));
  ASSERT_TRUE(couple.has_value());
  EXPECT_EQ(std::get<Couple>(couple->form).min_deg, -10.0);
  // The array form may stop before a defaulted field: with only the tag and the target given,
  // min_deg keeps its default.
  const auto array = read_json_as<ConstraintDef>(parse(R"(["couple","t"])"));
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(std::get<Couple>(array->form).target, "t");
  EXPECT_EQ(std::get<Couple>(array->form).min_deg, -90.0);
}

TEST(JsonRecordValue, ReadsMapsInKeyOrder) {
  std::vector<std::string> order;
  const json value = parse(R"({"b":{"method":"m"},"a":{"method":"m"},"B":{"method":"m"}})");
  const auto requests = read_json_as<std::map<std::string, Request>>(value);
  ASSERT_TRUE(requests.has_value());
  for (const auto& [name, request] : *requests) order.push_back(name);
  // Iterating a std::map gives byte order whatever the order in the text: "B" is 66, "a" is 97 and
  // "b" is 98. The extra parentheses keep the commas inside the braces from splitting the macro's
  // arguments.
  EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "b"}));
  using RequestMap = std::map<std::string, Request>;
  // The alias is needed because the comma in the map's template arguments would split the macro
  // call.
  EXPECT_EQ(read_json_as<RequestMap>(parse("[]")).error().message(), "invalid type: sequence, expected a map");
}

TEST(JsonRecordValue, ReadsPathsAsStrings) {
  using Paths = std::vector<std::optional<std::filesystem::path>>;
  const auto paths = read_json_as<Paths>(parse(R"(["a/b.kav", null, "", "../c d"])"));
  ASSERT_TRUE(paths.has_value());
  // Null and "" stay distinct: null gives an empty optional, "" an optional holding an empty path.
  // "../c d" comes back with its dots and space untouched.
  EXPECT_EQ(*paths, (Paths{std::filesystem::path("a/b.kav"), std::nullopt, std::filesystem::path(),
                           std::filesystem::path("../c d")}));
  EXPECT_EQ(read_json_as<std::filesystem::path>(parse("5")).error().message(),
            "invalid type: integer `5`, expected a string");
  EXPECT_EQ(read_json_text_as<std::filesystem::path>("\n [\"a\"]").error().message(),
            "invalid type: sequence, expected a string at line 2 column 1");
}

TEST(JsonRecordText, ReadsFromACursorPositionedMidText) {
  // A caller that reads the surrounding object itself hands the cursor on.
  const std::string text = R"({"target": ["s", "i"]})";
  JsonCursor cursor(text);
  ASSERT_EQ(cursor.skip_whitespace(), '{');
  ASSERT_TRUE(cursor.enter_container().has_value());
  bool first = true;
  auto key = cursor.next_key(first);
  // The key comes as an optional inside a result, so both layers are checked before **key reads
  // it.
  ASSERT_TRUE(key.has_value() && key->has_value());
  EXPECT_EQ(**key, "target");
  // The colon belongs to the surrounding object, so it must be consumed here before the cursor
  // stands at the value that the record reader expects.
  ASSERT_TRUE(cursor.object_colon().has_value());
  TargetHint hint;
  JsonIn in(cursor);
  // Reads just the inner array ["s", "i"] and leaves the cursor after it, so the caller can go on
  // with the outer object.
  ASSERT_TRUE(read_json_field(in, hint).has_value());
  EXPECT_EQ(hint.scene, "s");
  // Pairs with enter_container above. end_object and finish then succeed only if the record reader
  // left the outer brace unread.
  cursor.leave_container();
  EXPECT_TRUE(cursor.end_object().has_value());
  EXPECT_TRUE(cursor.finish().has_value());
}

}  // namespace
}  // namespace kav
