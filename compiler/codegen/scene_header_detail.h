#pragma once
// What the scene headers and the API header share: the line model, owner
// labels and number forms. Private to compiler/codegen.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav::codegen_detail {

/// Lines joined with one line feed, none after the last line.
std::string join_header_lines(const std::vector<std::string>& lines);

/// Exactly eight upper-case hex digits, no prefix.
std::string hex8_digits(std::uint32_t value);

/// `what "name"` for messages, with the name quoted as JSON does.
std::string owner_label(std::string_view what, std::string_view name);

/// The name an object or a template goes by in C. The compiler's own are named "__" and the
/// name of what the author wrote that they are made for (a message list's row template
/// "__log_message_row"): in C they go by that name without the "__", so what the firmware
/// calls is named from the author's names and no C name has a "__" in its middle.
std::string_view published_name(std::string_view name);

/// The one parameter of every event test.
inline constexpr std::string_view kEventTestParameter = "const mub_kav_event_t *event";

}  // namespace kav::codegen_detail
