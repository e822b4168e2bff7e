/*
 * Packs member files into one KAVB bundle in memory, then writes it out. run_bundle checks the
 * output path against its inputs, has assemble_bundle build the whole bundle, and only then writes
 * to the disk. assemble_bundle reads the files in order, gives each a kind and an id, and merges
 * the scene members' sidecar counters into one set of totals for the writer. The sidecar's text
 * and its reader share the kRequirementCounters table, so both sides agree on the counter names.
 */
#include "cli/bundle_command.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/atomic_write.h"
#include "compiler/support/json.h"
#include "compiler/support/kavc_version.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "format/kavb.h"

namespace kav::cli {
namespace {

// Every sidecar message ends by telling the user how to get a good one back.
std::string rebuild_advice() { return "; rebuild the scene with kavc " + std::string(kKavcVersion); }

// Only a number the JSON library holds as unsigned passes, so -1 and 3.0 are refused as well as
// 4294967296. The range is checked on the 64-bit value, because a direct cast would cut a large
// count to its low 32 bits.
std::expected<std::uint32_t, std::string> bundle_counter_value(const nlohmann::json& value, std::string_view key) {
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  return std::unexpected(std::string(key) + " must be an integer from 0 to 4294967295, found " +
                         write_json(value, JsonStyle::Compact));
}

// The member name stored (as its CRC-32) in the bundle: the file name when it is text.
std::string bundle_member_name(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  // A path ending in a separator, such as "out/", has an empty file name.
  if (name.empty() || !is_valid_utf8(name)) return "member";
  return name;
}

// One member file whole, or the failure naming it.
std::expected<ByteBuffer, CommandError> read_member_file(const std::filesystem::path& path) {
  auto bytes = fs_read(path, FileKind::Bundle);
  if (!bytes) return std::unexpected(CommandError{display_path(path) + ": " + bytes.error().message, {}});
  return ByteBuffer(bytes->begin(), bytes->end());
}

// The requirements of one scene member from its sidecar.
std::expected<ProjectRequirements, CommandError> read_sidecar_requirements(const std::filesystem::path& member) {
  const std::filesystem::path sidecar = requirements_sidecar_path(member);
  const std::string where = display_path(member) + ": ";
  const std::string sidecar_text = display_path(sidecar);
  auto text = fs_read_to_string(sidecar);
  if (!text)
    return std::unexpected(CommandError{where + "missing valid requirements sidecar " + sidecar_text +
                                            rebuild_advice() + ": " + text.error().message,
                                        {}});
  auto document = parse_json(*text);
  if (!document)
    return std::unexpected(CommandError{where + "invalid requirements sidecar " + sidecar_text +
                                            rebuild_advice() + ": " + document.error().message(),
                                        {}});
  // at() below throws on an absent key, so a document without "requirements" has to become an
  // error here.
  if (!document->is_object() || !document->contains("requirements"))
    return std::unexpected(
        CommandError{where + "missing requirements in " + sidecar_text + rebuild_advice(), {}});
  auto requirements = read_bundle_requirements(document->at("requirements"));
  if (!requirements)
    return std::unexpected(CommandError{
        where + "invalid requirements in " + sidecar_text + rebuild_advice() + ": " + requirements.error(),
        {}});
  return std::move(*requirements);
}

}  // namespace

std::filesystem::path requirements_sidecar_path(const std::filesystem::path& member) {
  std::filesystem::path sidecar = member;
  const std::string name = member.filename().native();
  // Only the file name is searched, so "v1.2/main" gives "v1.2/main.execution.json". The last dot
  // counts: "a.b.ksb" gives "a.b.execution.json", and "main.ksb" and "main.krb" share one sidecar
  // path.
  const std::size_t dot = name.rfind('.');
  sidecar.replace_filename(dot == std::string::npos ? name + ".execution.json"
                                                    : name.substr(0, dot) + ".execution.json");
  return sidecar;
}

std::string requirements_sidecar_text(const ProjectRequirements& needs) {
  JsonWriter writer(JsonStyle::Pretty);
  writer.begin_object();
  writer.key("requirements");
  writer.begin_object();
  for (const RequirementCounter& counter : kRequirementCounters) writer.key(counter.key).value(needs.*counter.member);
  writer.end_object();
  writer.end_object();
  return writer.take() + "\n";
}

// The object form matches counters by key, the array form by position, which makes the order of
// kRequirementCounters part of the format: [3, 5] sets its first two counters and leaves the rest
// at their defaults. The first bad counter ends the read, and null is refused like any other
// scalar.
std::expected<ProjectRequirements, std::string> read_bundle_requirements(const nlohmann::json& value) {
  ProjectRequirements counts;
  if (value.is_object()) {
    for (const RequirementCounter& counter : kRequirementCounters) {
      const auto found = value.find(std::string(counter.key));
      if (found == value.end()) continue;
      auto number = bundle_counter_value(*found, counter.key);
      if (!number) return std::unexpected(std::move(number.error()));
      counts.*counter.member = *number;
    }
    return counts;
  }
  if (value.is_array()) {
    // Must come before the loop, where i also indexes the table.
    if (value.size() > kRequirementCounters.size())
      return std::unexpected("expected at most " + std::to_string(kRequirementCounters.size()) +
                             " counters, found " + std::to_string(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto number = bundle_counter_value(value[i], kRequirementCounters[i].key);
      if (!number) return std::unexpected(std::move(number.error()));
      counts.*kRequirementCounters[i].member = *number;
    }
    return counts;
  }
  return std::unexpected("expected an object or an array of counters, found " + write_json(value, JsonStyle::Compact));
}

std::expected<ByteBuffer, CommandError> assemble_bundle(std::span<const std::filesystem::path> paths) {
  std::vector<BundleMember> members;
  members.reserve(paths.size());
  // The next free id of each kind, starting at 0: two ksb members and one kmd member get ids 0, 1
  // and 0.
  std::map<std::uint16_t, std::uint16_t> next_id;
  // Each path adds exactly one member or ends the call, so members[i] comes from paths[i]; the
  // sidecar loop below relies on that.
  for (const std::filesystem::path& path : paths) {
    auto bytes = read_member_file(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    BundleMember member;
    member.name = bundle_member_name(path);
    member.payload = std::move(*bytes);
    auto kind = member_kind_of(member.name, member.payload);
    if (!kind) return std::unexpected(CommandError{kind.error().message(), {}});
    member.kind = *kind;
    // A kind's 65537th member wraps onto id 0, which the writer refuses as a duplicate.
    member.id = next_id[*kind]++;
    members.push_back(std::move(member));
  }

  const auto is_kind = [](std::uint32_t kind) {
    return [kind](const BundleMember& m) { return m.kind == kind; };
  };
  ProjectRequirements totals;
  const std::size_t scenes = static_cast<std::size_t>(std::ranges::count_if(members, is_kind(kavb::member_kind::ksb)));
  // With a requirements member among the inputs no sidecar is read, so a missing one is no error,
  // and totals carries only the scene count to the writer.
  if (!std::ranges::any_of(members, is_kind(kavb::member_kind::requirements))) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].kind != kavb::member_kind::ksb) continue;
      auto needs = read_sidecar_requirements(paths[i]);
      if (!needs) return std::unexpected(std::move(needs.error()));
      merge_requirement_counts(totals, *needs);
    }
  }
  // The sidecars' own scene counts are not trusted: the bundle holds what it holds.
  totals.scene_count = static_cast<std::uint32_t>(std::min<std::size_t>(scenes, 0xFFFFFFFFu));

  FormatVersion version = kavb::version;
  // One kmd member is enough to stamp the bundle with the deployable feature's version instead of
  // kavb::version.
  if (std::ranges::any_of(members, is_kind(kavb::member_kind::kmd))) version = kavb::feature::deployable;
  auto bundle = write_bundle_with_requirements(members, version.major, version.minor, totals);
  if (!bundle) return std::unexpected(CommandError{bundle.error().message(), {}});
  return std::move(*bundle);
}

CommandResult run_bundle(std::span<const std::filesystem::path> members, const std::filesystem::path& output) {
  // The members and the requirements sidecars the scene members are read with.
  std::vector<std::filesystem::path> inputs(members.begin(), members.end());
  // Added for every member, scene or not, because kinds are known only once the files have been
  // read.
  for (const std::filesystem::path& member : members) inputs.push_back(requirements_sidecar_path(member));
  if (auto apart = check_output_apart(output, inputs); !apart) return apart;
  // Assembled in full before any folder is made, so an unreadable member or a bad sidecar leaves
  // the disk as it was.
  auto bundle = assemble_bundle(members);
  if (!bundle) return std::unexpected(std::move(bundle.error()));
  // A bare name such as "out.kavb" has an empty parent and needs no folder.
  if (const std::filesystem::path parent = output.parent_path(); !parent.empty()) {
    if (auto made = fs_create_dir_all(parent); !made) return command_error(made.error());
  }
  if (auto written = write_file_atomic(output, *bundle); !written)
    return command_error(display_path(output) + ": " + written.error().message);
  return {};
}

}  // namespace kav::cli
