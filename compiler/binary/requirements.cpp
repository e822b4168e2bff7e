// The requirement counters: the requirements member that tells the runtime
// what capacity a bundle needs, the capacity check against a build's limits,
// and the merge of per-member needs.

#include "compiler/binary/binary.h"

#include <algorithm>
#include <cassert>

#include "compiler/support/hash.h"
#include "compiler/support/number.h"
#include "format/common.h"
#include "format/ksr.h"

namespace kav {
namespace {

// What the runtime must provide for one counter. It sizes its shaped-text
// pool from the derived need, not the raw count.
std::uint32_t counter_need(const ProjectRequirements& needs, const RequirementCounter& counter) {
  return counter.member == &RequirementCounters::glyph_run_slots ? required_glyph_runs(needs)
                                                                 : needs.*counter.member;
}

namespace header = common::file_header;
namespace record = ksr::requirements;

// The record field of each counter, in counter order.
constexpr std::array<Field<record::Tag>, 11> kCounterFields{
    record::scene_count,         record::list_count,
    record::list_max_slots,      record::list_text_slots,
    record::text_slots,          record::dynamic_image_slots,
    record::component_instances, record::stack_view_max_depth,
    record::glyph_run_slots,     record::instance_states_per_slot,
    record::asset_anims,
};

// A counter's key is also its record field's name.
static_assert([] {
  for (std::size_t i = 0; i < kCounterFields.size(); ++i)
    if (kCounterFields[i].name != kRequirementCounters[i].key) return false;
  return true;
}());

}  // namespace

static_assert(kRequirementCounters.size() == 11);

std::string RequirementsError::message() const {
  if (const auto* catalog = std::get_if<CatalogError>(&detail)) return catalog->message();
  return "requirements field " + std::get<std::string>(detail) + " does not fit its ABI width";
}

BinaryError requirements_error_to_binary_error(const RequirementsError& error) {
  return BinaryError{BinaryError::Requirements{error.message()}};
}

std::expected<void, RequirementsError> write_requirements_field(std::span<std::uint8_t> buffer,
                                                                std::size_t base,
                                                                const FieldSpec& field,
                                                                std::uint64_t value) {
  auto stored = store_field(buffer, base, field, value);
  if (stored) return {};
  // The buffer is sized from the same catalog layouts, so a field outside it
  // is a bug of the layout, refused rather than written past the end.
  assert(stored.error().kind == FieldErrorKind::ValueTooWide &&
         "requirements field lies outside the member buffer");
  return std::unexpected(RequirementsError{std::string(field.name)});
}

std::expected<ByteBuffer, RequirementsError> build_requirements_member(
    std::uint32_t target_profile_id, const ProjectRequirements& needs) {
  ByteBuffer out(header::structure.size + record::structure.size, 0);

  // The record follows the header directly: there is no section directory,
  // although section_count says 1.
  const std::size_t record_base = header::structure.size;
  auto put = [&](std::size_t base, const FieldSpec& field, std::uint64_t value) {
    return write_requirements_field(out, base, field, value);
  };
  std::expected<void, RequirementsError> written;
  if (!(written = put(record_base, record::req_version,
                      ksr::requirements_version::content_capacity)) ||
      !(written = put(record_base, record::record_size, record::structure.size)) ||
      !(written = put(record_base, record::config_schema_version, kRuntimeConfigSchemaVersion)))
    return std::unexpected(std::move(written.error()));
  for (std::size_t i = 0; i < kRequirementCounters.size(); ++i) {
    const std::uint32_t need = counter_need(needs, kRequirementCounters[i]);
    if (!(written = put(record_base, kCounterFields[i], need)))
      return std::unexpected(std::move(written.error()));
  }

  const std::uint32_t content_id =
      crc32(std::span<const std::uint8_t>(out).subspan(record_base));
  if (!(written = put(0, header::magic, ksr::magic_code)) ||
      !(written = put(0, header::version_major, ksr::version.major)) ||
      !(written = put(0, header::version_minor, ksr::version.minor)) ||
      !(written = put(0, header::total_size, out.size())) ||
      !(written = put(0, header::section_count, 1)) ||
      !(written = put(0, header::target_profile_id, target_profile_id)) ||
      !(written = put(0, header::content_id, content_id)))
    return std::unexpected(std::move(written.error()));
  if (!(written = put(0, header::crc32, crc32(out))))
    return std::unexpected(std::move(written.error()));
  return out;
}

std::uint32_t required_glyph_runs(const ProjectRequirements& needs) {
  const std::uint32_t rows = sat_mul(needs.list_count, needs.list_max_slots);
  const std::uint32_t list_texts = sat_mul(rows, needs.list_text_slots);
  const std::uint32_t runs = sat_add(sat_add(needs.text_slots, list_texts), 2);
  return std::max(runs, needs.glyph_run_slots);
}

std::array<RequirementRow, 11> requirement_rows(const ProjectRequirements& needs,
                                                const ProjectRequirementLimits& limits) {
  std::array<RequirementRow, 11> rows{};
  for (std::size_t i = 0; i < kRequirementCounters.size(); ++i) {
    const RequirementCounter& counter = kRequirementCounters[i];
    rows[i] = RequirementRow{counter.key, counter_need(needs, counter), limits.*counter.member,
                             counter.label, counter.macro};
  }
  return rows;
}

std::optional<std::string> requirement_config_rows(const ProjectRequirements& needs,
                                                   const ProjectRequirementLimits& limits) {
  std::string lines;
  for (const RequirementRow& row : requirement_rows(needs, limits)) {
    // A limit of 0 means the build sets none; a need equal to its limit fits.
    if (row.limit == 0 || row.need <= row.limit) continue;
    lines += "\n  ";
    lines += std::string(row.label) + ": scene needs " + std::to_string(row.need) +
             ", build limit is " + std::to_string(row.limit) + " (CONFIG_" +
             std::string(row.macro) + ")";
  }
  if (lines.empty()) return std::nullopt;
  return "Scene capacity check failed:" + lines +
         "\nCheck explicit capacity overrides under MUB-KAV > Advanced settings. AUTO removes "
         "project overrides but cannot exceed the prebuilt runtime's published limits. "
         "Runtime-created data and objects remain supported and are checked at runtime.";
}

void merge_requirement_counts(ProjectRequirements& total, const ProjectRequirements& more) {
  // scene_count stays as the caller set it; counts of things add up, per-thing
  // capacities take the larger.
  total.list_count = sat_add(total.list_count, more.list_count);
  total.text_slots = sat_add(total.text_slots, more.text_slots);
  total.list_max_slots = std::max(total.list_max_slots, more.list_max_slots);
  total.list_text_slots = std::max(total.list_text_slots, more.list_text_slots);
  total.dynamic_image_slots = std::max(total.dynamic_image_slots, more.dynamic_image_slots);
  total.component_instances = std::max(total.component_instances, more.component_instances);
  total.stack_view_max_depth = std::max(total.stack_view_max_depth, more.stack_view_max_depth);
  total.glyph_run_slots = std::max(total.glyph_run_slots, more.glyph_run_slots);
  total.instance_states_per_slot =
      std::max(total.instance_states_per_slot, more.instance_states_per_slot);
  total.asset_anims = std::max(total.asset_anims, more.asset_anims);
}

}  // namespace kav
