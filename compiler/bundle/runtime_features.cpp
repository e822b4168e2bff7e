// Which optional runtime modules an application's bundles need, and why: a
// scene that is not RGB565/RGB888 needs the reference renderer, a raster warp
// needs image_warp, a procedural command needs procedural, and every resource
// codec needs its decoder. Features the build disables must not be needed.

#include "compiler/bundle/bundle.h"
#include "compiler/bundle/review_internal.h"
#include "compiler/bundle/runtime_feature_table.h"

#include <utility>

#include "compiler/support/text.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/krb.h"
#include "format/ksb.h"

namespace kav {
namespace {

using FeatureReasons = std::map<std::string, std::set<std::string>>;
using bundle_detail::kRuntimeFeatures;

/// The first failure met while reading one input, before its name is put in front.
using InputResult = std::expected<void, std::string>;

std::unexpected<std::string> input_failure(std::string text) { return std::unexpected(std::move(text)); }

// Adds a reason for each module the scene needs. The label names the bundle and member, and since
// reasons are kept in sets, a scene with many procedural commands still adds one line.
InputResult analyse_scene(const FormatCatalog& catalog, const std::string& label, std::span<const std::uint8_t> member,
                          FeatureReasons& reasons) {
  auto sections = parse_section_directory(catalog.ksb, member);
  if (!sections) return input_failure(sections.error().message());
  const auto meta = sections->find(ksb::section::scene_meta.type_code);
  // The metadata is a single structure, not a table, hence a count of 0 and an exact size. The
  // size test must stay ahead of the read below, which dereferences the record view without
  // checking it.
  if (meta == sections->end() || meta->second.count != 0 || meta->second.bytes.size() != ksb::scene_meta::structure.size)
    return input_failure("invalid scene metadata");
  const auto profile = RecordView<ksb::scene_meta::Tag>::at(ksb::scene_meta::structure, meta->second.bytes)
                           ->get(ksb::scene_meta::color_profile);
  if (profile != common::pixel_format::rgb565 && profile != common::pixel_format::rgb888)
    reasons["reference"].insert(label + ": non-RGB565/RGB888 scene");
  // The presence of the section is enough; its contents are not looked at.
  if (sections->contains(ksb::section::image_warps.type_code))
    reasons["image_warp"].insert(label + ": raster warp grid or image-local mask");

  const auto commands = sections->find(ksb::section::commands.type_code);
  if (commands == sections->end()) return input_failure("missing required section");
  const std::uint64_t record = ksb::command::structure.size;
  // The product is taken in 64 bits because a 32-bit one could wrap and match a wrong size.
  // Equality also guarantees that the loop below steps over whole records and ends exactly at the
  // end of the section.
  if (std::uint64_t{commands->second.count} * record != commands->second.bytes.size())
    return input_failure("invalid command table size");
  for (std::uint64_t at = 0; at < commands->second.bytes.size(); at += record) {
    const auto code = static_cast<std::uint32_t>(
        RecordView<ksb::command::Tag>::at(ksb::command::structure, commands->second.bytes, static_cast<std::size_t>(at))
            ->get(ksb::command::opcode));
    // An opcode the catalog does not name stops the analysis, because nothing here could tell
    // which module it needs.
    if (!bundle_detail::code_name(ksb::opcode::group, code)) return input_failure("unknown command opcode");
    // Hidden and template commands still need the module when they are drawn.
    if (code == ksb::opcode::draw_procedural)
      reasons["procedural"].insert(label + ": procedural command (including hidden/templates)");
  }
  return {};
}

// Takes two ready-made reasons because the flags, read only here, decide which wording applies. An
// animation with none of the three module flags adds nothing.
InputResult analyse_animation(std::span<const std::uint8_t> payload, const std::string& reason,
                              const std::string& spans_reason, FeatureReasons& reasons) {
  namespace flag = krb::anim_flag;
  // The read checks its own bounds, so it may come before the size test; both failures are
  // reported by the same text below.
  auto flags = bundle_detail::read_field(payload, krb::anim_header::flags);
  if (payload.size() < krb::anim_header::structure.size || !flags)
    return input_failure("invalid compiled animation bounds");
  // Every flag listed is accepted, but only jpeg_frames, deflate_groups and spans lead to a
  // module. A new flag must be added here, and below as well if it needs a decoder.
  const std::uint64_t known = flag::has_alpha | flag::multi_patch | flag::jpeg_frames | flag::external_delta |
                              flag::native_patches | flag::deflate_groups | flag::spans;
  if ((*flags & ~known) != 0) return input_failure("unknown compiled animation flags");
  // One wording serves the whole payload: with both spans and jpeg_frames set, the jpeg reason
  // also carries the "(anim_spans)" text.
  const std::string& why = (*flags & flag::spans) != 0 ? spans_reason : reason;
  // The three tests are independent, so one animation can require several modules at once.
  if ((*flags & flag::jpeg_frames) != 0) reasons["jpeg"].insert(why);
  if ((*flags & flag::deflate_groups) != 0) reasons["anim_deflate"].insert(why);
  if ((*flags & flag::spans) != 0) reasons["anim_spans"].insert(why);
  return {};
}

// Walks the resource table and maps each codec to the module that decodes it. Only animations have
// their payload read; for the rest the codec alone decides.
InputResult analyse_resources(const FormatCatalog& catalog, const std::string& label,
                              std::span<const std::uint8_t> member, FeatureReasons& reasons) {
  namespace res = krb::resource_entry;
  auto sections = parse_section_directory(catalog.krb, member);
  if (!sections) return input_failure(sections.error().message());
  const auto table = sections->find(krb::section::res_table.type_code);
  const auto data = sections->find(krb::section::res_data.type_code);
  if (table == sections->end() || data == sections->end()) return input_failure("missing required section");
  // Same rule as for the command table: the 64-bit product must match exactly, so each step of the
  // loop finds a full row.
  if (std::uint64_t{table->second.count} * res::structure.size != table->second.bytes.size())
    return input_failure("invalid resource table size");
  const std::span<const std::uint8_t> payloads = data->second.bytes;
  for (std::uint64_t at = 0; at < table->second.bytes.size(); at += res::structure.size) {
    const auto row = *RecordView<res::Tag>::at(res::structure, table->second.bytes, static_cast<std::size_t>(at));
    // The branches below compare names, and code_name gives the first name in byte order. If a
    // code gained a second name that sorts earlier, its branch would stop matching and the
    // resource would be refused as unsupported.
    const std::optional<std::string_view> codec = bundle_detail::code_name(common::codec::group, static_cast<std::uint32_t>(row.get(res::codec)));
    if (!codec) return input_failure("unknown resource codec");
    const std::uint64_t offset = row.get(res::data_off);
    const std::uint64_t size = row.get(res::data_size);
    // The offset is tested first so that the subtraction cannot wrap. With 100 bytes of data,
    // offset 90 and size 20 fail because 20 is more than the 10 left, while offset 100 with size 0
    // passes. The check covers every codec, including those whose payload is not read.
    if (offset > payloads.size() || size > payloads.size() - offset)
      return input_failure("resource payload is outside its data section");
    const std::string id = std::to_string(row.get(res::resource_id));
    const std::string reason = label + ": resource " + id + " (" + std::string(*codec) + ")";
    if (*codec == "png") {
      reasons["png"].insert(reason);
    } else if (*codec == "jpeg" || *codec == "jpeg_a8") {
      reasons["jpeg"].insert(reason);
    } else if (*codec == "oxa_oxb") {
      reasons["oxa"].insert(reason);
    } else if (*codec == "vector") {
      reasons["vector"].insert(reason);
    } else if (*codec == "anim_qoi") {
      const auto payload = payloads.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
      // The codec anim_qoi needs no module by itself; what it needs depends on the flags in its
      // payload.
      if (auto analysed = analyse_animation(payload, reason, label + ": resource " + id + " (anim_spans)", reasons);
          !analysed)
        return analysed;
    } else if (*codec != "store" && *codec != "rle16" && *codec != "rle32" && *codec != "qoi" && *codec != "rle16_a8") {
      // The codecs named in the condition above need no optional module. Any other catalog codec
      // is refused here, so a new one needs its own branch before bundles can use it.
      return input_failure("unsupported resource codec " + std::string(*codec));
    }
  }
  return {};
}

// Sends each member to the analysis for its kind and stops at the first failure. Reasons gathered
// up to then stay in the map, but the caller gives up on the whole result.
InputResult analyse_bundle(const FormatCatalog& catalog, const RuntimeBundleInput& input, FeatureReasons& reasons) {
  auto entries = parse_bundle_directory(input.bytes);
  if (!entries) return input_failure(entries.error().message());
  for (const BundleEntryView& entry : *entries) {
    // The kind appears as its number, so a label reads like "app member 2:0", with the member id
    // after the colon.
    const std::string label =
        input.label + " member " + std::to_string(entry.kind) + ":" + std::to_string(entry.id);
    InputResult analysed;
    if (entry.kind == kavb::member_kind::ksb) {
      analysed = analyse_scene(catalog, label, entry.bytes, reasons);
    } else if (entry.kind == kavb::member_kind::krb) {
      analysed = analyse_resources(catalog, label, entry.bytes, reasons);
    } else if (entry.kind == kavb::member_kind::kfb || entry.kind == kavb::member_kind::kmd ||
               entry.kind == kavb::member_kind::requirements) {
      // These three kinds never add a reason; only their header is checked, each against its own
      // format.
      const CatalogFormat& format = entry.kind == kavb::member_kind::kfb   ? catalog.kfb
                                    : entry.kind == kavb::member_kind::kmd ? catalog.kmd
                                                                           : catalog.ksr;
      if (auto header = parse_container_header(format, entry.bytes); !header)
        analysed = input_failure(header.error().message());
    } else {
      analysed = input_failure("unknown bundle member kind");
    }
    if (!analysed) return analysed;
  }
  return {};
}

// Sets iterate in sorted order, so the message does not depend on the order in which bundles were
// given.
std::string joined_reasons(const std::set<std::string>& reasons) {
  std::string text;
  for (const std::string& reason : reasons) text += (text.empty() ? "" : "; ") + reason;
  return text;
}

}  // namespace

std::span<const RuntimeFeatureName> runtime_feature_names() {
  // The array is computed at compile time and has static storage, so the returned span stays valid
  // for the whole run. It follows the order of the feature table.
  static constexpr std::array<RuntimeFeatureName, kRuntimeFeatures.size()> names = [] {
    std::array<RuntimeFeatureName, kRuntimeFeatures.size()> out{};
    for (std::size_t i = 0; i < kRuntimeFeatures.size(); ++i)
      out[i] = RuntimeFeatureName{kRuntimeFeatures[i].name, kRuntimeFeatures[i].config_key};
    return out;
  }();
  return names;
}

// "all" and "none" count only as the entire text; inside a list, as in "all,png", they are unknown
// names. Repeated names collapse in the set.
Result<std::set<std::string>> parse_feature_list(std::string_view text) {
  std::set<std::string> features;
  if (text == "all") {
    for (const auto& row : kRuntimeFeatures) features.emplace(row.name);
    return features;
  }
  if (text == "none") return features;
  std::string names;
  for (const auto& row : kRuntimeFeatures) names += (names.empty() ? "" : ",") + std::string(row.name);
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // Empty pieces are kept and refused as unknown: "png,,jpeg" fails on the second piece and
    // "png," on the last, where the start equals the length and the piece is empty. An empty text
    // fails the same way, so an empty selection has to be written "none".
    const std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    bool known = false;
    for (const auto& row : kRuntimeFeatures) known = known || row.name == piece;
    if (!known)
      return fail(ErrorKind::InvalidInput,
                  "unknown runtime feature " + quote_name(piece) + "; use all, none, or " + names);
    features.emplace(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return features;
}

// Collects reasons from the declared dynamic features and then from every bundle, and only then
// holds them against the disabled features. A feature is needed exactly when it has an entry in
// the reasons map, so nothing may create an entry without a reason.
Result<RuntimeSpecialization> specialize_runtime(const FormatCatalog& catalog, std::span<const RuntimeBundleInput> inputs,
                                                 std::string_view dynamic_features, std::string_view disabled_features) {
  if (inputs.empty()) return fail(ErrorKind::InvalidInput, "runtime specialization needs at least one bundle");
  auto disabled = parse_feature_list(disabled_features);
  if (!disabled) return std::unexpected(std::move(disabled.error()));
  RuntimeSpecialization out;
  out.runtime_link_abi = common::runtime_link_abi::version;
  const bool automatic = dynamic_features == "auto";
  // "auto" is no name the list parser knows, so it is replaced by "all" here, and the flag set
  // above remembers the difference.
  auto dynamic = parse_feature_list(automatic ? std::string_view("all") : dynamic_features);
  if (!dynamic) return std::unexpected(std::move(dynamic.error()));

  FeatureReasons reasons;
  for (const std::string& feature : *dynamic) {
    // "all" and an explicit list declare what the application loads, disabled or not, so a
    // build that switched a declared feature off fails below; "auto" knows nothing and only
    // keeps what the build leaves switched on.
    if (automatic && disabled->contains(feature)) continue;
    reasons[feature].insert(automatic ? "dynamic inputs undeclared; conservatively retained"
                                      : "declared dynamic/external input");
  }
  for (const RuntimeBundleInput& input : inputs) {
    // The input's label is put in front of the failure here, once, which is why the analysis
    // functions return bare texts.
    if (auto analysed = analyse_bundle(catalog, input, reasons); !analysed)
      return fail(ErrorKind::InvalidData, input.label + ": " + analysed.error());
    // The directory reader accepted the header.
    const auto head = *RecordView<common::file_header::Tag>::at(common::file_header::structure, input.bytes);
    out.inputs.push_back(RuntimeLinkInput{input.label,
                                          static_cast<std::uint32_t>(head.get(common::file_header::content_id)),
                                          static_cast<std::uint32_t>(head.get(common::file_header::crc32)),
                                          input.bytes.size()});
  }

  // Has to follow the bundle loop: under "auto" a disabled feature is skipped above, but a bundle
  // that uses it brings it back, and that conflict must fail. With png disabled and a png resource
  // present, the message names CONFIG_MUB_KAV_ENABLE_PNG and lists each resource. Only the first
  // conflict in name order is reported.
  for (const std::string& feature : *disabled) {
    const auto needed = reasons.find(feature);
    if (needed == reasons.end()) continue;
    // This feature has no build switch in the table, so the general message below would name an
    // empty one.
    if (feature == "anim_spans")
      return fail(ErrorKind::InvalidInput, "runtime needs anim_spans, excluded by --disabled-features: " +
                                               joined_reasons(needed->second) +
                                               "; retain its provider or remove the resource requirement");
    std::string_view config_key;
    for (const auto& row : kRuntimeFeatures)
      if (row.name == feature) config_key = row.config_key;
    return fail(ErrorKind::InvalidInput, "runtime needs " + feature + ", disabled by CONFIG_" +
                                             std::string(config_key) + "=n: " + joined_reasons(needed->second) +
                                             "; enable it or remove the resource requirement");
  }
  // Must run before the map is moved out below. Removed features are listed in table order,
  // whereas the retained ones are sorted by name.
  for (const auto& row : kRuntimeFeatures)
    if (!reasons.contains(std::string(row.name))) out.removed_features.emplace_back(row.name);
  out.retained_features = std::move(reasons);
  out.disabled_features = std::move(*disabled);
  // Keeps the request as it was written, so "auto" stays "auto" and is not expanded.
  out.dynamic_features = std::string(dynamic_features);
  return out;
}

}  // namespace kav
