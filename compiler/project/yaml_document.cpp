// The one unit that talks to yaml-cpp. We use its event parser rather than
// its node API: the node API resolves scalars by YAML 1.1 rules (010 as
// octal, yes as true), silently keeps duplicate keys and hides whether a
// scalar was quoted. Here yaml-cpp only tokenises; resolution is ours.

#include "compiler/project/yaml_document.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>

#include <yaml-cpp/yaml.h>
#include <yaml-cpp/eventhandler.h>

#include "compiler/support/text.h"

namespace kav {

namespace {

// What yaml-cpp expands the "!!" shorthand to, so "!!int" arrives as this prefix followed by
// "int".
constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";
// Nesting and node-count caps keep hostile documents (deep nesting, alias
// expansion) from exhausting the stack or memory.
constexpr std::size_t kMaxDepth = 128;
// Copies made by aliases count too. A document of exactly this many nodes is still accepted, since
// the check refuses only a larger count.
constexpr std::size_t kMaxNodes = 1'000'000;

// ---- Core-schema scalar resolution -------------------------------------

std::optional<__int128> parse_radix(std::string_view digits, int radix, bool negative) {
  // A bare prefix such as "0x" leaves no digits and is not a number.
  if (digits.empty()) return std::nullopt;
  unsigned __int128 value = 0;
  // Two's complement reaches one further below zero than above it, so a negative magnitude may be
  // 2^127 while a positive one stops at 2^127 - 1.
  const unsigned __int128 limit = negative ? (static_cast<unsigned __int128>(1) << 127)
                                           : (static_cast<unsigned __int128>(1) << 127) - 1;
  for (char c : digits) {
    // Stays -1 for a character that is no digit in either case; the radix check then refuses
    // digits too large for the base, such as the 2 in "0b12".
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0 || d >= radix) return std::nullopt;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    if (value > limit) return std::nullopt;
  }
  // The magnitude 2^127 does not fit a signed value, so it cannot be converted and then negated;
  // the minimum is returned directly.
  if (negative) return value == limit ? std::numeric_limits<__int128>::min() : -static_cast<__int128>(value);
  return static_cast<__int128>(value);
}

// Leading zeros followed by digits are a string by the 1.2 core schema.
bool digits_but_not_number(std::string_view scalar) {
  // One sign is ignored, so "-010" is treated like "010". A lone "0" or "-0" has a single digit
  // left and remains a number.
  if (!scalar.empty() && (scalar[0] == '-' || scalar[0] == '+')) scalar.remove_prefix(1);
  if (scalar.size() <= 1 || scalar[0] != '0') return false;
  for (char c : scalar.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

// Reads a decimal integer or one with a 0x, 0o or 0b prefix, with the sign in front of the prefix:
// "-0x10" is -16 and "0o10" is 8. An empty result means that the text is not an integer, not that
// it is an error.
std::optional<__int128> parse_integer(std::string_view scalar) {
  std::string_view unsigned_part = scalar;
  bool negative = false;
  if (unsigned_part.starts_with('+')) {
    unsigned_part.remove_prefix(1);
  } else if (unsigned_part.starts_with('-')) {
    unsigned_part.remove_prefix(1);
    negative = true;
  }
  for (auto [prefix, radix] : {std::pair{"0x", 16}, std::pair{"0o", 8}, std::pair{"0b", 2}}) {
    if (unsigned_part.starts_with(prefix)) {
      std::string_view rest = unsigned_part.substr(2);
      // The sign has been taken already, so "0x-5" is not a number.
      if (rest.starts_with('+') || rest.starts_with('-')) return std::nullopt;
      // A failure here falls through to the decimal reading, which refuses the text as well
      // because the prefix letter is no decimal digit.
      if (auto v = parse_radix(rest, radix, negative)) return v;
    }
  }
  if (unsigned_part.starts_with('+') || unsigned_part.starts_with('-')) return std::nullopt;
  // Looks at the whole scalar, sign included, since the helper strips the sign itself.
  if (digits_but_not_number(scalar)) return std::nullopt;
  return parse_radix(unsigned_part, 10, negative);
}

// A decimal floating-point literal: digits with an optional fraction and
// exponent, or ".inf" / ".nan" spellings. Word forms such as "inf" stay texts.
std::optional<double> parse_yaml_float(std::string_view scalar) {
  std::string_view body = scalar;
  bool negative = false;
  if (body.starts_with('+')) {
    body.remove_prefix(1);
    if (body.starts_with('+') || body.starts_with('-')) return std::nullopt;
  } else if (body.starts_with('-')) {
    body.remove_prefix(1);
    negative = true;
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF")
    return negative ? -HUGE_VAL : HUGE_VAL;
  // Infinity may carry a sign, but a signed NaN such as "-.nan" is no number and ends up as a
  // string.
  if (!negative && !scalar.starts_with('+') && (body == ".nan" || body == ".NaN" || body == ".NAN"))
    return std::nan("");
  // Check the shape first: from_chars is laxer about some forms.
  std::size_t i = 0;
  // Both counts are kept so that "1." and ".5" pass while a lone "." is refused.
  std::size_t int_digits = 0;
  std::size_t frac_digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
    // An "e" must be followed by digits, so "1e" and "1e+" are texts.
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  double value = 0.0;
  // The body has no sign at this point, which matters because from_chars does not accept a leading
  // plus; a minus is put back at the end.
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) return std::nullopt;  // overflow: not finite
  if (ec != std::errc{} || end != body.data() + body.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

// The empty text counts as null, so a key with nothing after its colon has a null value. Quoted
// empty strings do not come through here.
bool is_null_text(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

std::optional<bool> parse_bool(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// Gives an untagged plain scalar its type by trying null, boolean, integer and float in turn and
// keeping it as a string when none fits. Thus "~" is null, "yes" is a string, "12" an integer and
// "1.5" a float.
YamlValue resolve_plain(const std::string& text) {
  YamlValue v;
  if (is_null_text(text)) return v;
  if (auto b = parse_bool(text)) {
    v.kind = YamlValue::Kind::Bool;
    v.boolean = *b;
    return v;
  }
  // Must precede the float attempt, which would also accept "12" and turn it into 12.0.
  if (auto i = parse_integer(text)) {
    v.kind = YamlValue::Kind::Integer;
    v.integer = *i;
    return v;
  }
  // Without this test "010", refused as an integer, would come back as the float 10.0 instead of
  // staying a string.
  if (!digits_but_not_number(text)) {
    if (auto f = parse_yaml_float(text)) {
      v.kind = YamlValue::Kind::Float;
      v.number = *f;
      return v;
    }
  }
  v.kind = YamlValue::Kind::String;
  v.text = text;
  return v;
}

// The reader's error at a place in the text; yaml-cpp counts from zero and
// marks an unknown place with negative numbers.
YamlError error_at(std::string description, const YAML::Mark& mark) {
  YamlError error{std::move(description)};
  if (mark.line >= 0 && mark.column >= 0) {
    error.line = static_cast<std::uint64_t>(mark.line) + 1;
    error.column = static_cast<std::uint64_t>(mark.column) + 1;
    error.has_position = true;
  }
  return error;
}

// Thrown out of the event handler, which cannot return a value to yaml-cpp.
struct YamlFailure {
  YamlError error;
};

// ---- Key hashing -------------------------------------------------------------

std::size_t mix(std::size_t seed, std::size_t value) {
  // The seed is shifted into the result, so the order of the combined values matters: a sequence
  // [1, 2] is mixed differently from [2, 1].
  return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// A hash that agrees with yaml_equal: tags play no part, 0.0 and -0.0 hash
// alike, and every NaN hashes alike.
std::size_t yaml_hash(const YamlValue& value) {
  std::size_t h = static_cast<std::size_t>(value.kind);
  switch (value.kind) {
    case YamlValue::Kind::Null: return h;
    case YamlValue::Kind::Bool: return mix(h, value.boolean ? 1 : 0);
    case YamlValue::Kind::Integer: {
      // Hashes both 64-bit halves, so integers that differ only in the upper half are still told
      // apart.
      const auto bits = static_cast<unsigned __int128>(value.integer);
      return mix(mix(h, static_cast<std::uint64_t>(bits)), static_cast<std::uint64_t>(bits >> 64));
    }
    case YamlValue::Kind::Float:
      if (std::isnan(value.number)) return mix(h, 1);
      // Positive and negative zero compare equal, so both are hashed as 0.0; otherwise a duplicate
      // key could land under another hash and be missed.
      return mix(h, std::hash<double>{}(value.number == 0.0 ? 0.0 : value.number));
    case YamlValue::Kind::String: return mix(h, std::hash<std::string>{}(value.text));
    case YamlValue::Kind::Sequence:
      h = mix(h, value.items.size());
      for (const YamlValue& item : value.items) h = mix(h, yaml_hash(item));
      return h;
    case YamlValue::Kind::Mapping:
      h = mix(h, value.entries.size());
      // Entries are mixed in document order, which matches yaml_equal, where the order of entries
      // matters as well.
      for (const auto& [key, item] : value.entries) h = mix(mix(h, yaml_hash(key)), yaml_hash(item));
      return h;
  }
  return h;
}

// ---- Event handler ---------------------------------------------------------

class TreeBuilder : public YAML::EventHandler {
 public:
  // Stays empty until the outermost node is complete; parse_yaml reads it after the document has
  // been handled.
  std::optional<YamlValue> root;

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    finish(YamlValue{}, mark, anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto found = anchors_.find(anchor);
    // An anchor is recorded when its node is finished, so an alias inside the very node it names
    // finds nothing and is refused here.
    if (found == anchors_.end()) throw YamlFailure{error_at("unknown anchor", mark)};
    // Charged before the copy is made, so an expansion over the limit fails before it takes
    // memory. An alias to a sequence of three scalars costs 4 here and 1 more in finish.
    count_nodes(found->second.second, mark);
    // Anchor 0 means none: the alias hands on a copy and does not define an anchor of its own.
    finish(found->second.first, mark, 0);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    finish(resolve_scalar(mark, tag, value), mark, anchor);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, tag, anchor, YamlValue::Kind::Sequence);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, tag, anchor, YamlValue::Kind::Mapping);
  }
  void OnMapEnd() override { close(); }

 private:
  // Entries in fixed-size chunks: each entry moves once into its chunk and
  // once into the finished mapping, and a chunk costs one allocation.
  class StagedEntries {
   public:
    using Entry = std::pair<YamlValue, YamlValue>;
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    // Works because all chunks but the last are full: entry 300 is slot 44 of chunk 1. The index
    // must be below size().
    const Entry& operator[](std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
    void emplace_back(YamlValue key, YamlValue value) {
      // True at 0, 256, 512 and so on, when there is no chunk yet or the last one is full.
      // Reserving the whole chunk at once keeps its entries from being moved while it fills.
      if (size_ % kChunk == 0) {
        chunks_.emplace_back();
        chunks_.back().reserve(kChunk);
      }
      chunks_.back().emplace_back(std::move(key), std::move(value));
      ++size_;
    }
    void move_into(std::vector<Entry>& out) {
      out.reserve(out.size() + size_);
      for (auto& chunk : chunks_)
        for (auto& entry : chunk) out.push_back(std::move(entry));
      // The chunks and the count must be reset together, since emplace_back decides from the count
      // whether a chunk exists.
      chunks_.clear();
      size_ = 0;
    }

   private:
    static constexpr std::size_t kChunk = 256;
    std::vector<std::vector<Entry>> chunks_;
    std::size_t size_ = 0;
  };

  // One sequence or mapping that has been opened and not yet closed, with what is needed to finish
  // it.
  struct Frame {
    YamlValue value;
    YAML::Mark mark;
    YAML::anchor_t anchor = 0;
    std::size_t first_node = 0;          // node count when the frame opened
    std::optional<YamlValue> pending_key;  // mappings: key waiting for its value
    std::size_t pending_hash = 0;
    YAML::Mark key_mark;
    // Mappings: key hash -> entry index, so that a new key is compared only
    // with the earlier keys of the same hash, not with every earlier key.
    std::unordered_multimap<std::size_t, std::size_t> key_index;
    // Mappings: entries gather here and move into the value once, at the
    // exact size, when the mapping closes. Growing the value's own vector
    // would move every earlier entry again at each doubling, which dominates
    // the read time of a mapping with tens of thousands of keys.
    StagedEntries staged;
  };

  static std::string explicit_tag(const std::string& tag) {
    // yaml-cpp marks untagged plain scalars "?" and untagged quoted ones "!".
    return tag == "?" || tag == "!" ? std::string() : tag;
  }

  // Decides the type of a scalar from its tag. Quoted text is a string whatever it looks like,
  // plain text is resolved by its form, and a core tag such as "!!int" demands that the text fits
  // or the parse fails.
  YamlValue resolve_scalar(const YAML::Mark& mark, const std::string& tag, const std::string& text) {
    if (tag == "!") {
      YamlValue v;
      v.kind = YamlValue::Kind::String;
      v.text = text;
      return v;
    }
    if (tag == "?") return resolve_plain(text);
    YamlValue v;
    if (tag.starts_with(kTagPrefix)) {
      const std::string_view core = std::string_view(tag).substr(kTagPrefix.size());
      auto invalid = [&](std::string_view expected) {
        return YamlFailure{error_at(
            "invalid value: string " + quote_name(text) + ", expected " + std::string(expected), mark)};
      };
      if (core == "str") {
        v.kind = YamlValue::Kind::String;
        v.text = text;
      } else if (core == "null") {
        // The value is already null by default, so a fitting text needs no assignment.
        if (!is_null_text(text)) throw invalid("null");
      } else if (core == "bool") {
        auto b = parse_bool(text);
        if (!b) throw invalid("a boolean");
        v.kind = YamlValue::Kind::Bool;
        v.boolean = *b;
      } else if (core == "int") {
        auto i = parse_integer(text);
        if (!i) throw invalid("an integer");
        v.kind = YamlValue::Kind::Integer;
        v.integer = *i;
      } else if (core == "float") {
        auto f = parse_yaml_float(text);
        if (!f) {
          // Integers in forms that the float reader refuses are converted: "!!float 0x10" gives
          // 16.0.
          if (auto i = parse_integer(text)) f = static_cast<double>(*i);
        }
        if (!f) throw invalid("a float");
        v.kind = YamlValue::Kind::Float;
        v.number = *f;
      } else {
        // A core tag without a rule here does not fail; the text is resolved as if untagged, and
        // the tag is still kept on the value.
        v = resolve_plain(text);
      }
    } else {
      // A local or foreign tag: the tagged item itself is what counts.
      v = resolve_plain(text);
    }
    v.tag = explicit_tag(tag);
    return v;
  }

  void count_nodes(std::size_t count, const YAML::Mark& mark) {
    nodes_ += count;
    if (nodes_ > kMaxNodes) throw YamlFailure{error_at("repetition limit exceeded", mark)};
  }

  void open(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor, YamlValue::Kind kind) {
    // The stack holds the open collections, so with 128 already open the next one is refused.
    if (stack_.size() >= kMaxDepth) throw YamlFailure{error_at("recursion limit exceeded", mark)};
    Frame frame;
    frame.value.kind = kind;
    frame.value.tag = explicit_tag(tag);
    frame.mark = mark;
    frame.anchor = anchor;
    // Lets close() work out how many nodes lie inside this collection.
    frame.first_node = nodes_;
    stack_.push_back(std::move(frame));
  }

  // Ends the innermost collection and passes it on as a finished node. The frame leaves the stack
  // first, so that finish sees the enclosing collection as the parent.
  void close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    const std::size_t inner = nodes_ - frame.first_node;
    // The inner nodes were counted as they came and finish adds them again, so the counter goes
    // back first. For a sequence of two scalars it climbs from 0 to 2, returns to 0 and then
    // becomes 3.
    nodes_ = frame.first_node;
    if (!frame.staged.empty()) frame.staged.move_into(frame.value.entries);
    finish(std::move(frame.value), frame.mark, frame.anchor, inner);
  }

  // A complete node: store it under its anchor and hand it to its parent.
  void finish(YamlValue value, const YAML::Mark& mark, YAML::anchor_t anchor, std::size_t inner = 0) {
    count_nodes(inner + 1, mark);
    // The copy is taken before the value is moved to its parent below. The stored size includes
    // the node itself and any aliases expanded within it, so nested aliases are charged at their
    // full expanded size.
    if (anchor != 0) anchors_[anchor] = {value, inner + 1};
    // No open collection means that this is the document's outermost node, which may also be a
    // single scalar.
    if (stack_.empty()) {
      root = std::move(value);
      return;
    }
    Frame& parent = stack_.back();
    if (parent.value.kind == YamlValue::Kind::Sequence) {
      parent.value.items.push_back(std::move(value));
      return;
    }
    // In a mapping, finished nodes arrive as key, value, key, value; an empty pending_key means
    // that this one is a key. Keys may themselves be sequences or mappings, as they pass through
    // here like other nodes.
    if (!parent.pending_key) {
      const std::size_t hash = yaml_hash(value);
      const auto [first, last] = parent.key_index.equal_range(hash);
      // Equal hashes do not prove equal keys, so the candidates are compared in full. The error is
      // placed at the second key, before its value is read.
      for (auto it = first; it != last; ++it)
        if (yaml_equal(parent.staged[it->second].first, value))
          throw YamlFailure{error_at(duplicate_message(value), mark)};
      parent.pending_key = std::move(value);
      parent.pending_hash = hash;
      parent.key_mark = mark;
      return;
    }
    // Must come before the entry is added, because the current size is the index that the entry is
    // about to get.
    parent.key_index.emplace(parent.pending_hash, parent.staged.size());
    parent.staged.emplace_back(std::move(*parent.pending_key), std::move(value));
    parent.pending_key.reset();
  }

  static std::string duplicate_message(const YamlValue& key) {
    switch (key.kind) {
      case YamlValue::Kind::Null: return "duplicate entry with null key";
      case YamlValue::Kind::Bool: return std::string("duplicate entry with key ") + (key.boolean ? "true" : "false");
      case YamlValue::Kind::String: return "duplicate entry with key " + quote_name(key.text);
      case YamlValue::Kind::Integer:
      case YamlValue::Kind::Float: {
        // Takes the number from the description, so a duplicate key is spelled just as it is in
        // other messages.
        std::string d = yaml_value_description(key);
        // "integer `5`" -> "5"
        auto tick = d.find('`');
        // Drops the opening tick and all before it, and the closing tick: in "integer `5`" the
        // tick is at 8 of 11 characters, which leaves 11 - 8 - 2 = 1 character.
        return "duplicate entry with key " + (tick == std::string::npos ? d : d.substr(tick + 1, d.size() - tick - 2));
      }
      default: return "duplicate entry in YAML map";
    }
  }

  std::vector<Frame> stack_;
  // Maps an anchor to its finished value and its node count, the item itself included.
  std::map<YAML::anchor_t, std::pair<YamlValue, std::size_t>> anchors_;
  std::size_t nodes_ = 0;
};

// Writes the decimal digits by repeated division, since std::to_string has no overload for
// __int128.
std::string int128_text(__int128 value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  // Negates after the conversion to unsigned, because the smallest value has no positive
  // counterpart in the signed type.
  unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
  std::string digits;
  while (magnitude != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  return negative ? "-" + digits : digits;
}

}  // namespace

YamlValue::YamlValue() = default;
YamlValue::YamlValue(const YamlValue&) = default;
// Being noexcept lets std::vector move values when it grows; otherwise it would copy whole
// subtrees.
YamlValue::YamlValue(YamlValue&&) noexcept = default;
YamlValue& YamlValue::operator=(const YamlValue&) = default;
YamlValue& YamlValue::operator=(YamlValue&&) noexcept = default;
YamlValue::~YamlValue() = default;

// Scans the entries in order and matches string keys alone, so find("5") does not see a plain 5,
// which is an integer key. A value that is not a mapping gives nullptr, while a key with a null
// value gives a pointer to that null. The pointer refers into this value and does not outlive it.
const YamlValue* YamlValue::find(std::string_view key) const {
  if (kind != Kind::Mapping) return nullptr;
  for (const auto& [k, v] : entries)
    if (k.kind == Kind::String && k.text == key) return &v;
  return nullptr;
}

// Compares kind and content and ignores tags. The integer 1 and the float 1.0 differ in kind and
// are unequal. Two NaNs are equal here, unlike in plain floating-point comparison, so that a
// repeated NaN key is found. A change here must be matched in yaml_hash, or duplicate keys go
// unnoticed.
bool yaml_equal(const YamlValue& a, const YamlValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case YamlValue::Kind::Null: return true;
    case YamlValue::Kind::Bool: return a.boolean == b.boolean;
    case YamlValue::Kind::Integer: return a.integer == b.integer;
    case YamlValue::Kind::Float: return a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
    case YamlValue::Kind::String: return a.text == b.text;
    case YamlValue::Kind::Sequence:
      if (a.items.size() != b.items.size()) return false;
      for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!yaml_equal(a.items[i], b.items[i])) return false;
      return true;
    case YamlValue::Kind::Mapping:
      if (a.entries.size() != b.entries.size()) return false;
      // Pairs are compared by position, so two mappings with the same entries in another order are
      // unequal.
      for (std::size_t i = 0; i < a.entries.size(); ++i)
        if (!yaml_equal(a.entries[i].first, b.entries[i].first) ||
            !yaml_equal(a.entries[i].second, b.entries[i].second))
          return false;
      return true;
  }
  return false;
}

// Names a value for use in error messages; scalars show their content, collections just their
// kind.
std::string yaml_value_description(const YamlValue& value) {
  switch (value.kind) {
    case YamlValue::Kind::Null: return "unit value";
    case YamlValue::Kind::Bool: return std::string("boolean `") + (value.boolean ? "true" : "false") + "`";
    case YamlValue::Kind::Integer: return "integer `" + int128_text(value.integer) + "`";
    case YamlValue::Kind::Float: {
      std::ostringstream out;
      // Seventeen significant digits tell apart any two doubles, at the price of spellings such as
      // 0.10000000000000001 for 0.1.
      out.precision(17);
      out << value.number;
      return "floating point `" + out.str() + "`";
    }
    case YamlValue::Kind::String: return "string " + quote_name(value.text);
    case YamlValue::Kind::Sequence: return "sequence";
    case YamlValue::Kind::Mapping: return "map";
  }
  return "value";
}

std::string YamlError::message() const {
  if (!has_position) return description;
  return description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Parses a text holding at most one document and turns the failures thrown on the way into a
// YamlError. The tree is built by a TreeBuilder that yaml-cpp calls for each event.
std::expected<YamlValue, YamlError> parse_yaml(std::string_view text) {
  try {
    std::istringstream in{std::string(text)};
    YAML::Parser parser(in);
    TreeBuilder first;
    // Text without a document, such as an empty one, is a null value and not an error.
    if (!parser.HandleNextDocument(first) || !first.root) return YamlValue{};
    // A second builder keeps the first tree intact while the parser looks for another document,
    // which is refused even if it is empty.
    TreeBuilder second;
    if (parser.HandleNextDocument(second))
      return std::unexpected(
          YamlError{"deserializing from YAML containing more than one document is not supported"});
    return std::move(*first.root);
  } catch (const YamlFailure& failure) {
    return std::unexpected(failure.error);
  } catch (const YAML::Exception& error) {
    // YAML::Exception derives from std::exception, so this handler must stay ahead of the general
    // one, which has no position to report.
    return std::unexpected(error_at(error.msg, error.mark));
  } catch (const std::exception& error) {
    return std::unexpected(YamlError{error.what()});
  }
}

}  // namespace kav
