#pragma once
// Size texts of the resource-usage summaries printed after a compile.

#include <cstdint>
#include <string>

namespace kav::cli {

/// "0B", "1.0KiB", "1.5MiB": no space before the unit.
std::string format_compact_size(std::uint64_t bytes);

/// "0 B", "1.5 KiB", "1.0 MiB": one space before the unit.
std::string format_spaced_size(std::uint64_t bytes);

/// The spaced size and the exact count: "1.2 MiB (1,234,567 bytes)".
std::string format_byte_count(std::uint64_t bytes);

}  // namespace kav::cli
