// The JSON form of ProjectRequirementLimits: eleven unsigned counters, keys
// written in counter order, every key required when read.

#include "compiler/binary/binary.h"

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/json_record.h"

namespace kav {

void write_requirement_limits_json(JsonWriter& writer, const ProjectRequirementLimits& limits) {
  writer.begin_object();
  // Key and member pointer come from the same table row, so name and value cannot drift apart. A
  // limit of 0 is written like any other.
  for (const RequirementCounter& counter : kRequirementCounters)
    writer.key(counter.key).value(limits.*counter.member);
  writer.end_object();
}

// The index returned is the counter's place in kRequirementCounters, which is also its row in
// requirement_rows. The match is exact, and an unknown key gives nullopt.
std::optional<std::size_t> requirement_limits_field(std::string_view key) {
  for (std::size_t i = 0; i < kRequirementCounters.size(); ++i)
    if (kRequirementCounters[i].key == key) return i;
  return std::nullopt;
}

JsonResult<void> read_json_field(JsonIn& in, ProjectRequirementLimits& out) {
  static const JsonRecord<ProjectRequirementLimits> record = [] {
    // Built once, on the first call. The cast below turns a pointer to a RequirementCounters
    // member into the limits type's own, as the record expects.
    JsonRecord<ProjectRequirementLimits> r("struct ProjectRequirementLimits");
    for (const RequirementCounter& counter : kRequirementCounters)
      r.required(std::string(counter.key),
                 static_cast<std::uint32_t ProjectRequirementLimits::*>(counter.member));
    return r;
  }();
  return read_json_record(in, out, record);
}

}  // namespace kav
