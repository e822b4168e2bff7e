// libFuzzer target for the scene checks: every input is checked as one scene
// file. Besides "no crash, no sanitizer report", it checks invariants that
// hold for every text:
// - every finding has a code and a message;
// - every range lies inside the text and does not end before it starts
//   (a syntax error's range is the JSON reader's own place, not checked);
// - the ranges that the per-document memo of source places gave the object
//   findings are the ones a fresh scan gives, finding by finding;
// - the memo's line and column of an offset are those of a fresh count.
// Built and run by tests/fuzz/run; not part of the ordinary build.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/checks/checks.h"
#include "compiler/project/scene_ranges.h"

namespace kav {
namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool inside(std::string_view text, const SourcePosition& at) {
  const SourcePosition end = text_position(text, text.size());
  return at.line < end.line || (at.line == end.line && at.character <= end.character);
}

bool not_before(const SourcePosition& a, const SourcePosition& b) {
  return a.line > b.line || (a.line == b.line && a.character >= b.character);
}

void fuzz_scene(std::string_view text) {
  const std::vector<Diagnostic> findings = parse_scene_root(text, std::filesystem::path("fuzz.json"));
  for (const Diagnostic& finding : findings) {
    check(!finding.code.empty(), "a finding has a code");
    check(!finding.message.empty(), "a finding has a message");
    if (finding.range && finding.code != "KAVC-RS-JSON-SYNTAX") {
      check(inside(text, finding.range->start), "a range starts inside the text");
      check(inside(text, finding.range->end), "a range ends inside the text");
      check(not_before(finding.range->end, finding.range->start), "a range does not end before it starts");
    }
    if (finding.object_index && finding.property) {
      Diagnostic again = finding;
      attach_object_diagnostic_ranges(SceneText(text), std::span(&again, 1));
      check(again.range == finding.range, "the memo places a finding where a fresh scan does");
    }
  }
  const SceneText memo(text);
  for (std::size_t step = 0; step <= 16; ++step) {
    const std::size_t offset = text.size() * step / 16;
    check(memo.position(offset) == text_position(text, offset), "the memo counts lines and columns");
  }
}

}  // namespace
}  // namespace kav

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kav::fuzz_scene(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
