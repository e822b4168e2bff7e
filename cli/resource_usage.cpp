#include "cli/resource_usage.h"

#include "compiler/support/number.h"

namespace kav::cli {
namespace {

// format_fixed rounds the exact binary value half to even, as the summaries need.
std::string format_size(std::uint64_t bytes, const char* space) {
  const double value = static_cast<double>(bytes);
  if (bytes < 1024) return format_fixed(value, 0) + space + "B";
  if (bytes < 1048576) return format_fixed(value / 1024.0, 1) + space + "KiB";
  return format_fixed(value / 1048576.0, 1) + space + "MiB";
}

}  // namespace

std::string format_compact_size(std::uint64_t bytes) { return format_size(bytes, ""); }

std::string format_spaced_size(std::uint64_t bytes) { return format_size(bytes, " "); }

std::string format_byte_count(std::uint64_t bytes) {
  return format_spaced_size(bytes) + " (" + group_thousands(bytes) + " bytes)";
}

}  // namespace kav::cli
