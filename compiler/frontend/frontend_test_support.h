#pragma once
// Helpers of the front-end tests: JSON from text, compact text from JSON, and the
// diagnostics of a run as (code, message) pairs.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/frontend.h"
#include "compiler/frontend/frontend_services.h"
#include "compiler/support/json.h"

namespace kav::frontend_test {

inline nlohmann::json json_of(std::string_view text) {
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : nlohmann::json();
}

inline std::string compact(const nlohmann::json& value) { return write_json(value, JsonStyle::Compact); }

/// The objects with the origin records the expansion leaves on them taken off, for tests that
/// look at what was expanded rather than where it was written.
inline nlohmann::json without_origins(nlohmann::json objects) {
  if (objects.is_array())
    for (nlohmann::json& object : objects)
      if (object.is_object()) object.erase("__kav_origin");
  return objects;
}

/// Compact text of a JSON text, so expectations can be written with any spacing.
inline std::string canon(std::string_view text) { return compact(json_of(text)); }

inline std::vector<std::string> messages(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const Diagnostic& d : diagnostics) out.push_back(d.code + " " + d.message);
  return out;
}

/// Rig targets for tests: notes each call in `log` and changes nothing.
class LoggingRigTargets final : public RigTargetScan {
 public:
  explicit LoggingRigTargets(std::vector<std::string>& log) : log_(log) {}
  void scan_rig_targets(nlohmann::json& objects, const nlohmann::json* rigs, std::int64_t screen_w,
                        std::int64_t screen_h) const override {
    log_.push_back("rigs " + (rigs != nullptr ? compact(*rigs) : std::string("none")) + " " +
                   std::to_string(objects.size()) + " objects " + std::to_string(screen_w) + "x" +
                   std::to_string(screen_h));
  }

 private:
  std::vector<std::string>& log_;
};

/// Runs the front end with rig targets that change nothing and no inspection record.
inline FrontEndResult expand_plain(nlohmann::json& document, std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> ignored;
  const LoggingRigTargets rigs(ignored);
  return expand_scene_document(document, diagnostics, FrontEndServices{rigs, nullptr});
}

}  // namespace kav::frontend_test
