/*
 * Turns a response record into compact JSON and writes that text to a stream. Keys come out in the
 * order of the writer calls, and the loop's tests compare whole replies as text, so moving a call
 * changes what they see. The stream function takes its text from the same serializer the loop
 * uses.
 */
#include "compiler/daemon/daemon_response.h"

#include <cerrno>
#include <ostream>

#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/path.h"

namespace kav {

std::string daemon_response_json(const DaemonResponse& response) {
  JsonWriter writer(JsonStyle::Compact);
  writer.begin_object();
  writer.key("id");
  if (response.id) {
    writer.value(*response.id);
  } else {
    writer.null();
  }
  if (response.method) writer.key("method").value(*response.method);
  writer.key("ok").value(response.ok);
  if (response.result) writer.key("result").value(*response.result);
  if (response.error) writer.key("error").value(*response.error);
  if (response.error_info) {
    const DaemonErrorInfo& info = *response.error_info;
    writer.key("errorInfo").begin_object();
    writer.key("code").value(info.code);
    writer.key("message").value(info.message);
    if (info.path) writer.key("path").value(*info.path);
    if (!info.related_paths.empty()) {
      writer.key("relatedPaths").begin_array();
      for (const std::string& path : info.related_paths) writer.value(path);
      writer.end_array();
    }
    writer.end_object();
  }
  writer.end_object();
  return writer.take();
}

Result<void> write_daemon_response(const DaemonResponse& response, std::ostream& out) {
  const std::string line = daemon_response_json(response);
  // One write of the whole object, so a failure leaves no second piece behind.
  errno = 0;
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  if (out) return {};
  // Zeroed before the write, so a nonzero errno is taken as the cause; a stream can also fail
  // without setting it, which leaves the general Io error.
  if (errno != 0) return std::unexpected(error_from_errno(errno));
  return fail(ErrorKind::Io, "failed to write whole buffer");
}

}  // namespace kav
