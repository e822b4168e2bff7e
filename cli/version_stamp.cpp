#include "cli/version_stamp.h"

#include <array>
#include <cstddef>

#ifndef KAVC_BUILD_COMMIT
#define KAVC_BUILD_COMMIT "0000000000000000000000000000000000000000"
#endif

namespace kav::cli {
namespace {

constexpr std::string_view kCommit = KAVC_BUILD_COMMIT;
static_assert(kCommit.size() == 40, "the build identifier is 40 hex digits");

constexpr std::string_view kStampText = "KAVC_VERSION=0.13.0\nKAVC_BUILD_COMMIT=" KAVC_BUILD_COMMIT "\n";
static_assert(kStampText.size() == 79);
static_assert(kStampText.substr(13, kKavcVersionText.size()) == kKavcVersionText,
              "the stamp names the version that --version prints");

// Two lines of ASCII, no terminating zero.
constexpr std::array<char, 79> make_stamp() {
  std::array<char, 79> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kStampText[i];
  return out;
}

}  // namespace

__attribute__((section(".kavver"), used)) constinit const std::array<char, 79> kVersionStampSection = make_stamp();

std::string_view build_commit() { return kCommit; }

void touch_version_stamp() {
  const volatile char* first = kVersionStampSection.data();
  [[maybe_unused]] const char byte = *first;
}

}  // namespace kav::cli
