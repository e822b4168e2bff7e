/*
 * Turns small structs of fields into finished member payloads and bundles, and ends the process
 * when a writer refuses one. Fields go through a Record into a byte buffer, section_of wraps the
 * buffer with its type and count, container seals the sections as a member, and build_bundle packs
 * members together. The builders do not cross-check their input, so a test may state ids, slots or
 * ranges that disagree. Sections and members are passed on in the order they were pushed.
 */
#pragma once
// Members and bundles built from a few fields, for the tests of the bundle
// area: every record is laid out through the catalog's handles and every
// container by the real writers, so a test states only what it varies.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/workspace.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/kfb.h"
#include "format/kmd.h"
#include "format/krb.h"
#include "format/ksb.h"

namespace kav::testing {

// Shared by the member containers and by the requirements member that build_bundle makes for an
// empty list, so both state the same profile.
inline constexpr std::uint32_t kTestProfile = 7;

// Appends to the end of `out`, so the order of calls is the row order of a table. The const
// reference lets callers pass a temporary Record built in the same expression.
template <typename S>
void append_record(ByteBuffer& out, const Record<S>& record) {
  auto added = record.append_to(out);
  // A refusal stops the test process at once, which lets the builders return plain buffers instead
  // of results that each test would have to unwrap.
  if (!added) std::abort();
}

// The count is the caller's word and is not derived from `data`: a table passes its number of
// rows, while raw resource bytes pass 0. The type code and the required mark come from one spec,
// so they cannot drift apart.
inline ContainerSection section_of(const SectionSpec& spec, ByteBuffer data, std::uint32_t count) {
  ContainerSection section;
  section.data = std::move(data);
  section.count = count;
  section.section_type = spec.type_code;
  section.required = spec.required;
  return section;
}

// Callers give the version as a pair, which lets TestScene vary the minor number while keeping the
// format's own major. A refusal by the writer aborts, so this cannot be used to test that refusal.
inline ByteBuffer container(std::uint32_t magic, FormatVersion version, std::uint32_t content_id,
                            const std::vector<ContainerSection>& sections, std::uint32_t profile = kTestProfile) {
  auto bytes = write_member_container(magic, version.major, version.minor, profile, content_id, sections, false);
  if (!bytes) std::abort();
  return *bytes;
}

// The defaults name one track starting at index 0. The track itself is not created from this: a
// test must also fill `track_springs` in TestScene, and two clips with a track each would use
// first_track 0 and 1.
struct TestClip {
  std::uint32_t id = 1;
  std::uint32_t duration_ms = 100;
  std::uint16_t first_track = 0;
  std::uint16_t track_count = 1;
  std::uint16_t flags = 0;
  std::uint16_t loop_delay_min_ms = 0;
  std::uint16_t loop_delay_max_ms = 0;
};

// Every joint starts with id 0, so a test with several joints must set the ids if they are to
// differ.
struct TestJoint {
  std::uint32_t id = 0;
  std::uint16_t parent_index = 0xFFFF;
  std::uint16_t flags = 0;
  // Written in the order x, y, rotation: element 0 goes to target_x_slot, 1 to target_y_slot and 2
  // to target_rot_slot.
  std::uint16_t targets[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  std::uint16_t spring_stiffness = 0;
};

// The default kind is image, so a font reference must say so. Position matters for fonts: font
// linking numbers them among the font references alone, so the list image, font, font gives the
// two fonts ordinals 0 and 1.
struct TestRef {
  std::uint32_t resource_id = 0;
  std::uint32_t kind = ksb::resource_kind::image;
  std::uint32_t flags = 0;
};

/// A scene member: metadata, `commands` opcodes, binds (id, type, slot), references and the
/// optional timeline and rig tables.
struct TestScene {
  // Goes into the metadata record only. The id in the bundle directory is given separately to
  // member(), so a test that needs the two to agree must pass the same number twice.
  std::uint16_t scene_id = 0;
  std::uint32_t color_profile = common::pixel_format::rgb565;
  std::uint16_t version_minor = ksb::feature::motion_extensions.minor;
  // Stored with the container rather than in the metadata record. A component member meant for
  // this scene needs the same value.
  std::uint32_t content_id = 0x5c5c;
  std::vector<std::uint32_t> commands{ksb::opcode::fill_rect};
  // Stated freely, not computed from `binds`: a bind to slot 5 is written unchanged even while
  // this says 4.
  std::uint16_t state_slots = 4;
  std::vector<std::tuple<std::uint16_t, std::uint32_t, std::uint16_t>> binds;
  std::vector<TestRef> refs;
  // No value leaves the timeline out altogether, while an empty vector still writes its sections
  // with no clips. Without a value, `track_springs` and `keys` have no effect.
  std::optional<std::vector<TestClip>> clips;
  std::vector<std::uint16_t> track_springs;  ///< one track per element
  std::uint32_t keys = 0;
  std::vector<TestJoint> joints;
  std::vector<std::uint8_t> constraints;  ///< each constraint's flags
  bool image_warp = false;

  // Metadata and commands are written for every scene, the other sections only when their field
  // asks for them. The method is const, so one TestScene can be built, changed and built again.
  [[nodiscard]] ByteBuffer build() const {
    std::vector<ContainerSection> sections;
    Record meta(ksb::scene_meta::structure);
    // The command and bind counts are taken from the vectors, so they match the sections written
    // below. The screen size is fixed at 320 by 240.
    meta.set(ksb::scene_meta::scene_id, scene_id)
        .set(ksb::scene_meta::screen_w, 320)
        .set(ksb::scene_meta::screen_h, 240)
        .set(ksb::scene_meta::color_profile, color_profile)
        .set(ksb::scene_meta::cmd_count, commands.size())
        .set(ksb::scene_meta::state_slot_count, state_slots)
        .set(ksb::scene_meta::bind_count, binds.size());
    ByteBuffer meta_bytes;
    append_record(meta_bytes, meta);
    // The single metadata record is given count 0 here, unlike the font metadata and the component
    // manifest, which are given 1.
    sections.push_back(section_of(ksb::section::scene_meta, meta_bytes, 0));
    ByteBuffer command_bytes;
    // Only the opcode is set on each record. An empty list still yields a commands section, with
    // no bytes and count 0.
    for (std::uint32_t opcode : commands) append_record(command_bytes, Record(ksb::command::structure).set(ksb::command::opcode, opcode));
    sections.push_back(section_of(ksb::section::commands, command_bytes, static_cast<std::uint32_t>(commands.size())));
    if (!binds.empty()) {
      ByteBuffer bytes;
      for (const auto& [id, type, slot] : binds)
        append_record(bytes, Record(ksb::bind_index_entry::structure)
                                 .set(ksb::bind_index_entry::bind_id, id)
                                 .set(ksb::bind_index_entry::type, type)
                                 .set(ksb::bind_index_entry::state_slot, slot));
      sections.push_back(section_of(ksb::section::bind_index, bytes, static_cast<std::uint32_t>(binds.size())));
    }
    if (!refs.empty()) {
      ByteBuffer bytes;
      for (const TestRef& ref : refs)
        append_record(bytes, Record(ksb::res_ref::structure)
                                 .set(ksb::res_ref::resource_id, ref.resource_id)
                                 .set(ksb::res_ref::kind, ref.kind)
                                 .set(ksb::res_ref::flags, ref.flags));
      sections.push_back(section_of(ksb::section::res_refs, bytes, static_cast<std::uint32_t>(refs.size())));
    }
    // The three timeline sections go in together, even when there are no tracks or keys. One
    // default clip with `track_springs` left empty therefore names track 0 of a table that has no
    // rows.
    if (clips) {
      ByteBuffer clip_bytes, track_bytes, key_bytes;
      for (const TestClip& clip : *clips)
        append_record(clip_bytes, Record(ksb::timeline_clip::structure)
                                      .set(ksb::timeline_clip::id, clip.id)
                                      .set(ksb::timeline_clip::duration_ms, clip.duration_ms)
                                      .set(ksb::timeline_clip::first_track, clip.first_track)
                                      .set(ksb::timeline_clip::track_count, clip.track_count)
                                      .set(ksb::timeline_clip::flags, clip.flags)
                                      .set(ksb::timeline_clip::loop_delay_min_ms, clip.loop_delay_min_ms)
                                      .set(ksb::timeline_clip::loop_delay_max_ms, clip.loop_delay_max_ms));
      for (std::uint16_t spring : track_springs)
        append_record(track_bytes, Record(ksb::timeline_track::structure).set(ksb::timeline_track::spring_stiffness, spring));
      // No field of a key is set, so a test can vary only how many there are.
      for (std::uint32_t k = 0; k < keys; ++k) append_record(key_bytes, Record(ksb::timeline_key::structure));
      sections.push_back(section_of(ksb::section::timeline_clips, clip_bytes, static_cast<std::uint32_t>(clips->size())));
      sections.push_back(
          section_of(ksb::section::timeline_tracks, track_bytes, static_cast<std::uint32_t>(track_springs.size())));
      sections.push_back(section_of(ksb::section::timeline_keys, key_bytes, keys));
    }
    if (!joints.empty()) {
      ByteBuffer bytes;
      for (const TestJoint& joint : joints)
        append_record(bytes, Record(ksb::rig_joint::structure)
                                 .set(ksb::rig_joint::id, joint.id)
                                 .set(ksb::rig_joint::parent_index, joint.parent_index)
                                 .set(ksb::rig_joint::flags, joint.flags)
                                 .set(ksb::rig_joint::target_x_slot, joint.targets[0])
                                 .set(ksb::rig_joint::target_y_slot, joint.targets[1])
                                 .set(ksb::rig_joint::target_rot_slot, joint.targets[2])
                                 .set(ksb::rig_joint::spring_stiffness, joint.spring_stiffness));
      sections.push_back(section_of(ksb::section::rig_joints, bytes, static_cast<std::uint32_t>(joints.size())));
    }
    if (!constraints.empty()) {
      ByteBuffer bytes;
      for (std::uint8_t flags : constraints)
        append_record(bytes, Record(ksb::rig_constraint::structure).set(ksb::rig_constraint::flags, flags));
      sections.push_back(section_of(ksb::section::rig_constraints, bytes, static_cast<std::uint32_t>(constraints.size())));
    }
    // The payload is four zero bytes written directly, not laid out through a Record, and is
    // declared as one entry.
    if (image_warp) sections.push_back(section_of(ksb::section::image_warps, ByteBuffer(4, 0), 1));
    return container(ksb::magic_code, FormatVersion{ksb::version.major, version_minor}, content_id, sections);
  }
};

// The row stride has no field here because build_resources derives it as width * 2. With the
// defaults that is 8 bytes a row, and 4 rows make the raw_size of 32. Changing the width or height
// does not update raw_size, so a test must change it too.
struct TestResource {
  std::uint32_t id = 1;
  std::uint32_t codec = common::codec::store;
  std::uint16_t width = 4, height = 4;
  std::uint32_t data_off = 0;
  std::uint32_t data_size = 16;
  std::uint32_t raw_size = 32;
};

/// A resource member: one table row per resource over `data`.
inline ByteBuffer build_resources(const std::vector<TestResource>& resources, ByteBuffer data,
                                  std::uint32_t content_id = 0x4b4b) {
  ByteBuffer table;
  for (const TestResource& r : resources)
    append_record(table, Record(krb::resource_entry::structure)
                             .set(krb::resource_entry::resource_id, r.id)
                             .set(krb::resource_entry::codec, r.codec)
                             .set(krb::resource_entry::width, r.width)
                             .set(krb::resource_entry::height, r.height)
                             .set(krb::resource_entry::stride, r.width * 2u)
                             .set(krb::resource_entry::data_off, r.data_off)
                             .set(krb::resource_entry::data_size, r.data_size)
                             .set(krb::resource_entry::raw_size, r.raw_size));
  std::vector<ContainerSection> sections;
  sections.push_back(section_of(krb::section::res_table, table, static_cast<std::uint32_t>(resources.size())));
  // Offsets and sizes in the table are not compared with this buffer, so rows may overlap or reach
  // past its end if a test says so.
  sections.push_back(section_of(krb::section::res_data, std::move(data), 0));
  return container(krb::magic_code, krb::version, content_id, sections);
}

/// A font member: its metadata section and an empty glyph table.
inline ByteBuffer build_font(std::uint32_t content_id, std::uint32_t size_px = 16, std::uint32_t glyphs = 3,
                             std::uint32_t atlas_format = kfb::atlas_format::a8) {
  ByteBuffer meta;
  append_record(meta, Record(kfb::font_meta::structure)
                          .set(kfb::font_meta::font_size_px, size_px)
                          .set(kfb::font_meta::atlas_format, atlas_format)
                          .set(kfb::font_meta::glyph_count, glyphs));
  std::vector<ContainerSection> sections;
  // Walking the catalog gives every required section a place, so a section that becomes required
  // later appears here by itself, empty. Only the metadata section receives the record and count
  // 1. The glyph count is stated in that record alone.
  for (const auto& [name, spec] : format_catalog().kfb.sections)
    if (spec.required) sections.push_back(section_of(spec, spec.type_code == kfb::section::font_meta.type_code ? meta : ByteBuffer{}, spec.type_code == kfb::section::font_meta.type_code ? 1 : 0));
  return container(kfb::magic_code, kfb::version, content_id, sections);
}

/// A component member paired with scene `scene_id` of content id `content_id`.
inline ByteBuffer build_components(std::uint16_t scene_id, std::uint32_t content_id, std::uint32_t abi_minor = 0) {
  // Pairing takes both ids: scene_id goes into the manifest and content_id into the container. For
  // a default TestScene they are 0 and 0x5c5c.
  ByteBuffer manifest;
  append_record(manifest, Record(kmd::manifest::structure)
                              .set(kmd::manifest::scene_id, scene_id)
                              .set(kmd::manifest::runtime_abi_major, kmd::runtime_abi::major)
                              .set(kmd::manifest::runtime_abi_minor, abi_minor));
  std::vector<ContainerSection> sections;
  sections.push_back(section_of(kmd::section::manifest, manifest, 1));
  return container(kmd::magic_code, kmd::version, content_id, sections);
}

/// The members in order, with the requirements member of empty needs appended.
inline ByteBuffer build_bundle(std::vector<BundleMember> members, FormatVersion version = kavb::version) {
  // The writer refuses a bundle without members: the requirements member alone is given as one.
  if (members.empty()) {
    auto requirements = build_requirements_member(kTestProfile, ProjectRequirements{});
    if (!requirements) std::abort();
    members.push_back(BundleMember{std::string(kRequirementsMemberName), std::move(*requirements),
                                   static_cast<std::uint16_t>(kavb::member_kind::requirements), 0});
  }
  auto bytes = write_bundle_with_requirements(members, version.major, version.minor, ProjectRequirements{});
  if (!bytes) std::abort();
  return *bytes;
}

// The kind is narrowed to the 16 bits a BundleMember holds. Every member is called "m" unless a
// name is passed, so a test that depends on distinct names must give them.
inline BundleMember member(std::uint32_t kind, std::uint16_t id, ByteBuffer payload, std::string name = "m") {
  return BundleMember{std::move(name), std::move(payload), static_cast<std::uint16_t>(kind), id};
}

/// Reads answered by a workspace that holds a bundle of one scene at "/project/app.kavb" and
/// `more` files at their virtual paths: what the bundle tools are handed in place of the disk.
inline FileReads workspace_with_app_bundle(const std::map<std::string, std::string>& more = {}) {
  auto workspace = std::make_shared<VirtualWorkspace>();
  workspace->inputs["/project/app.kavb"] = build_bundle({member(kavb::member_kind::ksb, 0, TestScene{}.build())});
  // Runs after the bundle is stored, so an entry of `more` with the path "/project/app.kavb"
  // replaces it. The text is copied byte for byte without a terminator.
  for (const auto& [path, text] : more) workspace->inputs[path] = std::vector<std::uint8_t>(text.begin(), text.end());
  return FileReads(std::move(workspace));
}

}  // namespace kav::testing
