// The budget passes of one scene's animations, run by the resource encoding
// plan once every resource is encoded. Both share the scene's runtime
// animation memory budget, counted as the animations' runtime bytes plus
// their DEFLATE workspaces: grouped DEFLATE spends what is left on inflate
// workspaces, then the alternative selection swaps animations for smaller
// encodings that fit what remains.

#include "compiler/animation/animation.h"

#include <algorithm>

#include "compiler/animation/deflate_groups.h"
#include "compiler/codec/codec.h"
#include "compiler/support/hash.h"
#include "format/krb.h"

namespace kav {
namespace budget_detail {
namespace {

using deflate_detail::is_oxa4_payload;

constexpr std::uint64_t kMinSpanSaving = 8192;

/// The frame coding flags of a native payload; a payload too short to hold them has none.
std::uint64_t anim_flags(const CompiledResource& resource) { return anim_header_flags(resource.payload).value_or(0); }

bool is_span_payload(const CompiledResource& resource) {
  return !is_oxa4_payload(resource.payload) && (anim_flags(resource) & krb::anim_flag::spans) != 0;
}

/// A native payload (not an OXA4 file) with JPEG frames.
bool has_jpeg_frames(const CompiledResource& resource) {
  return !is_oxa4_payload(resource.payload) && (anim_flags(resource) & krb::anim_flag::jpeg_frames) != 0;
}

bool is_marked(const std::map<std::uint32_t, bool>& map, std::uint32_t id) {
  const auto found = map.find(id);
  return found != map.end() && found->second;
}

/// Whether `chosen` is shorter than the payload it replaces by at least `percent` of it.
bool saves_enough(std::size_t current, std::size_t chosen, std::uint8_t percent) {
  return chosen < current && (std::uint64_t{current} - chosen) * 100 >= std::uint64_t{current} * percent;
}

/// Replaces the resource's payload by its grouped form when grouping within `budget` pays.
ImageResult<void> apply_deflate_groups(CompiledResource& resource, std::uint32_t budget, bool allow_zopfli) {
  auto grouped = deflate_animation_groups(resource, budget, allow_zopfli);
  if (!grouped) return std::unexpected(std::move(grouped.error()));
  if (!*grouped) return {};
  resource.payload = std::move((*grouped)->payload);
  resource.content_hash = crc32(resource.payload);
  return {};
}

/// Only the span alternatives of a list, in order.
std::vector<CompiledResource> retain_span_alternatives(std::vector<CompiledResource> alternatives) {
  std::erase_if(alternatives, [](const CompiledResource& alternative) { return !is_span_payload(alternative); });
  return alternatives;
}

/// The laid-out length of payloads, each starting at the next multiple of `alignment`.
std::uint64_t laid_out_bytes(const std::vector<const std::vector<std::uint8_t>*>& payloads, std::uint64_t alignment) {
  std::uint64_t total = 0;
  for (const std::vector<std::uint8_t>* payload : payloads) total = (total + alignment - 1) / alignment * alignment + payload->size();
  return total;
}

/// The shortest qualifying alternative of a list (the first on ties), each grouped first when
/// the animation may be; alternatives for which `pass_over` holds are not considered.
template <typename PassOver>
ImageResult<std::optional<std::size_t>> shortest_within(std::vector<CompiledResource>& list, std::uint64_t limit,
                                                        bool group, bool allow_zopfli, const PassOver& pass_over) {
  std::optional<std::size_t> best;
  for (std::size_t k = 0; k < list.size(); ++k) {
    CompiledResource& alternative = list[k];
    if (pass_over(alternative)) continue;
    if (group && !is_oxa4_payload(alternative.payload))
      if (auto applied = apply_deflate_groups(alternative, static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, UINT32_MAX)), allow_zopfli);
          !applied)
        return std::unexpected(std::move(applied.error()));
    if (deflate_workspace_bytes(alternative) > limit) continue;
    if (!best || alternative.payload.size() < list[*best].payload.size()) best = k;
  }
  return best;
}

}  // namespace
}  // namespace budget_detail

ImageResult<void> select_deflate_animations(std::vector<AnimationEntry>& entries,
                                            const std::map<std::uint32_t, bool>& deflate_eligible,
                                            std::uint32_t budget, bool allow_zopfli) {
  std::uint64_t used = 0;
  for (const AnimationEntry& e : entries)
    if (e.resource.frame_count != 0) used += e.resource.raw_size;
  if (used >= budget) return {};
  std::uint64_t remaining = budget - used;
  struct Candidate {
    std::size_t index;
    DeflateCandidate grouped;
  };
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!budget_detail::is_marked(deflate_eligible, entries[i].id)) continue;
    auto grouped = deflate_animation_groups(entries[i].resource, static_cast<std::uint32_t>(remaining), allow_zopfli);
    if (!grouped) return std::unexpected(std::move(grouped.error()));
    if (*grouped) candidates.push_back({i, std::move(**grouped)});
  }
  // The most bytes saved per workspace byte first; the lower entry first at an equal ratio.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    const unsigned __int128 left = static_cast<unsigned __int128>(a.grouped.saved) * b.grouped.workspace;
    const unsigned __int128 right = static_cast<unsigned __int128>(b.grouped.saved) * a.grouped.workspace;
    if (left != right) return left > right;
    return a.index < b.index;
  });
  for (Candidate& c : candidates) {
    CompiledResource& resource = entries[c.index].resource;
    if (c.grouped.workspace > remaining) {
      auto regrouped = deflate_animation_groups(resource, static_cast<std::uint32_t>(remaining), allow_zopfli);
      if (!regrouped) return std::unexpected(std::move(regrouped.error()));
      if (!*regrouped) continue;
      c.grouped = std::move(**regrouped);
    }
    resource.payload = std::move(c.grouped.payload);
    resource.content_hash = crc32(resource.payload);
    remaining -= std::min<std::uint64_t>(remaining, c.grouped.workspace);
  }
  return {};
}

std::optional<std::string> deflate_skip_reason(const CompiledResource& resource) {
  const std::vector<std::uint8_t>& payload = resource.payload;
  if (resource.frame_count == 0 || payload.size() < krb::anim_header::structure.size ||
      deflate_detail::is_oxa4_payload(payload))
    return std::nullopt;
  const std::uint64_t flags = anim_header_flags(payload).value_or(0);
  if ((flags & (krb::anim_flag::jpeg_frames | krb::anim_flag::external_delta | krb::anim_flag::deflate_groups)) != 0)
    return std::nullopt;
  const std::uint64_t limit = (flags & krb::anim_flag::spans) != 0 ? krb::anim_span_limit::max_group_bytes
                                                                   : krb::anim_deflate_limit::max_group_bytes;
  const std::uint64_t frames = read_record_field(payload, krb::anim_header::frame_count);
  if (payload.size() < krb::anim_header::structure.size + frames * krb::anim_frame::structure.size) return std::nullopt;
  for (std::uint64_t i = 0; i < frames; ++i) {
    const auto frame = *RecordView<krb::anim_frame::Tag>::at(
        krb::anim_frame::structure, payload,
        static_cast<std::size_t>(krb::anim_header::structure.size + i * krb::anim_frame::structure.size));
    const std::uint64_t size = frame.get(krb::anim_frame::qoi_size);
    if (size > limit)
      return "Grouped animation DEFLATE skipped: frame " + std::to_string(i) + " needs " + std::to_string(size) +
             " encoded bytes, exceeding the " + std::to_string(limit) +
             "-byte group limit; the existing lossless encoding is retained";
  }
  return std::nullopt;
}

ImageResult<void> select_span_animations(std::vector<AnimationEntry>& entries,
                                         std::map<std::uint32_t, std::vector<CompiledResource>> alternatives,
                                         const std::map<std::uint32_t, AnimationEligibility>& eligibility,
                                         const std::map<std::uint32_t, bool>& deflate_eligible, std::uint32_t budget,
                                         std::uint32_t alignment, bool allow_zopfli) {
  using namespace budget_detail;
  const auto cost = [](const CompiledResource& r) { return std::uint64_t{r.raw_size} + deflate_workspace_bytes(r); };
  std::uint64_t used = 0;
  for (const AnimationEntry& e : entries)
    if (e.resource.frame_count != 0) used += cost(e.resource);
  if (used > budget) return {};
  std::uint64_t remaining = budget - used;
  const auto allowed = [&](std::uint32_t id) -> std::optional<std::uint8_t> {
    const auto found = eligibility.find(id);
    if (found == eligibility.end() || !found->second.allowed) return std::nullopt;
    return found->second.min_saving_percent;
  };

  // Phase 1: alternatives that are not span encodings are swapped in at once.
  for (AnimationEntry& entry : entries) {
    const std::optional<std::uint8_t> percent = allowed(entry.id);
    if (!percent || (*percent != 0 && has_jpeg_frames(entry.resource))) continue;
    const auto list = alternatives.find(entry.id);
    if (list == alternatives.end()) continue;
    const std::uint64_t limit = deflate_workspace_bytes(entry.resource) + remaining;
    auto best = shortest_within(list->second, limit, is_marked(deflate_eligible, entry.id), allow_zopfli,
                                [](const CompiledResource& alternative) { return is_span_payload(alternative); });
    if (!best) return std::unexpected(std::move(best.error()));
    if (*best && saves_enough(entry.resource.payload.size(), list->second[**best].payload.size(), *percent)) {
      entry.resource = std::move(list->second[**best]);
      list->second.erase(list->second.begin() + static_cast<std::ptrdiff_t>(**best));
      remaining = limit - deflate_workspace_bytes(entry.resource);
    }
    list->second = retain_span_alternatives(std::move(list->second));
  }

  // Phase 2: span encodings become candidates, each reserving its workspace.
  std::vector<std::pair<std::size_t, CompiledResource>> candidates;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    AnimationEntry& entry = entries[i];
    const std::optional<std::uint8_t> percent = allowed(entry.id);
    if (!percent) continue;
    const auto found = alternatives.find(entry.id);
    if (found == alternatives.end()) continue;
    std::vector<CompiledResource> list = std::move(found->second);
    alternatives.erase(found);
    if (*percent != 0 && has_jpeg_frames(entry.resource)) continue;
    const std::uint64_t limit = deflate_workspace_bytes(entry.resource) + remaining;
    auto best = shortest_within(list, limit, is_marked(deflate_eligible, entry.id), allow_zopfli,
                                [](const CompiledResource&) { return false; });
    if (!best) return std::unexpected(std::move(best.error()));
    if (!*best || !saves_enough(entry.resource.payload.size(), list[**best].payload.size(), *percent)) continue;
    remaining = limit - deflate_workspace_bytes(list[**best]);
    candidates.emplace_back(i, std::move(list[**best]));
  }

  // Phase 3: the span candidates are taken together, or not at all.
  const std::uint64_t align = std::max<std::uint32_t>(alignment, 1);
  std::vector<const std::vector<std::uint8_t>*> before, after;
  for (const AnimationEntry& e : entries) before.push_back(&e.resource.payload);
  after = before;
  for (const auto& [index, candidate] : candidates) after[index] = &candidate.payload;
  const std::uint64_t old_bytes = laid_out_bytes(before, align), new_bytes = laid_out_bytes(after, align);
  if (old_bytes > new_bytes && old_bytes - new_bytes >= kMinSpanSaving)
    for (auto& [index, candidate] : candidates) entries[index].resource = std::move(candidate);
  return {};
}

}  // namespace kav
