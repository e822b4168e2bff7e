#pragma once
// Private to compiler/animation: the pieces of grouped DEFLATE that the budget
// passes and the tests share.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compiler/animation/animation.h"

namespace kav::deflate_detail {

/// Whether a payload is an OXA4 file (it begins with "OXA4"); those are never grouped.
[[nodiscard]] bool is_oxa4_payload(std::span<const std::uint8_t> payload);
/// The palette of a span payload in bytes (2 per entry); 0 for any other payload.
[[nodiscard]] std::uint64_t span_table_bytes(std::span<const std::uint8_t> payload);
/// Header, frame table and span palette: the part of a payload grouping keeps in front.
[[nodiscard]] std::uint64_t prefix_bytes(std::span<const std::uint8_t> payload);

/// Of candidates within 5 % of the best saving, the first unless a later one needs a smaller
/// workspace, or the same workspace and a shorter payload.
[[nodiscard]] std::optional<DeflateCandidate> choose_deflate_candidate(std::vector<DeflateCandidate> candidates,
                                                                       std::uint64_t best_saved);

}  // namespace kav::deflate_detail
