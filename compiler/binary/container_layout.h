#pragma once
// Private to compiler/binary: where each section of a member container lands.
// Kept apart from the writer so that sizes near the 4 GiB limit can be checked
// without allocating them.

#include <cstdint>
#include <span>
#include <vector>

#include "compiler/binary/binary.h"

namespace kav {

struct SectionExtent {
  std::uint64_t size = 0;
  std::uint64_t alignment = 4;
};

struct ContainerLayout {
  std::vector<std::uint64_t> offsets;  ///< one per section, in the given order
  std::uint64_t total_size = 0;        ///< no padding after the last section
};

/// Places sections after a header and directory of `directory_end` bytes, each
/// at the next multiple of its alignment. ContainerTooLarge when the end
/// reaches 2^32 or the arithmetic overflows.
[[nodiscard]] BinaryResult<ContainerLayout> plan_container_layout(
    std::uint64_t directory_end, std::span<const SectionExtent> sections);

}  // namespace kav
