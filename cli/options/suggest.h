#pragma once
// Did-you-mean for mistyped subcommands, options and values: Jaro similarity
// with a fixed confidence of 0.7, so that "bar" still suggests "baz".

#include <string>
#include <string_view>
#include <vector>

namespace kav::cli {

/// Jaro similarity of two texts, compared by Unicode scalar values.
double jaro_similarity(std::string_view a, std::string_view b);

/// The candidates whose similarity to `typed` exceeds 0.7, least similar first
/// (ties keep the candidates' order); the best suggestion is the last one.
std::vector<std::string> did_you_mean(std::string_view typed, const std::vector<std::string>& candidates);

}  // namespace kav::cli
