#pragma once
// What the scene headers and the API header share: the line model, the
// register of generated C names, and number forms. Private to compiler/codegen.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/support/result.h"

namespace kav::codegen_detail {

/// Lines joined with one line feed, none after the last line.
std::string join_header_lines(const std::vector<std::string>& lines);

/// Exactly eight upper-case hex digits, no prefix.
std::string hex8_digits(std::uint32_t value);

/// Which authored name each generated C name came from. A second owner of
/// one name refuses the header with both owners named.
class CNameClaims {
 public:
  /// Records `name` for `owner` and returns it.
  std::string claim(const std::string& name, const std::string& owner);
  /// Records a name another check already vetted; never refuses.
  void seed(const std::string& name, const std::string& owner) { owners_.emplace(name, owner); }
  /// The first refusal, if any.
  [[nodiscard]] const std::optional<Error>& error() const { return error_; }

 private:
  std::map<std::string, std::string> owners_;
  std::optional<Error> error_;
};

/// `what "name"` for messages, with the name quoted as JSON does.
std::string owner_label(std::string_view what, std::string_view name);

}  // namespace kav::codegen_detail
