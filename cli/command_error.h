#pragma once
// The failure of a subcommand handler: a message and its causes, nearest first.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "compiler/support/result.h"

namespace kav::cli {

struct CommandError {
  std::string message;
  std::vector<std::string> causes;
  /// Set for a failure told already, in the command's own form (a list of findings, a
  /// diagnose report that holds an error): the run ends with this status and prints nothing
  /// more.
  std::optional<int> told_status{};
};

/// Success, or the failure printed as "Error: ..." with status 1 (or, told already, the
/// status it carries).
using CommandResult = std::expected<void, CommandError>;

/// A failure with a fixed message and no causes.
inline std::unexpected<CommandError> command_error(std::string message) {
  return std::unexpected(CommandError{std::move(message), {}});
}

/// Wraps an error of a lower layer: its own text becomes the message.
inline std::unexpected<CommandError> command_error(const Error& error) {
  return std::unexpected(CommandError{error.message, {}});
}

/// A failure the command has told in its own form already: the run ends with `status` and
/// prints nothing more.
inline std::unexpected<CommandError> quiet_failure(int status) {
  return std::unexpected(CommandError{{}, {}, status});
}

/// Puts `context` in front of an inner failure: the inner message becomes the first cause and
/// the inner causes follow it, nearest first, so the "Caused by:" list keeps the whole chain.
/// A failure told already stays as it is.
inline std::unexpected<CommandError> command_error(std::string context, CommandError inner) {
  if (inner.told_status) return std::unexpected(std::move(inner));
  std::vector<std::string> causes;
  causes.reserve(inner.causes.size() + 1);
  causes.push_back(std::move(inner.message));
  for (std::string& cause : inner.causes) causes.push_back(std::move(cause));
  return std::unexpected(CommandError{std::move(context), std::move(causes)});
}

/// The same over an error of a lower layer, whose text becomes the one cause.
inline std::unexpected<CommandError> command_error(std::string context, const Error& inner) {
  return command_error(std::move(context), CommandError{inner.message, {}});
}

/// The error report: "Error: <message>", then "Caused by:" with one cause
/// indented by four spaces, or several numbered in a five-column field.
std::string format_command_error(const CommandError& error);

}  // namespace kav::cli
