/*
 * Checks diff_bundles and bundle_diff_text on small hand-made inspections, without packing real
 * bundles. Each test starts from the same document, alters a copy of a Side and passes the pair
 * through diff, which supplies fixed paths. The raw bytes and the inspection are set
 * independently, so a test has to change the bytes itself whenever it wants a verdict other than
 * identical. Between them the tests cover the choice of verdict, the exact records and text, the
 * rounding of percentages and the output for equal bundles.
 */
#include "compiler/bundle/bundle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

namespace kav {
namespace {

using nlohmann::json;
using Actions = std::map<std::uint32_t, SceneActionSummary>;

/// An inspection document with a scene (id 0, one bind of type i32) and three members.
json document() {
  // The tests reach members by position: 0 is the ksb, 1 the krb and 2 the requirements row.
  // Reordering them would change what the cases below exercise. The storage figures repeat the
  // member sizes but are separate values.
  return json::parse(R"({
    "identity": {"target_profile_id": 7, "version_major": 1, "version_minor": 2},
    "members": [{"kind": "ksb", "id": 0, "bytes": 1024, "content_id": 1, "version_major": 2, "version_minor": 7},
                {"kind": "krb", "id": 0, "bytes": 512, "content_id": 2, "version_major": 1, "version_minor": 4},
                {"kind": "requirements", "id": 0, "bytes": 80, "content_id": 3, "version_major": 1, "version_minor": 0}],
    "scenes": [{"id": 0, "bindings": [{"id": 3, "type": "i32"}]}],
    "storage": {"ksb_bytes": 1024, "krb_bytes": 512, "kfb_bytes": 0, "kmd_bytes": 0}})");
}

// The defaults for doc and actions let a test write Side{ByteBuffer(1000, 1)} and get a full side
// in which only the bytes were chosen.
struct Side {
  ByteBuffer bytes;
  json doc = document();
  // Filled by position: no callback ids, no metadata keys, five commands and has_kmd false, all
  // for scene 0.
  Actions actions{{0, SceneActionSummary{{}, {}, 5, false}}};
};

json diff(const Side& a, const Side& b) {
  return diff_bundles(BundleDiffSide{"old.kavb", a.bytes, a.doc, a.actions},
                      BundleDiffSide{"new.kavb", b.bytes, b.doc, b.actions});
}

TEST(BundleDiff, VerdictFollowsTheStrictestChange) {
  const Side base{ByteBuffer(1000, 1)};
  struct Case {
    std::string name;
    std::function<void(Side&)> change;
    std::string verdict;
  };
  // Apart from the first, each case also changes a byte. With equal bytes the identical row would
  // win at once and hide the change being tested.
  const Case cases[] = {
      {"same bytes", [](Side&) {}, "identical"},
      {"other bytes only", [](Side& s) { s.bytes[0] = 2; }, "hot_swap_assets"},
      {"image member changed", [](Side& s) { s.bytes[0] = 2; s.doc["members"][1]["bytes"] = 600; }, "hot_swap_assets"},
      {"font added",
       [](Side& s) {
         // The new font has no content id or versions, which are then read as 0. An added font is
         // no structural change, so a hot swap is still enough.
         s.bytes[0] = 2;
         s.doc["members"].push_back(json{{"kind", "kfb"}, {"id", 0}, {"bytes", 9}});
       },
       "hot_swap_assets"},
      {"image member removed", [](Side& s) { s.bytes[0] = 2; s.doc["members"].erase(1); }, "restart_required"},
      {"scene member changed", [](Side& s) { s.bytes[0] = 2; s.doc["members"][0]["content_id"] = 9; }, "restart_required"},
      {"version only", [](Side& s) { s.bytes[0] = 2; s.doc["members"][2]["version_minor"] = 1; }, "restart_required"},
      {"scene added", [](Side& s) { s.bytes[0] = 2; s.doc["scenes"].push_back(json{{"id", 1}}); }, "restart_required"},
      {"bind added",
       [](Side& s) {
         // Bind 3 stays as it was, so this is purely an addition and asks for a restart, not a
         // firmware update.
         s.bytes[0] = 2;
         s.doc["scenes"][0]["bindings"].push_back(json{{"id", 4}, {"type", "text"}});
       },
       "restart_required"},
      {"commands only", [](Side& s) { s.bytes[0] = 2; s.actions[0].command_count = 9; }, "hot_swap_assets"},
      {"scene removed", [](Side& s) { s.bytes[0] = 2; s.doc["scenes"] = json::array(); }, "firmware_update_required"},
      {"bind retyped", [](Side& s) { s.bytes[0] = 2; s.doc["scenes"][0]["bindings"][0]["type"] = "text"; },
       "firmware_update_required"},
      {"gains components", [](Side& s) { s.bytes[0] = 2; s.actions[0].has_kmd = true; }, "firmware_update_required"},
      {"profile", [](Side& s) { s.bytes[0] = 2; s.doc["identity"]["target_profile_id"] = 8; }, "firmware_update_required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one case's edits from leaking into the next.
    Side changed = base;
    c.change(changed);
    EXPECT_EQ(diff(base, changed)["compatibility"], c.verdict);
  }
}

TEST(BundleDiff, ListsEveryChangeWithItsReason) {
  Side before{ByteBuffer(1000, 1)};
  // With has_kmd true, callbacks are compared by key. Set against the table given to the other
  // side below, action 1 disappears, action 2 changes its key and action 3 is new, so one pair
  // covers all three outcomes.
  before.actions = {{0, SceneActionSummary{{}, {{1, 0xAAAA}, {2, 0xBBBB}}, 5, true}}};
  Side after = before;
  // Growing from 1000 to 1234 bytes gives the delta of 234 and the 23.4 percent expected below.
  after.bytes.resize(1234);
  after.doc["members"][0]["bytes"] = 1100;
  // Set along with the member size because the section delta is read from storage, while the
  // changed record is read from the member; both should give 1100 - 1024 = 76.
  after.doc["storage"]["ksb_bytes"] = 1100;
  // The format change outranks the bind and callback breaks that this pair also contains, so the
  // reason checked below is the one about the version.
  after.doc["identity"]["version_minor"] = 4;
  // Replaces the whole list, so bind 3 is gone and bind 5 is new: one break and one addition.
  after.doc["scenes"][0]["bindings"] = json::array({json{{"id", 5}, {"type", "color"}}});
  after.actions = {{0, SceneActionSummary{{}, {{2, 0xCCCC}, {3, 0xDDDD}}, 8, true}}};
  const json report = diff(before, after);
  EXPECT_EQ(report["compatibility_reason"],
            "binary format version changed; firmware must be updated together with the bundle");
  EXPECT_EQ(report["members"]["changed"],
            json::parse(R"([{"delta_bytes":76,"id":0,"kind":"ksb","new_bytes":1100,"new_content_id":1,
                             "old_bytes":1024,"old_content_id":1}])"));
  EXPECT_EQ(report["scenes"]["binding_breaks"],
            json::parse(R"([{"bind_id":3,"old_target":"i32","reason":"removed","scene_id":0}])"));
  EXPECT_EQ(report["scenes"]["binding_additions"], json::parse(R"([{"bind_id":5,"scene_id":0,"target":"color"}])"));
  EXPECT_EQ(report["scenes"]["action_breaks"],
            json::parse(R"([{"action_id":1,"old_key":"0x0000aaaa","reason":"callback_removed","scene_id":0},
                            {"action_id":2,"new_key":"0x0000cccc","old_key":"0x0000bbbb","reason":"callback_key_changed",
                             "scene_id":0}])"));
  EXPECT_EQ(report["scenes"]["action_additions"], json::parse(R"([{"action_id":3,"key":"0x0000dddd","scene_id":0}])"));
  EXPECT_EQ(report["scenes"]["command_deltas"],
            json::parse(R"([{"delta_commands":3,"new_commands":8,"old_commands":5,"scene_id":0}])"));
  EXPECT_EQ(report["summary"]["delta_bytes"], 234);
  // Exact equality holds because the value is rounded to 2340 before the last division by 100,
  // which gives the same double as the literal 23.4.
  EXPECT_EQ(report["summary"]["delta_percent"], 23.4);
  EXPECT_EQ(report["summary"]["ksb_delta_bytes"], 76);
  EXPECT_EQ(report["summary"]["format_changed"], true);

  const std::string text = bundle_diff_text(report);
  // Compares the whole text, so it also pins the order of the sections and the fact that the
  // additions and the command delta found above are not printed.
  EXPECT_EQ(text,
            "Compatibility: firmware_update_required (binary format version changed; firmware must be updated "
            "together with the bundle)\n"
            "Bundle size:   1000 B -> 1234 B (+234 B, +23.40%)\n"
            "Section delta: KSB +76 B | KFB +0 B | KRB +0 B | KMD +0 B\n"
            "Binding breaks (1):\n"
            "  - {\"bind_id\":3,\"old_target\":\"i32\",\"reason\":\"removed\",\"scene_id\":0}\n"
            "Action/callback breaks (2):\n"
            "  - {\"action_id\":1,\"old_key\":\"0x0000aaaa\",\"reason\":\"callback_removed\",\"scene_id\":0}\n"
            "  - {\"action_id\":2,\"new_key\":\"0x0000cccc\",\"old_key\":\"0x0000bbbb\",\"reason\":\"callback_key_changed\","
            "\"scene_id\":0}\n"
            "Changed members (1):\n"
            "  - ksb#0: 1024 B -> 1100 B (+76 B)\n");
}

TEST(BundleDiff, PercentagesRoundToHundredthsKeepingTheSign) {
  struct Case {
    std::size_t before, after;
    double percent;
    std::string text;
  };
  // A gain and a loss of a third check rounding on both sides of zero. The third case loses 0.0001
  // percent, which rounds to zero but keeps its minus sign; the last has no change and must stay
  // positive.
  const Case cases[] = {{3, 4, 33.33, "+33.33%"}, {3, 2, -33.33, "-33.33%"}, {1000000, 999999, -0.0, "-0.00%"},
                        {5, 5, 0.0, "+0.00%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const Side a{ByteBuffer(c.before, 0)};
    Side b{ByteBuffer(c.after, 0)};
    const json report = diff(a, b);
    const double percent = report["summary"]["delta_percent"].get<double>();
    EXPECT_EQ(percent, c.percent);
    // Needed beside the equality check, because -0.0 == 0.0 is true and a lost sign would go
    // unnoticed.
    EXPECT_EQ(std::signbit(percent), std::signbit(c.percent));
    EXPECT_NE(bundle_diff_text(report).find(c.text), std::string::npos);
  }
  // Checks that the sign of zero also survives being written as JSON. The indexed value lives
  // inside the temporary report, which lasts until the end of the full expression, so it is still
  // valid when write_json reads it.
  EXPECT_EQ(write_json(diff(Side{ByteBuffer(1000000, 0)}, Side{ByteBuffer(999999, 0)})["summary"]["delta_percent"],
                       JsonStyle::Compact),
            "-0.0");
}

// With no breaks or changed members, the list headings must be left out entirely, which leaves
// only the three fixed lines.
TEST(BundleDiff, IdenticalBundlesPrintThreeLines) {
  const Side same{ByteBuffer(10, 1)};
  EXPECT_EQ(bundle_diff_text(diff(same, same)),
            "Compatibility: identical (bundles are byte-for-byte identical)\n"
            "Bundle size:   10 B -> 10 B (+0 B, +0.00%)\n"
            "Section delta: KSB +0 B | KFB +0 B | KRB +0 B | KMD +0 B\n");
}

}  // namespace
}  // namespace kav
