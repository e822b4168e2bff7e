#include "cli/resource_usage.h"

#include <cstdio>

namespace kav::cli {
namespace {

// One decimal rounds the exact binary value half to even, as "%.1f" does.
std::string format_size(std::uint64_t bytes, const char* space) {
  char buffer[64];
  const double value = static_cast<double>(bytes);
  if (bytes < 1024)
    std::snprintf(buffer, sizeof buffer, "%.0f%sB", value, space);
  else if (bytes < 1048576)
    std::snprintf(buffer, sizeof buffer, "%.1f%sKiB", value / 1024.0, space);
  else
    std::snprintf(buffer, sizeof buffer, "%.1f%sMiB", value / 1048576.0, space);
  return buffer;
}

}  // namespace

std::string format_compact_size(std::uint64_t bytes) { return format_size(bytes, ""); }

std::string format_spaced_size(std::uint64_t bytes) { return format_size(bytes, " "); }

std::string group_thousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string format_byte_count(std::uint64_t bytes) {
  return format_spaced_size(bytes) + " (" + group_thousands(bytes) + " bytes)";
}

}  // namespace kav::cli
