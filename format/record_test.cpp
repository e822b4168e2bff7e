/*
 * Tests the typed handles against the run-time catalog, then the records and views that use them.
 * The handle tests build a catalog and compare names, offsets, widths, codes and versions with its
 * lookups. The record tests fill records through handles and compare whole byte strings, so a
 * stray write shows up as well as a wrong value. The refusal tests also check that the output
 * buffer is left as it was.
 */
#include "format/record.h"

#include <gtest/gtest.h>

#include <vector>

#include "format/common.h"
#include "format/kavb.h"
#include "format/kfb.h"
#include "format/kmd.h"
#include "format/krb.h"
#include "format/ksb.h"
#include "format/ksr.h"

namespace kav {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The handles are found in the same rows the run-time catalog is built from;
// a sample from every format must agree with the catalog's own lookups.
TEST(TypedHandles, AgreeWithTheCatalogLookups) {
  const FormatCatalog c = build_format_catalog();
  // structure_size is the expected size and handle_structure_size the one found at compile time.
  // Keeping both lets the loop check the handle and the catalog separately against the same
  // number.
  struct Case {
    const CatalogStructure* structure;
    std::string_view field;
    FieldSpec handle;
    std::uint32_t structure_size;
    std::uint32_t handle_structure_size;
  };
  auto common = [&](std::string_view name) { return *catalog_common_structure(c, name); };
  auto in = [](const CatalogFormat& f, std::string_view name) { return *format_structure(f, name); };
  // The sample mixes raw runs, signed and unsigned fields. The glyph_entry row takes its expected
  // size from the catalog instead of a literal, so for that row only the comparison with the
  // handle's size can fail.
  const Case cases[] = {
      {common("file_header"), "crc32", common::file_header::crc32, 32,
       common::file_header::structure.size},
      {common("section_directory_entry"), "count", common::section_directory_entry::count, 16,
       common::section_directory_entry::structure.size},
      {in(c.ksb, "command"), "params", ksb::command::params, 32, ksb::command::structure.size},
      {in(c.ksb, "command"), "x1", ksb::command::x1, 32, ksb::command::structure.size},
      {in(c.ksb, "rig_joint"), "reserved", ksb::rig_joint::reserved, 44,
       ksb::rig_joint::structure.size},
      {in(c.ksb, "timeline_key"), "bezier_y2_q6", ksb::timeline_key::bezier_y2_q6, 16,
       ksb::timeline_key::structure.size},
      {in(c.krb, "resource_entry"), "height", krb::resource_entry::height, 40,
       krb::resource_entry::structure.size},
      {in(c.kfb, "glyph_entry"), "bearing_y", kfb::glyph_entry::bearing_y,
       static_cast<std::uint32_t>(in(c.kfb, "glyph_entry")->size), kfb::glyph_entry::structure.size},
      {in(c.kavb, "bundle_entry"), "name_hash", kavb::bundle_entry::name_hash, 24,
       kavb::bundle_entry::structure.size},
      {in(c.ksr, "requirements"), "asset_anims", ksr::requirements::asset_anims, 48,
       ksr::requirements::structure.size},
      {in(c.kmd, "message_list_config"), "outgoing_text_color",
       kmd::message_list_config::outgoing_text_color, 72,
       kmd::message_list_config::structure.size},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.field);
    // One star unwraps the lookup's result, the other follows the pointer it holds.
    const CatalogField& field = **structure_field(*k.structure, k.field);
    EXPECT_EQ(k.handle.name, field.name);
    EXPECT_EQ(k.handle.offset, field.offset);
    EXPECT_EQ(k.handle.width, field_width(field));
    EXPECT_EQ(k.handle.is_signed, field_is_signed(field));
    EXPECT_EQ(k.handle_structure_size, k.structure_size);
    EXPECT_EQ(k.structure_size, k.structure->size);
  }
}

TEST(TypedHandles, CodesSectionsFeaturesAndMagicsAgreeWithTheCatalog) {
  const FormatCatalog c = build_format_catalog();
  EXPECT_EQ(ksb::opcode::fill_rect, *format_enum_value(c.ksb, "opcode", "fill_rect"));
  // goto, long and static are C++ keywords, so the handles end in an underscore while the catalog
  // keeps the plain names.
  EXPECT_EQ(ksb::action::goto_, *format_enum_value(c.ksb, "action", "goto"));
  EXPECT_EQ(ksb::event::long_, *format_enum_value(c.ksb, "event", "long"));
  EXPECT_EQ(ksb::transform_group_flag::static_,
            *format_enum_value(c.ksb, "transform_group_flag", "static"));
  // Handles and catalog come from the same rows, so a wrong edit there would change both alike.
  // Comparing with a literal pins the number itself; here it is bit 31 alone.
  EXPECT_EQ(ksb::action_arg_flag::dropdown_text_index, 0x80000000u);
  EXPECT_EQ(common::section_flag::required, *catalog_common_enum_value(c, "section_flag", "required"));
  EXPECT_EQ(common::codec::vector, 10u);
  EXPECT_EQ(krb::anim_patch_magic::native, format_magic_u32("KRAW"));
  EXPECT_EQ(kavb::layout::member_alignment, 64u);

  EXPECT_EQ(ksb::section::scene_meta, *format_section(c.ksb, "scene_meta"));
  EXPECT_EQ(ksb::section::image_warps, *format_section(c.ksb, "image_warps"));
  EXPECT_EQ(kmd::section::components, *format_section(c.kmd, "components"));
  // The parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(ksb::feature::swipe_target, (FormatVersion{2, 27}));
  EXPECT_EQ(krb::feature::media_extensions, *format_feature(c.krb, "media_extensions"));

  // The format pointer refers into the local catalog c, which therefore has to outlive the cases.
  struct Case {
    std::string_view magic;
    std::uint32_t code;
    FormatVersion version;
    const CatalogFormat* format;
  };
  const Case cases[] = {
      {ksb::magic, ksb::magic_code, ksb::version, &c.ksb},
      {krb::magic, krb::magic_code, krb::version, &c.krb},
      {kfb::magic, kfb::magic_code, kfb::version, &c.kfb},
      {kavb::magic, kavb::magic_code, kavb::version, &c.kavb},
      {ksr::magic, ksr::magic_code, ksr::version, &c.ksr},
      {kmd::magic, kmd::magic_code, kmd::version, &c.kmd},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.magic);
    EXPECT_EQ(k.magic, k.format->magic);
    EXPECT_EQ(k.code, format_magic_u32(k.format->magic));
    EXPECT_EQ(k.version, k.format->version);
  }
}

TEST(Record, StartsZeroAndStoresLittleEndianAtTheCatalogOffsets) {
  namespace cmd = ksb::command;
  // The record's tag is deduced from the structure handle, so only fields of this command
  // structure are accepted below.
  Record record(cmd::structure);
  EXPECT_EQ(Bytes(record.bytes().begin(), record.bytes().end()), Bytes(32, 0));

  const Bytes params{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // The values are chosen so that byte order and sign show: 0x1234 is stored as 34 12, -2 as fe
  // ff, and 300, which is 0x012c, as 2c 01. x2, y2 and layer are left unset and must stay zero.
  record.set(cmd::opcode, ksb::opcode::draw_line)
      .set(cmd::flags, ksb::command_flag::state_bound | ksb::command_flag::opaque)
      .set(cmd::state_slot, 0x1234)
      .set_signed(cmd::x1, -2)
      .set_signed(cmd::y1, 300)
      .set(cmd::clip_id, 0xffff)
      .set_bytes(cmd::params, params)
      .set(cmd::reserved, 0xa1b2c3d4);
  ASSERT_FALSE(record.error());
  // Starting with one byte shows that append_to adds at the end and does not overwrite.
  Bytes out{0xee};
  ASSERT_TRUE(record.append_to(out));
  const Bytes want{0xee,                                            // already in `out`
                   10,   3,    0x34, 0x12,                          // opcode, flags, state_slot
                   0xfe, 0xff, 0x2c, 0x01, 0,    0,    0,    0,     // x1, y1, x2, y2
                   0xff, 0xff, 0,    0,                             // clip_id, layer
                   1,    2,    3,    4,    5,    6,    7,    8,    9, 10, 11, 12,  // params
                   0xd4, 0xc3, 0xb2, 0xa1};                         // reserved
  EXPECT_EQ(out, want);
  EXPECT_EQ(record.get(cmd::state_slot), 0x1234u);
  // get zero-extends even a signed field, so the stored -2 reads back as 65534.
  EXPECT_EQ(record.get(cmd::x1), 0xfffeu);
}

TEST(Record, KeepsTheFirstRefusedStoreAndWritesNothingWithIt) {
  namespace meta = ksb::scene_meta;
  struct Case {
    std::string_view what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*fill)(Record<meta::Tag>&);
    std::string message;
  };
  // Most values are just past a limit: 65536 for 16 bits, 256 for 8 bits, 4 bytes for a 3-byte
  // run. The -1 becomes 2^64 - 1 when converted to unsigned. The last value, 2^31, would fit 32
  // unsigned bits, so it is the signed range that refuses it, the top being 2^31 - 1.
  const Case cases[] = {
      {"u16 over", [](Record<meta::Tag>& r) { r.set(meta::screen_w, 65536); },
       "screen_w must fit in 16 bits"},
      {"negative into unsigned", [](Record<meta::Tag>& r) { r.set(meta::tiles_x, -1); },
       "tiles_x must fit in 16 bits"},
      {"u8 over, then a later refusal",
       [](Record<meta::Tag>& r) { r.set(meta::flags, 256).set(meta::screen_h, 1 << 20); },
       "flags must fit in 8 bits"},
      {"raw run too long",
       [](Record<meta::Tag>& r) { r.set_bytes(meta::reserved, Bytes{1, 2, 3, 4}); },
       "reserved must fit in 24 bits"},
      {"signed out of range",
       [](Record<meta::Tag>& r) { r.set_signed(meta::cmd_count, std::int64_t{1} << 31); },
       "cmd_count must fit in 32 bits"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Record record(meta::structure);
    // A good store before the refusal gives the record a nonzero byte that must not reach the
    // output.
    record.set(meta::scene_id, 7);
    k.fill(record);
    record.set(meta::bg_color, 0x11223344);  // stores after a refusal still run
    ASSERT_TRUE(record.error());
    EXPECT_EQ(record.error()->kind, FieldErrorKind::ValueTooWide);
    // In the case with two refusals, the message must name flags and not screen_h, since the first
    // error is kept.
    EXPECT_EQ(record.error()->message(), k.message);
    EXPECT_EQ(record.get(meta::bg_color), 0x11223344u);

    Bytes out{1, 2};
    auto appended = record.append_to(out);
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error(), *record.error());
    EXPECT_EQ(out, (Bytes{1, 2}));
    // Against a zero target, a copied scene_id or bg_color would be visible.
    Bytes target(40, 0);
    EXPECT_FALSE(record.write_to(target, 0));
    EXPECT_EQ(target, Bytes(40, 0));
  }
}

TEST(Record, NestsAParameterRecordInARawRun) {
  namespace cmd = ksb::command;
  namespace fill = ksb::fill_rect_params;
  Record params(fill::structure);
  params.set(fill::color, 0x11223344).set(fill::opacity, 200).set(fill::grad_dir, 2);
  Record command(cmd::structure);
  command.set(cmd::opcode, ksb::opcode::fill_rect).set_record(cmd::params, params);
  ASSERT_FALSE(command.error());
  const auto raw = command.bytes().subspan(cmd::params.offset, cmd::params.width);
  // The colour is stored low byte first, opacity is byte 4 and grad_dir byte 10; the unset fields
  // between them stay zero.
  EXPECT_EQ(Bytes(raw.begin(), raw.end()),
            (Bytes{0x44, 0x33, 0x22, 0x11, 200, 0, 0, 0, 0, 0, 2, 0}));

  // A refusal inside the parameters is the command's refusal.
  params.set(fill::opacity, 256);
  // layer cannot hold 70000 either, as 16 bits end at 65535. The expected message still names
  // opacity, because the inner refusal was recorded first.
  Record refused(cmd::structure);
  refused.set_record(cmd::params, params).set(cmd::layer, 70000);
  ASSERT_TRUE(refused.error());
  EXPECT_EQ(refused.error()->message(), "opacity must fit in 8 bits");
  // The colour in params was stored correctly, yet it is absent too: put_record returns before
  // copying anything from a refused record.
  EXPECT_EQ(Bytes(refused.bytes().begin(), refused.bytes().end()), Bytes(32, 0));

  // A record wider than the run is refused like any other bytes.
  Record meta(ksb::scene_meta::structure);
  // The params run is 12 bytes wide, which the message gives as 96 bits.
  Record holder(cmd::structure);
  holder.set_record(cmd::params, meta);
  ASSERT_TRUE(holder.error());
  EXPECT_EQ(holder.error()->message(), "params must fit in 96 bits");
}

TEST(Record, WritesInPlaceOnlyWhereItFits) {
  namespace entry = common::section_directory_entry;
  Record record(entry::structure);
  record.set(entry::type, 2).set(entry::offset, 0x40).set(entry::count, 3);
  // The 16-byte record at base 2 ends at 18, which leaves two 0xaa bytes on each side to reveal a
  // write outside it.
  Bytes out(20, 0xaa);
  ASSERT_TRUE(record.write_to(out, 2));
  EXPECT_EQ(out, (Bytes{0xaa, 0xaa, 2, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0,
                        0xaa, 0xaa}));
  // From base 5 the record would end at 21, one byte past the buffer.
  auto outside = record.write_to(out, 5);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().kind, FieldErrorKind::OutsideBuffer);
  // The first write left 0 here, while a partial second write would have put the type's 2 in this
  // place.
  EXPECT_EQ(out[5], 0);  // untouched
}

TEST(RecordView, ReadsWholeRecordsOnly) {
  namespace entry = kavb::bundle_entry;
  // Four leading bytes move the record to base 4, so the view has to apply its base.
  Bytes bytes(4, 0);
  Record record(entry::structure);
  record.set(entry::kind, kavb::member_kind::requirements).set(entry::offset, 0x12345678);
  ASSERT_TRUE(record.append_to(bytes));

  // Of the 28 bytes, 23 remain after base 5, one fewer than the record needs.
  EXPECT_FALSE(RecordView<entry::Tag>::at(entry::structure, bytes, 5));  // ends past the bytes
  // The largest base would wrap if the size were added to it: adding 24 gives 23, which looks in
  // range. at compares base with the length first and then subtracts, so nothing wraps.
  EXPECT_FALSE(RecordView<entry::Tag>::at(entry::structure, bytes, ~std::size_t{0}));
  // Exactly 24 bytes remain, the smallest length that is accepted.
  auto view = RecordView<entry::Tag>::at(entry::structure, bytes, 4);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->get(entry::kind), 5u);
  EXPECT_EQ(view->get(entry::offset), 0x12345678u);
  EXPECT_EQ(view->get(entry::reserved), 0u);
  // These bytes are borrowed from the vector, so it must not grow or go away while raw or view is
  // in use.
  const auto raw = view->get_bytes(entry::offset);
  EXPECT_EQ(Bytes(raw.begin(), raw.end()), (Bytes{0x78, 0x56, 0x34, 0x12}));
}

}  // namespace
}  // namespace kav
