#pragma once
// Where each object of the rewritten array comes from, and the findings about it pointed at
// what its author wrote: the front end fills one ObjectSource per object (FrontEndResult's
// source map, frontend.h), and every step after it points its findings through them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"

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
  friend bool operator==(const ObjectSource&, const ObjectSource&) = default;
};

/// What a call of point_findings_at_origins is given: some findings (one a step reports once
/// for several objects, a few of one use), or every finding one step made about the scene.
enum class FindingsInHand : std::uint8_t { Some, EveryOfTheScene };

/// Findings made about the rewritten array (a path "$.objects[i]...", or an object index with
/// its property) name instead where the author wrote what they are about: the path becomes the
/// origin's, the object index and property follow it (an object index only for a path into
/// the scene's own objects), the mentions of the old place in the message follow too, and the
/// range is left to be placed. A finding about the name of a member a widget lacks goes where
/// the member was written; any other to where its value was. A finding of one of the
/// `placement` codes, about where a whole object lands on the screen, goes where its place was
/// given: a component's member to the use that places it. Findings already about what the
/// author wrote, and objects of unknown origin, are left alone.
///
/// A finding about the whole object that names the member to change goes where that member's
/// value was written when a use's argument or a parameter's default gave it. When `findings`
/// are every finding of their step for the whole scene, a finding about the whole of an object
/// a definition wrote that some objects made from it got and others did not is the fault of
/// those uses, not of what the definition wrote: it goes to each use whose object got it, as a
/// finding about where a member lands does.
void point_findings_at_origins(std::span<Diagnostic> findings, std::span<const ObjectSource> sources,
                               DiagnosticCodeTable placement = {},
                               FindingsInHand in_hand = FindingsInHand::Some);

/// One screen of a project for point_faults_of_some_screens_at_uses: its findings, already
/// pointed at their origins, and the sources of its objects.
struct ScreenFindings {
  std::span<Diagnostic> findings;
  std::span<const ObjectSource> sources;
  bool compiled = false;  ///< its compile went through every check
  /// The components the screen's file defines itself: those definitions are its alone, and
  /// only the components folder's are shared with other screens.
  std::set<std::string, std::less<>> own_definitions{};
};

/// A finding a screen told at what a component definition wrote, because every use of that
/// screen made it so, is the fault of those uses when a screen that compiled has a use of the
/// same definition without it: what the definition wrote is the same in every screen. It is
/// then told at each use that made it, as a fault some uses of one screen have is. A
/// definition a screen writes itself is that screen's alone, whatever its name.
void point_faults_of_some_screens_at_uses(std::span<const ScreenFindings> screens);

}  // namespace kav
