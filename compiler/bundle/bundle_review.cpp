// The inspection of one bundle, in the order its checks run: the bundle
// directory, every member against its own header and its kind's records, the
// pairing of component members with their scenes, the resolution of every
// scene reference, where the bytes go, and the layout of external animation
// assets. Every size is summed in 64 bits, so no member count or size in a
// header can wrap a total.

#include "compiler/bundle/bundle.h"
#include "compiler/bundle/review_internal.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "format/common.h"
#include "format/kavb.h"
#include "format/kfb.h"
#include "format/kmd.h"
#include "format/krb.h"
#include "format/ksb.h"
#include "format/ksr.h"

namespace kav {
namespace {

using nlohmann::json;
using bundle_detail::enum_value_name;
using bundle_detail::read_failure;
using bundle_detail::split_table_records;
namespace header = common::file_header;

// Stored in the report itself, so that a reader of the JSON sees what a pass does not cover.
constexpr std::string_view kInspectionScope =
    "Container CRC/layout, member identities/profiles, scene resource/bind directories, KSB/KMD pairing and "
    "encoded animation timeline/ranges. Motion capacities are runtime element counts for one UI instance. Codec "
    "streams, full runtime semantics, device memory and presentation are not verified.";
constexpr std::string_view kExternalAssetScope =
    "Directory grouping and stored frame timing; codec playback and application attachment are not verified";

/// One row the storage figures rank by size.
struct StorageItem {
  // The row as it appears in the report; the fields below repeat its sort keys as plain values, so
  // that ranking needs no JSON lookups.
  json object;
  std::string kind;
  std::uint64_t bytes = 0;
  std::uint32_t member_id = 0;
  std::uint32_t id = 0;
};

/// The first resource that points at a payload, and how many do.
struct PayloadUse {
  // The descriptive fields come from the first resource that names the payload. Later ones raise
  // `shared_refs` only, even if their own rows differ.
  std::string codec;
  std::uint32_t resource_id = 0;
  std::uint64_t raw_size = 0, width = 0, height = 0;
  std::uint64_t shared_refs = 0;
};

/// The working tables of one inspection.
class Inspection {
 public:
  // Keeps a reference to the catalog and a view of the bytes, so both must outlive the object.
  Inspection(const FormatCatalog& catalog, std::span<const std::uint8_t> bundle) : catalog_(catalog), bundle_(bundle) {}

  // Good for one call: it fills the tables below and then moves most of them into the report.
  ReadResult<json> run();

 private:
  ReadResult<void> inspect_member(const BundleEntryView& entry, std::uint64_t bundle_profile);
  ReadResult<void> inspect_requirements(const BundleEntryView& entry);
  ReadResult<void> inspect_resources(const BundleEntryView& entry);
  ReadResult<void> inspect_font(const BundleEntryView& entry, json& member);
  ReadResult<void> pair_component_members(std::span<const BundleEntryView> entries);
  ReadResult<void> check_component_member(const BundleEntryView& entry,
                                          const std::map<std::uint64_t, const json*>& scenes);
  ReadResult<void> resolve_references();
  json storage();
  json external_assets(std::span<const BundleEntryView> entries) const;

  const FormatCatalog& catalog_;
  std::span<const std::uint8_t> bundle_;

  json members_ = json::array();
  // Scene reports in directory order. `resolve_references` writes its results into them before
  // they move into the report.
  std::vector<json> scenes_;
  // Gains one element together with each scene report, so the two vectors stay parallel.
  std::vector<bundle_detail::SceneMotionCounts> motion_;
  // Rows of all resource members, in directory order and then in table order; `external_assets`
  // relies on that order.
  std::vector<json> resources_;
  // One item per font member and one per distinct payload of a resource member, not one per
  // resource.
  std::vector<StorageItem> items_;
  std::map<std::uint32_t, std::uint32_t> font_ids_;  ///< font member id -> its content id
  // Sizes of whole members, their headers and tables included, so the payload figures per codec
  // can add up to less than `krb_bytes_`.
  std::uint64_t ksb_bytes_ = 0, krb_bytes_ = 0, kfb_bytes_ = 0, kmd_bytes_ = 0, requirements_bytes_ = 0;
  std::uint64_t kmd_members_ = 0;
  json unresolved_fonts_ = json::array();
};

// Members are read first, because pairing and reference resolution look across all of them and
// must not depend on directory order. The first failed check ends the run with its error, so a
// report exists only for a bundle that passed them all.
ReadResult<json> Inspection::run() {
  auto entries = parse_bundle_directory(bundle_);
  if (!entries) return std::unexpected(std::move(entries.error()));
  // The directory reader validated the whole header.
  const auto head = *RecordView<header::Tag>::at(header::structure, bundle_);
  for (const BundleEntryView& entry : *entries)
    if (auto inspected = inspect_member(entry, head.get(header::target_profile_id)); !inspected)
      return std::unexpected(std::move(inspected.error()));
  if (auto paired = pair_component_members(*entries); !paired) return std::unexpected(std::move(paired.error()));
  // Needs the font ids and resource rows of every member, and changes the scene reports that are
  // moved out below.
  if (auto resolved = resolve_references(); !resolved) return std::unexpected(std::move(resolved.error()));

  // Has to run before `resources_` is moved into the report, since it reads those rows. `storage`
  // can run later because its items hold their own copies.
  json assets = external_assets(*entries);
  // Null means that the bundle does not have the external asset layout. That is a normal outcome
  // and not an error.
  const bool identified = assets.is_array();
  json report = json::object();
  report["external_assets"] = std::move(assets);
  report["external_assets_status"] = identified ? "identified" : "not_identified";
  report["identity"] = json{{"bytes", bundle_.size()},
                            {"content_id", head.get(header::content_id)},
                            {"crc32", head.get(header::crc32)},
                            {"target_profile_id", head.get(header::target_profile_id)},
                            {"version_major", head.get(header::version_major)},
                            {"version_minor", head.get(header::version_minor)}};
  report["members"] = std::move(members_);
  report["motion_capacity"] = bundle_detail::compute_motion_capacity(motion_, ksb::rig_limit::active_ik);
  report["resources"] = json(std::move(resources_));
  report["scenes"] = json(std::move(scenes_));
  report["scope"] = kInspectionScope;
  report["storage"] = storage();
  report["unresolved_external_fonts"] = std::move(unresolved_fonts_);
  return report;
}

// Checks one member against its directory entry, hands it to the reader for its kind and then adds
// its row to `members_`. The kind's reader also fills the shared tables that the later steps need.
ReadResult<void> Inspection::inspect_member(const BundleEntryView& entry, std::uint64_t bundle_profile) {
  auto kind = enum_value_name(kavb::member_kind::group, entry.kind, "bundle member kind");
  if (!kind) return std::unexpected(std::move(kind.error()));
  // Chosen by the name of the kind; a kind that has a name but no format here is refused just
  // below.
  const CatalogFormat* format = *kind == "requirements" ? &catalog_.ksr
                                : *kind == "ksb"        ? &catalog_.ksb
                                : *kind == "krb"        ? &catalog_.krb
                                : *kind == "kfb"        ? &catalog_.kfb
                                : *kind == "kmd"        ? &catalog_.kmd
                                                        : nullptr;
  if (format == nullptr) return std::unexpected(read_failure("unsupported bundle member kind"));
  // Must succeed before the header view is taken on the next line, which is dereferenced without a
  // test of its own.
  if (auto valid = parse_container_header(*format, entry.bytes); !valid) return std::unexpected(std::move(valid.error()));
  const auto head = *RecordView<header::Tag>::at(header::structure, entry.bytes);
  // The directory and the member's own header both state the content id, and they must agree. The
  // member must also be built for the same target profile as the bundle around it.
  if (head.get(header::content_id) != entry.content_id || head.get(header::target_profile_id) != bundle_profile)
    return std::unexpected(read_failure(*kind + ":" + std::to_string(entry.id) +
                                        " directory/content identity or target profile mismatch"));

  json member{{"bytes", entry.bytes.size()},
              {"content_id", entry.content_id},
              {"id", entry.id},
              {"kind", *kind},
              {"name_hash", entry.name_hash},
              {"version_major", head.get(header::version_major)},
              {"version_minor", head.get(header::version_minor)}};
  // Starts out as success, so the branches that do not assign it pass the test after the chain.
  ReadResult<void> checked;
  if (*kind == "requirements") {
    checked = inspect_requirements(entry);
  } else if (*kind == "ksb") {
    auto scene = bundle_detail::inspect_scene_member(catalog_, entry.id, entry.bytes);
    if (!scene) return std::unexpected(std::move(scene.error()));
    scenes_.push_back(std::move(scene->report));
    motion_.push_back(scene->motion);
    ksb_bytes_ += entry.bytes.size();
  } else if (*kind == "krb") {
    checked = inspect_resources(entry);
  } else if (*kind == "kfb") {
    // Adds the font fields to the row, which is why the row is stored only after the chain.
    checked = inspect_font(entry, member);
  } else {
    // Only a component member can arrive here. It is just counted for now, as its scene may stand
    // later in the directory; `pair_component_members` reads it once all scenes are known.
    kmd_bytes_ += entry.bytes.size();
    ++kmd_members_;
  }
  if (!checked) return checked;
  members_.push_back(std::move(member));
  return {};
}

ReadResult<void> Inspection::inspect_requirements(const BundleEntryView& entry) {
  namespace record = ksr::requirements;
  requirements_bytes_ += entry.bytes.size();
  const auto head = *RecordView<header::Tag>::at(header::structure, entry.bytes);
  // The size must match exactly, neither shorter nor longer. This also guarantees that the record
  // read after the header lies within the member.
  if (entry.bytes.size() != header::structure.size + record::structure.size || head.get(header::section_count) != 1)
    return std::unexpected(read_failure("invalid requirements member size"));
  // The record follows the header directly: the member has no section directory.
  const auto row = *RecordView<record::Tag>::at(record::structure, entry.bytes, header::structure.size);
  auto version = enum_value_name(ksr::requirements_version::group, static_cast<std::uint32_t>(row.get(record::req_version)),
                                 "requirements version");
  if (!version) return std::unexpected(std::move(version.error()));
  // The record states its own size, which must equal the size this reader was built with.
  if (row.get(record::record_size) != record::structure.size)
    return std::unexpected(read_failure("invalid requirements record size"));
  // Only an equal schema version is accepted; an older one is refused just like a newer one.
  if (row.get(record::config_schema_version) != kRuntimeConfigSchemaVersion)
    return std::unexpected(read_failure("requirements configuration schema is incompatible with this KAVC"));
  return {};
}

// Reads the resource table of one member, checks each row against the data section, and collects
// two views of it: a report row per resource, and a storage item per distinct payload.
ReadResult<void> Inspection::inspect_resources(const BundleEntryView& entry) {
  namespace res = krb::resource_entry;
  auto sections = parse_section_directory(catalog_.krb, entry.bytes);
  if (!sections) return std::unexpected(std::move(sections.error()));
  krb_bytes_ += entry.bytes.size();
  const auto table_section = sections->find(krb::section::res_table.type_code);
  const auto data_section = sections->find(krb::section::res_data.type_code);
  if (table_section == sections->end() || data_section == sections->end())
    return std::unexpected(read_failure("missing required section"));
  // The data section holds raw payload bytes addressed by offset and size rather than counted
  // records, so its count has to be 0.
  if (data_section->second.count != 0)
    return std::unexpected(read_failure("resource data section has an invalid count"));
  const std::span<const std::uint8_t> data = data_section->second.bytes;
  auto table = split_table_records(table_section->second.bytes, table_section->second.count, res::structure.size);
  if (!table) return std::unexpected(std::move(table.error()));

  // Created anew for each member, so two members may use the same resource id while one member may
  // not repeat it.
  std::set<std::uint64_t> seen;
  // Keyed by offset and size, so resources that name exactly the same range share one entry.
  // Ranges that merely overlap stay separate.
  std::map<std::pair<std::uint64_t, std::uint64_t>, PayloadUse> payloads;
  for (std::uint32_t i = 0; i < table->count; ++i) {
    const auto row = table->record(res::structure, i);
    const std::uint64_t id = row.get(res::resource_id);
    const std::uint64_t offset = row.get(res::data_off);
    const std::uint64_t size = row.get(res::data_size);
    const std::uint64_t width = row.get(res::width);
    const std::uint64_t height = row.get(res::height);
    // The offset is tested before it is subtracted, so the difference cannot wrap. With 100 data
    // bytes, offset 90 and size 20, 20 is more than the 10 bytes left and the row is refused.
    // Adding offset and size instead could overflow for large values.
    if (!seen.insert(id).second || offset > data.size() || size > data.size() - offset || size == 0 || width == 0 ||
        height == 0 || row.get(res::reserved) != 0)
      return std::unexpected(read_failure("invalid resource entry " + std::to_string(entry.id) + ":" + std::to_string(id)));
    auto codec = enum_value_name(common::codec::group, static_cast<std::uint32_t>(row.get(res::codec)), "resource codec");
    if (!codec) return std::unexpected(std::move(codec.error()));
    const std::uint64_t raw_size = row.get(res::raw_size);
    json animation = nullptr;
    if (*codec == "anim_qoi") {
      // The range was checked above, so the slice stays inside the data section.
      auto report = bundle_detail::inspect_animation_member(
          catalog_, data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
      if (!report) return std::unexpected(std::move(report.error()));
      animation = std::move(*report);
    }
    PayloadUse& use = payloads[{offset, size}];
    // A new map entry starts at 0, so the first resource sees 0 and replaces it with its own
    // details and a count of 1. Later ones see 1 or more and leave just the increment: three
    // resources on one range end with 3.
    if (use.shared_refs++ == 0) use = PayloadUse{*codec, static_cast<std::uint32_t>(id), raw_size, width, height, 1};

    auto pixel_format =
        enum_value_name(common::pixel_format::group, static_cast<std::uint32_t>(row.get(res::pixel_format)), "pixel format");
    if (!pixel_format) return std::unexpected(std::move(pixel_format.error()));
    auto alpha_mode = enum_value_name(common::alpha_mode::group, static_cast<std::uint32_t>(row.get(res::alpha_mode)), "alpha mode");
    if (!alpha_mode) return std::unexpected(std::move(alpha_mode.error()));
    auto cache_policy =
        enum_value_name(krb::cache_policy::group, static_cast<std::uint32_t>(row.get(res::cache_policy)), "cache policy");
    if (!cache_policy) return std::unexpected(std::move(cache_policy.error()));
    // Has to be worked out before the row below is built, because building it moves the codec name
    // away.
    const std::string_view metadata = *codec == "anim_qoi"  ? "available"
                                      : *codec == "oxa_oxb" ? "unavailable_for_oxa"
                                                            : "not_applicable";
    resources_.push_back(json{{"alpha_mode", std::move(*alpha_mode)},
                              {"animation", std::move(animation)},
                              {"animation_metadata", metadata},
                              {"cache_policy", std::move(*cache_policy)},
                              {"codec", std::move(*codec)},
                              {"content_hash", row.get(res::content_hash)},
                              {"encoded_bytes", size},
                              {"height", height},
                              {"id", id},
                              {"member_id", entry.id},
                              {"pixel_format", std::move(*pixel_format)},
                              {"raw_bytes", raw_size},
                              {"stride", row.get(res::stride)},
                              {"width", width}});
  }
  // Storage counts a shared payload once, however many resources use it, so its bytes are not
  // added up twice. The id shown is that of the first user in table order.
  for (const auto& [where, use] : payloads)
    items_.push_back(StorageItem{json{{"bytes", where.second},
                                      {"codec", use.codec},
                                      {"height", use.height},
                                      {"id", use.resource_id},
                                      {"kind", "krb_resource"},
                                      {"member_id", entry.id},
                                      {"raw_bytes", use.raw_size},
                                      {"shared_refs", use.shared_refs},
                                      {"width", use.width}},
                                 "krb_resource", where.second, entry.id, use.resource_id});
  return {};
}

// Reads the three font facts the report shows and stores them twice, in the storage item and in
// the caller's `member` row. It also records the content id under which scene references look for
// this font.
ReadResult<void> Inspection::inspect_font(const BundleEntryView& entry, json& member) {
  namespace meta = kfb::font_meta;
  auto sections = parse_section_directory(catalog_.kfb, entry.bytes);
  if (!sections) return std::unexpected(std::move(sections.error()));
  const auto section = sections->find(kfb::section::font_meta.type_code);
  if (section == sections->end()) return std::unexpected(read_failure("missing required section"));
  const std::span<const std::uint8_t> bytes = section->second.bytes;
  auto format = bundle_detail::read_field(bytes, meta::atlas_format);
  if (!format) return std::unexpected(std::move(format.error()));
  auto encoding = enum_value_name(kfb::atlas_format::group, *format, "font encoding");
  if (!encoding) return std::unexpected(std::move(encoding.error()));
  auto size_px = bundle_detail::read_field(bytes, meta::font_size_px);
  if (!size_px) return std::unexpected(std::move(size_px.error()));
  auto glyphs = bundle_detail::read_field(bytes, meta::glyph_count);
  if (!glyphs) return std::unexpected(std::move(glyphs.error()));

  // The whole member is counted, not just its glyph data. The encoding name is copied here because
  // it is moved into the row further down.
  items_.push_back(StorageItem{json{{"bytes", entry.bytes.size()},
                                    {"encoding", *encoding},
                                    {"font_size_px", *size_px},
                                    {"glyph_count", *glyphs},
                                    {"kind", "kfb"},
                                    {"member_id", entry.id}},
                               "kfb", entry.bytes.size(), entry.id, entry.id});
  font_ids_.insert_or_assign(entry.id, entry.content_id);
  kfb_bytes_ += entry.bytes.size();
  member["font_encoding"] = std::move(*encoding);
  member["font_size_px"] = *size_px;
  member["glyph_count"] = *glyphs;
  return {};
}

// Ensures that a bundle has either no component members or exactly one for each scene. Equal
// counts and unique ids, with a matching scene required for each component member, leave no scene
// without a partner.
ReadResult<void> Inspection::pair_component_members(std::span<const BundleEntryView> entries) {
  if (kmd_members_ == 0) return {};
  if (kmd_members_ != scenes_.size()) return std::unexpected(read_failure("KSB/KMD member counts differ"));
  // Scene member ids are unique (the directory refuses a repeated kind and id), so each
  // component member finds its scene in one lookup.
  std::map<std::uint64_t, const json*> scenes;
  // The map points into `scenes_`, which must not grow or move while the lookups run; the checks
  // only read it.
  for (const json& report : scenes_) scenes.emplace(report.at("id").get<std::uint64_t>(), &report);
  for (const BundleEntryView& entry : entries)
    if (entry.kind == kavb::member_kind::kmd)
      if (auto checked = check_component_member(entry, scenes); !checked) return checked;
  return {};
}

// Accepts a component member when its manifest is well formed, its scene exists and carries the
// same identity, and its three tables have the lengths the manifest gives. The scene's report
// supplies the values to compare, so the scene must have been inspected before.
ReadResult<void> Inspection::check_component_member(const BundleEntryView& entry,
                                                    const std::map<std::uint64_t, const json*>& scenes) {
  namespace manifest = kmd::manifest;
  auto sections = parse_section_directory(catalog_.kmd, entry.bytes);
  if (!sections) return std::unexpected(std::move(sections.error()));
  const auto section = sections->find(kmd::section::manifest.type_code);
  const std::string id = std::to_string(entry.id);
  // Exactly one record of the exact size is required, and the view taken below relies on that.
  if (section == sections->end() || section->second.count != 1 || section->second.bytes.size() != manifest::structure.size)
    return std::unexpected(read_failure("invalid KMD manifest for scene " + id));
  const auto row = *RecordView<manifest::Tag>::at(manifest::structure, section->second.bytes);
  // The major ABI version must be the same, while a minor version may be lower than the one built
  // in here, not higher. The flags and reserved fields have to be 0, so a value this reader does
  // not know is refused instead of ignored.
  if (row.get(manifest::scene_id) != entry.id || row.get(manifest::runtime_abi_major) != kmd::runtime_abi::major ||
      row.get(manifest::runtime_abi_minor) > kmd::runtime_abi::minor || row.get(manifest::flags) != 0 ||
      row.get(manifest::reserved0) != 0 || row.get(manifest::reserved1) != 0)
    return std::unexpected(read_failure("invalid KMD manifest for scene " + id));

  const auto found = scenes.find(entry.id);
  if (found == scenes.end()) return std::unexpected(read_failure("KMD has no matching scene"));
  const json& scene = *found->second;
  if (scene.at("metadata_scene_id").get<std::uint64_t>() != entry.id)
    return std::unexpected(read_failure("deployable KSB/KMD scene ID mismatch"));
  const auto head = *RecordView<header::Tag>::at(header::structure, entry.bytes);
  // Matching scene ids are not enough: both members must also carry the same content id, which
  // refuses a component member paired with a scene from a different build.
  if (scene.at("content_id").get<std::uint64_t>() != head.get(header::content_id))
    return std::unexpected(read_failure("KSB/KMD content identity mismatch"));

  // Pairs each manifest count with the section it describes and the record size of that section,
  // so one loop can apply the same checks to all three.
  const std::tuple<Field<manifest::Tag>, SectionSpec, std::uint32_t, std::string_view> tables[] = {
      {manifest::component_count, kmd::section::components, kmd::component_descriptor::structure.size, "components"},
      {manifest::property_count, kmd::section::properties, kmd::component_property::structure.size, "properties"},
      {manifest::action_count, kmd::section::actions, kmd::action_descriptor::structure.size, "actions"},
  };
  for (const auto& [count_field, spec, record_size, name] : tables) {
    const std::uint64_t count = row.get(count_field);
    const auto table = sections->find(spec.type_code);
    // A section may be left out when the manifest says 0. A count above 0 without a section is an
    // error.
    if (table == sections->end()) {
      if (count != 0) return std::unexpected(read_failure("KMD " + std::string(name) + " count mismatch"));
      continue;
    }
    if (count != table->second.count) return std::unexpected(read_failure("KMD " + std::string(name) + " count mismatch"));
    // Only the split's success matters here; the records themselves are not read.
    if (auto split = split_table_records(table->second.bytes, table->second.count, record_size); !split)
      return std::unexpected(std::move(split.error()));
  }
  return {};
}

// Decides for each scene reference where its resource comes from and writes the answer into the
// scene's report. Images must be found in this bundle. Fonts may be embedded by content id,
// embedded by position, or left to an external catalog. A font that is neither embedded nor marked
// external fails the whole inspection.
ReadResult<void> Inspection::resolve_references() {
  constexpr std::uint64_t kExternal = ksb::resource_ref_flag::font_external;
  constexpr std::uint64_t kAuto = ksb::resource_ref_flag::font_auto;
  // Image references look only at resource member 0. A resource with the wanted id in another
  // member does not satisfy them.
  std::set<std::uint64_t> shared_ids;
  for (const json& resource : resources_)
    if (resource.at("member_id").get<std::uint64_t>() == 0) shared_ids.insert(resource.at("id").get<std::uint64_t>());
  // A font reference's ordinal is the id of the font member that embeds it.
  const auto font_identity = [&](std::uint64_t ordinal) -> std::optional<std::uint64_t> {
    const auto found = font_ids_.find(static_cast<std::uint32_t>(ordinal));
    // Drops a hit whose ordinal was cut by the narrowing above: 4294967296 becomes 0 in 32 bits
    // and would find font 0, but it exceeds 0xFFFF and yields nothing.
    if (ordinal > 0xFFFF || found == font_ids_.end()) return std::nullopt;
    return found->second;
  };

  for (json& scene : scenes_) {
    const std::uint64_t scene_id = scene.at("id").get<std::uint64_t>();
    json& refs = scene.at("resource_refs");
    // Set by a first pass over the scene, because one reference that matches by content id shows
    // that the scene uses such ids. The others must then not be read as positions, even those that
    // come before the match.
    bool uses_identities = false;
    // Counts font references only: font, image, font gives the fonts ordinals 0 and 1.
    std::uint64_t ordinal = 0;
    for (const json& ref : refs) {
      if (ref.at("kind") != "font") continue;
      // An empty optional never equals a number, so a position without a font member does not
      // count as a match.
      if (font_identity(ordinal++) == ref.at("id").get<std::uint64_t>()) uses_identities = true;
    }
    // The second pass has to number the fonts exactly as the first did.
    ordinal = 0;
    for (json& ref : refs) {
      const std::uint64_t id = ref.at("id").get<std::uint64_t>();
      const std::uint64_t flags = ref.at("flags").get<std::uint64_t>();
      if (ref.at("kind") != "font") {
        if (flags != 0 || !shared_ids.contains(id))
          return std::unexpected(read_failure("scene " + std::to_string(scene_id) + " image resource " +
                                              std::to_string(id) + " is missing or has invalid reference flags"));
        ref["resolved"] = true;
        continue;
      }
      if ((flags & ~(kExternal | kAuto)) != 0) return std::unexpected(read_failure("invalid font reference flags"));
      const std::optional<std::uint64_t> identity = font_identity(ordinal++);
      const bool verified = identity == id;
      // Position alone counts only if the reference is not marked external, no reference of the
      // scene matched by content id, and a font member exists at that ordinal. With font members 0
      // and 1 holding contents 5 and 9, references 100 and 101 both resolve this way. References 5
      // and 100 do not: the first one matches, so 100 is missing unless it is marked external.
      const bool legacy = !verified && (flags & kExternal) == 0 && !uses_identities && identity.has_value();
      ref["resolved"] = verified || legacy;
      ref["identity_verified"] = verified;
      ref["resolution"] = verified ? "embedded_asset_id" : legacy ? "legacy_ordinal" : "external_catalog_required";
      if (verified || legacy) continue;
      if ((flags & kExternal) == 0)
        return std::unexpected(read_failure("scene " + std::to_string(scene_id) + " embedded font " +
                                            std::to_string(id) + " is missing"));
      // Not an error: the font was declared external, and `resolve_font_references` may still find
      // it in another bundle.
      unresolved_fonts_.push_back(json{{"resource_id", id}, {"scene_id", scene_id}});
    }
  }
  return {};
}

// Sums encoded bytes per codec, ranks the largest items and works out what the members leave over.
// It sorts `items_` in place, and nothing later depends on their former order.
json Inspection::storage() {
  std::map<std::string, std::uint64_t> by_codec;
  for (const StorageItem& item : items_)
    if (item.kind == "krb_resource") by_codec[item.object.at("codec").get<std::string>()] += item.bytes;
  std::stable_sort(items_.begin(), items_.end(), [](const StorageItem& a, const StorageItem& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    // Ties are settled by kind, member and id, so equal sizes come out in the same order on each
    // run.
    return std::tie(a.kind, a.member_id, a.id) < std::tie(b.kind, b.member_id, b.id);
  });
  json largest = json::array();
  // The list stops at five items, or earlier when there are fewer.
  for (std::size_t i = 0; i < items_.size() && i < 5; ++i) largest.push_back(items_[i].object);
  const std::uint64_t members = ksb_bytes_ + krb_bytes_ + kfb_bytes_ + kmd_bytes_ + requirements_bytes_;
  const std::uint64_t total = bundle_.size();
  // What is left after the members counts as headers and alignment. A bundle of 4096 bytes with
  // members of 1000, 2000, 300, 100 and 64 leaves 632. The comparison keeps the unsigned
  // subtraction from wrapping if the members add up to more than the total.
  return json{{"headers_and_alignment_bytes", total > members ? total - members : 0},
              {"kfb_bytes", kfb_bytes_},
              {"kmd_bytes", kmd_bytes_},
              {"krb_bytes", krb_bytes_},
              {"krb_by_codec", by_codec.empty() ? json::object() : json(by_codec)},
              {"ksb_bytes", ksb_bytes_},
              {"largest_items", std::move(largest)},
              {"requirements_bytes", requirements_bytes_},
              {"total_bytes", total}};
}

// A bundle of one resource per member, members grouped by name hash into runs: each run is
// one external asset, a still image or the frames of an animation.
json Inspection::external_assets(std::span<const BundleEntryView> entries) const {
  // Null from here on means "not this layout"; the caller reports it as "not_identified".
  const auto head = *RecordView<header::Tag>::at(header::structure, bundle_);
  // The layout belongs to the bundle version that brought external animations; later versions
  // (deployable bundles among them) never have it.
  if (head.get(header::version_minor) > kavb::feature::external_animation.minor) return nullptr;
  // Equal counts are needed before the loop below may use one index for both lists.
  if (head.get(header::header_flags) != 0 || entries.size() != resources_.size()) return nullptr;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const json& resource = resources_[i];
    // Each member must be a resource member whose id is its position, and its single resource must
    // carry the member's name hash as id. Since the counts are equal, a member with two resources
    // or none puts a row out of step and fails here.
    if (entries[i].kind != kavb::member_kind::krb || entries[i].id != i ||
        resource.at("member_id").get<std::uint64_t>() != i ||
        resource.at("id").get<std::uint64_t>() != entries[i].name_hash)
      return nullptr;
  }

  json groups = json::array();
  std::set<std::uint32_t> started;
  for (std::size_t first = 0; first < entries.size();) {
    const std::uint32_t hash = entries[first].name_hash;
    // The members of an asset must stand together. Hashes 7, 7, 9, 7 start a second run of 7, so
    // the bundle is not taken for this layout.
    if (!started.insert(hash).second) return nullptr;
    // The run holds at least its first member, so `first` advances on each round and the loop
    // ends.
    std::size_t end = first + 1;
    while (end < entries.size() && entries[end].name_hash == hash) ++end;
    const std::size_t count = end - first;

    const auto animation_of = [&](std::size_t i) -> const json& { return resources_[i].at("animation"); };
    std::string kind = "unknown";
    if (count == 1 && animation_of(first).is_null() && resources_[first].at("codec") != "oxa_oxb") {
      kind = "static";
    } else {
      // An animation here is a run in which each member is itself an animation of exactly one
      // frame; a single such member is enough. Two plain images under one hash, or one member with
      // several frames, stay "unknown".
      bool single_frames = true;
      for (std::size_t i = first; i < end; ++i)
        single_frames = single_frames && animation_of(i).is_object() && animation_of(i).value("frame_count", json()) == 1;
      if (single_frames) kind = "animation";
    }

    // Values that cannot be stated remain null in the report instead of showing a misleading 0.
    json intervals = nullptr, cycle = nullptr, loop = nullptr, frames = nullptr;
    std::string timing = kind == "static" ? "not_applicable" : "unavailable";
    if (kind != "unknown") frames = count;
    if (kind == "animation") {
      intervals = json::array();
      std::uint64_t sum = 0;
      bool all_positive = true;
      for (std::size_t i = first; i < end; ++i) {
        const std::uint64_t interval = animation_of(i).at("stored_frame_intervals_ms").at(0).get<std::uint64_t>();
        intervals.push_back(interval);
        sum += interval;
        all_positive = all_positive && interval > 0;
      }
      // One interval of 0 leaves the cycle unknown: 40, 0 and 60 are listed as they are, but no
      // total of 100 is given and the timing becomes "partial".
      if (all_positive) cycle = sum;
      const json first_loop = animation_of(first).value("loop_count", json());
      bool agreed = true;
      for (std::size_t i = first; i < end; ++i) agreed = agreed && animation_of(i).value("loop_count", json()) == first_loop;
      // Frames that disagree on the loop count leave it null. If none of them has one they agree
      // on null, which also ends as "partial".
      if (agreed) loop = first_loop;
      timing = cycle.is_number() && !loop.is_null() ? "available" : "partial";
    }
    groups.push_back(json{{"cycle_duration_ms", std::move(cycle)},
                          {"first_member", first},
                          {"frame_count", std::move(frames)},
                          {"frame_intervals_ms", std::move(intervals)},
                          {"kind", kind},
                          {"loop_count", std::move(loop)},
                          {"member_count", count},
                          {"name_hash", hash},
                          {"scope", kExternalAssetScope},
                          {"timeline_scope", "external_asset"},
                          {"timing_status", timing}});
    // The loop header has no step of its own; this moves on to the next run.
    first = end;
  }
  return groups;
}

}  // namespace

// Builds a fresh `Inspection` for each call, since its tables are used up by one run. The report
// holds its own data and does not refer to the bundle bytes.
ReadResult<json> bundle_info_inspect(const FormatCatalog& catalog, std::span<const std::uint8_t> bundle) {
  return Inspection(catalog, bundle).run();
}

}  // namespace kav
