// The draw-list passes: the edge cases of each pass, the index map, and the indexed passes
// against plain sweeps that follow the definitions word for word, on randomised lists.

#include "compiler/scene/passes/command_passes.h"

#include <random>

#include <gtest/gtest.h>

#include "compiler/project/pass_options.h"
#include "format/ksb.h"

namespace kav {
namespace {

// The merge key packs colour above bit 32 and opacity below it, so two fills that differ in either
// have different keys and stay apart in the merge. Only opacity 255 sets the opaque flag that lets
// a fill hide what lies beneath it.
OptCommand fill_record(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint32_t color = 0xFF,
                       std::uint8_t opacity = 255) {
  OptCommand r;
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
  r.mergeable = true;
  r.opaque = opacity == 255;
  r.merge_key = std::uint64_t{color} << 32 | opacity;
  return r;
}

// Stands for a command that is not a solid fill. The merge fields keep their defaults, and only
// the opaque flag decides whether it may serve as an occluder.
OptCommand other_record(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, bool opaque = false) {
  OptCommand r;
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
  r.opaque = opaque;
  return r;
}

// The index map is addressed by source_index, so the numbers must equal the positions before the
// first pass runs. Later passes move records but the number travels with them.
std::vector<OptCommand> numbered(std::vector<OptCommand> records) {
  for (std::size_t i = 0; i < records.size(); ++i) records[i].source_index = i;
  return records;
}

// Reading the source numbers after a pass shows both which records survived and whether their
// order was kept.
std::vector<std::uint64_t> sources_of(const std::vector<OptCommand>& records) {
  std::vector<std::uint64_t> out;
  for (const OptCommand& r : records) out.push_back(r.source_index);
  return out;
}

// ---- A plain reading of the passes, kept as the reference ------------------------------------

void reference_compact(std::vector<OptCommand>& records, const std::vector<bool>& kept) {
  // Survivors keep their relative order, which is the paint order. Sorting or swapping here would
  // change what covers what.
  std::vector<OptCommand> out;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (kept[i]) out.push_back(records[i]);
  records = std::move(out);
}

// The strict comparisons treat boxes as half-open: 0..10 and 10..20 only touch and do not overlap.
// There is no special case for empty boxes, so a zero-width box at x = 5 inside 0..10 does overlap
// when its y range also does, since 5 < 10 and 0 < 5.
bool reference_overlap(const OptCommand& a, const OptCommand& b) {
  return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

// Drops a record when a single later occluder on the same overlay contains its whole box. Two
// occluders that cover it only between them do not count.
void reference_occlusion(std::vector<OptCommand>& r) {
  const std::vector<std::size_t> occluders = collect_occluders(r, 0, r.size());
  std::vector<bool> kept(r.size(), true);
  for (std::size_t i = 0; i < r.size(); ++i) {
    // The empty-box test has to come before the containment test. Box (5, 5, 5, 9) would pass as
    // contained in (0, 0, 10, 10) and be dropped, whereas the pass promises to keep empty boxes.
    if (r[i].dynamic || r[i].moving || r[i].x2 <= r[i].x1 || r[i].y2 <= r[i].y1) continue;
    for (std::size_t j : occluders) {
      // Only a later record paints over an earlier one, hence j > i. If occluder j is itself
      // dropped when its turn comes, that is because a still later box on the same overlay
      // contains it, and that box contains record i too, so dropping i stays right.
      if (j <= i || !kept[j] || r[j].overlay != r[i].overlay) continue;
      if (r[j].x1 <= r[i].x1 && r[j].y1 <= r[i].y1 && r[j].x2 >= r[i].x2 && r[j].y2 >= r[i].y2) {
        kept[i] = false;
        break;
      }
    }
  }
  reference_compact(r, kept);
}

// A background fill changes nothing if no earlier ordinary record lies under it. One pass in list
// order is enough, because `painted` holds just the records that come before the fill being
// tested.
void reference_background(std::vector<OptCommand>& r) {
  std::vector<OptCommand> painted;
  std::vector<bool> kept(r.size(), true);
  for (std::size_t i = 0; i < r.size(); ++i) {
    // Background fills are not added to `painted`, whether they are kept or dropped. That is why a
    // fill at (5, 5, 10, 10) over an earlier background fill at (0, 0, 20, 20) goes away as well.
    if (!r[i].background_fill) {
      painted.push_back(r[i]);
      continue;
    }
    // Non-opaque, dynamic, moving and overlay fills stay without looking at what is beneath them.
    if (!r[i].opaque || r[i].dynamic || r[i].moving || r[i].overlay != 0) continue;
    bool under = false;
    for (const OptCommand& p : painted) under = under || reference_overlap(p, r[i]);
    if (!under) kept[i] = false;
  }
  reference_compact(r, kept);
}

// Joins pairs into the earlier record and sweeps again until a whole sweep joins nothing. Each
// join removes one record, so the loop ends after at most n - 1 joins. The order in which pairs
// are tried decides the result, so an indexed version must reproduce it exactly.
void reference_merge(std::vector<OptCommand>& r) {
  const std::size_t n = r.size();
  std::vector<bool> kept(n, true);
  const auto can = [&](std::size_t k) { return kept[k] && r[k].mergeable && !r[k].dynamic && !r[k].moving; };
  // One sweep can miss a join that a grown box makes possible. With x ranges 0..10, 20..30 and
  // 10..20 in one row, the first sweep skips the second box and joins the third to give 0..20;
  // only the next sweep finds that 20..30 now touches.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!can(i)) continue;
      for (std::size_t j = i + 1; j < n; ++j) {
        if (!can(j)) continue;
        // This is a reference, so a join changes the box that the following j are compared with.
        // That lets three boxes in a row become one within a single sweep.
        OptCommand& a = r[i];
        const OptCommand& b = r[j];
        if (a.merge_key != b.merge_key || a.fill_style != b.fill_style || a.runtime_ancestors != b.runtime_ancestors ||
            a.overlay != b.overlay)
          continue;
        // A gradient never joins along its own axis.
        const std::uint32_t ramp = opt_command_grad_dir(a);
        // Boxes must share a whole edge, in either order, so the union covers no pixel that
        // neither box covered. The ramp test matters because two ten-pixel horizontal ramps joined
        // side by side would turn into one ramp stretched over twenty pixels.
        const bool side = ramp != ksb::grad_dir::horizontal && a.y1 == b.y1 && a.y2 == b.y2 &&
                          (a.x2 == b.x1 || b.x2 == a.x1);
        const bool stacked = ramp != ksb::grad_dir::vertical && a.x1 == b.x1 && a.x2 == b.x2 &&
                             (a.y2 == b.y1 || b.y2 == a.y1);
        if (!side && !stacked) continue;
        // The union is built in a copy because `a` must keep its old box if the join turns out to
        // be blocked.
        OptCommand united = a;
        united.x1 = std::min(a.x1, b.x1);
        united.y1 = std::min(a.y1, b.y1);
        united.x2 = std::max(a.x2, b.x2);
        united.y2 = std::max(a.y2, b.y2);
        bool blocked = false;
        // Joining paints box j at the earlier place of i, beneath everything in between. A
        // surviving record in between that overlaps the union could then end up on the wrong side,
        // so it blocks the join. The test uses the whole union, so overlapping just the earlier
        // box blocks too. Records already dropped no longer paint and are skipped.
        for (std::size_t k = i + 1; k < j && !blocked; ++k) blocked = kept[k] && reference_overlap(r[k], united);
        if (blocked) continue;
        a.x1 = united.x1;
        a.y1 = united.y1;
        a.x2 = united.x2;
        a.y2 = united.y2;
        // The opaque flag is not part of the match, so the two may differ. Claiming opacity for a
        // union with a see-through half would let it hide records that still show.
        a.opaque = a.opaque && b.opaque;
        // Record i keeps its own source_index, so the index map reports j as not kept, although
        // its area lives on in i.
        kept[j] = false;
        joined = true;
      }
    }
  }
  reference_compact(r, kept);
}

// The order has to match optimize_commands, since each pass works on what the one before left. A
// record removed by occlusion, for example, no longer counts as painted under a background fill
// and no longer blocks a merge.
void reference_passes(std::vector<OptCommand>& r, const PassOptions& options) {
  if (r.size() > kCommandPassLimit) return;
  if (options.occlusion_cull) reference_occlusion(r);
  if (options.redundant_fill_cull) reference_background(r);
  if (options.rect_merge) reference_merge(r);
}

/// Boxes on a coarse lattice so that edges meet often, with a few empty and inverted boxes,
/// few colours and ancestries, and every flag now and then.
std::vector<OptCommand> random_records(std::mt19937& rng, std::size_t n, int lattice) {
  // Each draw advances the shared generator, so adding, removing or reordering one changes all
  // records after it. The standard does not fix the algorithm of this distribution, so the same
  // seed can give other lists with another standard library.
  std::uniform_int_distribution<int> cell(0, lattice);
  std::uniform_int_distribution<int> span(1, 3);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<OptCommand> records;
  for (std::size_t i = 0; i < n; ++i) {
    const int x = cell(rng) * 8, y = cell(rng) * 8;
    int w = span(rng) * 8, h = span(rng) * 8;
    const int odd = percent(rng);
    if (odd < 3) w = 0;
    if (odd >= 3 && odd < 5) h = -8;
    OptCommand r;
    // The shift by 16 puts some boxes at negative coordinates; cell 0 starts at -16 and cell 2 at
    // 0.
    r.x1 = static_cast<std::int16_t>(x - 16);
    r.y1 = static_cast<std::int16_t>(y - 16);
    r.x2 = static_cast<std::int16_t>(x - 16 + w);
    r.y2 = static_cast<std::int16_t>(y - 16 + h);
    r.mergeable = percent(rng) < 80;
    if (r.mergeable) {
      // Three colours and two opacities leave just six keys, so equal keys are frequent enough for
      // merges to happen.
      r.merge_key = std::uint64_t(percent(rng) % 3) << 32 | (percent(rng) < 90 ? 255 : 128);
      // Mostly plain fills; some with a value mode, some with a vertical or horizontal ramp.
      const int style = percent(rng);
      r.fill_style = style < 88 ? 0 : style < 92 ? 1 : style < 96 ? std::uint64_t{ksb::grad_dir::vertical} << 8
                                                                  : std::uint64_t{ksb::grad_dir::horizontal} << 8;
      // Only colour 0 at opacity 255 may be flagged, which matches how the hand-written cases
      // build their background fills.
      r.background_fill = (r.merge_key >> 32) == 0 && (r.merge_key & 0xFF) == 255 && percent(rng) < 70;
    }
    // Drawn independently of the opacity in the key, so records with equal keys can differ here
    // and exercise the rule for the opaque flag of a union.
    r.opaque = percent(rng) < 60;
    r.dynamic = percent(rng) < 8;
    r.moving = percent(rng) < 4;
    r.overlay = percent(rng) < 5 ? 1 : 0;
    if (percent(rng) < 15) r.runtime_ancestors = {static_cast<std::uint32_t>(percent(rng) % 2)};
    // Often a neighbour of an earlier record: same fill, sharing its right or bottom edge.
    if (!records.empty() && percent(rng) < 40) {
      const OptCommand& base = records[std::uniform_int_distribution<std::size_t>(0, records.size() - 1)(rng)];
      // All fields the merge compares are copied from the base, otherwise few neighbours could
      // join. The background flag goes along so that it stays consistent with the copied key.
      // Opaque, dynamic and moving keep their own draws, so some neighbours still must not join.
      r.merge_key = base.merge_key;
      r.fill_style = base.fill_style;
      r.runtime_ancestors = base.runtime_ancestors;
      r.overlay = base.overlay;
      r.mergeable = base.mergeable;
      r.background_fill = base.background_fill;
      // Starting exactly at the base's right edge with the same y range gives a full shared edge;
      // the other branch does the same below the bottom edge. The earlier box is overwritten, and
      // an empty or inverted base can pass its odd extent on.
      if (percent(rng) < 50) {
        r.y1 = base.y1;
        r.y2 = base.y2;
        r.x1 = base.x2;
        r.x2 = static_cast<std::int16_t>(base.x2 + span(rng) * 8);
      } else {
        r.x1 = base.x1;
        r.x2 = base.x2;
        r.y1 = base.y2;
        r.y2 = static_cast<std::int16_t>(base.y2 + span(rng) * 8);
      }
    }
    r.source_index = i;
    records.push_back(std::move(r));
  }
  return records;
}

// ---- Edge cases ------------------------------------------------------------------------------

TEST(CommandPasses, NothingChangesWithoutPassesOrCommands) {
  const PassOptions off{false, false, false, false};
  // These two boxes share a full edge and would join if merging ran, so an unchanged list shows
  // that the switches are obeyed.
  std::vector<OptCommand> records = numbered({fill_record(0, 0, 10, 10), fill_record(10, 0, 20, 10)});
  const std::vector<OptCommand> before = records;
  CommandPassResult run = run_command_passes(records, off);
  EXPECT_TRUE(run.outcome.has_value());
  EXPECT_EQ(records, before);
  EXPECT_EQ(run.index_map, (std::vector<CommandMapEntry>{{true, 0}, {true, 1}}));
  std::vector<OptCommand> empty;
  run = run_command_passes(empty, PassOptions{});
  EXPECT_TRUE(run.outcome.has_value());
  EXPECT_TRUE(run.index_map.empty());
}

TEST(CommandPasses, TheLimitIs8192Commands) {
  // A list of exactly 8192 records must still be processed; the refusal starts at 8193.
  std::vector<OptCommand> at_limit;
  for (std::size_t i = 0; i < kCommandPassLimit; ++i) at_limit.push_back(fill_record(0, 0, 10, 10));
  at_limit = numbered(std::move(at_limit));
  CommandPassResult run = run_command_passes(at_limit, PassOptions{});
  EXPECT_TRUE(run.outcome.has_value());
  EXPECT_EQ(at_limit.size(), 1u);  // every copy but the last lies under the last
  EXPECT_EQ(at_limit[0].source_index, kCommandPassLimit - 1);
  // Occlusion removes 8191 copies, leaving one record, so the later passes have nothing to count.
  // The survivor is the last copy because only later records hide earlier ones.
  EXPECT_EQ(run.counts, (PassCounts{kCommandPassLimit - 1, 0, 0}));

  std::vector<OptCommand> past;
  // The `<=` adds one record more than the limit, giving 8193.
  for (std::size_t i = 0; i <= kCommandPassLimit; ++i) past.push_back(fill_record(0, 0, 10, 10));
  past = numbered(std::move(past));
  const std::vector<OptCommand> before = past;
  run = run_command_passes(past, PassOptions{});
  ASSERT_FALSE(run.outcome.has_value());
  EXPECT_EQ(run.outcome.error(), "command count 8193 exceeds pass limit 8192");
  EXPECT_EQ(past, before);
  // A refused list still gets a complete identity map, so a caller can renumber its indices
  // without treating the error as a special case.
  ASSERT_EQ(run.index_map.size(), 8193u);
  EXPECT_EQ(run.index_map[8192], (CommandMapEntry{true, 8192}));
  EXPECT_EQ(run.counts, PassCounts{});
}

TEST(CommandPasses, OcclusionCases) {
  OptCommand blit = other_record(0, 0, 10, 10, true);  // a blit_opaque without slot
  // It hides nothing because it is not opaque. The dynamic flag is not the reason: the last case
  // has an occluder that is both opaque and dynamic, and it does hide the fill.
  OptCommand bound_blit = other_record(0, 0, 10, 10, false);
  bound_blit.dynamic = true;
  OptCommand overlay_blit = blit;
  overlay_blit.overlay = 1;
  OptCommand moving_blit = blit;
  moving_blit.moving = true;
  OptCommand dynamic_occluder = blit;
  dynamic_occluder.dynamic = true;
  struct Case {
    const char* name;
    std::vector<OptCommand> records;
    std::vector<std::uint64_t> survivors;
  };
  // Survivors are source numbers, so {1} means the first record was dropped. The four one-pixel
  // cases each break a single side of the containment test, so a wrong comparison on one side
  // fails under its own name.
  const Case cases[] = {
      {"covered exactly by a later opaque blit", {fill_record(0, 0, 10, 10), blit}, {1}},
      {"a blit with a state slot hides nothing", {fill_record(0, 0, 10, 10), bound_blit}, {0, 1}},
      {"one pixel short on the left", {fill_record(0, 0, 10, 10), other_record(1, 0, 10, 10, true)}, {0, 1}},
      {"one pixel short on the top", {fill_record(0, 0, 10, 10), other_record(0, 1, 10, 10, true)}, {0, 1}},
      {"one pixel short on the right", {fill_record(0, 0, 10, 10), other_record(0, 0, 9, 10, true)}, {0, 1}},
      {"one pixel short on the bottom", {fill_record(0, 0, 10, 10), other_record(0, 0, 10, 9, true)}, {0, 1}},
      {"an empty box is never dropped", {fill_record(5, 5, 5, 9), blit}, {0, 1}},
      {"an earlier occluder hides nothing", {blit, fill_record(2, 2, 8, 8)}, {0, 1}},
      {"overlays and others never occlude each other", {fill_record(0, 0, 10, 10), overlay_blit}, {0, 1}},
      {"a moving occluder hides nothing", {fill_record(0, 0, 10, 10), moving_blit}, {0, 1}},
      {"an occluder's own dynamic flag is not asked", {fill_record(2, 2, 8, 8), dynamic_occluder}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OptCommand> records = numbered(c.records);
    run_occlusion_pass(records);
    EXPECT_EQ(sources_of(records), c.survivors);
  }
}

TEST(CommandPasses, BackgroundFillCases) {
  // The pass goes by the background_fill flag, so setting colour 0 alone would not make a record
  // eligible.
  const auto bg = [](std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    OptCommand r = fill_record(x1, y1, x2, y2, 0);
    r.background_fill = true;
    return r;
  };
  OptCommand dynamic_bg = bg(0, 0, 10, 10);
  dynamic_bg.dynamic = true;
  OptCommand overlay_bg = bg(0, 0, 10, 10);
  overlay_bg.overlay = 1;
  struct Case {
    const char* name;
    std::vector<OptCommand> records;
    std::vector<std::uint64_t> survivors;
  };
  // The edge and one-pixel cases pin down the strict comparison: a box starting at x = 10 leaves
  // the fill over 0..10 redundant, while one starting at x = 9 shows beneath it and the fill must
  // stay.
  const Case cases[] = {
      {"over the bare background", {bg(0, 0, 10, 10)}, {}},
      {"touching an earlier box along an edge", {fill_record(10, 0, 20, 10, 0xF00), bg(0, 0, 10, 10)}, {0}},
      {"overlapping an earlier box by one pixel", {fill_record(9, 0, 20, 10, 0xF00), bg(0, 0, 10, 10)}, {0, 1}},
      {"two stacked over the bare background", {bg(0, 0, 10, 10), bg(0, 0, 10, 10)}, {}},
      {"over an earlier background fill only", {bg(0, 0, 20, 20), bg(5, 5, 10, 10)}, {}},
      {"a later box does not count", {bg(0, 0, 10, 10), fill_record(0, 0, 10, 10, 0xF00)}, {1}},
      {"a dynamic fill stays", {dynamic_bg}, {0}},
      {"an overlay fill stays", {overlay_bg}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OptCommand> records = numbered(c.records);
    run_background_fill_pass(records);
    EXPECT_EQ(sources_of(records), c.survivors);
  }
}

TEST(CommandPasses, MergeCases) {
  // Lies inside the second fill, which is painted after it. Joining that fill into the first would
  // move it beneath the text and make the text appear.
  OptCommand text = other_record(12, 2, 18, 8);
  OptCommand text_outside = other_record(40, 40, 50, 50);
  OptCommand half = fill_record(10, 0, 20, 10, 0xFF, 128);
  OptCommand ancestor = fill_record(10, 0, 20, 10);
  ancestor.runtime_ancestors = {3};
  OptCommand overlay = fill_record(10, 0, 20, 10);
  overlay.overlay = 1;
  OptCommand gradient = fill_record(10, 0, 20, 10);
  // Shared with gradient_a below, so one value serves both the mismatch case against a plain fill
  // and the case where equal gradients join.
  gradient.fill_style = std::uint64_t{0x00FF00} << 32 | 1 << 8;
  OptCommand value_mode = fill_record(10, 0, 20, 10);
  value_mode.fill_style = 1;
  OptCommand gradient_a = fill_record(0, 0, 10, 10);
  gradient_a.fill_style = gradient.fill_style;
  // Ramps along y (vertical) and along x (horizontal), each ten pixels long.
  const auto ramp = [](std::int16_t x1, std::int16_t y1, std::uint32_t dir) {
    OptCommand r = fill_record(x1, y1, static_cast<std::int16_t>(x1 + 10), static_cast<std::int16_t>(y1 + 10));
    r.fill_style = std::uint64_t{0x0000FF} << 32 | std::uint64_t{dir} << 8;
    return r;
  };
  const std::uint32_t vertical = ksb::grad_dir::vertical;
  const std::uint32_t horizontal = ksb::grad_dir::horizontal;
  using Box = DrawBox;
  struct Case {
    const char* name;
    std::vector<OptCommand> records;
    std::vector<Box> boxes;
  };
  // Boxes are listed in surviving order, with a union at the place of its earlier member. The A,
  // B, C case fixes the order of trying: A meets B first and grows to 20 wide, so C at 10 wide no
  // longer fits. Trying C first would give (0, 0, 10, 20) and leave B alone.
  const Case cases[] = {
      {"three in a row become one in a single sweep",
       {fill_record(0, 0, 10, 10), fill_record(10, 0, 20, 10), fill_record(20, 0, 30, 10)},
       {{0, 0, 30, 10}}},
      {"A and B join; C below A no longer shares a whole edge",
       {fill_record(0, 0, 10, 10), fill_record(10, 0, 20, 10), fill_record(0, 10, 10, 20)},
       {{0, 0, 20, 10}, {0, 10, 10, 20}}},
      {"a text in between over the union keeps them apart",
       {fill_record(0, 0, 10, 10), text, fill_record(10, 0, 20, 10)},
       {{0, 0, 10, 10}, {12, 2, 18, 8}, {10, 0, 20, 10}}},
      {"a text in between outside the union does not",
       {fill_record(0, 0, 10, 10), text_outside, fill_record(10, 0, 20, 10)},
       {{0, 0, 20, 10}, {40, 40, 50, 50}}},
      {"different opacity", {fill_record(0, 0, 10, 10), half}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
      {"different runtime ancestors", {fill_record(0, 0, 10, 10), ancestor}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
      {"different overlay", {fill_record(0, 0, 10, 10), overlay}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
      {"different gradient", {fill_record(0, 0, 10, 10), gradient}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
      {"different value mode", {fill_record(0, 0, 10, 10), value_mode}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
      {"equal gradients join", {gradient_a, gradient}, {{0, 0, 20, 10}}},
      {"vertical ramps side by side join", {ramp(0, 0, vertical), ramp(10, 0, vertical)}, {{0, 0, 20, 10}}},
      {"vertical ramps stacked stay apart", {ramp(0, 0, vertical), ramp(0, 10, vertical)},
       {{0, 0, 10, 10}, {0, 10, 10, 20}}},
      {"horizontal ramps stacked join", {ramp(0, 0, horizontal), ramp(0, 10, horizontal)}, {{0, 0, 10, 20}}},
      {"horizontal ramps side by side stay apart", {ramp(0, 0, horizontal), ramp(10, 0, horizontal)},
       {{0, 0, 10, 10}, {10, 0, 20, 10}}},
      {"identical boxes do not join", {fill_record(0, 0, 10, 10), fill_record(0, 0, 10, 10)},
       {{0, 0, 10, 10}, {0, 0, 10, 10}}},
      {"stacked vertically, later first", {fill_record(0, 10, 10, 20), fill_record(0, 0, 10, 10)}, {{0, 0, 10, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<OptCommand> records = numbered(c.records);
    run_merge_pass(records);
    std::vector<Box> boxes;
    for (const OptCommand& r : records) boxes.push_back({r.x1, r.y1, r.x2, r.y2});
    EXPECT_EQ(boxes, c.boxes);
  }
}

TEST(CommandPasses, MergedBoxesStayOpaqueOnlyWhenBothWere) {
  std::vector<OptCommand> records = numbered({fill_record(0, 0, 10, 10), fill_record(10, 0, 20, 10)});
  // The keys remain equal after this change, so the records still join and only the resulting flag
  // is in question.
  records[1].opaque = false;
  run_merge_pass(records);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].opaque);
}

TEST(CommandPasses, TheIndexMapFollowsDropsAndMoves) {
  // 0 lies under 1; 2 and 3 join; 4 stays.
  std::vector<OptCommand> records = numbered({fill_record(0, 0, 10, 10), other_record(0, 0, 10, 10, true),
                                              fill_record(20, 0, 30, 10), fill_record(30, 0, 40, 10),
                                              other_record(50, 50, 60, 60)});
  const CommandPassResult run = run_command_passes(records, PassOptions{});
  EXPECT_TRUE(run.outcome.has_value());
  // Positions count survivors only: record 1 moves to 0, the union of 2 and 3 sits at 1 under
  // source 2, and record 4 moves to 2. Dropped records have position 0, so the kept flag must be
  // read before the position.
  EXPECT_EQ(run.index_map, (std::vector<CommandMapEntry>{{false, 0}, {true, 0}, {true, 1}, {false, 0}, {true, 2}}));
  EXPECT_EQ(run.counts, (PassCounts{1, 0, 1}));
}

TEST(CommandPasses, CountWhatEachPassRemoved) {
  // Placed first, so nothing lies beneath it and the background pass removes it. No later box
  // covers it, which keeps the occlusion count at 0.
  OptCommand background = fill_record(0, 0, 10, 10, 0);
  background.background_fill = true;
  std::vector<OptCommand> records =
      numbered({background, fill_record(20, 0, 30, 10), fill_record(30, 0, 40, 10), other_record(50, 50, 60, 60)});
  const CommandPassResult run = run_command_passes(records, PassOptions{});
  EXPECT_TRUE(run.outcome.has_value());
  EXPECT_EQ(run.counts, (PassCounts{0, 1, 1}));
  EXPECT_EQ(records.size(), 2u);
}

// ---- Against the reference -------------------------------------------------------------------

/// Compares the survivors whole (position, box, flags, source index); returns how many
/// records the passes removed.
std::size_t expect_same_as_reference(std::vector<OptCommand> records, const PassOptions& options) {
  const std::size_t before = records.size();
  // The passes work in place, so the reference needs its own copy taken before either side runs.
  std::vector<OptCommand> expected = records;
  reference_passes(expected, options);
  const CommandPassResult run = run_command_passes(records, options);
  EXPECT_TRUE(run.outcome.has_value());
  // Each removed record must be counted by exactly one pass, so the three counts add up to the
  // drop in size.
  EXPECT_EQ(run.counts.occlusion_culled + run.counts.background_fills_removed + run.counts.rects_merged,
            before - records.size());
  EXPECT_EQ(records.size(), expected.size());
  // The comparison below indexes both lists with one position, so unequal sizes must end it here.
  // The failure is already recorded by then.
  if (records.size() != expected.size()) return 0;
  for (std::size_t p = 0; p < records.size(); ++p) {
    EXPECT_EQ(records[p], expected[p]) << "at " << p;
    if (records[p] != expected[p]) return 0;
  }
  return before - records.size();
}

TEST(CommandPasses, MatchTheReferenceOnThousandsOfSmallLists) {
  std::mt19937 rng(20240611);
  const PassOptions every[] = {{true, true, true, false}, {false, false, true, false}, {true, false, false, false},
                               {false, true, false, false}};
  std::size_t removed[4] = {};
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    // Sizes run from 1 to 60 and lattices from 2 to 10. The option set turns with period 4, which
    // divides 60, so each set sees only every fourth size: the first gets 1, 5, up to 57. Changing
    // the 60 changes which sizes a set meets.
    const std::size_t n = 1 + static_cast<std::size_t>(round % 60);
    const int lattice = 2 + round % 9;
    removed[round % 4] += expect_same_as_reference(random_records(rng, n, lattice), every[round % 4]);
    // EXPECT failures do not stop a test, so without this check one broken pass would report
    // thousands of mismatches. The trace names the first failing round.
    if (::testing::Test::HasFailure()) return;
  }
  // Every pass has had real work to do.
  for (std::size_t k = 0; k < 4; ++k) EXPECT_GT(removed[k], 500u) << k;
}

TEST(CommandPasses, MatchTheReferenceOnLongLists) {
  std::mt19937 rng(7);
  const std::size_t sizes[] = {500, 1000, 2000};
  for (std::size_t n : sizes) {
    // The same number of records is spread over grids of growing size, from heavy overlap at 6 to
    // sparse boxes at 120, which varies how many candidates each record has to be checked against.
    for (int lattice : {6, 30, 120}) {
      SCOPED_TRACE(std::to_string(n) + " records, lattice " + std::to_string(lattice));
      EXPECT_GT(expect_same_as_reference(random_records(rng, n, lattice), PassOptions{}), 0u);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(CommandPasses, MatchTheReferenceAtTheLimit) {
  std::mt19937 rng(8192);
  std::vector<OptCommand> records = random_records(rng, kCommandPassLimit, 100);
  // Merging runs alone first because with all passes on, occlusion would thin the list before the
  // merge sees it. This way the merge gets all 8192 records. The list is copied here and moved
  // only in the second call.
  EXPECT_GT(expect_same_as_reference(records, PassOptions{false, false, true, false}), 0u);
  EXPECT_GT(expect_same_as_reference(std::move(records), PassOptions{}), 0u);
}

}  // namespace
}  // namespace kav
