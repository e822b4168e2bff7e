// kavc font-link. Bundles are read with a light reader of their own (the
// bundle's CRC, its directory and member bounds, and the font references of
// its scene members); every offset and size is added in 64 bits, so a header
// cannot make a range wrap past the end of the bytes.

#include "cli/font_link.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/hash.h"
#include "compiler/support/path.h"
#include "compiler/support/tracked_temporaries.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/ksb.h"

namespace kav::cli {
namespace {

namespace header = common::file_header;
namespace bundle_row = kavb::bundle_entry;
namespace section_row = common::section_directory_entry;

// The buffer holds "0x", eight digits and the terminating zero, 11 characters in all. The padding
// keeps the width fixed: 0x1f gives 0x0000001f, and the catalog's member names rely on the
// two-character prefix when they cut it off.
std::string font_hex(std::uint32_t id) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", id);
  return text;
}

std::string path_text(const std::filesystem::path& path) { return display_path(path); }

/// The output name of an application: its file name, or the whole path when it has none.
std::filesystem::path app_file_name(const std::filesystem::path& path) {
  const std::optional<std::string> name = path_file_name(path);
  return name ? std::filesystem::path(*name) : path;
}

// Lists the fonts a scene refers to, in stored order. The position in this list is the ordinal,
// which the rest of the linker matches against the id of the bundle's KFB members.
std::expected<std::vector<FontRef>, std::string> scene_font_refs(const std::string& name,
                                                                 std::span<const std::uint8_t> member) {
  const auto head = RecordView<header::Tag>::at(header::structure, member);
  if (!head) return std::unexpected(name + ": KSB member is truncated");
  if (head->get(header::magic) != ksb::magic_code) return std::unexpected(name + ": KSB member has a bad magic");
  const std::uint64_t sections = head->get(header::section_count);
  const std::uint64_t directory_end = header::structure.size + sections * section_row::structure.size;
  // The whole directory is checked once here, so the views taken of its rows below can be
  // dereferenced without a test of their own.
  if (directory_end > member.size()) return std::unexpected(name + ": KSB section directory is out of bounds");

  std::vector<FontRef> refs;
  for (std::uint64_t i = 0; i < sections; ++i) {
    const auto row = *RecordView<section_row::Tag>::at(
        section_row::structure, member, static_cast<std::size_t>(header::structure.size + i * section_row::structure.size));
    if (row.get(section_row::type) != ksb::section::res_refs.type_code) continue;
    const std::uint64_t offset = row.get(section_row::offset);
    const std::uint64_t count = row.get(section_row::count);
    // The same holds for the references: the full range is checked before the first one is read.
    if (offset + count * ksb::res_ref::structure.size > member.size())
      return std::unexpected(name + ": KSB resource refs are out of bounds");
    for (std::uint64_t k = 0; k < count; ++k) {
      const auto ref = *RecordView<ksb::res_ref::Tag>::at(
          ksb::res_ref::structure, member, static_cast<std::size_t>(offset + k * ksb::res_ref::structure.size));
      if (ref.get(ksb::res_ref::kind) != ksb::resource_kind::font) continue;
      // The ordinal is the number of fonts found so far, not the index k. References of kinds
      // font, image, font give ordinals 0 and 1, the second of them at k = 2.
      refs.push_back(FontRef{static_cast<std::uint32_t>(ref.get(ksb::res_ref::resource_id)),
                             static_cast<std::uint16_t>(refs.size()),
                             static_cast<std::uint8_t>(ref.get(ksb::res_ref::flags))});
    }
    break;  // only the first resource reference section counts
  }
  // A scene without a resource reference section, or with no font in it, gives an empty list and
  // no error.
  return refs;
}

/// A kept or copied member ready for the bundle writer, which keeps each stored name hash.
std::expected<ByteBuffer, std::string> write_keeping_name_hashes(const ParsedBundle& bundle,
                                                                 std::span<const FontLinkEntry> entries) {
  // The two lists run in parallel: hash i belongs to member i.
  std::vector<BundleMember> members;
  std::vector<std::uint32_t> hashes;
  for (const FontLinkEntry& entry : entries) {
    // Every member gets the same placeholder name, because its identity in the output comes from
    // the stored hash passed beside it.
    members.push_back(BundleMember{"member", entry.payload, entry.kind, entry.id});
    hashes.push_back(entry.name_hash);
  }
  auto bytes = write_bundle_with_name_hashes(members, bundle.version_major, bundle.version_minor, hashes);
  if (!bytes) return std::unexpected(bytes.error().message());
  return std::move(*bytes);
}

/// Every output is planned before anything is written: none may be an application or catalog
/// the run read, and no two may be one file, where a later application would silently replace
/// an earlier one's rewritten bundle.
CommandResult check_outputs(std::span<const FontLinkOutput> outputs, const FontLink& args) {
  std::vector<std::filesystem::path> targets;
  targets.reserve(outputs.size());
  for (const FontLinkOutput& output : outputs) targets.push_back(output.path);
  std::vector<std::filesystem::path> inputs(args.apps.begin(), args.apps.end());
  // The catalog is an input only when fonts are restored. When fonts are moved out it is one of
  // the outputs, and so already among the targets.
  if (args.materialize) inputs.push_back(*args.materialize);
  if (auto apart = check_outputs_apart(targets, inputs); !apart) return command_error(apart.error());
  return {};
}

// One application's row in the report: its bundle size in bytes before and after linking, and the
// ids of the fonts moved out and of those left in.
struct AppReport {
  std::string name;
  std::uint64_t before = 0, linked = 0;
  std::vector<std::uint32_t> external, embedded;
};

std::string font_link_report(const std::filesystem::path& catalog, std::uint64_t catalog_bytes,
                             std::size_t catalog_fonts, std::span<const AppReport> rows) {
  std::string out = "# Font link report\n\nCatalog: `" + path_text(app_file_name(catalog)) + "` (" +
                    std::to_string(catalog_bytes) + " bytes, " + std::to_string(catalog_fonts) +
                    " fonts)\n\n| App | Before | Linked | Saved | External Asset IDs | Embedded Asset IDs |\n"
                    "|---|---:|---:|---:|---|---|\n";
  // The saving is subtracted unsigned and then read as signed, so a bundle that grew from 100 to
  // 120 bytes shows -20 and not a huge number.
  for (const AppReport& row : rows)
    out += "| " + row.name + " | " + std::to_string(row.before) + " | " + std::to_string(row.linked) + " | " +
           std::to_string(static_cast<std::int64_t>(row.before - row.linked)) + " | " + font_id_list_text(row.external) +
           " | " + font_id_list_text(row.embedded) + " |\n";
  return out;
}

// Reads every application up front, in the order given, and stops at the first that fails. Nothing
// has been written by then, so a bad bundle late in the list leaves no output behind.
std::expected<std::vector<AppFontSet>, std::string> read_apps(std::span<const std::filesystem::path> paths) {
  std::vector<AppFontSet> apps;
  for (const std::filesystem::path& path : paths) {
    auto bytes = fs_read(path, FileKind::Bundle);
    if (!bytes) return std::unexpected(path_text(path) + ": " + bytes.error().message);
    auto app = read_app_font_refs(path, *bytes);
    if (!app) return std::unexpected(std::move(app.error()));
    // The parsed set holds its own copies of the members, so the file's bytes can go at the end of
    // each round.
    apps.push_back(std::move(*app));
  }
  return apps;
}

// Moves shared fonts out of the applications into one catalog bundle. A first pass over all
// applications collects the flags, since the choice for one depends on the others; a second
// rewrites each bundle and fills the catalog. All outputs stay in memory until the checks at the
// end have passed.
CommandResult externalize(std::vector<AppFontSet> apps, const FontLink& args) {
  constexpr std::uint8_t kExternal = ksb::resource_ref_flag::font_external;
  constexpr std::uint8_t kAuto = ksb::resource_ref_flag::font_auto;
  std::map<std::uint32_t, std::uint32_t> flagged;  // font id -> references carrying either flag
  std::set<std::uint32_t> external_ids, auto_ids;
  for (const AppFontSet& app : apps)
    for (const FontRef& ref : app.refs) {
      // References are counted, not applications, and one that carries both flags counts once.
      if ((ref.flags & (kExternal | kAuto)) != 0) ++flagged[ref.font_id];
      if ((ref.flags & kExternal) != 0) external_ids.insert(ref.font_id);
      if ((ref.flags & kAuto) != 0) auto_ids.insert(ref.font_id);
    }
  // A font moves when one application asks for it, or when two or more references ask for sharing.
  const auto selected = [&](const FontRef& ref) {
    // One auto reference alone leaves the font embedded; two auto references, or one auto and one
    // external, move it. The choice is by font id, so an application that set no flag loses its
    // copy of a chosen font too.
    return external_ids.contains(ref.font_id) || (auto_ids.contains(ref.font_id) && flagged[ref.font_id] >= 2);
  };

  // Ordered by font id, so the catalog's member order does not depend on the order of the
  // applications.
  std::map<std::uint32_t, FontLinkEntry> catalog;
  std::vector<std::string> warnings;
  std::vector<FontLinkOutput> outputs;
  std::vector<AppReport> rows;
  std::size_t externalized = 0;
  for (const AppFontSet& app : apps) {
    const std::string name = path_text(app.path);
    std::set<std::uint16_t> removed;
    for (const FontRef& ref : app.refs) {
      if (!selected(ref)) continue;
      // The reference's ordinal finds the member, and the content id then confirms that it is the
      // font meant. An application whose chosen font is no longer embedded stops the run here.
      const auto source = std::find_if(app.bundle.entries.begin(), app.bundle.entries.end(), [&](const FontLinkEntry& e) {
        return e.kind == kavb::member_kind::kfb && e.id == ref.ordinal;
      });
      if (source == app.bundle.entries.end() || source->content_id != ref.font_id)
        return command_error(name + ": missing embedded source for font " + font_hex(ref.font_id));
      if (const auto known = catalog.find(ref.font_id); known != catalog.end()) {
        // Equal ids must mean equal bytes, because a single copy will serve every application. The
        // first one met is kept.
        if (known->second.payload != source->payload) return command_error("font asset collision: " + font_hex(ref.font_id));
      } else {
        catalog.emplace(ref.font_id, *source);
      }
      // Ordinals are recorded and not font ids, since the members to drop are found by their id
      // within this bundle.
      removed.insert(ref.ordinal);
      if ((ref.flags & (kExternal | kAuto)) == 0)
        warnings.push_back(name + ": font " + font_hex(ref.font_id) +
                           " externalized by another App's policy; this App did not declare font_link external/auto");
    }
    std::vector<FontLinkEntry> kept;
    // Members other than fonts stay, and the fonts that stay keep their ids. Taking font 1 out of
    // 0, 1, 2 leaves 0 and 2, and the gap is what materialize later fills.
    for (const FontLinkEntry& entry : app.bundle.entries)
      if (entry.kind != kavb::member_kind::kfb || !removed.contains(entry.id)) kept.push_back(entry);
    AppReport row;
    row.name = path_text(app_file_name(app.path));
    for (const FontRef& ref : app.refs) (removed.contains(ref.ordinal) ? row.external : row.embedded).push_back(ref.font_id);
    // This counts copies taken out, while the catalog counts distinct fonts: two applications
    // sharing one font give externalized=2 and catalog_fonts=1.
    externalized += removed.size();
    auto linked = write_keeping_name_hashes(app.bundle, kept);
    if (!linked) return command_error(name + ": " + linked.error());
    row.before = app.bundle_bytes;
    // The size must be read before the bytes are moved into the outputs below.
    row.linked = linked->size();
    rows.push_back(std::move(row));
    // Only the file name is carried over, so applications of the same name from two folders get
    // the same target, which check_outputs refuses.
    outputs.push_back(FontLinkOutput{args.output_dir / app_file_name(app.path), std::move(*linked)});
  }
  // With nothing selected there is no catalog to write, and the run ends as an error before it
  // touches the disk.
  if (catalog.empty()) return command_error("no external or duplicated auto fonts selected");

  std::vector<BundleMember> members;
  std::uint16_t next_id = 0;
  // Catalog ids count up from 0 in font id order and have nothing to do with the ordinals in the
  // applications. Font 0x1f is named font-0000001f.kfb.
  for (const auto& [font_id, entry] : catalog)
    members.push_back(BundleMember{"font-" + font_hex(font_id).substr(2) + ".kfb", entry.payload, entry.kind, next_id++});
  // The catalog takes its format version from the first application; run_font_link has made sure
  // there is one.
  auto catalog_bytes = write_bundle_members(members, apps.front().bundle.version_major, apps.front().bundle.version_minor);
  if (!catalog_bytes) return command_error(catalog_bytes.error().message());
  const std::uint64_t catalog_size = catalog_bytes->size();
  outputs.push_back(FontLinkOutput{*args.catalog, std::move(*catalog_bytes)});
  // The report joins the other outputs, so it is committed or rolled back together with the
  // bundles.
  if (args.report) {
    const std::string text = font_link_report(*args.catalog, catalog_size, members.size(), rows);
    outputs.push_back(FontLinkOutput{*args.report, ByteBuffer(text.begin(), text.end())});
  }
  if (auto apart = check_outputs(outputs, args); !apart) return apart;
  if (auto committed = commit_outputs(outputs); !committed) return committed;
  // Warnings wait until the commit has succeeded, so a failed run shows its error alone.
  for (const std::string& warning : warnings) std::cerr << "warning: " << warning << "\n";
  std::cout << "font-link: catalog_fonts=" << members.size() << " externalized=" << externalized << "\n";
  return {};
}

// The reverse of externalize: puts each font an application refers to but does not embed back into
// its bundle, taken from the catalog. One missing font stops the run before any output is written.
CommandResult materialize(std::vector<AppFontSet> apps, const FontLink& args) {
  auto catalog_file = fs_read(*args.materialize, FileKind::Bundle);
  if (!catalog_file) return command_error(path_text(*args.materialize) + ": " + catalog_file.error().message);
  auto catalog = parse_font_link_bundle(path_text(*args.materialize), *catalog_file);
  if (!catalog) return command_error(std::move(catalog.error()));
  // The pointers lead into catalog->entries, which must stay unchanged while the map is in use.
  std::map<std::uint32_t, const FontLinkEntry*> fonts;  // content id -> member; a later one wins
  for (const FontLinkEntry& entry : catalog->entries)
    if (entry.kind == kavb::member_kind::kfb) fonts.insert_or_assign(entry.content_id, &entry);

  std::vector<FontLinkOutput> outputs;
  std::size_t restored = 0;
  for (AppFontSet& app : apps) {
    std::set<std::uint16_t> embedded;
    for (const FontLinkEntry& entry : app.bundle.entries)
      if (entry.kind == kavb::member_kind::kfb) embedded.insert(entry.id);
    std::vector<FontLinkEntry> entries = app.bundle.entries;
    for (const FontRef& ref : app.refs) {
      // A font that is still embedded stays as it is, so a complete application passes through
      // with nothing restored.
      if (embedded.contains(ref.ordinal)) continue;
      // The lookup goes by content id, because the member ids were numbered anew when the catalog
      // was built.
      const auto found = fonts.find(ref.font_id);
      if (found == fonts.end()) return command_error(path_text(app.path) + ": catalog misses font " + font_hex(ref.font_id));
      FontLinkEntry copy = *found->second;
      // The scene finds its font by ordinal, so the catalog's id gives way to it; payload and name
      // hash stay as the catalog has them.
      copy.id = ref.ordinal;
      entries.push_back(std::move(copy));
      ++restored;
    }
    // Restored fonts were appended at the end. Sorting by kind and then id puts them in their
    // places: fonts 0, 2 and a restored 1 become 0, 1, 2.
    std::stable_sort(entries.begin(), entries.end(), [](const FontLinkEntry& a, const FontLinkEntry& b) {
      return std::pair(a.kind, a.id) < std::pair(b.kind, b.id);
    });
    auto linked = write_keeping_name_hashes(app.bundle, entries);
    if (!linked) return command_error(path_text(app.path) + ": " + linked.error());
    outputs.push_back(FontLinkOutput{args.output_dir / app_file_name(app.path), std::move(*linked)});
  }
  if (auto apart = check_outputs(outputs, args); !apart) return apart;
  if (auto committed = commit_outputs(outputs); !committed) return committed;
  std::cout << "font-link: restored=" << restored << "\n";
  return {};
}

// ---- commit -------------------------------------------------------------------

struct Staged {
  std::filesystem::path target;
  std::filesystem::path staging;
  // Set once an existing target has been moved aside; empty when the target is new.
  std::optional<std::filesystem::path> backup;
  // True once the target has been changed, which tells roll_back that there is something to undo.
  bool committed = false;
  TrackedTemporary tracked;  ///< the staging file, for an interrupt to remove until it is renamed
};

std::string os_text(const std::error_code& ec) { return os_error_text(ec.value()); }

/// Undoes the commits made so far, newest first, and removes every staging file; errors
/// during the clean-up are ignored: the first failure is what the user needs to see.
void roll_back(std::vector<Staged>& staged) {
  std::error_code ignored;
  for (auto it = staged.rbegin(); it != staged.rend(); ++it) {
    // An output not yet committed has left its target untouched, so only its staging file needs to
    // go.
    if (!it->committed) continue;
    // With a backup, the rename puts the old file back over whatever is at the target. Without one
    // the target did not exist before, so it is removed.
    if (it->backup)
      std::filesystem::rename(*it->backup, it->target, ignored);
    else
      std::filesystem::remove(it->target, ignored);
  }
  for (const Staged& s : staged) std::filesystem::remove(s.staging, ignored);
}

// Writes one output in full to a temporary file beside its target. Being in the same directory, it
// can later take the target's name by a plain rename.
std::expected<Staged, std::string> stage(const FontLinkOutput& output) {
  const std::string target = path_text(output.path);
  std::filesystem::path directory = path_parent(output.path).value_or(std::filesystem::path());
  // A bare file name has no parent, so the current directory stands in for it.
  if (directory.empty()) directory = ".";
  if (auto made = create_dir_all(directory); !made) return std::unexpected(made.error().message);
  const std::optional<std::string> name = path_file_name(output.path);
  if (!name) return std::unexpected(target + ": not a file path");
  // For out.kavb and process 42 this is .out.kavb.42.tmp; the process id keeps two runs at once
  // from sharing a name.
  const std::filesystem::path staging = directory / ("." + *name + "." + std::to_string(::getpid()) + ".tmp");
  // Tracking starts before the file exists, so an interrupt just after the open still finds it
  // listed.
  TrackedTemporary tracked(staging);
  // O_EXCL makes the open fail when the name is taken, where it would otherwise write into a file
  // this run did not create.
  const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    // Saved at once, since the calls that build the message may change errno.
    const int open_error = errno;
    tracked.release();  // the name may be another file's
    return std::unexpected(target + ": cannot stage font-link output at " + path_text(staging) + ": " +
                           os_error_text(open_error));
  }
  std::size_t written = 0;
  int error = 0;
  // A write may take fewer bytes than asked, so the loop goes on from where the last one ended; a
  // call interrupted by a signal is simply repeated.
  while (written < output.bytes.size()) {
    const ssize_t n = ::write(fd, output.bytes.data() + written, output.bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // The data is flushed before any rename, so that a crash afterwards does not leave the target's
  // name on unwritten contents. It is skipped after a failed write, which keeps the first error.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  // The caller has no Staged entry for this file yet, so roll_back would not remove it; it has to
  // go here.
  if (error != 0) {
    std::error_code ignored;
    std::filesystem::remove(staging, ignored);
    return std::unexpected(target + ": " + os_error_text(error));
  }
  return Staged{output.path, staging, std::nullopt, false, std::move(tracked)};
}

// Puts one staged file at its target. A new target needs a single rename; an existing file is
// first moved to a backup, so that a failure in a later output can still bring it back.
std::expected<void, std::string> commit_one(Staged& s) {
  const std::string target = path_text(s.target);
  std::error_code ec;
  // The link itself is looked at, not what it points to: a symbolic link at the target is moved
  // aside and replaced as a link.
  const std::filesystem::file_status status = std::filesystem::symlink_status(s.target, ec);
  if (!ec && std::filesystem::is_directory(status)) return std::unexpected(target + ": is a directory");
  // A missing target can show up as an error code or as a status, so both lead here. If the status
  // could not be read for another reason, the rename reports its own failure.
  if (ec || !std::filesystem::exists(status)) {
    std::filesystem::rename(s.staging, s.target, ec);
    if (ec) return std::unexpected(target + ": " + os_text(ec));
    s.committed = true;
    s.tracked.release();
    return {};
  }
  std::filesystem::path backup = s.staging;
  // The last extension is swapped, so .out.kavb.42.tmp gives .out.kavb.42.kav-font-link-backup in
  // the same directory.
  backup.replace_extension("kav-font-link-backup");
  // A rename would silently replace a file of that name, so an existing backup stops the commit;
  // not finding one is the expected case.
  const std::filesystem::file_status backup_status = std::filesystem::symlink_status(backup, ec);
  if (!ec && std::filesystem::exists(backup_status))
    return std::unexpected(path_text(backup) + ": font-link backup already exists");
  if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(path_text(backup) + ": " + os_text(ec));
  std::filesystem::rename(s.target, backup, ec);
  if (ec) return std::unexpected(target + ": " + os_text(ec));
  s.backup = backup;
  s.committed = true;  // from here a roll-back puts the backup back
  std::filesystem::rename(s.staging, s.target, ec);
  if (ec) return std::unexpected(target + ": " + os_text(ec));
  // The staging name is gone after the rename, so there is nothing left for an interrupt to
  // remove.
  s.tracked.release();
  return {};
}

}  // namespace

std::expected<ParsedBundle, std::string> parse_font_link_bundle(std::string_view name,
                                                                std::span<const std::uint8_t> bytes) {
  const std::string where(name);
  const auto head = RecordView<header::Tag>::at(header::structure, bytes);
  if (!head) return std::unexpected(where + ": too small for a KAVB header");
  if (head->get(header::magic) != kavb::magic_code) return std::unexpected(where + ": not a KAVB bundle");
  // The checksum covers the whole file with its own field read as four zero bytes, so it is
  // chained over three pieces: the bytes before the field, the zeros, and the bytes after it.
  constexpr std::uint8_t kZeros[4] = {0, 0, 0, 0};
  std::uint32_t crc = crc32(bytes.first(header::crc32.offset));
  crc = crc32(std::span<const std::uint8_t>(kZeros), crc);
  crc = crc32(bytes.subspan(header::crc32.offset + sizeof kZeros), crc);
  if (crc != head->get(header::crc32)) return std::unexpected(where + ": crc32 mismatch");

  ParsedBundle out;
  out.version_major = static_cast<std::uint16_t>(head->get(header::version_major));
  out.version_minor = static_cast<std::uint16_t>(head->get(header::version_minor));
  const std::uint64_t count = head->get(header::section_count);
  // Once the table is known to fit, each row view in the loop can be dereferenced untested; the
  // members the rows point to are checked one by one.
  if (header::structure.size + count * bundle_row::structure.size > bytes.size())
    return std::unexpected(where + ": entry table is out of bounds");
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto row = *RecordView<bundle_row::Tag>::at(
        bundle_row::structure, bytes, static_cast<std::size_t>(header::structure.size + i * bundle_row::structure.size));
    const std::uint64_t offset = row.get(bundle_row::offset);
    const std::uint64_t size = row.get(bundle_row::size);
    if (offset + size > bytes.size()) return std::unexpected(where + ": member " + std::to_string(i) + " is out of bounds");
    const auto payload = bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    // Payloads are copied, so the result does not depend on the caller's buffer.
    out.entries.push_back(FontLinkEntry{ByteBuffer(payload.begin(), payload.end()),
                                        static_cast<std::uint16_t>(row.get(bundle_row::kind)),
                                        static_cast<std::uint16_t>(row.get(bundle_row::id)),
                                        static_cast<std::uint32_t>(row.get(bundle_row::content_id)),
                                        static_cast<std::uint32_t>(row.get(bundle_row::name_hash))});
  }
  return out;
}

std::expected<AppFontSet, std::string> read_app_font_refs(const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes) {
  const std::string name = path_text(path);
  auto bundle = parse_font_link_bundle(name, bytes);
  if (!bundle) return std::unexpected(std::move(bundle.error()));
  // Empty means no scene has been seen yet, which differs from a scene that uses no fonts.
  std::optional<std::vector<FontRef>> first;
  for (const FontLinkEntry& entry : bundle->entries) {
    if (entry.kind != kavb::member_kind::ksb) continue;
    auto refs = scene_font_refs(name, entry.payload);
    if (!refs) return std::unexpected(std::move(refs.error()));
    // The first scene sets the list and every later one must equal it, order included: an ordinal
    // names one font member of the bundle, so it has to mean the same font in all its scenes.
    if (!first) {
      first = std::move(*refs);
    } else if (*first != *refs) {
      return std::unexpected(name + ": scenes have incompatible font sets");
    }
  }
  if (!first) return std::unexpected(name + ": no KSB member");
  return AppFontSet{path, std::move(*bundle), std::move(*first), bytes.size()};
}

// An empty list gives a dash, so the table cell is not blank. Ids keep the order given, and
// repeats stay.
std::string font_id_list_text(std::span<const std::uint32_t> ids) {
  if (ids.empty()) return "\u2014";
  std::string out;
  for (const std::uint32_t id : ids) out += (out.empty() ? "`" : ", `") + font_hex(id) + "`";
  return out;
}

// Commits all outputs or none. Every file is staged first, so a full disk or an unwritable folder
// shows up before any target has changed; only then are the renames made, one by one.
CommandResult commit_outputs(std::span<const FontLinkOutput> outputs) {
  std::vector<Staged> staged;
  for (const FontLinkOutput& output : outputs) {
    auto one = stage(output);
    if (!one) {
      roll_back(staged);
      return command_error(std::move(one.error()));
    }
    staged.push_back(std::move(*one));
  }
  for (Staged& s : staged) {
    if (auto committed = commit_one(s); !committed) {
      // This also undoes the output that just failed, if its old file had already been moved to
      // the backup.
      roll_back(staged);
      return command_error(std::move(committed.error()));
    }
  }
  // Backups go only after the last rename has succeeded, since until then a roll-back may need
  // them. One that cannot be removed does not fail the run.
  std::error_code ignored;
  for (const Staged& s : staged)
    if (s.backup) std::filesystem::remove(*s.backup, ignored);
  return {};
}

CommandResult run_font_link(const FontLink& args) {
  // Comparing the two has_value results refuses both options together as well as neither, so
  // exactly one mode is left for the choice below.
  if (args.apps.empty() || args.catalog.has_value() == args.materialize.has_value())
    return command_error("font-link requires one or more apps and exactly one of --catalog/--materialize");
  auto apps = read_apps(args.apps);
  if (!apps) return command_error(std::move(apps.error()));
  return args.catalog ? externalize(std::move(*apps), args) : materialize(std::move(*apps), args);
}

}  // namespace kav::cli
