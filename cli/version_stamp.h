#pragma once
// The version stamp the executable carries in its `.kavver` section, and the
// build identifier compiled in beside it. The version itself is the compiler's
// `kKavcVersion` (compiler/support/kavc_version.h).

#include <string_view>

namespace kav::cli {

/// The 40 lower-case hex digits naming the source revision of this build.
std::string_view build_commit();

/// Reads the first byte of the section in a way the optimiser keeps, so the
/// linker keeps the section too.
void touch_version_stamp();

}  // namespace kav::cli
