#pragma once
// Findings about the rewritten array placed at what the author wrote: each object's origin
// (object_sources.h, read from the records of origin_records.h) says where each of its members
// was written, and a finding follows it there, or to the use that made the object.

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>

#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/object_sources.h"

namespace kav {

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
