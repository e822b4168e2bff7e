// One request line: parsed as a request object or [id, method, params] array,
// dispatched, and answered with one reply. Nothing a line holds can stop the
// daemon: every problem becomes a reply with ok false.

#include "compiler/daemon/daemon_internal.h"

#include <exception>
#include <new>

#include <nlohmann/json.hpp>

#include "compiler/daemon/api_error.h"
#include "compiler/daemon/daemon_response.h"
#include "compiler/support/json_record.h"

namespace kav {
namespace {

using json = nlohmann::json;

struct DaemonRequest {
  std::optional<json> id;  ///< null counts as absent
  std::string method;
  json params;  ///< absent: null
};

JsonResult<void> read_json_field(JsonIn& in, DaemonRequest& out) {
  static const JsonRecord<DaemonRequest> record = JsonRecord<DaemonRequest>("struct Request")
                                                      .optional("id", &DaemonRequest::id)
                                                      .required("method", &DaemonRequest::method)
                                                      .defaulted("params", &DaemonRequest::params)
                                                      .skip_unknown_keys();
  return read_json_record(in, out, record);
}

// A handler's failure is a reply, whatever form it takes: an exception that escaped a
// library (memory a request exhausted, a library's own throw) ends that request only, and
// the daemon goes on answering. The request's changes to the state stay as they were made.
ApiResult<json> dispatch_guarded(DaemonState& state, const std::string& method, json params,
                                 const DaemonDispatcher& dispatch) {
  const auto failure = [](ErrorKind kind, std::string message) {
    return std::unexpected(ApiError{ApiError::Io{Error{kind, std::move(message), 0}}});
  };
  try {
    return dispatch(state, method, std::move(params));
  } catch (const std::bad_alloc&) {
    return failure(ErrorKind::Io, "the request ran out of memory");
  } catch (const std::exception& e) {
    return failure(ErrorKind::Internal, std::string("the request failed: ") + e.what());
  } catch (...) {
    return failure(ErrorKind::Internal, "the request failed");
  }
}

DaemonResponse failed_reply(OptionalJson id, const ApiError& error) {
  DaemonResponse reply;
  reply.id = std::move(id);
  reply.error = error.message();
  reply.error_info = daemon_error_code(error);
  return reply;
}

}  // namespace

DaemonResponse daemon_handle_line(DaemonState& state, std::string_view line) {
  return daemon_handle_line_with(state, line, daemon_dispatch);
}

DaemonResponse daemon_handle_line_with(DaemonState& state, std::string_view line, const DaemonDispatcher& dispatch) {
  JsonResult<DaemonRequest> request = read_json_text_as<DaemonRequest>(line);
  if (!request) return failed_reply(OptionalJson(), ApiError{ApiError::Json{std::move(request.error())}});
  OptionalJson id = request->id ? OptionalJson(std::move(*request->id)) : OptionalJson();
  ApiResult<json> result = dispatch_guarded(state, request->method, std::move(request->params), dispatch);
  if (!result) return failed_reply(std::move(id), result.error());
  DaemonResponse reply;
  reply.id = std::move(id);
  reply.ok = true;
  reply.result.emplace(std::move(*result));
  return reply;
}

DaemonState::DaemonState(std::optional<std::string> build, std::uint64_t payload_budget)
    : build_id(std::move(build)),
      images(std::make_unique<const ProductionImages>(payload_cache, glyph_cache)) {
  (void)set_payload_cache_budget(payload_cache, payload_budget);
  std::error_code ec;
  default_root = std::filesystem::current_path(ec);
}

DaemonState::~DaemonState() = default;

}  // namespace kav
