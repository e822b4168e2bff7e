#pragma once
// The register of the C names one scene's headers define, with the authored
// name each came from. Private to compiler/codegen: the objects header and the
// binds, actions and templates headers claim every name they write through it,
// so two authored names that meet in one C name refuse the headers with both
// owners named instead of giving C that does not compile.

#include <unordered_map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compiler/codegen/codegen.h"
#include "compiler/support/result.h"

namespace kav::codegen_detail {

class CNameRegister {
 public:
  /// Records `name` for `owner` and returns it. An identifier (no `value`) may be defined
  /// once; a macro again only with the same value. The first collision is kept.
  const std::string& claim(const std::string& name, const CNameOwner& owner,
                           std::optional<std::string> value = std::nullopt);
  /// Keeps `message` as the refusal unless an earlier one is kept already.
  void refuse(std::string message);
  /// The first refusal with its collision, when a collision made it.
  [[nodiscard]] std::optional<HeaderRefusal> refusal() const;
  /// Adds names that another register already vetted, without checking them.
  void seed(std::span<const GeneratedCName> names);
  /// The first collision, if any.
  [[nodiscard]] const std::optional<Error>& error() const { return error_; }
  /// Every name recorded, in the order it was first claimed.
  [[nodiscard]] const std::vector<GeneratedCName>& names() const { return names_; }
  /// The names recorded, moved out: the register is spent afterwards.
  [[nodiscard]] std::vector<GeneratedCName> take_names() { return std::move(names_); }

 private:
  // Only looked up, never walked: the order of `names_` is the order anything is written in.
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<GeneratedCName> names_;
  std::optional<Error> error_;
  std::optional<CNameCollision> collision_;
};

}  // namespace kav::codegen_detail
