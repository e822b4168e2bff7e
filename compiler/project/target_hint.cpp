/*
 * Reads a target hint from JSON through one declared record, so the object and array forms share
 * the same field list and the same errors.
 */
#include "compiler/project/target_hint.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "compiler/support/json_record.h"

namespace kav {

JsonResult<void> read_json_field(JsonIn& in, TargetHint& out) {
  // Declaration order is also the element order of the array form: scene first, then image.
  static const JsonRecord<TargetHint> record = JsonRecord<TargetHint>("struct TargetHint")
      .required("scene", &TargetHint::scene)
      .required("image", &TargetHint::image);
  return read_json_record(in, out, record);
}

JsonResult<TargetHint> deserialize_target_hint(JsonIn& in) {
  TargetHint hint;
  if (auto read = read_json_field(in, hint); !read) return std::unexpected(std::move(read.error()));
  return hint;
}

}  // namespace kav
