#pragma once
// Tests of the daemon: a state over a scratch project folder, requests sent as
// lines through the line handler, and authoring services that answer from
// canned values and record what they were asked.

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/daemon/daemon.h"
#include "compiler/frontend/frontend.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"

namespace kav::daemon_test {

using json = nlohmann::json;

/// A small screen that compiles: one named rectangle.
inline constexpr std::string_view kBoxScene =
    R"({"screen":"main","w":64,"h":48,"objects":[{"type":"rect","name":"box","x":2,"y":2,"w":10,"h":10,"bg_color":"#FF0000"}]})";
/// The same screen with a widget type that does not exist: a compile error.
inline constexpr std::string_view kBrokenScene =
    R"({"screen":"main","w":64,"h":48,"objects":[{"type":"sldier","name":"box"}]})";
/// A text whose root checks fail: it is not JSON.
inline constexpr std::string_view kUnparsableScene = R"({"screen":"main",)";

/// Authoring services with fixed answers; each call is noted as "<what>(<arguments>)".
class FakeAuthoring final : public DaemonAuthoring {
 public:
  mutable std::vector<std::string> calls;
  json semantics = json::object();
  std::optional<std::string> failure;  ///< when set, every JSON answer fails with it
  std::exception_ptr thrown;           ///< when set, every JSON answer throws it, as a library might

  JsonOutcome answer(std::string call) const {
    calls.push_back(std::move(call));
    if (thrown) std::rethrow_exception(thrown);
    if (failure) return std::unexpected(*failure);
    return json{{"from", calls.back()}};
  }
  static std::string text_of(const OptionalPath& path) { return path ? path->string() : "-"; }

  JsonOutcome widget_card_list() const override { return answer("cards"); }
  JsonOutcome widget_card(const std::optional<std::string>& widget) const override {
    return answer("card(" + widget.value_or("-") + ")");
  }
  JsonOutcome doctor_report(const std::optional<std::string>& project,
                            const std::optional<std::string>& build) const override {
    return answer("doctor(" + project.value_or("-") + "," + build.value_or("-") + ")");
  }
  /// The schema answer carries the versions "schema/get" compares the request's with.
  JsonOutcome authoring_schema() const override {
    auto document = answer("schema");
    if (document) {
      (*document)["protocol_version"] = 1;
      (*document)["schema_version"] = 2;
    }
    return document;
  }
  JsonOutcome source_semantics(std::string_view text, const OptionalPath& path,
                               const OptionalPath& components) const override {
    calls.push_back("semantics(" + std::string(text.substr(0, 8)) + "," + text_of(path) + "," + text_of(components) +
                    ")");
    if (failure) return std::unexpected(*failure);
    return semantics;
  }
  std::expected<std::set<std::string>, std::string> asset_dependencies(std::string_view, const OptionalPath&,
                                                                       const OptionalPath&) const override {
    calls.push_back("dependencies");
    return std::set<std::string>{"b.png", "a.png"};
  }
  JsonOutcome detach_component(std::string_view, std::string_view version, std::uint64_t index, const OptionalPath&,
                               const OptionalPath&) const override {
    return answer("detach(" + std::string(version) + "," + std::to_string(index) + ")");
  }
  JsonOutcome verify_candidate(std::string_view, std::string_view candidate, std::string_view version,
                               const OptionalPath&, const OptionalPath&) const override {
    return answer("verify(" + std::string(candidate) + "," + std::string(version) + ")");
  }
  JsonOutcome asset_info(const std::filesystem::path& path, bool validate) const override {
    return answer("asset(" + path.filename().string() + "," + (validate ? "validate" : "-") + ")");
  }
  JsonOutcome font_text_metrics(const std::filesystem::path& font, std::string_view text,
                                std::uint8_t size) const override {
    return answer("metrics(" + font.filename().string() + "," + std::string(text) + "," + std::to_string(size) + ")");
  }
  std::expected<std::optional<json>, std::string> parse_inspect_selector(const json* inspect) const override {
    return unavailable_daemon_authoring().parse_inspect_selector(inspect);
  }
  std::unique_ptr<InspectionSink> new_inspection_record(std::string_view, const OptionalPath&) const override {
    return nullptr;
  }
  json compile_result(std::span<const CompiledScene>, std::span<InspectionSink* const>, std::span<const std::uint8_t>,
                      const json&) const override {
    return nullptr;
  }
};

/// A daemon whose project files live in a scratch folder, which is also where request
/// files may lie while no project is open.
class DaemonHarness {
 public:
  explicit DaemonHarness(const DaemonAuthoring& authoring = unavailable_daemon_authoring())
      : state(authoring, std::string(40, 'a')) {
    state.default_root = dir.root();
  }

  /// The reply line to one request line, as text.
  std::string line(std::string_view text) { return daemon_response_json(daemon_handle_line(state, text)); }

  /// The reply to a request as a value; `params` null leaves them out.
  json call(std::string_view method, const json& params = nullptr, const json& id = 1) {
    json request{{"id", id}, {"method", method}};
    if (!params.is_null()) request["params"] = params;
    return json::parse(line(write_json(request, JsonStyle::Compact)));
  }

  /// The result of a request that must succeed.
  json result(std::string_view method, const json& params = nullptr) {
    json reply = call(method, params);
    EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();
    return reply.contains("result") ? reply["result"] : json();
  }

  /// "code message path" of a request that must fail.
  std::string failure(std::string_view method, const json& params = nullptr) {
    json reply = call(method, params);
    EXPECT_FALSE(reply["ok"].get<bool>()) << reply.dump();
    const json& info = reply["errorInfo"];
    return info.value("code", "") + " " + info.value("message", "") + " " + info.value("path", "-");
  }

  std::string path(std::string_view relative) const { return (dir / relative).string(); }

  testing::TempDir dir;
  DaemonState state;
};

}  // namespace kav::daemon_test
