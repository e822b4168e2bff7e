// UTF-8 decoding, validation and lossy conversion declared in text.h. Invalid
// input is split into "maximal subparts" (Unicode chapter 3, also the WHATWG
// encoding standard): each one becomes a single U+FFFD.
#include "compiler/support/text.h"

#include <cstdint>

namespace kav {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct LeadRule {
  std::size_t length;              // bytes of the whole sequence, 0 if never a lead byte
  std::uint8_t second_low, second_high;  // allowed range of the second byte
};

// The second byte's range depends on the lead byte: it rules out overlong
// forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
constexpr LeadRule lead_rule(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

DecodedScalar decode_utf8(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};
  const LeadRule rule = lead_rule(lead);
  if (rule.length == 0) return {kReplacement, 1, false};
  char32_t value = lead & (0xFF >> (rule.length + 1));
  for (std::size_t i = 1; i < rule.length; ++i) {
    if (pos + i >= text.size()) return {kReplacement, i, false};
    const std::uint8_t b = byte(pos + i);
    const bool fits = i == 1 ? (b >= rule.second_low && b <= rule.second_high)
                             : (b >= 0x80 && b <= 0xBF);
    if (!fits) return {kReplacement, i, false};
    value = (value << 6) | (b & 0x3F);
  }
  return {value, rule.length, true};
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    // Scene texts are mostly ASCII: a single byte needs no decoding.
    if (static_cast<std::uint8_t>(text[pos]) < 0x80)
      ++pos;
    else
      pos += decode_utf8(text, pos).length;
  }
  return count;
}

std::u32string decode_scalars(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedScalar decoded = decode_utf8(text, pos);
    out.push_back(decoded.scalar);
    pos += decoded.length;
  }
  return out;
}

std::optional<Utf8Error> find_utf8_error(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Scene texts are mostly ASCII: a run of single bytes needs no decoding.
    if (static_cast<std::uint8_t>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const DecodedScalar d = decode_utf8(text, pos);
    if (d.valid) {
      pos += d.length;
      continue;
    }
    // A sequence cut short by the end of the text could still be completed.
    const std::size_t full_length = lead_rule(static_cast<std::uint8_t>(text[pos])).length;
    if (pos + d.length == text.size() && full_length > d.length) return Utf8Error{pos, std::nullopt};
    return Utf8Error{pos, d.length};
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view text) { return !find_utf8_error(text).has_value(); }

std::string Utf8Error::message() const {
  if (error_length) {
    return "invalid utf-8 sequence of " + std::to_string(*error_length) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::string utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedScalar d = decode_utf8(text, pos);
    if (d.valid) {
      out.append(text.substr(pos, d.length));
    } else {
      append_utf8(out, kReplacement);
    }
    pos += d.length;
  }
  return out;
}

}  // namespace kav
