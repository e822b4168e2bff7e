/*
 * Checks the JSON reader, the writer and the comparison against tables of input and exact expected
 * output. Each table is walked by a loop that puts the current case in a SCOPED_TRACE, so a
 * failure names the text at hand. Rejected input is pinned down to the full message, line and
 * column, while accepted input is usually checked by writing the value back in compact form.
 * Reader tests therefore lean on write_json as well, and a writer fault can show up under a
 * ParseJson name. The last test closes the circle by parsing, writing in both styles, parsing
 * again and comparing with json_equal.
 */
#include "compiler/support/json.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kav {
namespace {

using nlohmann::json;

// nested(2) is "[[]]". The depth is also the column of the innermost opening bracket, which the
// recursion limit cases rely on.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseJson, ReportsEachSyntaxErrorWithItsPlace) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Some positions lie past the cause. Ill-formed UTF-8 is reported at the closing quote: in
  // "\xED\xA0\x80" the quotes are bytes 1 and 5, so the column is 5 and not 2. A number out of
  // range is reported at its last digit, column 5 for 1e400. A trailing comma is reported at the
  // bracket that follows it. In the last row five bytes precede the 127 brackets, and the object
  // takes one level itself, so the limit falls at column 5 + 127 = 132.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\n", "EOF while parsing a value at line 2 column 0"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nulL", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"\n\n  ]", "expected value at line 3 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // no byte order mark
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,\n2,\n]", "trailing comma at line 3 column 1"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{\"a\":1}x", "trailing characters at line 1 column 8"},
      {"1 \x80", "trailing characters at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ea", "invalid number at line 1 column 3"},
      {"[.5]", "expected value at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"[1e2147483648]", "number out of range at line 1 column 13"},
      {"1" + std::string(400, '0'), "number out of range at line 1 column 401"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"{\"\xC3\x28\":1}", "invalid unicode code point at line 1 column 5"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},  // an encoded surrogate
      // A bad byte after an escape, and in a key after one: the check covers every segment.
      {"\"\\u00e9\xFF\"", "invalid unicode code point at line 1 column 9"},
      {"{\"\\n\xC3\":1}", "invalid unicode code point at line 1 column 6"},
      {nested(128), "recursion limit exceeded at line 1 column 128"},
      {"{\"a\":" + nested(127) + "}", "recursion limit exceeded at line 1 column 132"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = parse_json(c.text);
    // Reading error() needs a failed parse, so an unexpected success has to end the test here. The
    // remaining rows are then not run.
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
    EXPECT_TRUE(got.error().has_position);
  }
}

// Eof means that the text stopped too soon and more input might complete it, while Syntax means
// that no continuation can help. Nesting that is too deep counts as Syntax, even though its
// brackets balance.
TEST(ParseJson, ClassifiesEarlyEndApartFromBrokenSyntax) {
  EXPECT_EQ(parse_json("").error().category, JsonErrorCategory::Eof);
  EXPECT_EQ(parse_json("[1,").error().category, JsonErrorCategory::Eof);
  EXPECT_EQ(parse_json("\"ab").error().category, JsonErrorCategory::Eof);
  EXPECT_EQ(parse_json("[1,]").error().category, JsonErrorCategory::Syntax);
  EXPECT_EQ(parse_json(nested(200)).error().category, JsonErrorCategory::Syntax);
}

// The deepest nesting accepted, one level below the 128 that the error table rejects. Writing the
// value back also takes the writer through the same depth.
TEST(ParseJson, AcceptsNestingUpTo127Levels) {
  const auto got = parse_json(nested(127));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(write_json(*got, JsonStyle::Compact), nested(127));
}

// A number without fraction or exponent is unsigned when it is not negative and signed when it is,
// as long as it fits 64 bits. Everything else becomes a double, including "-0", since an integer
// would lose the sign. 18446744073709551615 is the last unsigned value, and one more turns into
// 1.8446744073709552e19.
TEST(ParseJson, KeepsThreeNumberKinds) {
  struct Case {
    std::string text;
    // Compared exactly, so number_unsigned and number_integer count as different here, although
    // json_equal treats them alike.
    json::value_t kind;
    std::string written;  // as the writer prints the value read
  };
  // Too small a magnitude quietly becomes zero and keeps its sign, whereas too large a one is an
  // error in the table above. A zero mantissa stays zero whatever its exponent. 9007199254740993
  // is 2^53 + 1, halfway between two doubles, and rounds to the even neighbour ending in 992.
  const Case cases[] = {
      {"0", json::value_t::number_unsigned, "0"},
      {"-0", json::value_t::number_float, "-0.0"},
      {"-0.0", json::value_t::number_float, "-0.0"},
      {"1.0", json::value_t::number_float, "1.0"},
      {"1e3", json::value_t::number_float, "1000.0"},
      {"1E+2", json::value_t::number_float, "100.0"},
      {"-1", json::value_t::number_integer, "-1"},
      {"18446744073709551615", json::value_t::number_unsigned, "18446744073709551615"},
      {"18446744073709551616", json::value_t::number_float, "1.8446744073709552e19"},
      {"-9223372036854775808", json::value_t::number_integer, "-9223372036854775808"},
      {"-9223372036854775809", json::value_t::number_float, "-9.223372036854776e18"},
      {"1e-400", json::value_t::number_float, "0.0"},
      {"-1e-400", json::value_t::number_float, "-0.0"},
      {"0e99999999999", json::value_t::number_float, "0.0"},
      {"1e-99999999999", json::value_t::number_float, "0.0"},
      {"1.7976931348623157e308", json::value_t::number_float, "1.7976931348623157e308"},
      {"2.2250738585072011e-308", json::value_t::number_float, "2.225073858507201e-308"},
      {"9007199254740993.0", json::value_t::number_float, "9007199254740992.0"},
      {"0.1", json::value_t::number_float, "0.1"},
      {"123456789012345678901234567890", json::value_t::number_float, "1.2345678901234568e29"},
      {"4.9406564584124654e-324", json::value_t::number_float, "5e-324"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = parse_json(c.text);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->type(), c.kind);
    EXPECT_EQ(write_json(*got, JsonStyle::Compact), c.written);
  }
  // The sign bit has to be looked at directly, because -0.0 == 0.0 holds and a plain comparison
  // would miss a lost sign.
  EXPECT_TRUE(std::signbit(parse_json("-0")->get<double>()));
  // Both limits must come back exactly. A detour through double would round the first one up to
  // 2^64.
  EXPECT_EQ(parse_json("18446744073709551615")->get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parse_json("-9223372036854775808")->get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
}

// Escapes decode to UTF-8 bytes. For the surrogate pair, 0xD83D - 0xD800 = 0x3D and 0xDE00 -
// 0xDC00 = 0x200, so the code point is 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, four bytes in
// UTF-8. The NUL case needs an explicit length, since a string built from the bare literal would
// be empty. Byte 0x7F is allowed raw, as the control check ends at 0x1F.
TEST(ParseJson, DecodesStrings) {
  struct Case {
    std::string text;
    std::string value;
  };
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {R"("\u0000")", std::string("\0", 1)},
      {"\"\xC3\xA9\x7F\"", "\xC3\xA9\x7F"},
      {"\"a\\n\xC3\xA9\\tb\"", "a\n\xC3\xA9\tb"},  // raw UTF-8 between escapes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = parse_json(c.text);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->get<std::string>(), c.value);
  }
}

// The json object type sorts its keys by byte, so the expected text is in that order and not in
// the order read: the empty key comes first and the key starting with byte 0xC3 last.
TEST(ParseJson, ObjectsKeepEveryMemberWithItsKeyAndValue) {
  const auto got = parse_json(R"({"type":"rect","x":1,"\u00e9":"\u00e9","":null,"nested":{"b":[true],"a":-2}})");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(write_json(*got, JsonStyle::Compact),
            "{\"\":null,\"nested\":{\"a\":-2,\"b\":[true]},\"type\":\"rect\",\"x\":1,\"\xC3\xA9\":\"\xC3\xA9\"}");
}

// The later value wins even when its type differs, here an array in place of a number.
TEST(ParseJson, LaterDuplicateKeyReplacesEarlier) {
  const auto got = parse_json(R"({"b":1,"a":2,"b":[3]})");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(write_json(*got, JsonStyle::Compact), R"({"a":2,"b":[3]})");
}

TEST(ParseJson, AllowsWhiteSpaceAroundTokens) {
  const auto got = parse_json(" \t\r\n{ \"a\" : [ 1 , true , null ] }\r\n ");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(write_json(*got, JsonStyle::Compact), R"({"a":[1,true,null]})");
}

// The leading digit's decimal exponent selects the form. From -5 to 15 the number is written out,
// with ".0" added when it is whole, so 1e15 is "1000000000000000.0" and 0.00001 stays as it is.
// Beyond that, at 1e16 and 1e-6, it takes an exponent without plus sign or padding. JSON has no
// text for NaN or infinity, hence null.
TEST(FormatJsonDouble, PrintsShortestRoundTripInTheWritersForm) {
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {2.0, "2.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {-1.5, "-1.5"},
      {1000.0, "1000.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1e21, "1e21"},
      {-2.5e20, "-2.5e20"},
      {123.456, "123.456"},
      {12345678.9, "12345678.9"},
      {0.00001, "0.00001"},
      {0.000015, "0.000015"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1.2345e-6, "1.2345e-6"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_json_double(c.value), c.text);
  }
}

TEST(WriteJson, EscapesControlsAndKeepsOtherBytesRaw) {
  struct Case {
    std::string value;
    std::string written;
  };
  // Each maximal ill-formed part becomes one U+FFFD, the bytes EF BF BD. E2 82 is a correct
  // beginning cut short, so two bytes give one mark. In ED A0 80 the second byte is already
  // outside the range allowed after ED, so each of the three bytes gets its own. The literal
  // "\xFF" "end" is split because a hex escape would otherwise swallow the "e" as another digit.
  const Case cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"/\x7F\xC3\xA9\xF0\x9F\x98\x80", "\"/\x7F\xC3\xA9\xF0\x9F\x98\x80\""},
      {"a\xFFz", "\"a\xEF\xBF\xBDz\""},                                  // stray byte
      {"\xE2\x82", "\"\xEF\xBF\xBD\""},                                    // cut short
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},        // encoded surrogate
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                        // overlong
      // Plain runs on either side of what is escaped or decoded, and at the ends.
      {"", R"("")"},
      {"kav_home_title_get_info", R"("kav_home_title_get_info")"},
      {"\"", R"("\"")"},
      {"ab\ncd\"ef\\", R"("ab\ncd\"ef\\")"},
      {"caf\xC3\xA9 au lait\x01", "\"caf\xC3\xA9 au lait\\u0001\""},
      {"\x7F~ \xFF" "end", "\"\x7F~ \xEF\xBF\xBD" "end\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(write_json(json(c.value), JsonStyle::Compact), c.written);
    // The output must parse even when the value held bytes the reader would refuse. The value read
    // back is not compared, as replaced bytes make it differ.
    const auto back = parse_json(c.written);
    EXPECT_TRUE(back.has_value());
  }
}

// Pretty style indents by two spaces, puts each element on its own line and a space after the
// colon, keeps empty containers as {} and [], and ends without a newline.
TEST(WriteJson, LaysOutCompactAndPretty) {
  // Built with the library's own parser, so this test does not depend on parse_json.
  const json value = json::parse(R"({"d":{"e":null},"a":[1,-2,2.5],"b":{},"c":[],"s":"x"})");
  EXPECT_EQ(write_json(value, JsonStyle::Compact), R"({"a":[1,-2,2.5],"b":{},"c":[],"d":{"e":null},"s":"x"})");
  EXPECT_EQ(write_json(value, JsonStyle::Pretty),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    -2,\n"
            "    2.5\n"
            "  ],\n"
            "  \"b\": {},\n"
            "  \"c\": [],\n"
            "  \"d\": {\n"
            "    \"e\": null\n"
            "  },\n"
            "  \"s\": \"x\"\n"
            "}");
  EXPECT_EQ(write_json(json::array(), JsonStyle::Pretty), "[]");
  EXPECT_EQ(write_json(json("x"), JsonStyle::Pretty), "\"x\"");
}

// The tree can hold non-finite doubles even though JSON cannot, so null is written in their place
// and the number kind is lost on reading back.
TEST(WriteJson, WritesNonFiniteDoublesAsNull) {
  json value = json::array({std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()});
  EXPECT_EQ(write_json(value, JsonStyle::Compact), "[null,null]");
}

// Unlike a json object, the writer keeps keys in the order of the calls. Each key() is followed by
// one value, array or object, and each begin is matched by its end before the text is read.
TEST(JsonWriter, KeepsDeclaredKeyOrder) {
  JsonWriter writer(JsonStyle::Pretty);
  writer.begin_object();
  writer.key("zeta").value(1u);
  // A string literal has to come out as text although a const char* also converts to bool, so the
  // overloads of value() must keep "a" and true apart.
  writer.key("alpha").begin_array().value("a").value(true).null().end_array();
  writer.key("empty").begin_object().end_object();
  // A whole tree can stand as one value. Its own keys are sorted, so b and a change places, and
  // its lines continue at the writer's current indentation.
  writer.key("tree").value(json::parse(R"({"b":1,"a":[]})"));
  writer.key("n").value(std::int64_t{-5}).key("u").value(std::uint64_t{18446744073709551615u});
  writer.key("f").value(0.5);
  writer.end_object();
  EXPECT_EQ(writer.take(),
            "{\n"
            "  \"zeta\": 1,\n"
            "  \"alpha\": [\n"
            "    \"a\",\n"
            "    true,\n"
            "    null\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"tree\": {\n"
            "    \"a\": [],\n"
            "    \"b\": 1\n"
            "  },\n"
            "  \"n\": -5,\n"
            "  \"u\": 18446744073709551615,\n"
            "  \"f\": 0.5\n"
            "}");

  // Without an argument the writer uses the compact style.
  JsonWriter compact;
  compact.begin_object().key("b").value(std::string("x")).key("a").begin_array().value(1).value(2).end_array();
  compact.end_object();
  EXPECT_EQ(compact.text(), R"({"b":"x","a":[1,2]})");
}

// The library's own == converts between number types and calls 1 and 1.0 equal, whereas json_equal
// must tell integers from doubles at any depth.
TEST(JsonEqual, KeepsNumberKindsApart) {
  struct Case {
    json a;
    json b;
    bool equal;
  };
  // -1 and 18446744073709551615 share the same 64 bits, so comparing them after a cast would
  // wrongly call them equal. Doubles follow the usual rules: the two zeros are equal and NaN
  // differs even from itself.
  const Case cases[] = {
      {json(1), json(1.0), false},
      {json(1), json(1u), true},  // signedness is not a kind
      {*parse_json("5"), json(5), true},
      {json(-1), json(-1), true},
      {json(-1), json(18446744073709551615u), false},
      {json(0.0), json(-0.0), true},
      {json(std::numeric_limits<double>::quiet_NaN()), json(std::numeric_limits<double>::quiet_NaN()), false},
      {json::parse(R"({"a":[1,{"b":2}]})"), json::parse(R"({"a":[1,{"b":2}]})"), true},
      {json::parse(R"({"a":[1,{"b":2}]})"), json::parse(R"({"a":[1,{"b":2.0}]})"), false},
      {json::parse(R"({"a":1})"), json::parse(R"({"b":1})"), false},
      {json::parse("[1,2]"), json::parse("[1,2,3]"), false},
      {json("1"), json(1), false},
      {json(nullptr), json(nullptr), true},
      {json(true), json(false), false},
  };
  for (const Case& c : cases) {
    // dump() prints NaN as null, so a failure in that row is traced as "null vs null".
    SCOPED_TRACE(c.a.dump() + " vs " + c.b.dump());
    EXPECT_EQ(json_equal(c.a, c.b), c.equal);
    // The result must not depend on the order of the arguments.
    EXPECT_EQ(json_equal(c.b, c.a), c.equal);
  }
}

// Values are compared and not texts, because the spelling may change: 0.000001 is written as 1e-6.
// A lost sign on -0.0 would go unnoticed here, since json_equal treats both zeros as equal.
TEST(WriteJson, ReadsBackEqual) {
  const std::string texts[] = {
      R"({"a":[1,-1,1.5,1e300,-0.0,"\u0001\"é"],"b":{"c":null,"d":true},"e":18446744073709551615})",
      R"([[],{},[[{}]],"",0.000001,1e-7])",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto value = parse_json(text);
    ASSERT_TRUE(value.has_value());
    for (const JsonStyle style : {JsonStyle::Compact, JsonStyle::Pretty}) {
      const auto back = parse_json(write_json(*value, style));
      ASSERT_TRUE(back.has_value());
      EXPECT_TRUE(json_equal(*value, *back));
    }
  }
}

}  // namespace
}  // namespace kav
