// Writes well-formed bundles of every member kind as the bundle inspection target's first
// corpus: a deployable application (scene with binds, references, timelines and a rig, its
// component member, a font, resources with a grouped-DEFLATE animation) and an external
// animation asset bundle.

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/bundle/bundle_test_support.h"

namespace {

using namespace kav;
using namespace kav::testing;

void save(const std::string& dir, const std::string& name, const ByteBuffer& bytes) {
  const std::string path = dir + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// One grouped-DEFLATE animation of two 4-byte frames in one group.
ByteBuffer animation() {
  // The append order is the file layout: header, two frame rows, the deflate header, one group
  // row, then the group's data. The offset computed below depends on that order.
  ByteBuffer out;
  append_record(out, Record(krb::anim_header::structure)
                         .set(krb::anim_header::frame_count, 2)
                         .set(krb::anim_header::flags, krb::anim_flag::deflate_groups));
  // The frames cover bytes 0 to 4 and 4 to 8, which together fill the group's raw_size of 8 and
  // also equal max_group_bytes. Changing a frame's size means changing all three.
  for (std::uint32_t off : {0u, 4u})
    append_record(out, Record(krb::anim_frame::structure)
                           .set(krb::anim_frame::duration_ms, 40)
                           .set(krb::anim_frame::qoi_off, off)
                           .set(krb::anim_frame::qoi_size, 4));
  append_record(out, Record(krb::anim_deflate_header::structure)
                         .set(krb::anim_deflate_header::group_count, 1)
                         .set(krb::anim_deflate_header::max_group_bytes, 8));
  // Taken before the group row is appended, so the row's own size is added to make data_off point
  // just behind it, where the data begins.
  const std::uint32_t data = static_cast<std::uint32_t>(out.size() + krb::anim_deflate_group::structure.size);
  append_record(out, Record(krb::anim_deflate_group::structure)
                         .set(krb::anim_deflate_group::data_off, data)
                         .set(krb::anim_deflate_group::data_size, 6)
                         .set(krb::anim_deflate_group::raw_size, 8)
                         .set(krb::anim_deflate_group::frame_count, 2));
  // Six equal filler bytes stand in for the compressed data; their number must match data_size
  // above.
  out.resize(out.size() + 6, 0x78);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  TestScene scene;
  scene.binds = {{1, ksb::bind_type::text, 0}};
  // These ids meet their counterparts further down: 1 and 2 are entries of the resource member,
  // and 0xF0 is the id the font member is built with.
  scene.refs = {TestRef{1}, TestRef{2, ksb::resource_kind::anim}, TestRef{0xF0, ksb::resource_kind::font}};
  scene.clips = std::vector<TestClip>{TestClip{1, 200, 0, 2}};
  scene.track_springs = {0, 100};
  scene.keys = 4;
  scene.joints = {TestJoint{1}, TestJoint{2, 0}};
  scene.constraints = {static_cast<std::uint8_t>(ksb::rig_constraint_target::morph)};
  const ByteBuffer anim = animation();
  // Sixteen filler bytes come first, so the animation starts at offset 16. The second TestResource
  // below repeats that 16 next to the animation's size, so a longer prefix must be changed in both
  // places.
  ByteBuffer data(16, 1);
  data.insert(data.end(), anim.begin(), anim.end());
  const ByteBuffer resources = build_resources(
      {TestResource{1}, TestResource{2, common::codec::anim_qoi, 4, 4, 16, static_cast<std::uint32_t>(anim.size())}}, data);
  save(dir, "application",
       build_bundle({member(kavb::member_kind::ksb, 0, scene.build()),
                     member(kavb::member_kind::kmd, 0, build_components(0, scene.content_id)),
                     member(kavb::member_kind::kfb, 0, build_font(0xF0)), member(kavb::member_kind::krb, 0, resources)},
                    kavb::feature::deployable));
  // Two resource members are numbered 0 and 1 but built from the same arguments, so they differ
  // only in that index.
  std::vector<BundleMember> assets;
  for (std::uint16_t i = 0; i < 2; ++i)
    assets.push_back(member(kavb::member_kind::krb, i, build_resources({TestResource{0xAA}}, ByteBuffer(16, 2), 0xAA)));
  // One hash for each member pushed above, equal to the 0xAA passed to build_resources; another
  // member needs another entry here.
  const std::uint32_t hashes[] = {0xAA, 0xAA};
  save(dir, "assets", *write_bundle_with_name_hashes(assets, kavb::version.major, kavb::feature::external_animation.minor, hashes));
  return 0;
}
