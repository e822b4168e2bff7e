// Member files compiled earlier, packed into one bundle: each file's kind from its container
// magic, ids counted per kind, and the scenes' needs from the requirements sidecars the builds
// write beside each scene member. `kavc bundle` and the daemon's compile/pack of members pack
// through pack_member_files, which reads every file through the build's reads: what it read is
// in their record, so no output of the build replaces a member or a sidecar it packed.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/bundle/bundle.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"
#include "compiler/support/kavc_version.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"
#include "format/kavb.h"

namespace kav {
namespace {

// Every sidecar message ends by telling the user how to get a good one back.
std::string rebuild_advice() { return "; rebuild the scene with kavc " + std::string(kKavcVersion); }

// The JSON parser stores a plain non-negative integer as unsigned, so -1, 1.5 and "2" fail the
// type test. 4294967296 is unsigned too and is stopped by the range test, which must run on the
// 64-bit value before the narrowing cast. The key only serves the message.
std::expected<std::uint32_t, std::string> bundle_counter_value(const nlohmann::json& value, std::string_view key) {
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  return std::unexpected(std::string(key) + " must be an integer from 0 to 4294967295, found " +
                         write_json(value, JsonStyle::Compact));
}

// The member name stored (as its CRC-32) in the bundle: the file name when it is text.
std::string member_file_name(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  // Several files with such names share the name "member"; the kind and id given in
  // MemberFiles::add still tell them apart.
  if (name.empty() || !is_valid_utf8(name)) return "member";
  return name;
}

// The requirements of one scene member from its sidecar.
std::expected<ProjectRequirements, std::string> read_sidecar_requirements(const FileReads& reads,
                                                                         const std::filesystem::path& member) {
  const std::filesystem::path sidecar = requirements_sidecar_path(member);
  // The member's own path has to open the text here, because pack_member_files returns sidecar
  // errors with no path for member_pack_error_text to add.
  const std::string where = display_path(member) + ": ";
  const std::string sidecar_text = display_path(sidecar);
  auto text = fs_read_to_string(reads, sidecar);
  if (!text)
    return std::unexpected(where + "missing valid requirements sidecar " + sidecar_text + rebuild_advice() + ": " +
                           text.error().message);
  auto document = parse_json(*text);
  if (!document)
    return std::unexpected(where + "invalid requirements sidecar " + sidecar_text + rebuild_advice() + ": " +
                           document.error().message());
  // The at() below throws on an absent key, so this test has to come first. A sidecar holding []
  // and one holding only {"other": {}} get the same message.
  if (!document->is_object() || !document->contains("requirements"))
    return std::unexpected(where + "missing requirements in " + sidecar_text + rebuild_advice());
  auto requirements = read_bundle_requirements(document->at("requirements"));
  if (!requirements)
    return std::unexpected(where + "invalid requirements in " + sidecar_text + rebuild_advice() + ": " +
                           requirements.error());
  return std::move(*requirements);
}

}  // namespace

// Reads the file, takes its kind from the bytes, and only then stores it, so a failed add leaves
// both members_ and the id counters as they were. The two ways to fail stay distinct in
// MemberFileError, which lets the caller attach the path to a read failure alone.
std::expected<void, MemberFileError> MemberFiles::add(const FileReads& reads, const std::filesystem::path& path,
                                                     std::string name) {
  Result<std::vector<std::uint8_t>> payload = fs_read(reads, path, FileKind::Bundle);
  if (!payload) return std::unexpected(MemberFileError(std::move(payload.error())));
  // The name is still needed here for the error text, so it is moved into the member only
  // afterwards.
  BinaryResult<std::uint16_t> kind = member_kind_of(name, *payload);
  if (!kind) return std::unexpected(MemberFileError(std::move(kind.error())));
  // A kind's 65537th member wraps onto id 0, which the writer refuses as a duplicate.
  members_.push_back(BundleMember{std::move(name), ByteBuffer(payload->begin(), payload->end()), *kind,
                                  next_id_[*kind]++});
  return {};
}

bool MemberFiles::has_kind(std::uint32_t kind) const {
  return std::ranges::any_of(members_, [kind](const BundleMember& member) { return member.kind == kind; });
}

// Takes the needs by value because it overwrites their scene_count with the number of ksb members
// held. Two scenes whose sidecars add up to 9 still give 2.
BinaryResult<ByteBuffer> MemberFiles::pack(ProjectRequirements needs, FormatVersion version) const {
  const auto scenes = std::ranges::count_if(
      members_, [](const BundleMember& member) { return member.kind == kavb::member_kind::ksb; });
  // Clamped before the cast, so a count beyond 32 bits would stay at the maximum instead of
  // wrapping to a small number.
  needs.scene_count = static_cast<std::uint32_t>(std::min<std::size_t>(static_cast<std::size_t>(scenes), 0xFFFFFFFFu));
  return write_bundle_with_requirements(members_, version.major, version.minor, needs);
}

std::filesystem::path requirements_sidecar_path(const std::filesystem::path& member) {
  std::filesystem::path sidecar = member;
  const std::string name = member.filename().native();
  const std::size_t dot = name.rfind('.');
  sidecar.replace_filename(dot == std::string::npos ? name + ".execution.json"
                                                    : name.substr(0, dot) + ".execution.json");
  return sidecar;
}

std::expected<ProjectRequirements, std::string> read_bundle_requirements(const nlohmann::json& value) {
  ProjectRequirements counts;
  if (value.is_object()) {
    // The loop walks the known counters, not the JSON keys, so unknown keys are ignored and absent
    // ones keep their default.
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
    // This bound keeps the index into kRequirementCounters below in range. A shorter array is
    // accepted and leaves the remaining counters at their default.
    if (value.size() > kRequirementCounters.size())
      return std::unexpected("expected at most " + std::to_string(kRequirementCounters.size()) +
                             " counters, found " + std::to_string(value.size()));
    // An array carries no keys, so position alone gives the meaning: [1, 2, 3] sets scene_count,
    // list_count and list_max_slots. Reordering kRequirementCounters would change how existing
    // arrays are read.
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto number = bundle_counter_value(value[i], kRequirementCounters[i].key);
      if (!number) return std::unexpected(std::move(number.error()));
      counts.*kRequirementCounters[i].member = *number;
    }
    return counts;
  }
  return std::unexpected("expected an object or an array of counters, found " + write_json(value, JsonStyle::Compact));
}

// A BinaryError is printed as it stands. An Error gets the path in front only when unread is set,
// since sidecar messages already start with one.
std::string member_pack_error_text(const MemberPackError& error) {
  if (const auto* binary = std::get_if<BinaryError>(&error.cause)) return binary->message();
  const std::string& message = std::get<Error>(error.cause).message;
  return error.unread ? display_path(*error.unread) + ": " + message : message;
}

// Adds the files in the order given, gathers the scenes' needs, picks the version and writes. The
// first failure ends the pack. An empty list passes through the loops and is refused by the
// writer.
std::expected<ByteBuffer, MemberPackError> pack_member_files(const FileReads& reads,
                                                            std::span<const std::filesystem::path> paths) {
  MemberFiles files;
  for (const std::filesystem::path& path : paths) {
    auto added = files.add(reads, path, member_file_name(path));
    if (added) continue;
    if (Error* unread = std::get_if<Error>(&added.error()))
      return std::unexpected(MemberPackError{path, std::move(*unread)});
    return std::unexpected(MemberPackError{std::nullopt, std::get<BinaryError>(std::move(added.error()))});
  }
  ProjectRequirements totals;
  // A requirements member among the files replaces the sidecars: none is opened, so none has to
  // exist.
  if (!files.has_kind(kavb::member_kind::requirements)) {
    const std::vector<BundleMember>& members = files.members();
    // Each path added exactly one member or ended the pack, so members[i] came from paths[i].
    // Skipping a file in the loop above would pair scenes with the wrong sidecars.
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].kind != kavb::member_kind::ksb) continue;
      auto needs = read_sidecar_requirements(reads, paths[i]);
      if (!needs)
        return std::unexpected(MemberPackError{std::nullopt, Error{ErrorKind::InvalidData, std::move(needs.error()), 0}});
      // Some counters add up and others keep the largest: list_count 2 and 2 give 4, while
      // list_max_slots 3 and 5 give 5.
      merge_requirement_counts(totals, *needs);
    }
  }
  // One kmd member is enough to raise the whole bundle to the deployable version.
  const FormatVersion version =
      files.has_kind(kavb::member_kind::kmd) ? kavb::feature::deployable : kavb::version;
  auto bundle = files.pack(totals, version);
  if (!bundle) return std::unexpected(MemberPackError{std::nullopt, std::move(bundle.error())});
  return std::move(*bundle);
}

}  // namespace kav
