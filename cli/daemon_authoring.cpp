/*
 * Answers the daemon's authoring and inspection requests by fitting its interface to the
 * compiler's own functions: optional strings become paths or views, and a compiler error becomes
 * text. Most methods pass straight through; the work lies in the compile reports, where inspection
 * records gathered during a compile are finished on copies of the scenes and then rendered as
 * JSON. A selector is checked when it is first parsed and read again when the result is built, so
 * only its raw JSON value travels between the two steps. The build identifier is the one piece of
 * state.
 */
#include "cli/daemon_authoring.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/authoring/authoring.h"
#include "compiler/binary/compatibility.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/reports/reports.h"
#include "compiler/authoring/inspection/inspection.h"
#include "compiler/support/atomic_write.h"

namespace kav::cli {
namespace {

using json = nlohmann::json;

// An absent text stays absent, while an empty one becomes a present, empty path, so the callee can
// tell the two apart.
std::optional<std::filesystem::path> as_path(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::filesystem::path(*text);
}

/// Copies of the compiled scenes, each given the inspection of its record: the daemon's
/// one-screen compiles keep their records beside the scenes. None when no record was built
/// (a project compile keeps the inspection in its scenes already). A record is finished on
/// a copy, so a compile can be reported twice (the reply and the build's sidecar).
std::optional<std::vector<CompiledScene>> scenes_with_records(std::span<const CompiledScene> scenes,
                                                              std::span<InspectionSink* const> records) {
  // This also holds for an empty list of records. Returning nothing lets the callers report the
  // original scenes without copying them.
  if (std::none_of(records.begin(), records.end(), [](const InspectionSink* record) { return record != nullptr; }))
    return std::nullopt;
  std::vector<CompiledScene> finished(scenes.begin(), scenes.end());
  // Records pair with scenes by position and the shorter list ends the loop: with three scenes and
  // two records, the third scene keeps the inspection it came with.
  for (std::size_t i = 0; i < finished.size() && i < records.size(); ++i) {
    // A null entry casts to null, so the one test below skips both a scene without a record and a
    // sink of another type.
    const auto* record = dynamic_cast<const InspectionRecord*>(records[i]);
    if (record == nullptr) continue;
    InspectionRecord copy = *record;
    finished[i].inspection = inspection_set_compiled_content_id(std::move(copy), finished[i].content_id_seed);
  }
  return finished;
}

class CompilerDaemonAuthoring final : public DaemonAuthoring {
 public:
  explicit CompilerDaemonAuthoring(std::string build_id) : build_id_(std::move(build_id)) {}

  JsonOutcome widget_card_list() const override { return agent_widget_card_list(); }

  JsonOutcome widget_card(const std::optional<std::string>& widget) const override {
    return agent_widget_card(widget ? std::optional<std::string_view>(*widget) : std::nullopt);
  }

  JsonOutcome doctor_report(const std::optional<std::string>& project,
                            const std::optional<std::string>& build_dir) const override {
    // The doctor report takes the compatibility report as input, so a failure here ends the
    // request with its message.
    auto compatibility = build_compatibility_report(build_id_);
    if (!compatibility) return std::unexpected(compatibility.error().message());
    return agent_doctor_report(as_path(project), as_path(build_dir), *compatibility, daemon_method_names());
  }

  JsonOutcome authoring_schema() const override { return build_authoring_schema(); }

  JsonOutcome source_semantics(std::string_view text, const OptionalPath& path,
                               const OptionalPath& components_dir) const override {
    return authoring_source_semantics(text, path, components_dir);
  }

  std::expected<std::set<std::string>, std::string> asset_dependencies(
      std::string_view text, const OptionalPath& path, const OptionalPath& components_dir) const override {
    const std::vector<std::string> paths = authoring_asset_dependencies(text, path, components_dir);
    // The set sorts the paths and drops repeats: b, a, b becomes a, b.
    return std::set<std::string>(paths.begin(), paths.end());
  }

  JsonOutcome detach_component(std::string_view text, std::string_view source_version, std::uint64_t index,
                               const OptionalPath& path, const OptionalPath& components_dir) const override {
    return authoring_detach_component(text, source_version, index, path, components_dir);
  }

  JsonOutcome verify_candidate(std::string_view text, std::string_view candidate, std::string_view source_version,
                               const OptionalPath& path, const OptionalPath& components_dir) const override {
    return authoring_verify_candidate(text, candidate, source_version, path, components_dir);
  }

  JsonOutcome asset_info(const std::filesystem::path& path, bool validate) const override {
    // The daemon has kept the path inside the opened project before asking.
    return probe_asset_info(path, validate, asset_probe_services(std::nullopt));
  }

  JsonOutcome font_text_metrics(const std::filesystem::path& font, std::string_view text,
                                std::uint8_t font_size) const override {
    return authoring_font_text_metrics(font, text, font_size);
  }

  std::expected<std::optional<json>, std::string> parse_inspect_selector(const json* inspect) const override {
    // The qualifier is needed: inside the class the bare name finds this member function, not the
    // compiler's parser.
    auto selector = kav::parse_inspect_selector(inspect);
    if (!selector) return std::unexpected(std::move(selector.error()));
    // The request's own value travels as the selector; compile_result reads it again.
    if (!*selector || inspect == nullptr) return std::nullopt;
    return std::optional<json>(*inspect);
  }

  std::unique_ptr<InspectionSink> new_inspection_record(std::string_view text,
                                                        const OptionalPath& path) const override {
    // This is the type scenes_with_records casts to; a sink of another type would be skipped
    // there.
    return std::make_unique<InspectionRecord>(text, path, 0);
  }

  json compile_result(std::span<const CompiledScene> scenes, std::span<InspectionSink* const> records,
                      std::span<const std::uint8_t> bundle, const json& selector) const override {
    auto parsed = kav::parse_inspect_selector(&selector);
    // A selector that fails to parse or holds nothing falls back to the default one, since this
    // method returns plain JSON with no error beside it.
    const InspectSelector chosen = parsed && *parsed ? **parsed : InspectSelector{};
    // Kept in a named local because the span passed below points into it.
    const std::optional<std::vector<CompiledScene>> finished = scenes_with_records(scenes, records);
    return agent_compile_result(finished ? std::span<const CompiledScene>(*finished) : scenes, bundle, chosen);
  }

  Result<void> write_scene_inspection_report(const std::filesystem::path& path, std::span<const CompiledScene> scenes,
                                             std::span<InspectionSink* const> records,
                                             std::span<const std::uint8_t> bundle) const override {
    // As in compile_result, the finished copies must outlive the span that the JSON is built from.
    const std::optional<std::vector<CompiledScene>> finished = scenes_with_records(scenes, records);
    // Written whole or not at all, as the daemon writes the rest of a build.
    return write_file_atomic(
        path, agent_json_text(scene_inspection_json(finished ? std::span<const CompiledScene>(*finished) : scenes,
                                                    bundle)));
  }

 private:
  std::string build_id_;
};

}  // namespace

// The implementing class has internal linkage, so callers get it here through the interface alone.
std::unique_ptr<DaemonAuthoring> make_daemon_authoring(std::string build_id) {
  return std::make_unique<CompilerDaemonAuthoring>(std::move(build_id));
}

}  // namespace kav::cli
