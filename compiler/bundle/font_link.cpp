// Font linking: fonts that application bundles share move out into one catalog bundle, or
// come back from a catalog into the applications. Bundles are read through the bundle and
// container readers, so every check they make (size, version, flags, CRC, directory, member
// layout) applies here too, and scenes through the section directory reader. Every output is
// built in memory before the first is written, and the outputs are written all or none.

#include "compiler/bundle/bundle.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "compiler/bundle/review_internal.h"
#include "compiler/filesystem/file_listing.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/output_targets.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/path.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/ksb.h"

namespace kav {
namespace font_link_detail {

namespace fs = std::filesystem;
namespace header = common::file_header;

/// A bundle file read whole, with its version and its directory in order.
struct LinkBundle {
  ByteBuffer bytes;  ///< the whole file; the entries borrow from it, and moving it keeps them valid
  std::uint16_t version_major = 0;
  std::uint16_t version_minor = 0;
  std::vector<BundleEntryView> entries;
};

/// One font reference of a scene: the font's id, its place among the scene's font references
/// (the id of the font member that embeds it) and its flags.
struct FontRef {
  std::uint32_t font_id = 0;
  std::uint16_t ordinal = 0;
  std::uint8_t flags = 0;
  friend bool operator==(const FontRef&, const FontRef&) = default;
};

struct AppFonts {
  fs::path path;
  LinkBundle bundle;
  std::vector<FontRef> refs;  ///< of the first scene; every scene has the same list
};

/// One file to write and its bytes.
struct LinkOutput {
  fs::path path;
  ByteBuffer bytes;
};

std::unexpected<Error> link_failure(std::string message) {
  return std::unexpected(Error{ErrorKind::InvalidData, std::move(message), 0});
}

/// "`0x0000002a`, `0x00000007`", or an em dash for no ids.
std::string font_id_list_text(std::span<const std::uint32_t> ids) {
  if (ids.empty()) return "\u2014";
  std::string out;
  for (const std::uint32_t id : ids) out += (out.empty() ? "`" : ", `") + bundle_detail::hex32(id) + "`";
  return out;
}

/// An application's output name: its file name, or the whole path when it has none.
fs::path app_file_name(const fs::path& path) {
  const std::optional<std::string> name = path_file_name(path);
  return name ? fs::path(*name) : path;
}

/// Why the readers refused a bundle, told the way a user who named the wrong file, or a
/// damaged one, needs it: no bundle at all, then bytes changed since the bundle was sealed,
/// before the reader's account of the field it met first (a flipped bit in the version field
/// is damage, not a newer bundle).
std::string bundle_refusal(std::span<const std::uint8_t> bytes, const BundleReadError& error) {
  const auto head = RecordView<header::Tag>::at(header::structure, bytes);
  if (!head) return "too small for a KAVB header";
  if (head->get(header::magic) != kavb::magic_code) return "not a KAVB bundle";
  if (container_crc32(bytes) != head->get(header::crc32)) return "crc32 mismatch";
  return error.message();
}

Result<LinkBundle> read_link_bundle(const FileReads& reads, const fs::path& path) {
  const std::string name = display_path(path);
  auto bytes = fs_read(reads, path, FileKind::Bundle);
  if (!bytes) return std::unexpected(Error{bytes.error().kind, name + ": " + bytes.error().message, bytes.error().os_error});
  LinkBundle out{std::move(*bytes), 0, 0, {}};
  auto entries = parse_bundle_directory(out.bytes);
  if (!entries) return link_failure(name + ": " + bundle_refusal(out.bytes, entries.error()));
  // The reader has checked the whole header.
  const auto head = *RecordView<header::Tag>::at(header::structure, out.bytes);
  out.version_major = static_cast<std::uint16_t>(head.get(header::version_major));
  out.version_minor = static_cast<std::uint16_t>(head.get(header::version_minor));
  out.entries = std::move(*entries);
  return out;
}

/// The font references of one scene member, in the order of its resource reference section.
Result<std::vector<FontRef>> scene_font_refs(const std::string& name, const BundleEntryView& member) {
  const std::string where = name + ": KSB member " + std::to_string(member.id) + ": ";
  auto sections = parse_section_directory(format_catalog().ksb, member.bytes);
  if (!sections) return link_failure(where + sections.error().message());
  std::vector<FontRef> refs;
  const auto section = sections->find(ksb::section::res_refs.type_code);
  if (section == sections->end()) return refs;
  auto table = bundle_detail::split_table_records(section->second.bytes, section->second.count,
                                                  ksb::res_ref::structure.size);
  if (!table) return link_failure(where + table.error().message());
  for (std::uint32_t i = 0; i < table->count; ++i) {
    const auto ref = table->record(ksb::res_ref::structure, i);
    if (ref.get(ksb::res_ref::kind) != ksb::resource_kind::font) continue;
    refs.push_back(FontRef{static_cast<std::uint32_t>(ref.get(ksb::res_ref::resource_id)),
                           static_cast<std::uint16_t>(refs.size()),
                           static_cast<std::uint8_t>(ref.get(ksb::res_ref::flags))});
  }
  return refs;
}

Result<AppFonts> read_app_fonts(const FileReads& reads, const fs::path& path) {
  const std::string name = display_path(path);
  auto bundle = read_link_bundle(reads, path);
  if (!bundle) return std::unexpected(std::move(bundle.error()));
  std::optional<std::vector<FontRef>> first;
  for (const BundleEntryView& entry : bundle->entries) {
    if (entry.kind != kavb::member_kind::ksb) continue;
    auto refs = scene_font_refs(name, entry);
    if (!refs) return std::unexpected(std::move(refs.error()));
    if (!first) {
      first = std::move(*refs);
    } else if (*first != *refs) {
      return link_failure(name + ": scenes have incompatible font sets");
    }
  }
  if (!first) return link_failure(name + ": no KSB member");
  return AppFonts{path, std::move(*bundle), std::move(*first)};
}

/// The bundle of `entries`, each member keeping its kind, id, bytes and stored name hash.
Result<ByteBuffer> write_keeping_name_hashes(const LinkBundle& bundle, std::span<const BundleEntryView> entries) {
  std::vector<BundleMember> members;
  std::vector<std::uint32_t> hashes;
  for (const BundleEntryView& entry : entries) {
    members.push_back(BundleMember{"member", ByteBuffer(entry.bytes.begin(), entry.bytes.end()), entry.kind, entry.id});
    hashes.push_back(entry.name_hash);
  }
  auto bytes = write_bundle_with_name_hashes(members, bundle.version_major, bundle.version_minor, hashes);
  if (!bytes) return std::unexpected(to_error(bytes.error()));
  return std::move(*bytes);
}

struct AppReport {
  std::string name;
  std::uint64_t before = 0, linked = 0;
  std::vector<std::uint32_t> external, embedded;
};

std::string font_link_report(const fs::path& catalog, std::uint64_t catalog_bytes, std::size_t catalog_fonts,
                             std::span<const AppReport> rows) {
  std::string out = "# Font link report\n\nCatalog: `" + display_path(app_file_name(catalog)) + "` (" +
                    std::to_string(catalog_bytes) + " bytes, " + std::to_string(catalog_fonts) +
                    " fonts)\n\n| App | Before | Linked | Saved | External Asset IDs | Embedded Asset IDs |\n"
                    "|---|---:|---:|---:|---|---|\n";
  for (const AppReport& row : rows)
    out += "| " + row.name + " | " + std::to_string(row.before) + " | " + std::to_string(row.linked) + " | " +
           std::to_string(static_cast<std::int64_t>(row.before - row.linked)) + " | " + font_id_list_text(row.external) +
           " | " + font_id_list_text(row.embedded) + " |\n";
  return out;
}

/// The outputs and the counts of one run, before anything is written.
struct LinkPlan {
  std::vector<LinkOutput> outputs;
  FontLinkSummary summary;
};

Result<LinkPlan> plan_externalize(const std::vector<AppFonts>& apps, const FontLinkRequest& request) {
  constexpr std::uint8_t kExternal = ksb::resource_ref_flag::font_external;
  constexpr std::uint8_t kAuto = ksb::resource_ref_flag::font_auto;
  std::map<std::uint32_t, std::uint32_t> flagged;  // font id -> references carrying either flag
  std::set<std::uint32_t> external_ids, auto_ids;
  for (const AppFonts& app : apps)
    for (const FontRef& ref : app.refs) {
      if ((ref.flags & (kExternal | kAuto)) != 0) ++flagged[ref.font_id];
      if ((ref.flags & kExternal) != 0) external_ids.insert(ref.font_id);
      if ((ref.flags & kAuto) != 0) auto_ids.insert(ref.font_id);
    }
  // A font moves when one application asks for it, or when two or more references ask for sharing.
  const auto selected = [&](const FontRef& ref) {
    return external_ids.contains(ref.font_id) || (auto_ids.contains(ref.font_id) && flagged[ref.font_id] >= 2);
  };

  LinkPlan plan;
  std::map<std::uint32_t, BundleEntryView> catalog;  // borrowed from the applications' bytes
  std::vector<AppReport> rows;
  for (const AppFonts& app : apps) {
    const std::string name = display_path(app.path);
    std::set<std::uint16_t> removed;
    for (const FontRef& ref : app.refs) {
      if (!selected(ref)) continue;
      const auto source = std::find_if(app.bundle.entries.begin(), app.bundle.entries.end(), [&](const BundleEntryView& e) {
        return e.kind == kavb::member_kind::kfb && e.id == ref.ordinal;
      });
      if (source == app.bundle.entries.end() || source->content_id != ref.font_id)
        return link_failure(name + ": missing embedded source for font " + bundle_detail::hex32(ref.font_id));
      if (const auto known = catalog.find(ref.font_id); known != catalog.end()) {
        if (!std::ranges::equal(known->second.bytes, source->bytes))
          return link_failure("font asset collision: " + bundle_detail::hex32(ref.font_id));
      } else {
        catalog.emplace(ref.font_id, *source);
      }
      removed.insert(ref.ordinal);
      if ((ref.flags & (kExternal | kAuto)) == 0)
        plan.summary.warnings.push_back(name + ": font " + bundle_detail::hex32(ref.font_id) +
                                        " externalized by another App's policy; this App did not declare font_link "
                                        "external/auto");
    }
    std::vector<BundleEntryView> kept;
    for (const BundleEntryView& entry : app.bundle.entries)
      if (entry.kind != kavb::member_kind::kfb || !removed.contains(entry.id)) kept.push_back(entry);
    AppReport row;
    row.name = display_path(app_file_name(app.path));
    for (const FontRef& ref : app.refs) (removed.contains(ref.ordinal) ? row.external : row.embedded).push_back(ref.font_id);
    plan.summary.externalized += removed.size();
    auto linked = write_keeping_name_hashes(app.bundle, kept);
    if (!linked) return link_failure(name + ": " + linked.error().message);
    row.before = app.bundle.bytes.size();
    row.linked = linked->size();
    rows.push_back(std::move(row));
    plan.outputs.push_back(LinkOutput{request.output_dir / app_file_name(app.path), std::move(*linked)});
  }
  if (catalog.empty()) return link_failure("no external or duplicated auto fonts selected");

  std::vector<BundleMember> members;
  std::uint16_t next_id = 0;
  for (const auto& [font_id, entry] : catalog)
    members.push_back(BundleMember{"font-" + bundle_detail::hex32(font_id).substr(2) + ".kfb",
                                   ByteBuffer(entry.bytes.begin(), entry.bytes.end()), entry.kind, next_id++});
  auto catalog_bytes =
      write_bundle_members(members, apps.front().bundle.version_major, apps.front().bundle.version_minor);
  if (!catalog_bytes) return std::unexpected(to_error(catalog_bytes.error()));
  plan.summary.catalog_fonts = members.size();
  const std::uint64_t catalog_size = catalog_bytes->size();
  plan.outputs.push_back(LinkOutput{request.catalog, std::move(*catalog_bytes)});
  if (request.report) {
    const std::string text = font_link_report(request.catalog, catalog_size, members.size(), rows);
    plan.outputs.push_back(LinkOutput{*request.report, ByteBuffer(text.begin(), text.end())});
  }
  return plan;
}

Result<LinkPlan> plan_materialize(const FileReads& reads, const std::vector<AppFonts>& apps,
                                  const FontLinkRequest& request) {
  auto catalog = read_link_bundle(reads, request.catalog);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  std::map<std::uint32_t, const BundleEntryView*> fonts;  // content id -> member; a later one wins
  for (const BundleEntryView& entry : catalog->entries)
    if (entry.kind == kavb::member_kind::kfb) fonts.insert_or_assign(entry.content_id, &entry);

  LinkPlan plan;
  for (const AppFonts& app : apps) {
    std::set<std::uint16_t> embedded;
    for (const BundleEntryView& entry : app.bundle.entries)
      if (entry.kind == kavb::member_kind::kfb) embedded.insert(entry.id);
    std::vector<BundleEntryView> entries = app.bundle.entries;
    for (const FontRef& ref : app.refs) {
      if (embedded.contains(ref.ordinal)) continue;
      const auto found = fonts.find(ref.font_id);
      if (found == fonts.end())
        return link_failure(display_path(app.path) + ": catalog misses font " + bundle_detail::hex32(ref.font_id));
      BundleEntryView copy = *found->second;
      copy.id = ref.ordinal;
      entries.push_back(std::move(copy));
      ++plan.summary.restored;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const BundleEntryView& a, const BundleEntryView& b) {
      return std::pair(a.kind, a.id) < std::pair(b.kind, b.id);
    });
    auto linked = write_keeping_name_hashes(app.bundle, entries);
    if (!linked) return link_failure(display_path(app.path) + ": " + linked.error().message);
    plan.outputs.push_back(LinkOutput{request.output_dir / app_file_name(app.path), std::move(*linked)});
  }
  return plan;
}

/// Every output is planned before anything is written: none may be an application or catalog
/// the run read, and no two may be one file, where a later application would silently replace
/// an earlier one's rewritten bundle. Then their folders are made and all are written or none.
Result<void> commit_outputs(const FileReads& reads, std::span<const LinkOutput> outputs, const FontLinkRequest& request) {
  std::vector<fs::path> targets;
  for (const LinkOutput& output : outputs) targets.push_back(output.path);
  std::vector<fs::path> inputs = request.apps;
  if (request.direction == FontLinkRequest::Direction::Materialize) inputs.push_back(request.catalog);
  if (auto apart = check_outputs_apart(reads, targets, inputs); !apart) return apart;
  // Every output is judged before any folder is made or file staged: a folder where one goes,
  // a socket, a block device or a FIFO that no process reads refuses the run.
  std::vector<JudgedOutput> judged;
  for (const LinkOutput& output : outputs) {
    if (Result<FsMetadata> found = fs_metadata(reads, output.path); found && found->is_dir())
      return std::unexpected(Error{ErrorKind::InvalidInput, display_path(output.path) + ": is a directory", 0});
    Result<JudgedOutput> one = judge_output(output.path);
    if (!one)
      return std::unexpected(
          Error{one.error().kind, display_path(output.path) + ": " + one.error().message, one.error().os_error});
    judged.push_back(std::move(*one));
  }
  for (const LinkOutput& output : outputs) {
    const fs::path folder = path_parent(output.path).value_or(fs::path());
    if (auto made = create_dir_all(folder); !made)
      return std::unexpected(Error{made.error().kind, display_path(folder) + ": " + made.error().message,
                                  made.error().os_error});
  }
  std::vector<AtomicFile> files;
  for (std::size_t i = 0; i < outputs.size(); ++i)
    files.push_back(AtomicFile{outputs[i].path, outputs[i].bytes, false, &judged[i]});
  auto written = write_files_all_or_none(files, 1);
  if (!written) {
    const Error& error = written.error().error;
    return std::unexpected(
        Error{error.kind, display_path(outputs[written.error().index].path) + ": " + error.message, error.os_error});
  }
  return {};
}

}  // namespace font_link_detail

Result<FontLinkSummary> link_fonts(const FileReads& reads, const FontLinkRequest& request) {
  using namespace font_link_detail;
  if (request.apps.empty()) return fail(ErrorKind::InvalidInput, "font-link needs one or more application bundles");
  std::vector<AppFonts> apps;
  for (const fs::path& path : request.apps) {
    auto app = read_app_fonts(reads, path);
    if (!app) return std::unexpected(std::move(app.error()));
    apps.push_back(std::move(*app));
  }
  auto plan = request.direction == FontLinkRequest::Direction::Externalize ? plan_externalize(apps, request)
                                                                            : plan_materialize(reads, apps, request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (auto committed = commit_outputs(reads, plan->outputs, request); !committed) return std::unexpected(committed.error());
  return std::move(plan->summary);
}

}  // namespace kav
