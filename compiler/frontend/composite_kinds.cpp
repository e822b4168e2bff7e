// The composite kinds in the fixed order of their passes. The order matters: a composite
// that an expander generates is expanded only by a pass that comes later, and indexes an
// expander derives from `next_index` stay final because only overlays are appended after
// a pass ends. Each expander fills its own slot here.

#include "compiler/frontend/frontend.h"

#include <array>

namespace kav {
namespace {

inline constexpr std::array<CompositeKind, 6> kCompositeKinds{{
    {"table", nullptr},
    {"tabview", nullptr},
    {"keyboard", nullptr},
    {"dropdown", nullptr},
    {"msgbox", nullptr},
    {"message_list", nullptr},
}};

}  // namespace

std::span<const CompositeKind> composite_kinds() { return kCompositeKinds; }

}  // namespace kav
