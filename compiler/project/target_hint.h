#pragma once
// The target hint of an external-asset manifest entry: the scene file and the
// image object in it that will show the asset. Only ever read, never written.

#include <string>

#include "compiler/support/json.h"

namespace kav {

class JsonIn;

struct TargetHint {
  std::string scene;  ///< relative paths are taken from the manifest's directory
  std::string image;  ///< the "name" or "bind" of one image object in that scene

  friend bool operator==(const TargetHint&, const TargetHint&) = default;
};

/// Reads a hint from {"scene": ..., "image": ...} or ["scene", "image"]; the
/// caller has already taken null as no hint. Nothing is checked for meaning.
[[nodiscard]] JsonResult<TargetHint> deserialize_target_hint(JsonIn& in);

JsonResult<void> read_json_field(JsonIn& in, TargetHint& out);

}  // namespace kav
