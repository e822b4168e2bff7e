/*
 * Tests the animation payload checks against byte buffers assembled record by record, without
 * running an encoder. One helper writes the header, frame table, palette and data; a second builds
 * a DEFLATE directory with its group data and passes it to the first as the data. The helpers
 * validate nothing, so a test can store counts, offsets and sizes that contradict the bytes. The
 * tables of cases reduce each inspection to a string, the error message or a marker for success,
 * and compare it exactly, so they also pin which check fires first.
 */
#include "compiler/bundle/review_internal.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/bundle/bundle_test_support.h"

namespace kav::bundle_detail {
namespace {

using nlohmann::json;
namespace flag = krb::anim_flag;

struct Frame {
  std::uint16_t duration_ms = 40;
  // Counted from the start of the payload in a plain animation, but from the start of the decoded
  // group in a grouped one.
  std::uint32_t qoi_off = 0;
  std::uint32_t qoi_size = 0;
};

/// An animation payload: header, frames, a palette of `palette` entries, then `data` bytes.
ByteBuffer payload(std::uint32_t flags, const std::vector<Frame>& frames, std::uint32_t palette,
                   std::size_t palette_bytes, const ByteBuffer& data, std::uint16_t loop_count = 0) {
  // The declared entry count and the palette's real byte length are separate parameters, so a case
  // can claim 256 entries and supply 511 bytes instead of 512.
  ByteBuffer out;
  // The header's reserved word carries the palette entry count, which must be 0 unless the spans
  // flag is set.
  testing::append_record(out, Record(krb::anim_header::structure)
                                  .set(krb::anim_header::frame_count, frames.size())
                                  .set(krb::anim_header::loop_count, loop_count)
                                  .set(krb::anim_header::flags, flags)
                                  .set(krb::anim_header::reserved, palette));
  for (const Frame& f : frames)
    testing::append_record(out, Record(krb::anim_frame::structure)
                                    .set(krb::anim_frame::duration_ms, f.duration_ms)
                                    .set(krb::anim_frame::qoi_off, f.qoi_off)
                                    .set(krb::anim_frame::qoi_size, f.qoi_size));
  out.resize(out.size() + palette_bytes, 0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

/// Where the frame data of a plain animation of `frames` frames begins.
std::uint32_t data_start(std::size_t frames, std::size_t palette_bytes = 0) {
  // Must agree with the inspector's own start of data, or frames meant to be valid would fall
  // outside it. The palette is given in bytes here, two for each entry.
  return static_cast<std::uint32_t>(krb::anim_header::structure.size + frames * krb::anim_frame::structure.size +
                                    palette_bytes);
}

// Maps success to a marker text, so accepted and refused payloads can share one table and one
// comparison.
std::string animation_error(const ByteBuffer& bytes) {
  auto report = inspect_animation_member(format_catalog(), bytes);
  return report ? "(inspected)" : report.error().message();
}

TEST(AnimationInspection, ReportsStoredAndEffectiveIntervals) {
  const std::uint32_t start = data_start(3);
  // Three frames of 4 bytes lie back to back and fill the 12 data bytes exactly. The zero
  // durations on both sides of a 40 show that the fallback is applied per frame.
  const ByteBuffer bytes = payload(flag::has_alpha, {Frame{0, start, 4}, Frame{40, start + 4, 4}, Frame{0, start + 8, 4}}, 0, 0,
                                   ByteBuffer(12, 1), 2);
  auto report = inspect_animation_member(format_catalog(), bytes);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_EQ((*report)["stored_frame_intervals_ms"], json::parse("[0,40,0]"));
  EXPECT_EQ((*report)["frame_intervals_ms"], json::parse("[100,40,100]"));
  EXPECT_EQ((*report)["cycle_duration_ms"], 240u);
  EXPECT_EQ((*report)["flags"], json::parse(R"(["has_alpha"])"));
  EXPECT_EQ((*report)["loop_count"], 2u);
  EXPECT_EQ((*report)["timeline_scope"], "resource_member");
}

TEST(AnimationInspection, RefusesBadHeadersFlagsAndFrameRanges) {
  const std::uint32_t one = data_start(1);
  // 256 palette entries of two bytes take 512 bytes, so the frame data starts that much later.
  const std::uint32_t palette_start = data_start(1, 512);
  ByteBuffer cut_short = payload(0, {Frame{40, one, 1}}, 0, 0, {1});
  // Cuts the payload before its frame table is complete. The inspector must notice this from the
  // size before it reads any frame record.
  cut_short.resize(20);
  struct Case {
    std::string name;
    ByteBuffer bytes;
    std::string error;
  };
  // Spelled out rather than taken from the inspector, whose constant is private to its source
  // file, so a change of wording fails here.
  const std::string header = "invalid animation header or frame table";
  const std::string outside = "animation frame payload is outside its data";
  // Most refused cases break one rule and keep the rest valid, so the message can be traced to
  // that rule. The 257-entry palette really has its 514 bytes, which leaves the entry count as the
  // fault. The two external-delta frames share one valid data byte, which leaves the frame count.
  // A span frame of 4 bytes lies inside the data but is smaller than a span frame's header
  // structure.
  const Case cases[] = {
      {"no frames", payload(0, {}, 0, 0, {}), header},
      {"ends in the frame table", cut_short, header},
      {"reserved without spans", payload(0, {Frame{40, one, 1}}, 1, 0, {1}), header},
      {"unknown flag", payload(0x100, {Frame{40, one, 1}}, 0, 0, {1}), header},
      {"spans, 256 entries", payload(flag::spans, {Frame{40, palette_start, 8}}, 256, 512, ByteBuffer(8, 0)), "(inspected)"},
      {"spans, 257 entries", payload(flag::spans, {Frame{40, data_start(1, 514), 8}}, 257, 514, ByteBuffer(8, 0)), header},
      {"spans, palette cut short", payload(flag::spans, {Frame{40, one, 0}}, 256, 511, {}), header},
      {"spans with jpeg", payload(flag::spans | flag::jpeg_frames, {Frame{40, one, 8}}, 0, 0, ByteBuffer(8, 0)), header},
      {"external delta, two frames", payload(flag::external_delta, {Frame{40, data_start(2), 1}, Frame{40, data_start(2), 1}}, 0, 0, {1}), header},
      {"external delta with jpeg", payload(flag::external_delta | flag::jpeg_frames, {Frame{40, one, 1}}, 0, 0, {1}), header},
      {"jpeg with patches", payload(flag::jpeg_frames | flag::multi_patch, {Frame{40, one, 1}}, 0, 0, {1}), header},
      {"frame in the table", payload(0, {Frame{40, one - 4, 1}}, 0, 0, {1}), outside},
      {"frame ends at the end", payload(0, {Frame{40, one, 3}}, 0, 0, {1, 2, 3}), "(inspected)"},
      {"frame past the end", payload(0, {Frame{40, one, 4}}, 0, 0, {1, 2, 3}), outside},
      {"empty frame", payload(0, {Frame{40, one, 0}}, 0, 0, {}), "(inspected)"},
      {"span frame too small", payload(flag::spans, {Frame{40, one, 4}}, 0, 0, ByteBuffer(4, 0)), outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(animation_error(c.bytes), c.error);
  }
}

/// A grouped-DEFLATE animation: the directory (header and groups) and the groups' data.
struct Group {
  // The compressed size must not exceed the decoded one, or the inspector refuses the group; the
  // defaults of 4 and 8 respect that.
  std::uint32_t data_size = 4;
  std::uint32_t raw_size = 8;
  std::uint16_t first_frame = 0;
  std::uint16_t frame_count = 1;
};

// `trailing` adds bytes behind the last group. `gap` moves the stored offset of the second group,
// so it needs at least two groups to have an effect.
ByteBuffer deflate_payload(const std::vector<Frame>& frames, const std::vector<Group>& groups, std::uint32_t max_group_bytes,
                           std::size_t trailing = 0, std::uint32_t gap = 0) {
  const std::uint32_t directory = data_start(frames.size());
  ByteBuffer extension;
  // The directory's reserved field isn't set here; the inspector accepts the directory only if it
  // reads as 0.
  testing::append_record(extension, Record(krb::anim_deflate_header::structure)
                                        .set(krb::anim_deflate_header::group_count, groups.size())
                                        .set(krb::anim_deflate_header::max_group_bytes, max_group_bytes));
  // The first group's data starts right behind the whole group table, where the inspector expects
  // it.
  std::uint32_t data = directory + krb::anim_deflate_header::structure.size +
                       static_cast<std::uint32_t>(groups.size() * krb::anim_deflate_group::structure.size);
  std::size_t total = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Group& group = groups[g];
    // Only the group at index 1 is shifted. The cursor itself doesn't move, so with a gap of 2 the
    // stored offset is 2 more than the inspector's running position.
    testing::append_record(extension, Record(krb::anim_deflate_group::structure)
                                          .set(krb::anim_deflate_group::data_off, data + (g == 1 ? gap : 0))
                                          .set(krb::anim_deflate_group::data_size, group.data_size)
                                          .set(krb::anim_deflate_group::raw_size, group.raw_size)
                                          .set(krb::anim_deflate_group::first_frame, group.first_frame)
                                          .set(krb::anim_deflate_group::frame_count, group.frame_count));
    data += group.data_size;
    total += group.data_size;
  }
  // The filler needn't be valid DEFLATE data, because the inspector checks ranges and doesn't
  // decompress. Adding `gap` to the length keeps the shifted group inside the payload, so it is
  // refused for its offset and not for running past the end.
  extension.resize(extension.size() + total + trailing + gap, 0x55);
  // With no palette, the extension lands directly behind the frame table, at the `directory`
  // offset used above.
  return payload(flag::deflate_groups, frames, 0, 0, extension);
}

TEST(AnimationInspection, ChecksTheDeflateDirectory) {
  // Two frames of 4 and 4 decoded bytes in one group of 8.
  const std::vector<Frame> two{Frame{40, 0, 4}, Frame{40, 4, 4}};
  const std::string range = "invalid animation DEFLATE group range";
  struct Case {
    std::string name;
    ByteBuffer bytes;
    std::string error;
  };
  std::vector<Frame> five;
  // One-byte frames at offsets 0 to 4 fill a group of 5 exactly, so the number of frames in the
  // group is the one thing left to refuse.
  for (std::uint32_t i = 0; i < 5; ++i) five.push_back(Frame{40, i, 1});
  // In the valid two-group case the second frame's offset returns to 0, because each group decodes
  // from its own start, and the limit of 8 equals the larger group. A limit of 9 over the same
  // kind of group passes every row and fails at the final check. Two frames of 4 in a group of 9
  // fail earlier, since 8 bytes don't cover it.
  const Case cases[] = {
      {"one group", deflate_payload(two, {Group{4, 8, 0, 2}}, 8), "(inspected)"},
      {"two groups", deflate_payload({Frame{40, 0, 4}, Frame{40, 0, 8}}, {Group{4, 4, 0, 1}, Group{5, 8, 1, 1}}, 8), "(inspected)"},
      {"more groups than frames", deflate_payload({Frame{40, 0, 8}}, {Group{4, 8, 0, 1}, Group{4, 8, 1, 1}}, 8),
       "invalid animation DEFLATE directory"},
      {"no byte limit", deflate_payload(two, {Group{4, 8, 0, 2}}, 0), "invalid animation DEFLATE directory"},
      {"gap between groups", deflate_payload({Frame{40, 0, 4}, Frame{40, 0, 8}}, {Group{4, 4, 0, 1}, Group{5, 8, 1, 1}}, 8, 0, 2),
       range},
      {"five frames in a group", deflate_payload(five, {Group{4, 5, 0, 5}}, 5), range},
      {"frames short of the group", deflate_payload(two, {Group{4, 9, 0, 2}}, 9), "animation frames do not cover their DEFLATE group"},
      {"frame outside the group", deflate_payload({Frame{40, 1, 4}, Frame{40, 5, 4}}, {Group{4, 8, 0, 2}}, 8),
       "animation frame is outside its decoded DEFLATE group"},
      {"every group below the limit", deflate_payload(two, {Group{4, 8, 0, 2}}, 9), "incomplete animation DEFLATE frame coverage"},
      {"trailing bytes", deflate_payload(two, {Group{4, 8, 0, 2}}, 8, 1), "incomplete animation DEFLATE frame coverage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(animation_error(c.bytes), c.error);
  }
  // The group table itself past the payload's end.
  ByteBuffer cut = deflate_payload(two, {Group{4, 8, 0, 2}}, 8);
  // Keeps the directory header and 4 bytes of the first group record. The header fields can still
  // be read and pass, so the check of the table's end is the one that must refuse it.
  cut.resize(data_start(2) + krb::anim_deflate_header::structure.size + 4);
  EXPECT_EQ(animation_error(cut), "truncated animation DEFLATE groups");
}

}  // namespace
}  // namespace kav::bundle_detail
