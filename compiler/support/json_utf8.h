#pragma once
// UTF-8 checks shared by the JSON reader and writer (private to support/).

#include <cstddef>
#include <string>
#include <string_view>

namespace kav {

/// Length of the well-formed UTF-8 sequence at text[pos], or 0 when the
/// bytes there do not form one. `bad_length` then receives the length of
/// the maximal ill-formed part (at least 1), which takes one U+FFFD.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, std::size_t& bad_length);

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace kav
