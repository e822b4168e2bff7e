/*
 * Checks that bundle_byte_breakdown splits a bundle's length into member payload and the rest, and
 * gives nothing when the header or directory does not hold together. The inputs come from the
 * bundle writer, except for the empty directory, which is built by hand. Expected sizes therefore
 * follow the writer's layout: a 32-byte header, 24 bytes per directory entry and members at
 * multiples of 64. Refusals are provoked by small changes to a valid bundle.
 */
#include "compiler/binary/binary.h"

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/binary/binary_test_support.h"

namespace kav {
namespace {

using testing::put_le;
using testing::scene_member;
using testing::test_catalog;

// The result is dereferenced unchecked, so the list must be one the writer accepts: not empty, one
// target profile, no repeated kind and id pair.
ByteBuffer bundle_of(const std::vector<BundleMember>& members) {
  return *write_bundle_members(members, 1, 2);
}

// The directory ends at 32 + 24 = 56 and the member starts at 64, so 64 of the 164 bytes are
// overhead.
TEST(BundleByteBreakdown, SplitsOneMemberBundle) {
  auto breakdown = bundle_byte_breakdown(bundle_of({scene_member("a.ksb", 0, 100)}));
  ASSERT_TRUE(breakdown);
  EXPECT_EQ(breakdown->dump(),
            R"({"bundle_bytes":164,"headers_and_alignment_bytes":64,"member_payload_bytes":100,)"
            R"("members":[{"bytes":100,"id":0,"kind":1}]})");
}

TEST(BundleByteBreakdown, PartsAddUpToTheFileSize) {
  ProjectRequirements needs;
  needs.scene_count = 2;
  const std::vector<BundleMember> members{
      scene_member("a.ksb", 0, 100), scene_member("b.ksb", 4, 48),
      BundleMember{"r.krb", testing::make_member(test_catalog().krb, 200), 2, 0}};
  auto bundle = write_bundle_with_requirements(members, 1, 2, needs);
  ASSERT_TRUE(bundle);
  auto breakdown = bundle_byte_breakdown(*bundle);
  ASSERT_TRUE(breakdown);
  const auto& b = *breakdown;
  EXPECT_EQ(b["bundle_bytes"].get<std::uint64_t>(), bundle->size());
  // The last 80 bytes are the requirements member the writer appends, which counts as payload like
  // the caller's three.
  EXPECT_EQ(b["member_payload_bytes"].get<std::uint64_t>(), 100u + 48u + 200u + 80u);
  EXPECT_EQ(b["member_payload_bytes"].get<std::uint64_t>() +
                b["headers_and_alignment_bytes"].get<std::uint64_t>(),
            bundle->size());
  EXPECT_EQ(b["members"].dump(),
            R"([{"bytes":100,"id":0,"kind":1},{"bytes":48,"id":4,"kind":1},)"
            R"({"bytes":200,"id":0,"kind":2},{"bytes":80,"id":0,"kind":5}])");
}

TEST(BundleByteBreakdown, GivesNothingForBytesThatAreNotABundle) {
  // The directory ends at 80, the members fill 128 to 228 and 256 to 304, and 304 is the file
  // size. The patched values sit around these limits: offset 200 falls inside the first member,
  // 228 just touches it, and size 49 ends at 305.
  const ByteBuffer valid = bundle_of({scene_member("a.ksb", 0, 100), scene_member("b.ksb", 1, 48)});
  struct Case { std::string name; std::function<void(ByteBuffer&)> mutate; bool breaks; };
  const Case cases[] = {
      {"valid", [](ByteBuffer&) {}, false},
      {"31 bytes", [](ByteBuffer& b) { b.resize(31); }, true},
      {"member magic", [](ByteBuffer& b) { b[1] = 'S'; b[2] = 'B'; b[3] = '1'; }, true},
      {"total_size one less", [](ByteBuffer& b) { put_le(b, 8, b.size() - 1, 4); }, true},
      {"more entries than fit", [](ByteBuffer& b) { put_le(b, 16, 20, 2); }, true},
      {"largest count", [](ByteBuffer& b) { put_le(b, 16, 65535, 2); }, true},
      {"second inside the first", [](ByteBuffer& b) { put_le(b, 56 + 4, 200, 4); }, true},
      {"member inside the directory", [](ByteBuffer& b) { put_le(b, 32 + 4, 40, 4); }, true},
      {"member past the end", [](ByteBuffer& b) { put_le(b, 56 + 8, 49, 4); }, true},
      {"size overflows", [](ByteBuffer& b) { put_le(b, 56 + 8, 0xffffffff, 4); }, true},
      {"members touching", [](ByteBuffer& b) { put_le(b, 56 + 4, 228, 4); }, false},
      {"wrong crc", [](ByteBuffer& b) { b[12] ^= 0xff; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteBuffer bytes = valid;
    c.mutate(bytes);
    EXPECT_EQ(bundle_byte_breakdown(bytes).has_value(), !c.breaks);
  }
}

// The writer refuses an empty list, so the header is made by hand: magic, total_size 32 and a
// section count left at zero.
TEST(BundleByteBreakdown, EmptyDirectoryGivesNoMembers) {
  ByteBuffer bytes(32, 0);
  bytes[0] = 'K'; bytes[1] = 'A'; bytes[2] = 'V'; bytes[3] = 'B';
  put_le(bytes, 8, 32, 4);
  auto breakdown = bundle_byte_breakdown(bytes);
  ASSERT_TRUE(breakdown);
  EXPECT_EQ(breakdown->dump(),
            R"({"bundle_bytes":32,"headers_and_alignment_bytes":32,"member_payload_bytes":0,"members":[]})");
}

}  // namespace
}  // namespace kav
