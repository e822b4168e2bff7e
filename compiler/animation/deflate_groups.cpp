// Grouped DEFLATE: a second-stage compression of a native or span animation
// payload. Consecutive frames' data blocks are concatenated into groups of at
// most four frames and a byte limit, and each group is compressed with zlib,
// so that the device inflates one group at a time into a workspace and
// decodes its frames from there: runtime memory traded for flash. The group
// limit is chosen within a memory budget, preferring a smaller workspace over
// a slightly better compression.

#include "compiler/animation/animation.h"

#include <algorithm>
#include <cassert>

#include "compiler/animation/deflate_groups.h"
#include "compiler/support/parallel_work.h"
#include "compiler/codec/codec.h"
#include "compiler/support/hash.h"
#include "format/krb.h"

namespace kav {
namespace deflate_detail {
namespace {

namespace ah = krb::anim_header;
namespace af = krb::anim_frame;
namespace ap = krb::anim_patch;
namespace dh = krb::anim_deflate_header;
namespace dg = krb::anim_deflate_group;

// Both thresholds must be met. Up to 81,920 bytes the fixed one decides: a 50,000-byte payload
// must save 8,192 bytes, not 5,000. Above that the percentage decides: 200,000 bytes must save
// 20,000.
constexpr std::uint64_t kMinSaving = 8192;
constexpr std::uint64_t kMinSavingPercent = 10;
constexpr std::uint64_t kTrialLimits[] = {8192, 16384, 32768};

// Reads the animation header without a size check of its own, so callers first make sure the
// payload holds a whole header.
bool has_flag(std::span<const std::uint8_t> payload, std::uint32_t flag) {
  return (read_record_field(payload, ah::flags) & flag) != 0;
}

/// Rewrites a field of a record inside bytes the caller has bounds-checked.
void rewrite_field(std::span<std::uint8_t> bytes, std::size_t base, const FieldSpec& field, std::uint64_t value) {
  if (!store_field(bytes, base, field, value)) std::abort();  // values fit: offsets stay below the old payload's
}

/// One group while it is built: its frames and their concatenated blocks.
struct Group {
  std::uint16_t first = 0;
  std::uint16_t count = 0;
  std::vector<std::uint8_t> raw;
  // The compressed bytes, or a copy of `raw` when compression does not make the group smaller.
  // Equal stored and raw sizes therefore mean an uncompressed group.
  std::vector<std::uint8_t> stored;
};

/// The group byte limit of a payload: larger for span payloads.
std::uint64_t largest_group_limit(std::span<const std::uint8_t> payload) {
  return has_flag(payload, krb::anim_flag::spans) ? krb::anim_span_limit::max_group_bytes
                                                  : krb::anim_deflate_limit::max_group_bytes;
}

}  // namespace

bool is_oxa4_payload(std::span<const std::uint8_t> payload) {
  return payload.size() >= 4 && payload[0] == 'O' && payload[1] == 'X' && payload[2] == 'A' && payload[3] == '4';
}

// With spans, the header's reserved field counts the table's two-byte entries. Without the flag it
// must not be read that way, so the size is 0.
std::uint64_t span_table_bytes(std::span<const std::uint8_t> payload) {
  if (!has_flag(payload, krb::anim_flag::spans)) return 0;
  return read_record_field(payload, ah::reserved) * 2;
}

// Header, frame table and span table together. Grouping leaves these sizes unchanged, so the
// result is also where the group header starts in a grouped payload.
std::uint64_t prefix_bytes(std::span<const std::uint8_t> payload) {
  return ah::structure.size + std::uint64_t{af::structure.size} * read_record_field(payload, ah::frame_count) +
         span_table_bytes(payload);
}

// Drops candidates that save less than 95% of `best_saved`, then takes the smallest workspace, and
// on a tie the smaller payload. With a best saving of 100,000, a candidate that saves 95,000 in a
// smaller workspace wins, while one that saves 94,999 is out. An empty list gives no choice.
std::optional<DeflateCandidate> choose_deflate_candidate(std::vector<DeflateCandidate> candidates,
                                                         std::uint64_t best_saved) {
  std::optional<DeflateCandidate> chosen;
  for (DeflateCandidate& c : candidates) {
    if (c.saved * 100 < best_saved * 95) continue;
    if (!chosen || c.workspace < chosen->workspace ||
        (c.workspace == chosen->workspace && c.payload.size() < chosen->payload.size()))
      chosen = std::move(c);
  }
  return chosen;
}

}  // namespace deflate_detail

// Builds the grouped payload for one group limit. An empty optional means grouping does not apply
// or saves too little, and the caller keeps the old payload; an error means compression failed or
// the result is too large.
ImageResult<std::optional<DeflateCandidate>> build_deflate_groups(const CompiledResource& resource,
                                                                  std::uint64_t group_limit, bool allow_zopfli) {
  using namespace deflate_detail;
  const std::vector<std::uint8_t>& old = resource.payload;
  const std::optional<DeflateCandidate> none;
  // The header size must be checked before `prefix_bytes`, which reads header fields.
  if (old.size() < ah::structure.size || is_oxa4_payload(old)) return none;
  const std::uint64_t prefix = prefix_bytes(old);
  assert(old.size() >= prefix && "a native payload holds its frame table");
  if (old.size() < prefix) return none;
  const auto frame_count = static_cast<std::uint16_t>(read_record_field(old, ah::frame_count));
  const bool spans = has_flag(old, krb::anim_flag::spans);
  // Dereferences the view unchecked; the prefix check above guarantees that every table row lies
  // inside the payload.
  const auto frame_at = [&](std::size_t i) {
    return *RecordView<af::Tag>::at(af::structure, old, ah::structure.size + std::size_t{af::structure.size} * i);
  };
  for (std::size_t i = 0; i < frame_count; ++i) {
    const auto frame = frame_at(i);
    // The grouping loop relies on this: a frame larger than the limit would fit no group, so `i`
    // would never advance and empty groups would pile up without end.
    if (frame.get(af::qoi_size) > group_limit) return none;
    assert(frame.get(af::qoi_off) + frame.get(af::qoi_size) <= old.size() && "frame blocks lie in the payload");
    if (frame.get(af::qoi_off) + frame.get(af::qoi_size) > old.size()) return none;
  }

  std::vector<std::uint8_t> out(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(prefix));
  std::vector<Group> groups;
  // No increment here: the inner loop moves `i` past each frame it takes.
  for (std::size_t i = 0; i < frame_count;) {
    Group group;
    group.first = static_cast<std::uint16_t>(i);
    // Packs greedily in frame order. With a limit of 8,192 and frames of 3,000 bytes each, two
    // fill a group with 6,000 bytes, and the third would reach 9,000, so it opens the next group.
    while (i < frame_count && group.count < krb::anim_deflate_limit::max_group_frames &&
           group.raw.size() + frame_at(i).get(af::qoi_size) <= group_limit) {
      const auto frame = frame_at(i);
      const std::uint64_t old_off = frame.get(af::qoi_off), size = frame.get(af::qoi_size);
      const std::uint64_t new_off = group.raw.size();
      group.raw.insert(group.raw.end(), old.begin() + static_cast<std::ptrdiff_t>(old_off),
                       old.begin() + static_cast<std::ptrdiff_t>(old_off + size));
      if (!spans) {
        // The frame's patch records open its block; their offsets move with it.
        const std::uint64_t patches = frame.get(af::reserved);
        // The second condition keeps each rewritten record inside this frame's block, even if the
        // count claims more records than fit.
        for (std::uint64_t k = 0; k < patches && (k + 1) * ap::structure.size <= size; ++k) {
          const std::size_t at = static_cast<std::size_t>(new_off + k * ap::structure.size);
          const std::uint64_t patch_off = read_record_field(std::span(group.raw).subspan(at), ap::qoi_off);
          // Keeps the distance from the start of the block: with the block moved from 5,000 to
          // 1,200, a patch offset of 5,040 becomes 1,240.
          if (patch_off >= old_off) rewrite_field(group.raw, at, ap::qoi_off, patch_off - old_off + new_off);
        }
      }
      // From here on the frame's offset counts from the start of its inflated group, not from the
      // start of the payload.
      rewrite_field(out, ah::structure.size + std::size_t{af::structure.size} * i, af::qoi_off, new_off);
      ++group.count;
      ++i;
    }
    groups.push_back(std::move(group));
  }

  std::vector<std::optional<Error>> errors(groups.size());
  // Each work item touches only its own group and error slot, so the threads need no lock.
  for_each_item(groups.size(), work_threads(0, groups.size()), [&](std::size_t g) {
    auto compressed = zlib_compress_best(groups[g].raw, allow_zopfli);
    if (!compressed) {
      errors[g] = std::move(compressed.error());
      return;
    }
    groups[g].stored = compressed->size() < groups[g].raw.size() ? std::move(*compressed) : groups[g].raw;
  });
  // Errors are examined after all work is done and in group order, so the reported one does not
  // depend on which thread finished first.
  for (std::optional<Error>& error : errors)
    if (error) return std::unexpected(ImageError{ImageError::Io{resource.source_path, std::move(*error)}});

  const std::uint64_t table = dh::structure.size + std::uint64_t{dg::structure.size} * groups.size();
  std::uint64_t total = prefix + table, largest_raw = 0;
  for (const Group& g : groups) {
    total += g.stored.size();
    largest_raw = std::max<std::uint64_t>(largest_raw, g.raw.size());
  }
  // Clamped to 0, because the unsigned subtraction would wrap when the groups and their table
  // outgrow the old payload.
  const std::uint64_t saved = old.size() > total ? old.size() - total : 0;
  if (saved < kMinSaving || saved * 100 < old.size() * kMinSavingPercent) return none;
  if (total > UINT32_MAX)
    return std::unexpected(ImageError{ImageError::AnimationLimit{resource.source_path, "payload size"}});

  rewrite_field(out, 0, ah::flags, read_record_field(old, ah::flags) | krb::anim_flag::deflate_groups);
  Record<dh::Tag> head(dh::structure);
  // Records the largest group actually built, which can be below the limit; the workspace size is
  // derived from it.
  head.set(dh::group_count, groups.size()).set(dh::max_group_bytes, largest_raw);
  if (!head.append_to(out)) std::abort();
  // Unlike the frame offsets, group offsets count from the start of the payload. The data must be
  // appended in the same order as these rows.
  std::uint64_t data_off = prefix + table;
  for (const Group& g : groups) {
    Record<dg::Tag> row(dg::structure);
    row.set(dg::data_off, data_off)
        .set(dg::data_size, g.stored.size())
        .set(dg::raw_size, g.raw.size())
        .set(dg::first_frame, g.first)
        .set(dg::frame_count, g.count);
    if (!row.append_to(out)) std::abort();
    data_off += g.stored.size();
  }
  for (const Group& g : groups) out.insert(out.end(), g.stored.begin(), g.stored.end());
  const auto workspace = static_cast<std::uint32_t>(krb::anim_deflate_limit::workspace_reserve + largest_raw);
  return std::optional<DeflateCandidate>(DeflateCandidate{std::move(out), saved, group_limit, workspace});
}

// Tries several group limits with the faster compression, chooses one result, and spends Zopfli
// only on that limit.
ImageResult<std::optional<DeflateCandidate>> deflate_animation_groups(const CompiledResource& resource,
                                                                      std::uint32_t budget, bool allow_zopfli) {
  using namespace deflate_detail;
  const std::optional<DeflateCandidate> none;
  const std::uint32_t reserve = krb::anim_deflate_limit::workspace_reserve;
  // Also keeps the subtraction below from wrapping.
  if (budget <= reserve) return none;
  const std::uint64_t available = budget - reserve;
  const std::vector<std::uint8_t>& payload = resource.payload;
  if (is_oxa4_payload(payload) || payload.size() < krb::anim_header::structure.size ||
      has_flag(payload, krb::anim_flag::jpeg_frames))
    return none;
  // A quick bound before any compression: the bytes that could shrink at all.
  const std::uint64_t frames = read_record_field(payload, krb::anim_header::frame_count);
  const std::uint64_t per_group = krb::anim_deflate_limit::max_group_frames;
  // Rounds the group count up: at four frames per group, 9 frames need (9 + 3) / 4 = 3 rows. This
  // is the fewest groups possible, so the overhead is a lower bound and the early exit rejects
  // only payloads that could not pass anyway.
  const std::uint64_t overhead = (frames + per_group - 1) / per_group * krb::anim_deflate_group::structure.size +
                                 prefix_bytes(payload) + krb::anim_deflate_header::structure.size;
  const std::uint64_t pixel_bytes = payload.size() > overhead ? payload.size() - overhead : 0;
  if (pixel_bytes < kMinSaving || pixel_bytes * 100 < payload.size() * kMinSavingPercent) return none;

  const std::uint64_t largest = largest_group_limit(payload);
  std::vector<DeflateCandidate> candidates;
  std::optional<std::uint64_t> tried;
  for (const std::uint64_t trial : {kTrialLimits[0], kTrialLimits[1], kTrialLimits[2], largest}) {
    const std::uint64_t limit = std::min(trial, available);
    // Limits clamped to the budget repeat one after another, so remembering the last one is
    // enough. With 10,000 bytes available, 8,192 and 10,000 are tried, and 32,768, clamped to
    // 10,000 again, is skipped.
    if (tried == limit) continue;
    tried = limit;
    auto built = build_deflate_groups(resource, limit, false);
    if (!built) return std::unexpected(std::move(built.error()));
    if (*built) candidates.push_back(std::move(**built));
  }
  std::uint64_t best_saved = 0;
  for (const DeflateCandidate& c : candidates) best_saved = std::max(best_saved, c.saved);
  std::optional<DeflateCandidate> chosen = choose_deflate_candidate(std::move(candidates), best_saved);
  if (allow_zopfli) {
    // If no trial saved enough, Zopfli still gets one attempt at the largest limit the budget
    // allows, since its smaller output may pass the thresholds.
    const std::uint64_t limit = chosen ? chosen->group_limit : std::min(available, largest);
    auto optimised = build_deflate_groups(resource, limit, true);
    if (!optimised) return std::unexpected(std::move(optimised.error()));
    // The same limit gives the same grouping, so replacing a chosen candidate shrinks the payload
    // without changing its workspace.
    if (*optimised && (!chosen || (*optimised)->payload.size() < chosen->payload.size())) chosen = std::move(*optimised);
  }
  return chosen;
}

// Recomputes from a finished payload the workspace that `build_deflate_groups` reported for it; 0
// means that no group workspace is needed.
std::uint32_t deflate_workspace_bytes(const CompiledResource& resource) {
  using namespace deflate_detail;
  const std::vector<std::uint8_t>& payload = resource.payload;
  if (resource.frame_count == 0 || payload.size() <= 5 || is_oxa4_payload(payload) ||
      payload.size() < krb::anim_header::structure.size || !has_flag(payload, krb::anim_flag::deflate_groups))
    return 0;
  const auto head = RecordView<krb::anim_deflate_header::Tag>::at(krb::anim_deflate_header::structure, payload,
                                                                   static_cast<std::size_t>(prefix_bytes(payload)));
  assert(head && "a grouped payload holds its group header after the frame table");
  if (!head) return 0;
  return static_cast<std::uint32_t>(head->get(krb::anim_deflate_header::max_group_bytes) +
                                    krb::anim_deflate_limit::workspace_reserve);
}

}  // namespace kav
