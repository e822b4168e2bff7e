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

namespace kav {
namespace {

using nlohmann::json;

// Test data goes through our own reader so that number kinds are ours.
json parse(const std::string& text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json();
}

// A timeline model shaped like the scene file's clips, tracks and keyframes.
enum class Interpolation { Step, Linear, EaseIn, EaseOut, EaseInOut, CubicBezier, EaseOutBack, EaseInOutBack };
constexpr std::array<std::string_view, 8> kInterpolationNames{
    "step", "linear", "ease_in", "ease_out", "ease_in_out", "cubic_bezier", "ease_out_back", "ease_in_out_back"};

struct PhysicalSpring {
  double freq_hz = 0.0;
  double damping_ratio = 0.0;
};
struct RawSpring {
  std::uint16_t stiffness = 0;
  std::uint16_t damping = 0;
};
struct SpringSpec {
  std::variant<PhysicalSpring, RawSpring> form;
};
struct LoopDelayDef {
  std::uint16_t first = 0;
  std::optional<std::uint16_t> second;
};
struct Keyframe {
  std::uint32_t time_ms = 0;
  json value;
  std::optional<Interpolation> interpolation;
  std::optional<std::array<double, 4>> bezier;
};
struct Track {
  std::string target;
  std::string property;
  std::optional<Interpolation> interpolation;
  std::optional<std::array<double, 4>> bezier;
  std::optional<SpringSpec> spring;
  std::optional<json> value;
  std::optional<std::vector<Keyframe>> keyframes;
};
struct Clip {
  std::uint32_t duration_ms = 0;
  bool auto_play = false;
  bool loop = false;
  bool alternate = false;
  bool additive = false;
  std::uint16_t blend_ms = 0;
  std::optional<LoopDelayDef> loop_delay_ms;
  std::vector<Track> tracks;
};

JsonResult<void> read_json_field(JsonIn& in, Interpolation& out) {
  return read_json_enum(in, out, kInterpolationNames);
}

JsonResult<void> read_json_field(JsonIn& in, SpringSpec& out) {
  static const JsonRecord<PhysicalSpring> physical = JsonRecord<PhysicalSpring>("struct PhysicalSpring")
                                                         .required("freq_hz", &PhysicalSpring::freq_hz)
                                                         .required("damping_ratio", &PhysicalSpring::damping_ratio)
                                                         .skip_unknown_keys()
                                                         .object_form_only();
  static const JsonRecord<RawSpring> raw = JsonRecord<RawSpring>("struct RawSpring")
                                               .required("stiffness", &RawSpring::stiffness)
                                               .required("damping", &RawSpring::damping)
                                               .skip_unknown_keys()
                                               .object_form_only();
  return in.read_one_of("SpringSpec", {
                                          [&](JsonIn& value) -> JsonResult<void> {
                                            PhysicalSpring spring;
                                            if (auto read = read_json_record(value, spring, physical); !read) return read;
                                            out.form = spring;
                                            return {};
                                          },
                                          [&](JsonIn& value) -> JsonResult<void> {
                                            RawSpring spring;
                                            if (auto read = read_json_record(value, spring, raw); !read) return read;
                                            out.form = spring;
                                            return {};
                                          },
                                      });
}

JsonResult<void> read_json_field(JsonIn& in, LoopDelayDef& out) {
  return in.read_one_of("LoopDelayDef", {
                                            [&](JsonIn& value) -> JsonResult<void> {
                                              std::uint16_t single = 0;
                                              if (auto read = value.read(single); !read) return read;
                                              out = LoopDelayDef{single, std::nullopt};
                                              return {};
                                            },
                                            [&](JsonIn& value) -> JsonResult<void> {
                                              std::array<std::uint16_t, 2> pair{};
                                              if (auto read = read_json_field(value, pair); !read) return read;
                                              out = LoopDelayDef{pair[0], pair[1]};
                                              return {};
                                            },
                                        });
}

JsonResult<void> read_json_field(JsonIn& in, Keyframe& out) {
  static const JsonRecord<Keyframe> record = JsonRecord<Keyframe>("struct Keyframe")
                                                 .required("time_ms", &Keyframe::time_ms)
                                                 .required("value", &Keyframe::value)
                                                 .optional("interpolation", &Keyframe::interpolation)
                                                 .optional("bezier", &Keyframe::bezier);
  return read_json_record(in, out, record);
}

JsonResult<void> read_json_field(JsonIn& in, Track& out) {
  static const JsonRecord<Track> record = JsonRecord<Track>("struct Track")
                                              .required("target", &Track::target)
                                              .required("property", &Track::property)
                                              .optional("interpolation", &Track::interpolation)
                                              .optional("bezier", &Track::bezier)
                                              .optional("spring", &Track::spring)
                                              .optional("value", &Track::value)
                                              .optional("keyframes", &Track::keyframes);
  return read_json_record(in, out, record);
}

JsonResult<void> read_json_field(JsonIn& in, Clip& out) {
  static const JsonRecord<Clip> record = JsonRecord<Clip>("struct Clip")
                                             .defaulted("duration_ms", &Clip::duration_ms)
                                             .defaulted("auto_play", &Clip::auto_play)
                                             .defaulted("loop", &Clip::loop)
                                             .defaulted("alternate", &Clip::alternate)
                                             .defaulted("additive", &Clip::additive)
                                             .defaulted("blend_ms", &Clip::blend_ms)
                                             .defaulted("loop_delay_ms", &Clip::loop_delay_ms)
                                             .required("tracks", &Clip::tracks);
  return read_json_record(in, out, record);
}

std::string clip_failure(const std::string& text) {
  const auto clip = read_json_as<Clip>(parse(text));
  if (clip) return "(read)";
  EXPECT_FALSE(clip.error().has_position);
  EXPECT_EQ(clip.error().category, JsonErrorCategory::Data);
  return clip.error().message();
}

// How a daemon would classify the failure from its text alone.
JsonErrorCategory category_of(std::string_view message) {
  for (const std::string_view data : {"invalid ", "missing ", "unknown ", "duplicate ", "data did not"}) {
    if (message.starts_with(data)) return JsonErrorCategory::Data;
  }
  return message.starts_with("EOF") ? JsonErrorCategory::Eof : JsonErrorCategory::Syntax;
}

const std::string kClipKeys =
    "one of `duration_ms`, `auto_play`, `loop`, `alternate`, `additive`, `blend_ms`, `loop_delay_ms`, `tracks`";

TEST(JsonRecordValue, ReportsTheFirstFailureInKeyOrder) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string track = R"({"target":"a","property":"x")";
  const Case cases[] = {
      {R"({"aaa":1})", "unknown field `aaa`, expected " + kClipKeys},
      {R"({"auto_play":1,"zzz":0})", "invalid type: integer `1`, expected a boolean"},
      {R"({"auto_play":1,"Speed":0})", "unknown field `Speed`, expected " + kClipKeys},
      {R"({"speed":1,"tracks":[]})", "unknown field `speed`, expected " + kClipKeys},
      {R"({"duration_ms":1e3,"tracks":[]})", "invalid type: floating point `1000.0`, expected u32"},
      {R"({"duration_ms":1000.0,"tracks":[]})", "invalid type: floating point `1000.0`, expected u32"},
      {R"({"duration_ms":-5,"tracks":[]})", "invalid value: integer `-5`, expected u32"},
      {R"({"duration_ms":4294967296,"tracks":[]})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"blend_ms":70000,"tracks":[]})", "invalid value: integer `70000`, expected u16"},
      {R"({"auto_play":null,"tracks":[]})", "invalid type: unit value, expected a boolean"},
      {R"({"tracks":{}})", "invalid type: map, expected a sequence"},
      {R"({"tracks":null})", "invalid type: unit value, expected a sequence"},
      {R"({"tracks":"x"})", "invalid type: string \"x\", expected a sequence"},
      {R"({"auto_play":true})", "missing field `tracks`"},
      {R"({"tracks":[{"target":5,"property":"x"}]})", "invalid type: integer `5`, expected a string"},
      {R"({"tracks":[{"property":"x"}]})", "missing field `target`"},
      {R"({"tracks":[5]})", "invalid type: integer `5`, expected struct Track"},
      {R"({"tracks":[)" + track + R"(,"interpolation":"ease"}]})",
       "unknown variant `ease`, expected one of `step`, `linear`, `ease_in`, `ease_out`, `ease_in_out`, "
       "`cubic_bezier`, `ease_out_back`, `ease_in_out_back`"},
      {R"({"tracks":[)" + track + R"(,"interpolation":{"linear":1}}]})", "invalid type: integer `1`, expected unit"},
      {R"({"tracks":[)" + track + R"(,"interpolation":{"linear":null,"step":null}}]})",
       "invalid value: map, expected map with a single key"},
      {R"({"tracks":[)" + track + R"(,"interpolation":{}}]})", "invalid value: map, expected map with a single key"},
      {R"({"tracks":[)" + track + R"(,"interpolation":3}]})", "invalid type: integer `3`, expected string or map"},
      {R"({"tracks":[)" + track + R"(,"bezier":[0.2,0,0.8]}]})", "invalid length 3, expected an array of length 4"},
      {R"({"tracks":[)" + track + R"(,"bezier":[0.2,0,0.8,1,1]}]})",
       "invalid length 5, expected fewer elements in array"},
      {R"({"tracks":[)" + track + R"(,"bezier":[0.2,"a",0.8,1]}]})",
       "invalid type: string \"a\", expected f64"},
      {R"({"tracks":[)" + track + R"(,"spring":{"freq_hz":4}}]})",
       "data did not match any variant of untagged enum SpringSpec"},
      {R"({"tracks":[)" + track + R"(,"spring":[4,0.7]}]})",
       "data did not match any variant of untagged enum SpringSpec"},
      {R"({"tracks":[)" + track + R"(,"keyframes":[[0]]}]})",
       "invalid length 1, expected struct Keyframe with 4 elements"},
      {R"({"tracks":[)" + track + R"(,"keyframes":[[0,5]]}]})",
       "invalid length 2, expected struct Keyframe with 4 elements"},
      {R"({"tracks":[)" + track + R"(,"keyframes":[[0,5,"linear",null,1]]}]})",
       "invalid length 5, expected fewer elements in array"},
      {R"({"tracks":[)" + track + R"(,"keyframes":[{"time_ms":0}]}]})", "missing field `value`"},
      {R"({"loop_delay_ms":[100],"tracks":[]})", "data did not match any variant of untagged enum LoopDelayDef"},
      {R"({"loop_delay_ms":[1,2,3],"tracks":[]})", "data did not match any variant of untagged enum LoopDelayDef"},
      {R"({"loop_delay_ms":70000,"tracks":[]})", "data did not match any variant of untagged enum LoopDelayDef"},
      {R"({"loop_delay_ms":"250","tracks":[]})", "data did not match any variant of untagged enum LoopDelayDef"},
      {R"({"loop_delay_ms":2.5,"tracks":[]})", "data did not match any variant of untagged enum LoopDelayDef"},
      {"5", "invalid type: integer `5`, expected struct Clip"},
      {"-2.5e-7", "invalid type: floating point `-0.00000025`, expected struct Clip"},
      {"1e300", "invalid type: floating point `1" + std::string(300, '0') + ".0`, expected struct Clip"},
      {R"("a\"b\n")", "invalid type: string \"a\\\"b\\n\", expected struct Clip"},
      {"true", "invalid type: boolean `true`, expected struct Clip"},
      {"null", "invalid type: unit value, expected struct Clip"},
      // A short array is refused at its first missing required position, past the defaulted ones.
      {"[]", "invalid length 7, expected struct Clip with 8 elements"},
      {"[5]", "invalid length 7, expected struct Clip with 8 elements"},
      {"[0,false,false,false,false,0,null,[],1]", "invalid length 9, expected fewer elements in array"},
      {"[0,false,false,false,false,0,null]", "invalid length 7, expected struct Clip with 8 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(clip_failure(c.text), c.message);
  }
}

// A record whose defaulted fields stand before a required one may ask that a short array be
// named by its own length: over a value tree and over text alike.
TEST(JsonRecordValue, AShortArrayCanBeNamedByItsLength) {
  struct Pair {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t last = 0;
  };
  const JsonRecord<Pair> counted = JsonRecord<Pair>("struct Pair")
                                       .defaulted("first", &Pair::first)
                                       .defaulted("second", &Pair::second)
                                       .required("last", &Pair::last)
                                       .short_array_counts_elements();
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"[]", "invalid length 0, expected struct Pair with 3 elements"},
      {"[1]", "invalid length 1, expected struct Pair with 3 elements"},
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
    EXPECT_EQ(streamed.error().message(), c.message + " at line 1 column " + std::to_string(c.text.size()));
  }
  Pair whole;
  const json three_values = parse("[1,2,3]");
  JsonIn three(three_values);
  ASSERT_TRUE(read_json_record(three, whole, counted));
  EXPECT_EQ(whole.last, 3u);
}

TEST(JsonRecordValue, AFailureDeepInsideReadsLikeOneAtTheTop) {
  const std::string text = R"({"tracks":[{"target":"a","property":"x"},{"target":"b","property":"y"},)"
                           R"({"target":"c","property":"z","keyframes":[{"time_ms":0,"value":1},)"
                           R"({"time_ms":1.5,"value":2}]}]})";
  EXPECT_EQ(clip_failure(text), "invalid type: floating point `1.5`, expected u32");
}

TEST(JsonRecordValue, FillsDefaultsOptionalsAndAlternativeForms) {
  const auto clip = read_json_as<Clip>(parse(R"({
    "duration_ms": 4294967295, "loop": true, "loop_delay_ms": [400, 100],
    "tracks": [
      {"target": "a", "property": "x", "value": null, "interpolation": {"linear": null},
       "spring": {"freq_hz": 4, "damping_ratio": 0.7, "stiffness": 1},
       "keyframes": [[0, 5, null, null], {"time_ms": 10, "value": null, "bezier": [0.2, 0, 0.8, 1]}]},
      ["b", "y", "ease_in", null, {"stiffness": 300, "damping": 20}, [1, 2], null]
    ]})"));
  ASSERT_TRUE(clip.has_value()) << clip.error().message();
  EXPECT_EQ(clip->duration_ms, 4294967295u);
  EXPECT_FALSE(clip->auto_play);
  EXPECT_TRUE(clip->loop);
  EXPECT_EQ(clip->blend_ms, 0);
  ASSERT_TRUE(clip->loop_delay_ms.has_value());
  EXPECT_EQ(clip->loop_delay_ms->first, 400);
  EXPECT_EQ(clip->loop_delay_ms->second, std::optional<std::uint16_t>(100));
  ASSERT_EQ(clip->tracks.size(), 2u);

  const Track& a = clip->tracks[0];
  EXPECT_FALSE(a.value.has_value());  // a track's null value is no value
  EXPECT_EQ(a.interpolation, Interpolation::Linear);
  ASSERT_TRUE(a.spring.has_value());
  ASSERT_TRUE(std::holds_alternative<PhysicalSpring>(a.spring->form));
  EXPECT_EQ(std::get<PhysicalSpring>(a.spring->form).freq_hz, 4.0);
  ASSERT_TRUE(a.keyframes.has_value());
  ASSERT_EQ(a.keyframes->size(), 2u);
  EXPECT_EQ((*a.keyframes)[0].time_ms, 0u);
  EXPECT_TRUE(json_equal((*a.keyframes)[0].value, json(5)));
  EXPECT_FALSE((*a.keyframes)[0].interpolation.has_value());
  EXPECT_TRUE((*a.keyframes)[1].value.is_null());  // a keyframe's null value is a value
  EXPECT_EQ((*a.keyframes)[1].bezier, (std::array<double, 4>{0.2, 0.0, 0.8, 1.0}));

  const Track& b = clip->tracks[1];
  EXPECT_EQ(b.target, "b");
  EXPECT_EQ(b.interpolation, Interpolation::EaseIn);
  ASSERT_TRUE(b.spring.has_value());
  ASSERT_TRUE(std::holds_alternative<RawSpring>(b.spring->form));
  EXPECT_EQ(std::get<RawSpring>(b.spring->form).stiffness, 300);
  ASSERT_TRUE(b.value.has_value());
  EXPECT_TRUE(json_equal(*b.value, parse("[1,2]")));
  EXPECT_FALSE(b.keyframes.has_value());

  const auto single = read_json_as<Clip>(parse(R"({"loop_delay_ms":250,"tracks":[]})"));
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->loop_delay_ms->first, 250);
  EXPECT_FALSE(single->loop_delay_ms->second.has_value());
  const auto none = read_json_as<Clip>(parse(R"({"loop_delay_ms":null,"tracks":[]})"));
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->loop_delay_ms.has_value());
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

JsonResult<void> read_json_field(JsonIn& in, Numbers& out) {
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
    EXPECT_EQ(got ? std::string() : got.error().message(), c.message);
  }
  const auto got = read_json_as<Numbers>(parse(R"({"f64":5,"f32":-2,"i64":-9223372036854775808})"));
  EXPECT_EQ(got->f64, 5.0);
  EXPECT_EQ(got->f32, -2.0f);
  EXPECT_EQ(got->i64, INT64_MIN);
}

TEST(JsonRecordValue, AcceptsNumbersBuiltAsSignedIntegers) {
  json value = json::object();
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
  static const JsonRecord<TargetHint> record =
      JsonRecord<TargetHint>("struct TargetHint").required("scene", &TargetHint::scene).required("image", &TargetHint::image);
  return read_json_record(in, out, record);
}

TEST(JsonRecordText, PlacesEachFailureWhereAStreamingReaderStops) {
  struct Case {
    std::string text;
    std::string message;
  };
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
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
    EXPECT_EQ(got.error().category, category_of(c.message));
  }
}

TEST(JsonRecordText, ReadsBothFormsInAnyKeyOrder) {
  for (const std::string text : {R"({"image":"i","scene":"s"})", R"(["s","i"])", " { \"scene\" : \"s\" , \"image\" : \"i\" } "}) {
    SCOPED_TRACE(text);
    const auto got = read_json_text_as<TargetHint>(text);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->scene, "s");
    EXPECT_EQ(got->image, "i");
  }
  const auto empty = read_json_text_as<TargetHint>(R"({"scene":"","image":""})");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->scene, "");
}

TEST(JsonRecordText, PlacesValueFailuresInsideNestedRecords) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"tracks": [], "duration_ms": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 40"},
      {R"({"duration_ms": 1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 19"},
      {R"({"duration_ms": -1})", "invalid value: integer `-1`, expected u32 at line 1 column 18"},
      {R"({"loop_delay_ms": "250", "tracks": []})",
       "data did not match any variant of untagged enum LoopDelayDef at line 1 column 23"},
      {R"({"tracks": [{"target": "a", "property": "x", "interpolation": "ease"}]})",
       "unknown variant `ease`, expected one of `step`, `linear`, `ease_in`, `ease_out`, `ease_in_out`, "
       "`cubic_bezier`, `ease_out_back`, `ease_in_out_back` at line 1 column 68"},
      {R"({"tracks": [{"target": "a", "property": "x", "interpolation": 5}]})",
       "expected value at line 1 column 63"},
      {R"({"tracks": [{"target": "a", "property": "x", "interpolation": {"linear": null, "step": null}}]})",
       "expected value at line 1 column 77"},
      {R"({"tracks": [{"target": "a", "property": "x", "bezier": [1, 2, 3, 4, 5]}]})",
       "trailing characters at line 1 column 69"},
      {R"({"tracks": [{"target": "a", "property": "x", "bezier": [1, 2, 3]}]})",
       "invalid length 3, expected an array of length 4 at line 1 column 64"},
      {R"({"tracks": [{"target": "a", "property": "x"}, {"target": "b"}]})",
       "missing field `property` at line 1 column 61"},
      {R"({"tracks": [{"target": "a", "property": "x", "keyframes": [[0]]}]})",
       "invalid length 1, expected struct Keyframe with 4 elements at line 1 column 62"},
      {R"({"tracks": [{"target": "a", "property": "x", "keyframes": [[0, 5, null, null, 1]]}]})",
       "trailing characters at line 1 column 79"},
      {R"({"tracks": [{"target": "a", "property": "x", "value": )" + std::string(130, '[') + "]}",
       "recursion limit exceeded at line 1 column 179"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = read_json_text_as<Clip>(c.text);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.message);
    EXPECT_EQ(got.error().category, category_of(c.message));
  }
}

TEST(JsonRecordText, ReadsEnumerationsInBothForms) {
  const auto got = read_json_text_as<Clip>(
      R"({"tracks": [{"target": "a", "property": "x", "interpolation": {"step" : null}},)"
      R"( {"target": "b", "property": "y", "interpolation": "ease_in_out_back", "value": {"k": [1.5]}}]})");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->tracks[0].interpolation, Interpolation::Step);
  EXPECT_EQ(got->tracks[1].interpolation, Interpolation::EaseInOutBack);
  EXPECT_TRUE(json_equal(*got->tracks[1].value, parse(R"({"k":[1.5]})")));
}

TEST(JsonRecordText, NumbersOfEveryWidth) {
  struct Case {
    std::string text;
    std::string message;
  };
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
  EXPECT_EQ(read_json_text_as<Numbers>(R"({"f32": 0.1})")->f32, 0.1f);
}

// Other keys kept aside; unknown keys skipped; aliases; no fields.
struct Asset {
  std::string name;
  std::optional<std::uint32_t> width;
  std::map<std::string, json> extra;
};

JsonResult<void> read_json_field(JsonIn& in, Asset& out) {
  static const JsonRecord<Asset> record = JsonRecord<Asset>("struct Asset")
                                              .required("name", &Asset::name)
                                              .optional("width", &Asset::width)
                                              .other_keys(&Asset::extra);
  return read_json_record(in, out, record);
}

TEST(JsonRecordText, KeepsOtherKeysAside) {
  const auto got = read_json_text_as<Asset>(R"({"rotation": 90, "name": "a", "width": null, "rotation": [45]})");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->name, "a");
  EXPECT_FALSE(got->width.has_value());
  ASSERT_EQ(got->extra.size(), 1u);
  EXPECT_TRUE(json_equal(got->extra.at("rotation"), parse("[45]")));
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
  const auto got = read_json_text_as<Request>(R"({"zz": {"deep": [1, -2.5e3, "\u00e9", true, null, {}]}, "method": "m"})");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->method, "m");
  EXPECT_EQ(read_json_text_as<Request>(R"({"zz": [1,]})").error().message(), "expected value at line 1 column 11");
  EXPECT_EQ(read_json_text_as<Request>(R"({"zz": {"a" 1}})").error().message(), "expected `:` at line 1 column 13");
  EXPECT_EQ(read_json_text_as<Request>(R"({"zz": [1 2]})").error().message(),
            "expected `,` or `]` at line 1 column 11");
  EXPECT_EQ(read_json_text_as<Request>(R"({"zz": "a)").error().message(),
            "EOF while parsing a string at line 1 column 9");
  // Skipped values are not nested-limited (nothing is built from them).
  const std::string deep = R"({"zz": )" + std::string(300, '[') + std::string(300, ']') + R"(, "method": "m"})";
  EXPECT_TRUE(read_json_text_as<Request>(deep).has_value());
  const auto value = read_json_as<Request>(parse(R"({"a":1,"method":"m"})"));
  EXPECT_TRUE(value.has_value());
}

struct Empty {};

JsonResult<void> read_json_field(JsonIn& in, Empty& out) {
  static const JsonRecord<Empty> record("struct Empty");
  return read_json_record(in, out, record);
}

TEST(JsonRecordValue, NamesTheKeyListByItsLength) {
  EXPECT_EQ(read_json_as<Empty>(parse(R"({"x":1})")).error().message(),
            "unknown field `x`, there are no fields");
  EXPECT_EQ(read_json_as<Request>(parse("[]")).error().message(),
            "invalid length 0, expected struct Request with 1 element");
}

// An internally tagged choice with an alias.
struct Couple {
  std::string target;
  double min_deg = -90.0;
};
struct Aim {
  std::string target;
};
struct ConstraintDef {
  std::variant<Couple, Aim> form;
};
constexpr std::array<std::string_view, 2> kConstraintKinds{"couple", "aim"};

JsonResult<void> read_json_field(JsonIn& in, ConstraintDef& out) {
  static const JsonRecord<Couple> couple = JsonRecord<Couple>("struct variant ConstraintDef::Couple")
                                               .required("target", &Couple::target)
                                               .defaulted("min_deg", &Couple::min_deg)
                                               .alias("min");
  static const JsonRecord<Aim> aim = JsonRecord<Aim>("struct variant ConstraintDef::Aim").required("target", &Aim::target);
  return in.read_tagged("kind", "internally tagged enum ConstraintDef", kConstraintKinds,
                        [&](std::size_t index, JsonIn& rest) -> JsonResult<void> {
                          if (index == 0) {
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
  const auto couple = read_json_as<ConstraintDef>(parse(R"({"kind":"couple","target":"t","min":-10})"));
  ASSERT_TRUE(couple.has_value());
  EXPECT_EQ(std::get<Couple>(couple->form).min_deg, -10.0);
  const auto array = read_json_as<ConstraintDef>(parse(R"(["couple","t"])"));
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(std::get<Couple>(array->form).target, "t");
  EXPECT_EQ(std::get<Couple>(array->form).min_deg, -90.0);
}

TEST(JsonRecordValue, ReadsMapsInKeyOrder) {
  std::vector<std::string> order;
  const json value = parse(R"({"b":{"tracks":[]},"a":{"tracks":[]},"B":{"tracks":[]}})");
  const auto clips = read_json_as<std::map<std::string, Clip>>(value);
  ASSERT_TRUE(clips.has_value());
  for (const auto& [name, clip] : *clips) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"B", "a", "b"}));
  using ClipMap = std::map<std::string, Clip>;
  EXPECT_EQ(read_json_as<ClipMap>(parse("[]")).error().message(), "invalid type: sequence, expected a map");
}

TEST(JsonRecordValue, ReadsPathsAsStrings) {
  using Paths = std::vector<std::optional<std::filesystem::path>>;
  const auto paths = read_json_as<Paths>(parse(R"(["a/b.kav", null, "", "../c d"])"));
  ASSERT_TRUE(paths.has_value());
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
  ASSERT_TRUE(key.has_value() && key->has_value());
  EXPECT_EQ(**key, "target");
  ASSERT_TRUE(cursor.object_colon().has_value());
  TargetHint hint;
  JsonIn in(cursor);
  ASSERT_TRUE(read_json_field(in, hint).has_value());
  EXPECT_EQ(hint.scene, "s");
  cursor.leave_container();
  EXPECT_TRUE(cursor.end_object().has_value());
  EXPECT_TRUE(cursor.finish().has_value());
}

}  // namespace
}  // namespace kav
