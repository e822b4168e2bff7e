// libFuzzer target for the JSON reader, writer and record reader.
//
// Besides "no crash, no sanitizer report", it checks invariants that hold
// for every input:
// - a text that parses writes back (compact and pretty) to a text that
//   parses to an equal value;
// - skipping a value accepts whatever parsing accepts, and stops at the
//   same byte;
// - every reader error has a position inside the text;
// - any bytes written as a string read back as their lossy UTF-8 form;
// - any double written reads back to the same bits (or is null);
// - nlohmann's own parser accepts the same texts and reads the same values,
//   apart from the places where ours is stricter by design (nesting
//   limit, numbers beyond the double range, a byte order mark, text after
//   a NUL byte).
// Built and run by tests/fuzz/run; not part of the CMake build.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/json_cursor.h"
#include "compiler/support/json_record.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using nlohmann::json;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

enum class Mode { A, B, C };
constexpr std::array<std::string_view, 3> kModeNames{"a", "b", "c"};

struct Inner {
  std::string name;
  std::optional<std::array<double, 2>> pair;
  std::int8_t small = 0;
};

struct Outer {
  std::uint32_t count = 0;
  bool flag = false;
  std::optional<Mode> mode;
  std::vector<Inner> items;
  std::map<std::string, std::int64_t> table;
  json any;
  std::optional<float> ratio;
  std::uint16_t choice = 0;
  std::map<std::string, json> extra;
};

JsonResult<void> read_json_field(JsonIn& in, Mode& out) { return read_json_enum(in, out, kModeNames); }

JsonResult<void> read_json_field(JsonIn& in, Inner& out) {
  static const JsonRecord<Inner> record = JsonRecord<Inner>("struct Inner")
                                              .required("name", &Inner::name)
                                              .optional("pair", &Inner::pair)
                                              .defaulted("small", &Inner::small)
                                              .alias("tiny");
  return read_json_record(in, out, record);
}

JsonResult<void> read_choice(JsonIn& in, std::uint16_t& out) {
  return in.read_one_of("Choice", {
                                      [&](JsonIn& value) { return value.read(out); },
                                      [&](JsonIn& value) -> JsonResult<void> {
                                        std::array<std::uint16_t, 2> pair{};
                                        if (auto read = read_json_field(value, pair); !read) return read;
                                        out = pair[0];
                                        return {};
                                      },
                                  });
}

JsonResult<void> read_json_field(JsonIn& in, Outer& out) {
  static const JsonRecord<Outer> record = JsonRecord<Outer>("struct Outer")
                                              .defaulted("count", &Outer::count)
                                              .defaulted("flag", &Outer::flag)
                                              .optional("mode", &Outer::mode)
                                              .defaulted("items", &Outer::items)
                                              .defaulted("table", &Outer::table)
                                              .defaulted("any", &Outer::any)
                                              .defaulted("ratio", &Outer::ratio)
                                              .defaulted("choice", &Outer::choice, read_choice)
                                              .other_keys(&Outer::extra);
  return read_json_record(in, out, record);
}

struct Tagged {
  std::string target;
};
constexpr std::array<std::string_view, 2> kKinds{"one", "two"};

JsonResult<void> read_json_field(JsonIn& in, Tagged& out) {
  static const JsonRecord<Tagged> record =
      JsonRecord<Tagged>("struct variant Tagged::One").required("target", &Tagged::target).skip_unknown_keys();
  return in.read_tagged("kind", "internally tagged enum Tagged", kKinds,
                        [&](std::size_t, JsonIn& rest) { return read_json_record(rest, out, record); });
}

void check_position(const JsonError& error, std::string_view text) {
  if (!error.has_position) return;
  check(error.line >= 1, "line counts from one");
  check(error.column <= text.size(), "column inside the text");
  check(!error.description.empty(), "error has a description");
}

// Values equal with numbers compared by value, whatever their kind.
bool same_value(const json& a, const json& b) {
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.type() != b.type()) return false;
  if (a.is_array() || a.is_object()) {
    if (a.size() != b.size()) return false;
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end(); ++ia, ++ib) {
      if (a.is_object() && ia.key() != ib.key()) return false;
      if (!same_value(*ia, *ib)) return false;
    }
    return true;
  }
  return a == b;
}

void compare_with_nlohmann(std::string_view text, const JsonResult<json>& parsed) {
  if (text.starts_with("\xEF\xBB\xBF")) return;
  const json theirs = json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed) {
    check(!theirs.is_discarded(), "nlohmann accepts what we accept");
    check(same_value(*parsed, theirs), "nlohmann reads the same value");
    return;
  }
  const std::string& why = parsed.error().description;
  if (why == "recursion limit exceeded" || why == "number out of range") return;
  if (text.find('\0') != std::string_view::npos) return;  // nlohmann stops at a NUL byte
  check(theirs.is_discarded(), "we accept what nlohmann accepts");
}

void fuzz_text(std::string_view text) {
  const auto parsed = parse_json(text);
  compare_with_nlohmann(text, parsed);
  JsonCursor skipper(text);
  const auto skipped = skipper.skip_value();
  if (parsed) {
    check(skipped.has_value(), "skipping accepts what parsing accepts");
    check(skipper.finish().has_value(), "skipping stops where parsing stops");
    for (const JsonStyle style : {JsonStyle::Compact, JsonStyle::Pretty}) {
      const std::string written = write_json(*parsed, style);
      const auto back = parse_json(written);
      check(back.has_value(), "written JSON reads back");
      check(json_equal(*parsed, *back), "written JSON reads back equal");
    }
    (void)read_json_as<Outer>(*parsed);
    (void)read_json_as<Tagged>(*parsed);
    (void)read_json_as<std::vector<Inner>>(*parsed);
  } else {
    check_position(parsed.error(), text);
    check(parsed.error().has_position, "syntax errors carry a position");
  }
  if (auto outer = read_json_text_as<Outer>(text); !outer) check_position(outer.error(), text);
  if (auto tagged = read_json_text_as<Tagged>(text); !tagged) check_position(tagged.error(), text);
  if (auto map = read_json_text_as<std::map<std::string, Inner>>(text); !map) check_position(map.error(), text);
}

void fuzz_writer(std::string_view bytes) {
  const std::string written = write_json(json(std::string(bytes)), JsonStyle::Compact);
  const auto back = parse_json(written);
  check(back.has_value() && back->is_string(), "any bytes write as a readable string");
  check(back->get<std::string>() == utf8_lossy(bytes), "strings read back in their lossy form");

  if (bytes.size() >= 8) {
    double value = 0.0;
    std::memcpy(&value, bytes.data(), sizeof value);
    const std::string text = format_json_double(value);
    const auto number = parse_json(text);
    check(number.has_value(), "a written double reads back");
    if (!std::isfinite(value)) {
      check(number->is_null(), "non-finite doubles write as null");
    } else {
      check(number->is_number_float(), "a written double reads as a double");
      const double again = number->get<double>();
      check(std::memcmp(&again, &value, sizeof value) == 0, "a written double reads back to the same bits");
    }
  }
}

}  // namespace
}  // namespace kav

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kav::fuzz_text(bytes);
  kav::fuzz_writer(bytes);
  return 0;
}
