#pragma once
// The bundle budget: a profile may cap the size of the application bundle. A bundle over the
// cap is refused with one finding that says how many bytes fonts, graphics, scenes and the
// rest take, names the largest items and gives one piece of advice chosen from what
// dominates.

#include <optional>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "compiler/binary/binary.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {

struct TargetProfile;

/// Bytes of a bundle by what they hold.
struct StorageFigures {
  std::uint64_t total = 0;
  std::uint64_t fonts = 0;     ///< members named "*.kfb"
  std::uint64_t graphics = 0;  ///< members named "*.krb"
  std::uint64_t scenes = 0;    ///< members named "*.ksb"
  std::uint64_t metadata = 0;  ///< headers, directories, alignment and every other member
  friend bool operator==(const StorageFigures&, const StorageFigures&) = default;
};

/// The figures of a bundle of `total` bytes made of `members`. Metadata never wraps below 0.
[[nodiscard]] StorageFigures storage_figures(std::uint64_t total, std::span<const BundleMember> members);

/// The text of one "largest_items" row of the bundle inspection: "resource <member>:<id>
/// (<codec>, <w>x<h>, <bytes> B)" or "font#<member> (<encoding>, <size>px, <glyphs> glyphs,
/// <bytes> B)"; none for any other kind.
[[nodiscard]] std::optional<std::string> resource_report_row(const nlohmann::json& row);

/// Nothing when the profile sets no cap or the bundle fits it; else "KAVC-RS-BUNDLE-BUDGET".
/// `storage` is the "storage" view of the bundle inspection (largest items, bytes by
/// codec), or null when the bundle could not be inspected: the report then goes on from
/// the figures alone.
[[nodiscard]] std::optional<Diagnostic> storage_report(const TargetProfile& profile,
                                                       std::span<const std::uint8_t> bundle,
                                                       std::span<const BundleMember> members,
                                                       const nlohmann::json* storage);

/// storage_report of a bundle just written: over its cap, the bundle is inspected for its
/// largest items and bytes by codec (a bundle that cannot be inspected reports without them).
[[nodiscard]] std::optional<Diagnostic> bundle_storage_report(const TargetProfile& profile,
                                                              std::span<const std::uint8_t> bundle,
                                                              std::span<const BundleMember> members);

}  // namespace kav
