#include "cli/version_stamp.h"

#include <array>
#include <cstddef>

#include "cli/build_commit.h"  // generated on every build from the source revision

namespace kav::cli {
namespace {

static_assert(kBuildCommit.size() == 40, "the build identifier is 40 hex digits");

constexpr std::string_view kStampHead = "KAVC_VERSION=0.13.0\nKAVC_BUILD_COMMIT=";
static_assert(kStampHead.substr(13, kKavcVersionText.size()) == kKavcVersionText,
              "the stamp names the version that --version prints");
static_assert(kStampHead.size() + kBuildCommit.size() + 1 == 79);

// Two lines of ASCII, no terminating zero.
constexpr std::array<char, 79> make_stamp() {
  std::array<char, 79> out{};
  std::size_t at = 0;
  for (char c : kStampHead) out[at++] = c;
  for (char c : kBuildCommit) out[at++] = c;
  out[at] = '\n';
  return out;
}

}  // namespace

__attribute__((section(".kavver"), used)) constinit const std::array<char, 79> kVersionStampSection = make_stamp();

std::string_view build_commit() { return kBuildCommit; }

void touch_version_stamp() {
  const volatile char* first = kVersionStampSection.data();
  [[maybe_unused]] const char byte = *first;
}

}  // namespace kav::cli
