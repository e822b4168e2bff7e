#pragma once
// Where each object of the rewritten array comes from: the front end fills one ObjectSource per
// object (FrontEndResult's source map, frontend.h), and every step after it points its findings
// through them (findings_at_origins.h).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kav {

/// Where an object of the rewritten array was written by its author, and those of its members
/// that were written elsewhere: JSON paths into the scene document as loaded, where a
/// component's definition stands under "$.components.<name>" and a style under
/// "$.styles.<name>". `at` is empty for an object made from nothing the author wrote.
struct AuthoredOrigin {
  std::string at{};
  /// Members written, key and value, somewhere else than in the object (a style's).
  std::map<std::string, std::string, std::less<>> members{};
  /// Members whose value alone came from somewhere else (a component's argument or default).
  std::map<std::string, std::string, std::less<>> values{};
  /// Where the object's place on the screen was given, when not by what is written at `at`:
  /// the component use (the outermost, for a use written in a definition) that places the
  /// members of its component. Empty: at `at`.
  std::string placed{};
  /// For the first object a component use makes, which stands at `at` where the use is
  /// written: where the definition wrote it. Empty for every other object.
  std::string defined{};
  /// Where member `name` was written: its entry, else the object's place followed by the name
  /// (for a use's first object, its place in the definition, which wrote what no one else did).
  [[nodiscard]] std::string member(std::string_view name) const;
  /// Where the value of member `name` was written: its value's entry, else member(name).
  [[nodiscard]] std::string value(std::string_view name) const;
  friend bool operator==(const AuthoredOrigin&, const AuthoredOrigin&) = default;
};

/// Where one object of the rewritten array comes from.
struct ObjectSource {
  bool authored = false;
  std::uint32_t source_index = 0;  ///< index in the authored array (object or component use)
  /// Made by a component use: the component and the member of its definition's objects that
  /// made it (or made the composite that owns it); empty otherwise.
  std::string component{};
  std::optional<std::uint32_t> member{};
  AuthoredOrigin origin{};
  /// A part a composite made, which takes the composite's origin: the composite, not each of
  /// its parts, is what a use makes of what the definition wrote.
  bool composite_part = false;
  friend bool operator==(const ObjectSource&, const ObjectSource&) = default;
};

}  // namespace kav
