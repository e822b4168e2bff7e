#include "cli/version_stamp.h"

#include <array>
#include <cstddef>

#include "cli/build_commit.h"  // generated on every build from the source revision
#include "compiler/support/kavc_version.h"

namespace kav::cli {
namespace {

static_assert(kBuildCommit.size() == 40, "the build identifier is 40 hex digits");

constexpr std::string_view kVersionKey = "KAVC_VERSION=";
constexpr std::string_view kCommitKey = "KAVC_BUILD_COMMIT=";
// Two lines of ASCII, each ended by a line feed, no terminating zero.
constexpr std::size_t kStampSize = kVersionKey.size() + kKavcVersion.size() + 1 + kCommitKey.size() + 40 + 1;

constexpr std::array<char, kStampSize> make_stamp() {
  std::array<char, kStampSize> out{};
  std::size_t at = 0;
  for (std::string_view part : {kVersionKey, kKavcVersion, std::string_view("\n"), kCommitKey, kBuildCommit})
    for (char c : part) out[at++] = c;
  out[at] = '\n';
  return out;
}

}  // namespace

__attribute__((section(".kavver"), used)) constinit const std::array<char, kStampSize> kVersionStampSection =
    make_stamp();

std::string_view build_commit() { return kBuildCommit; }

void touch_version_stamp() {
  const volatile char* first = kVersionStampSection.data();
  [[maybe_unused]] const char byte = *first;
}

}  // namespace kav::cli
