#pragma once
// Runs the built kavc as a child process and captures what it prints, and reads what it wrote.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "compiler/binary/binary.h"
#include "format/ksb.h"
#include "format/record.h"

namespace kav::e2e {

struct RunResult;

/// Expects that a run's largest resident memory stayed below `mib` MiB (and was measured).
/// Under AddressSanitizer the figure is mostly the sanitizer's own (its shadow memory and the
/// quarantine of freed blocks) and says nothing of kavc's use, so the bound is left unchecked.
void expect_peak_memory_below(const RunResult& run, long mib, std::string_view what = {});

/// The largest resident memory a run had, in KiB. It is read only through
/// expect_peak_memory_below, so that no memory bound measures a sanitizer build.
class PeakMemory {
 public:
  PeakMemory() = default;
  explicit PeakMemory(long kib) : kib_(kib) {}

 private:
  long kib_ = 0;
  friend void expect_peak_memory_below(const RunResult& run, long mib, std::string_view what);
};

struct RunResult {
  int status = -1;  ///< exit status; 128 + signal number when killed by a signal
  std::string out;  ///< everything written to standard output
  std::string err;  ///< everything written to standard error
  PeakMemory peak_memory;  ///< the largest resident memory the run had
  bool timed_out = false;  ///< killed at the time-out of its options
};

struct RunOptions {
  std::string stdin_text;                     ///< fed to standard input, then closed
  std::map<std::string, std::string> set_env;  ///< added to (or replacing in) the environment
  std::vector<std::string> unset_env;          ///< removed from the environment
  std::string cwd;                             ///< working directory; empty keeps the current one
  std::optional<std::uint64_t> file_size_limit;  ///< RLIMIT_FSIZE of kavc, in bytes
  int timeout_seconds = 0;                     ///< above 0: the run is killed once it takes longer
};

/// Runs kavc with `args` (not including the program name). A sanitizer finding
/// in kavc (status 86) fails the calling test.
RunResult run_kavc(const std::vector<std::string>& args, const RunOptions& options = {});

/// A kavc started and not yet waited for. kavc starts with the default action for
/// SIGINT, SIGTERM and SIGHUP, whatever the test process ignores.
struct KavcProcess {
  int pid = -1;
  int in_fd = -1;   ///< standard input, write end; -1 once closed
  int out_fd = -1;  ///< standard output, read end
  int err_fd = -1;  ///< standard error, read end
  std::string stdin_text;
  int timeout_seconds = 0;  ///< above 0: finish_kavc kills kavc once it takes longer
};

/// Starts kavc as `run_kavc` does, without waiting for it.
KavcProcess start_kavc(const std::vector<std::string>& args, const RunOptions& options = {});

/// Waits until kavc stops itself or ends; true when it is stopped (and still running).
bool wait_until_stopped(const KavcProcess& process);

/// Feeds standard input, drains both outputs and waits for kavc to end.
RunResult finish_kavc(KavcProcess& process);

/// The findings a compiling command printed: each "warning [CODE]: message" line (a
/// localisation's warnings, printed before the compile) as an object with its code, severity
/// and message, then the elements of the JSON array that starts on the first line opening
/// with "[". A pack's resource-usage line is left out; anything else it printed ends the
/// array as one text, so that a test sees it. An empty array when it printed nothing.
nlohmann::json printed_findings(std::string_view text);

/// The replies of a `kavc daemon` fed `requests`, one line each, with the ids 1, 2, ... in
/// order, keyed by id; notifications are left out. Everything it printed goes to `printed`
/// when given, for a failure message.
std::map<int, nlohmann::json> daemon_replies(const std::vector<nlohmann::json>& requests, RunOptions options = {},
                                             std::string* printed = nullptr);

/// A request to the daemon of `method` with `params`, for daemon_replies to number.
nlohmann::json daemon_request(std::string_view method, nlohmann::json params);

/// The options of a run in `folder`, as a user in that folder runs kavc, killed once it takes
/// longer than `timeout_seconds`.
RunOptions run_in_folder(const std::filesystem::path& folder, int timeout_seconds = 300);

/// The fixtures folder of the end-to-end tests.
std::string fixture_path(const std::string& relative);

/// The whole content of the file at `path` (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);

/// The JSON document in the file at `path` (throws when it is not JSON).
nlohmann::json read_json(const std::filesystem::path& path);

/// Writes `text` to `path`, creating its folders.
void write_file(const std::filesystem::path& path, std::string_view text);

/// The bytes of the file at `path` (empty when it cannot be read).
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

/// An opaque `w` x `h` picture as a PNG file (creating its folders): red and green fixed,
/// blue counting up pixel by pixel.
void write_opaque_png(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, std::uint8_t red,
                      std::uint8_t green);

/// Compiles `source` (written as "use.c" in `dir`) with the system C compiler as C99 with
/// warnings as errors, against the stub runtime headers and the folder `include`. The
/// compiler's output is in `err`.
RunResult compile_generated_c(const std::filesystem::path& dir, const std::filesystem::path& include,
                              const std::string& source);

/// The names of the files below `dir`, relative to it; empty when `dir` does not exist.
std::set<std::string> files_below(const std::filesystem::path& dir);

/// Every header text below `dir`, joined.
std::string headers_below(const std::filesystem::path& dir);

/// The helpers an artifact description (`.api.json`) names for application code that no
/// header of `headers` defines (a definition reads " <name>(").
std::vector<std::string> undefined_helpers(const nlohmann::json& sidecar, const std::string& headers);

/// The eleven counters of the requirements member of the bundle at `path`, read through the
/// catalog, as a JSON object keyed by counter; null when it has no readable requirements member.
nlohmann::json bundle_requirement_counters(const std::filesystem::path& path);

/// The whole records of a section, each as a view of its structure (a trailing part record
/// is left out).
template <typename Tag>
std::vector<RecordView<Tag>> records_of(std::span<const std::uint8_t> bytes, const Structure<Tag>& structure) {
  std::vector<RecordView<Tag>> out;
  for (std::size_t at = 0; at + structure.size <= bytes.size(); at += structure.size)
    out.push_back(*RecordView<Tag>::at(structure, bytes, at));
  return out;
}

/// The switches that turn every draw-list pass off, so members hold commands as written.
extern const std::vector<std::string> kNoDrawListPasses;

/// `extra` followed by the switches of kNoDrawListPasses.
std::vector<std::string> with_no_passes(std::vector<std::string> extra = {});

/// One built scene: the run, the scene member and its sections.
struct BuiltScene {
  RunResult run;
  ByteBuffer member;
  SectionMap sections;

  /// The bytes of one section of the member; empty when it has none.
  [[nodiscard]] std::span<const std::uint8_t> section(SectionSpec spec) const;
};

/// Builds `scene` as "ui/main.json" from `dir` into "out" with the extra arguments; the member
/// is read back only when the build succeeded.
BuiltScene build_scene(const std::filesystem::path& dir, const std::string& scene, std::vector<std::string> extra = {});

using CommandView = RecordView<ksb::command::Tag>;

/// The draw commands of a built scene, in order.
std::vector<CommandView> commands_of(const BuiltScene& built);

/// A command's box as x1, y1, x2, y2.
std::vector<std::int64_t> command_box(const CommandView& command);

/// A field of a command's parameters.
std::uint64_t param_of(const CommandView& command, const FieldSpec& field);

/// One glyph-run command of a scene member and what it draws.
struct DrawnRun {
  std::size_t command = 0;        ///< its index among the member's commands
  std::vector<std::int64_t> box;  ///< x1, y1, x2, y2
  /// Its glyphs from left to right, each read back as the character its font member maps to
  /// it (U+FFFD for a glyph no character names); empty when its font is not beside it.
  std::u32string text;
  /// By glyph of `text`: the row just below its bitmap, in the scene's coordinates (the
  /// command's top plus the glyph's y and its record's height).
  std::vector<std::int64_t> bottoms;
  /// By glyph of `text`: the pen it stands at in the scene's coordinates (the command's left
  /// plus the glyph's x less its record's left bearing), and its record's advance.
  std::vector<std::int64_t> pens;
  std::vector<std::int64_t> advances;
  std::int64_t ascent = 0;   ///< its font member's line metrics
  std::int64_t descent = 0;
};

/// The glyph runs of a scene member in command order, read with the font members (`.kfb`)
/// in `folder`.
std::vector<DrawnRun> drawn_runs(std::span<const std::uint8_t> ksb_member, const std::filesystem::path& folder);

/// A glyph-run command whose run a text slot lays out again at run time, read back with its
/// font member: what the slot holds, the lines the device lays that out in, and the lines
/// the compiled run draws.
struct SlotTextRun {
  std::size_t command = 0;        ///< its index among the member's commands
  std::vector<std::int64_t> box;  ///< x1, y1, x2, y2
  std::u32string text;            ///< the slot's first text, as the text pool holds it
  bool wrap = false;              ///< its bind asks the device to wrap it
  std::map<char32_t, std::int64_t> advances;  ///< the font member's, by character
  std::int64_t default_advance = 0;           ///< a character the font member lacks draws its default glyph
  std::vector<std::u32string> device_lines;   ///< device_lines of `text`
  /// The compiled run's glyphs line by line (by the line their baseline stands on), each
  /// read from the left; spaces draw no glyph.
  std::vector<std::u32string> drawn_lines;

  [[nodiscard]] std::int64_t advance(char32_t character) const;
};

/// The lines the device shows `text` in when it lays it out in the slot of `run`, glyph after
/// glyph from the left: broken at every line feed and, when the slot wraps, before a character
/// that would pass the box's width, at the line's last space (which it drops) or, without one,
/// right there. Spaces are left out of the lines, as glyph runs draw none.
std::vector<std::u32string> device_lines(const SlotTextRun& run, std::u32string_view text);

/// The glyph-run commands of a scene member whose runs a text slot lays out again, in command
/// order, read with the font members (`.kfb`) in `folder`.
std::vector<SlotTextRun> slot_text_runs(std::span<const std::uint8_t> ksb_member, const std::filesystem::path& folder);

/// The texts the "set_text" actions of a scene member write into their slots, in action order.
std::vector<std::u32string> set_text_params(std::span<const std::uint8_t> ksb_member);

}  // namespace kav::e2e
