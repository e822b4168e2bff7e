// The daemon's services in a build that has no authoring or inspection area:
// each method that needs one answers that it is not there, and compiles never
// ask for inspection.

#include "compiler/daemon/daemon.h"

#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend.h"

namespace kav {
namespace {

// Builds the shared error text: missing("cards/list") gives "cards/list is not available in this
// build yet". The view is copied into a string first because the literal is appended to it.
std::string missing(std::string_view what) { return std::string(what) + " is not available in this build yet"; }

// Holds no state and ignores nearly all its arguments. Methods that a client asks for by name
// return an error, while the hooks used during a compile return empty values so that compiling
// still works.
class UnavailableDaemonAuthoring final : public DaemonAuthoring {
 public:
  JsonOutcome widget_card_list() const override { return std::unexpected(missing("cards/list")); }
  JsonOutcome widget_card(const std::optional<std::string>&) const override {
    return std::unexpected(missing("cards/get"));
  }
  JsonOutcome doctor_report(const std::optional<std::string>&, const std::optional<std::string>&) const override {
    return std::unexpected(missing("doctor/get"));
  }
  JsonOutcome authoring_schema() const override { return std::unexpected(missing("schema/get")); }
  JsonOutcome source_semantics(std::string_view, const OptionalPath&, const OptionalPath&) const override {
    return std::unexpected(missing("the source semantics report"));
  }
  std::expected<std::set<std::string>, std::string> asset_dependencies(std::string_view, const OptionalPath&,
                                                                       const OptionalPath&) const override {
    return std::unexpected(missing("authoring/dependencies"));
  }
  JsonOutcome detach_component(std::string_view, std::string_view, std::uint64_t, const OptionalPath&,
                               const OptionalPath&) const override {
    return std::unexpected(missing("authoring/detach"));
  }
  JsonOutcome verify_candidate(std::string_view, std::string_view, std::string_view, const OptionalPath&,
                               const OptionalPath&) const override {
    return std::unexpected(missing("authoring/verify"));
  }
  JsonOutcome asset_info(const std::filesystem::path&, bool) const override {
    return std::unexpected(missing("authoring/asset"));
  }
  // Gives the same name as asset_info, so the error text does not tell the two apart.
  JsonOutcome font_text_metrics(const std::filesystem::path&, std::string_view, std::uint8_t) const override {
    return std::unexpected(missing("authoring/asset"));
  }
  // An absent selector or a plain false means no inspection and succeeds with an empty optional.
  // Anything else, such as true, an object or a JSON null, is an error.
  std::expected<std::optional<nlohmann::json>, std::string> parse_inspect_selector(
      const nlohmann::json* inspect) const override {
    // The type is tested before get<bool>(), which throws on a value that is not a boolean.
    if (inspect == nullptr || (inspect->is_boolean() && !inspect->get<bool>())) return std::nullopt;
    return std::unexpected(missing("inspect"));
  }
  std::unique_ptr<InspectionSink> new_inspection_record(std::string_view, const OptionalPath&) const override {
    // No record is made, so callers must accept a null sink.
    return nullptr;
  }
  nlohmann::json compile_result(std::span<const CompiledScene>, std::span<InspectionSink* const>,
                                std::span<const std::uint8_t>, const nlohmann::json&) const override {
    // This nullptr converts to a JSON null value, not to a null pointer.
    return nullptr;
  }
};

}  // namespace

const DaemonAuthoring& unavailable_daemon_authoring() {
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference. Sharing it is possible because the object has no state to change.
  static const UnavailableDaemonAuthoring services;
  return services;
}

}  // namespace kav
