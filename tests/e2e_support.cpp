/*
 * Runs kavc as a child process and turns what it printed and wrote into plain values that tests
 * can compare. A run is started with three pipes and a prepared environment, then finished by a
 * loop that feeds its input, collects its output and takes its exit status; each started process
 * has to be finished once, since that is where its descriptors are closed and its status is taken.
 * The other half reads built members back: sections are looked up by type code, records are read
 * through the format's field descriptions, and glyph runs are joined to the font members beside
 * the scene by content id. Drawn text and the line breaks worked out from a slot's default text
 * both come from that join, so a test can hold one against the other.
 */
#include "tests/e2e_support.h"

#include "compiler/codec/codec.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/text.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/kfb.h"
#include "format/ksr.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace kav::e2e {
namespace {

// kavc itself ends with 0, 1 or 2. In a sanitizer build a finding in the
// child would also end it with 1 by default, which a test expecting a usage
// or input error could not tell apart: give findings a status of their own.
constexpr int kSanitizerStatus = 86;

// The option list `name` with the sanitizers' exit status appended (later
// settings win over earlier ones).
std::string with_sanitizer_status(const std::map<std::string, std::string>& env, const std::string& name,
                                  const std::string& extra) {
  // A list of "detect_leaks=0" becomes "detect_leaks=0:exitcode=86". An unset or empty list gets
  // the status alone, without a leading colon.
  const auto found = env.find(name);
  const std::string status = "exitcode=" + std::to_string(kSanitizerStatus) + extra;
  if (found == env.end() || found->second.empty()) return status;
  return found->second + ":" + status;
}

// The order matters: the inherited variables, then the removals, then the caller's settings, so a
// name both removed and set ends up set.
std::vector<std::string> build_environment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // Split at the first equals sign, so a value may hold further ones. An entry without any is
    // dropped.
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.unset_env) env.erase(name);
  for (const auto& [name, value] : options.set_env) env[name] = value;
  // Added after the caller's changes, so that a test which sets or removes these options still
  // gets the status finish_kavc looks for.
  env["ASAN_OPTIONS"] = with_sanitizer_status(env, "ASAN_OPTIONS", "");
  env["UBSAN_OPTIONS"] = with_sanitizer_status(env, "UBSAN_OPTIONS", ":halt_on_error=1:print_stacktrace=1");
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

// Starts kavc and returns at once with the parent's ends of its pipes. The caller must hand the
// result to finish_kavc, which closes them and reaps the child.
KavcProcess start_kavc(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv_text{KAVC_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers refer into argv_text, which must not grow or change from here until execve.
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Built before the fork: in a program with several threads the child should not allocate, as
  // another thread may have held the allocator's lock at that moment.
  std::vector<std::string> env_text = build_environment(options);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Close-on-exec, so that a kavc another thread starts meanwhile holds no end of these
  // pipes: a daemon would otherwise never see its standard input end.
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // dup2 clears close-on-exec on the copies, so descriptors 0, 1 and 2 survive execve while the
    // pipe descriptors themselves do not.
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    // Failures in the child end with 127 through _exit, which runs none of the exit handlers and
    // flushes none of the buffers copied from the test program.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    // An ignored signal stays ignored across execve, so the defaults are put back; otherwise a
    // signal sent by a test could have no effect on kavc.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, SIG_DFL);
    // The soft and hard limits are equal, so kavc cannot raise its own limit again without
    // privileges.
    if (options.file_size_limit) {
      const rlimit limit{static_cast<rlim_t>(*options.file_size_limit), static_cast<rlim_t>(*options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // execve returns only when it fails.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent must drop the child's ends. While it held a write end itself, reading the output
  // would never reach its end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Writing to a kavc that has closed its input must fail with an error, which finish_kavc
  // handles, and not end the test program. The setting holds for the whole process.
  signal(SIGPIPE, SIG_IGN);

  KavcProcess process;
  process.pid = pid;
  process.in_fd = in_pipe[1];
  process.out_fd = out_pipe[0];
  process.err_fd = err_pipe[0];
  process.stdin_text = options.stdin_text;
  process.timeout_seconds = options.timeout_seconds;
  // With nothing to send, the input is closed at once and kavc reads end of file. The -1 tells
  // finish_kavc that there is no descriptor left to feed or close.
  if (process.stdin_text.empty()) {
    close(process.in_fd);
    process.in_fd = -1;
  }
  return process;
}

// Blocks until kavc stops or ends, and gives true only for a stop. Waiting for an exit as well
// keeps a kavc that ends without stopping from hanging the caller.
bool wait_until_stopped(const KavcProcess& process) {
  // WNOWAIT leaves an ended kavc to finish_kavc, which takes its status.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(process.pid), &info, WSTOPPED | WEXITED | WNOWAIT) < 0)
    if (errno != EINTR) return false;
  return info.si_code == CLD_STOPPED;
}

// Feeds the input and collects both outputs until both are closed or the time is up, then reaps
// the process. The outputs are read side by side because a kavc blocked on a full error pipe would
// never close its standard output.
RunResult finish_kavc(KavcProcess& process) {
  RunResult result;
  std::size_t written = 0;
  // A reference, so that closing the input here is also recorded in the process.
  int& in_fd = process.in_fd;
  bool out_open = true, err_open = true;
  char buffer[65536];
  // The time runs from this call, not from the start of the process.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(process.timeout_seconds);
  while (out_open || err_open) {
    // The longest single wait. With a timeout of 90 seconds a silent kavc is polled for 60 seconds
    // and then for the remaining 30; without a timeout, one silent minute ends the loop.
    int wait_ms = 60000;
    if (process.timeout_seconds > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // The loop is left without draining further, but the process is still reaped below, where
        // the kill shows as status 137, which is 128 plus 9.
        kill(process.pid, SIGKILL);
        result.timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(std::min<std::int64_t>(wait_ms, left.count()));
    }
    // Only open streams are polled, packed from the front, so each one's index is remembered and
    // -1 means that it is not in this round.
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) { fds[n] = {process.out_fd, POLLIN, 0}; out_i = n++; }
    if (err_open) { fds[n] = {process.err_fd, POLLIN, 0}; err_i = n++; }
    if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_i = n++; }
    const int ready = poll(fds, n, wait_ms);
    if (ready < 0 || (ready == 0 && process.timeout_seconds <= 0)) break;
    // Nothing became ready within this wait; going round again checks the deadline.
    if (ready == 0) continue;
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // A write may take only part of the text, so the next one goes on from what was already
      // accepted.
      ssize_t w = write(in_fd, process.stdin_text.data() + written, process.stdin_text.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      // Closing after the last byte is what gives kavc its end of input. A failed write closes
      // too, since a reader that has gone will take nothing more.
      if (w < 0 || written == process.stdin_text.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    // Takes at most one buffer a round. A hang-up counts as readable because the end of a pipe can
    // be reported without POLLIN; the read then returns zero and marks the stream closed.
    auto drain = [&](int index, int fd, std::string& sink, bool& open) {
      if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t r = read(fd, buffer, sizeof buffer);
      if (r > 0) sink.append(buffer, static_cast<std::size_t>(r));
      else open = false;
    };
    drain(out_i, process.out_fd, result.out, out_open);
    drain(err_i, process.err_fd, result.err, err_open);
  }
  // The input can still be open here, when the time ran out or kavc closed both outputs before
  // reading everything.
  if (in_fd >= 0) close(in_fd);
  in_fd = -1;
  close(process.out_fd);
  close(process.err_fd);
  process.out_fd = process.err_fd = -1;
  int wstatus = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, so the peak is not mixed with that of other runs. The
  // wait is repeated when a signal interrupts it.
  while (wait4(process.pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peak_memory = PeakMemory(usage.ru_maxrss);  // KiB on Linux
  // A normal end gives the exit code. A death by signal gives 128 plus its number, as a shell
  // reports it, so SIGTERM shows as 143.
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  // Whatever the test goes on to check, a sanitizer finding fails it.
  if (result.status == kSanitizerStatus)
    ADD_FAILURE() << "kavc stopped on a sanitizer finding:\n" << result.err;
  return result;
}

RunResult run_kavc(const std::vector<std::string>& args, const RunOptions& options) {
  KavcProcess process = start_kavc(args, options);
  return finish_kavc(process);
}

// Gathers findings from printed text, whether written as warning lines or as a JSON array. Text
// that is neither is kept as one string at the end of the result, so a test comparing the whole
// array notices unexpected output.
nlohmann::json printed_findings(std::string_view text) {
  nlohmann::json findings = nlohmann::json::array();
  constexpr std::string_view kWarning = "warning [";
  std::string other;
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline ends at the end of the text.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with('[')) {
      // From the first line that opens a bracket, the whole rest is parsed as one array. Parsing
      // does not throw; a rest that is no valid array goes to the unexplained text.
      const nlohmann::json array = nlohmann::json::parse(text.substr(at), nullptr, false);
      if (array.is_array()) findings.insert(findings.end(), array.begin(), array.end());
      else other += std::string(text.substr(at));
      break;
    }
    // For "warning [W1]: too wide" the bracket closes at 11, so the code is the 2 characters from
    // 9 and the message starts at 14.
    if (const std::size_t close = line.find("]: "); line.starts_with(kWarning) && close != std::string_view::npos)
      findings.push_back({{"code", std::string(line.substr(kWarning.size(), close - kWarning.size()))},
                          {"severity", "warning"},
                          {"message", std::string(line.substr(close + 3))}});
    else if (!line.starts_with("kavc: resource-usage ") && line.find_first_not_of(' ') != std::string_view::npos)
      other += std::string(line) + "\n";
    at = end + 1;
  }
  if (!other.empty()) findings.push_back(other);
  return findings;
}

// Sends all requests in one daemon run and returns the replies by id. Ids are given here, from 1
// in the order of the requests, replacing any the caller set, and so is any input text in the
// options.
std::map<int, nlohmann::json> daemon_replies(const std::vector<nlohmann::json>& requests, RunOptions options,
                                             std::string* printed) {
  options.stdin_text.clear();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    nlohmann::json request = requests[i];
    request["id"] = static_cast<int>(i + 1);
    options.stdin_text += request.dump() + "\n";
  }
  const RunResult r = run_kavc({"daemon"}, options);
  if (printed != nullptr) *printed = r.out + r.err;
  std::map<int, nlohmann::json> replies;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    nlohmann::json reply = nlohmann::json::parse(line, nullptr, false);
    // Lines that are no JSON object or carry no integer id are left out, so a request without a
    // reply is simply missing from the map. Of two replies with one id the later stays.
    if (reply.is_object() && reply["id"].is_number_integer()) replies[reply["id"].get<int>()] = reply;
  }
  return replies;
}

// The id is left out because daemon_replies assigns it.
nlohmann::json daemon_request(std::string_view method, nlohmann::json params) {
  return {{"method", method}, {"params", std::move(params)}};
}

RunOptions run_in_folder(const std::filesystem::path& folder, int timeout_seconds) {
  RunOptions options;
  options.cwd = folder.string();
  options.timeout_seconds = timeout_seconds;
  return options;
}

std::string fixture_path(const std::string& relative) {
  return std::string(KAV_FIXTURES_DIR) + "/" + relative;
}

// A file that cannot be opened reads as an empty string, so a test that needs the file must check
// for it separately.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the folders above the file first, which lets tests write nested project files into an
// empty folder.
void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write_opaque_png(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, std::uint8_t red,
                      std::uint8_t green) {
  std::vector<std::uint8_t> rgba;
  // Blue counts the pixels and wraps at 256, so pixel 300 has blue 44. Neighbouring pixels thus
  // differ and the picture is not one flat colour.
  for (std::uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {red, green, static_cast<std::uint8_t>(i), 0xFF});
  const std::vector<std::uint8_t> png = encode_png_smallest(rgba, w, h, 4, false);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
}

nlohmann::json read_json(const std::filesystem::path& path) { return nlohmann::json::parse(read_file(path)); }

// Reads the counters of the first requirements member into an object keyed by field name. Null
// means that the bundle did not parse, has no such member, or that its record could not be read.
nlohmann::json bundle_requirement_counters(const std::filesystem::path& path) {
  const ByteBuffer bytes = read_bytes(path);
  auto entries = parse_bundle_directory(bytes);
  if (!entries) return nullptr;
  namespace record = ksr::requirements;
  const Field<record::Tag> fields[] = {record::scene_count,         record::list_count,
                                       record::list_max_slots,      record::list_text_slots,
                                       record::text_slots,          record::dynamic_image_slots,
                                       record::component_instances, record::stack_view_max_depth,
                                       record::glyph_run_slots,     record::instance_states_per_slot,
                                       record::asset_anims};
  for (const BundleEntryView& entry : *entries) {
    if (entry.kind != kavb::member_kind::requirements) continue;
    // The record follows the member's header directly.
    const auto row = RecordView<record::Tag>::at(record::structure, entry.bytes, common::file_header::structure.size);
    if (!row) return nullptr;
    nlohmann::json counters = nlohmann::json::object();
    for (const Field<record::Tag>& field : fields) counters[std::string(field.name)] = row->get(field);
    return counters;
  }
  return nullptr;
}

std::set<std::string> files_below(const std::filesystem::path& dir) {
  std::set<std::string> out;
  // The error code form makes a missing folder answer false instead of throwing, so it gives an
  // empty set.
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) out.insert(std::filesystem::relative(entry.path(), dir).generic_string());
  return out;
}

// Joined in name order, as the set is sorted. The added newline keeps the last line of one header
// apart from the first of the next.
std::string headers_below(const std::filesystem::path& dir) {
  std::string out;
  for (const std::string& name : files_below(dir))
    if (name.ends_with(".h")) out += read_file(dir / name) + "\n";
  return out;
}

namespace {

// The C functions and types an artifact description names for application code.
std::vector<std::string> named_helpers(const nlohmann::json& sidecar) {
  std::vector<std::string> out;
  // Values that are not strings are passed over, so a property without a getter or setter adds
  // nothing. The lookups use at, which throws when a key is absent, so a description of another
  // shape does not pass unnoticed.
  const auto add = [&](const nlohmann::json& value) {
    if (value.is_string()) out.push_back(value.get<std::string>());
  };
  for (const nlohmann::json& scene : sidecar.at("scenes")) {
    for (const nlohmann::json& object : scene.at("objects")) {
      for (const nlohmann::json& helper : object.at("helpers")) add(helper);
      for (const nlohmann::json& property : object.at("properties")) {
        add(property.at("getter"));
        add(property.at("setter"));
      }
    }
    for (const nlohmann::json& callback : scene.at("callbacks")) {
      add(callback.at("helper"));
      add(callback.at("weak_dispatcher"));
    }
    for (const nlohmann::json& timeline : scene.at("timelines"))
      for (const nlohmann::json& helper : timeline.at("helpers")) add(helper);
    for (const nlohmann::json& rig : scene.at("rigs"))
      for (const nlohmann::json& helper : rig.at("helpers")) add(helper);
  }
  return out;
}

}  // namespace

// A name counts as present when it follows a space and is directly followed by a parenthesis. Thus
// "kav_set" is not taken as found because of "kav_set_value(".
std::vector<std::string> undefined_helpers(const nlohmann::json& sidecar, const std::string& headers) {
  std::vector<std::string> out;
  for (const std::string& name : named_helpers(sidecar))
    if (headers.find(" " + name + "(") == std::string::npos) out.push_back(name);
  return out;
}

// With these switches a test can count commands as the widgets were lowered, without culling,
// merging or baking in between.
const std::vector<std::string> kNoDrawListPasses{"--no-occlusion-cull", "--no-background-fill-cull",
                                                 "--no-rect-merge", "--no-static-bake"};

std::vector<std::string> with_no_passes(std::vector<std::string> extra) {
  extra.insert(extra.end(), kNoDrawListPasses.begin(), kNoDrawListPasses.end());
  return extra;
}

// A section the member lacks gives an empty span, so callers need no separate check for it.
std::span<const std::uint8_t> BuiltScene::section(SectionSpec spec) const {
  const auto found = sections.find(spec.type_code);
  return found == sections.end() ? std::span<const std::uint8_t>() : found->second.bytes;
}

// Writes the scene below the given folder, builds it there and parses the member. When the build
// fails, only the run is filled in, so callers check its status before using the member or
// sections.
BuiltScene build_scene(const std::filesystem::path& dir, const std::string& scene, std::vector<std::string> extra) {
  write_file(dir / "ui" / "main.json", scene);
  std::vector<std::string> args{"build", "ui/main.json", "-o", "out"};
  args.insert(args.end(), extra.begin(), extra.end());
  RunOptions options;
  options.cwd = dir.string();
  BuiltScene built;
  built.run = run_kavc(args, options);
  if (built.run.status != 0) return built;
  built.member = read_bytes(dir / "out" / "main.ksb");
  auto sections = parse_section_directory(format_catalog().ksb, built.member);
  EXPECT_TRUE(sections.has_value()) << sections.error().message();
  if (sections) built.sections = std::move(*sections);
  return built;
}

std::vector<CommandView> commands_of(const BuiltScene& built) {
  return records_of(built.section(ksb::section::commands), ksb::command::structure);
}

// Coordinates are read as unsigned values, and the cast to 16 bits brings back the sign: 0xFFF6
// becomes -10. The order is left, top, right, bottom.
std::vector<std::int64_t> command_box(const CommandView& command) {
  const auto i16 = [&](const auto& field) { return static_cast<std::int64_t>(static_cast<std::int16_t>(command.get(field))); };
  return {i16(ksb::command::x1), i16(ksb::command::y1), i16(ksb::command::x2), i16(ksb::command::y2)};
}

// The field's offset counts from the start of the command's parameter bytes, not from the start of
// the command.
std::uint64_t param_of(const CommandView& command, const FieldSpec& field) {
  return read_record_field(command.get_bytes(ksb::command::params), field);
}

namespace {

/// A font member read back: the character each glyph draws, each glyph's advance and bearing,
/// and the font's line metrics.
struct FontMember {
  std::map<std::uint64_t, char32_t> characters;  ///< by glyph: the first character mapped to it
  std::map<char32_t, std::uint64_t> glyphs;      ///< by character
  std::vector<std::int64_t> advances;            ///< by glyph
  std::vector<std::int64_t> bearings_x;          ///< by glyph
  std::vector<std::int64_t> bearings_y;          ///< by glyph
  std::vector<std::int64_t> heights;             ///< by glyph
  std::int64_t ascent = 0;
  std::int64_t descent = 0;
  std::uint64_t default_glyph = 0;

  // The first pairing wins in both directions. If a space and a no-break space share glyph 3,
  // glyph 3 reads back as whichever was mapped first, while both characters still lead to it.
  void map(std::uint64_t glyph, char32_t character) {
    characters.try_emplace(glyph, character);
    glyphs.try_emplace(character, glyph);
  }
  /// The pen advance of `character`, drawn with the default glyph when the map lacks it.
  [[nodiscard]] std::int64_t advance(char32_t character) const {
    // A glyph index beyond the table gives an advance of 0 rather than reading past its end.
    const auto glyph = glyphs.find(character);
    const std::uint64_t index = glyph == glyphs.end() ? default_glyph : glyph->second;
    return index < advances.size() ? advances[index] : 0;
  }
};

// Copies everything into the result, so the member's bytes may be dropped afterwards. A section
// that is missing leaves its part at the defaults.
FontMember read_font_member(std::span<const std::uint8_t> kfb_member) {
  FontMember font;
  auto sections = parse_section_directory(format_catalog().kfb, kfb_member);
  if (!sections) return font;
  if (const auto meta = sections->find(kfb::section::font_meta.type_code); meta != sections->end()) {
    const std::span<const std::uint8_t> bytes = meta->second.bytes;
    if (const auto record = RecordView<kfb::font_meta::Tag>::at(kfb::font_meta::structure, bytes, 0)) {
      font.ascent = static_cast<std::int16_t>(record->get(kfb::font_meta::ascent));
      font.descent = static_cast<std::int16_t>(record->get(kfb::font_meta::descent));
      font.default_glyph = record->get(kfb::font_meta::default_glyph);
    }
  }
  if (const auto table = sections->find(kfb::section::glyph_table.type_code); table != sections->end())
    for (const auto& entry : records_of(table->second.bytes, kfb::glyph_entry::structure)) {
      // The arrays grow together, one entry per glyph record, so a glyph index selects the same
      // glyph in each. Bearings are signed bytes: 0xFE is -2.
      font.advances.push_back(static_cast<std::int64_t>(entry.get(kfb::glyph_entry::advance)));
      font.bearings_x.push_back(static_cast<std::int8_t>(entry.get(kfb::glyph_entry::bearing_x)));
      font.bearings_y.push_back(static_cast<std::int8_t>(entry.get(kfb::glyph_entry::bearing_y)));
      font.heights.push_back(static_cast<std::int64_t>(entry.get(kfb::glyph_entry::height)));
    }
  const auto cmap = sections->find(kfb::section::cmap.type_code);
  if (cmap == sections->end()) return font;
  const std::span<const std::uint8_t> bytes = cmap->second.bytes;
  // Printable ASCII first, one glyph index each, then one entry per other character.
  const std::size_t ascii = kfb::cmap::ascii_count;
  // Each index is two bytes, low byte first, so 05 01 is glyph 261. The bound on the size stops a
  // short table from being read past its end.
  for (std::size_t i = 0; i < ascii && 2 * i + 1 < bytes.size(); ++i)
    font.map(bytes[2 * i] | (bytes[2 * i + 1] << 8), static_cast<char32_t>(kfb::cmap::ascii_first + i));
  // Without the full ASCII part there are no further entries, and taking the rest of the span
  // would start beyond its end.
  if (bytes.size() < 2 * ascii) return font;
  for (const auto& entry : records_of(bytes.subspan(2 * ascii), kfb::cmap_entry::structure))
    font.map(entry.get(kfb::cmap_entry::glyph_id), static_cast<char32_t>(entry.get(kfb::cmap_entry::codepoint)));
  return font;
}

/// One glyph of a compiled run: its glyph index and where it stands in the command's box.
struct RunGlyph {
  // The position counts from the command's top left corner; drawn_runs adds the box to get scene
  // coordinates.
  std::uint64_t glyph = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;  ///< the top of its bitmap
};

/// A scene member's glyph-run commands with the font members beside it.
class GlyphRunReader {
 public:
  // Fonts are keyed by the content id in their own header, because that is the value a scene's
  // resource references carry. File names play no part in the match.
  GlyphRunReader(std::span<const std::uint8_t> ksb_member, const std::filesystem::path& folder) {
    for (const std::string& name : files_below(folder))
      if (name.ends_with(".kfb")) {
        const ByteBuffer bytes = read_bytes(folder / name);
        // A file shorter than the common header has no content id to read and is passed over.
        if (bytes.size() >= common::file_header::structure.size)
          fonts_[read_record_field(bytes, common::file_header::content_id)] = read_font_member(bytes);
      }
    auto sections = parse_section_directory(format_catalog().ksb, ksb_member);
    // The sections must be in place before the two lines below, which look them up. If the member
    // does not parse, both lists stay empty and so do the results built on them.
    if (sections) sections_ = std::move(*sections);
    refs_ = records_of(section(ksb::section::res_refs), ksb::res_ref::structure);
    commands_ = records_of(section(ksb::section::commands), ksb::command::structure);
  }

  [[nodiscard]] std::span<const std::uint8_t> section(SectionSpec spec) const {
    const auto found = sections_.find(spec.type_code);
    return found == sections_.end() ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(found->second.bytes);
  }
  [[nodiscard]] const std::vector<CommandView>& commands() const { return commands_; }
  [[nodiscard]] bool is_glyph_run(std::size_t i) const {
    return commands_[i].get(ksb::command::opcode) == ksb::opcode::draw_glyph_run;
  }
  /// The font member glyph-run command `i` draws with; none when it is not beside the member.
  [[nodiscard]] const FontMember* font(std::size_t i) const {
    // Two steps lead to the font: the command holds an index into the resource references, and the
    // reference found there holds the content id. Either may miss, which gives null.
    const std::uint64_t font_ref = param_of(commands_[i], ksb::draw_glyph_run_params::font_ref);
    if (font_ref >= refs_.size()) return nullptr;
    const auto found = fonts_.find(refs_[font_ref].get(ksb::res_ref::resource_id));
    return found == fonts_.end() ? nullptr : &found->second;
  }
  /// The glyphs of glyph-run command `i`, in stored order.
  [[nodiscard]] std::vector<RunGlyph> glyphs(std::size_t i) const {
    std::vector<RunGlyph> out;
    const std::span<const std::uint8_t> runs = section(ksb::section::glyph_runs);
    // The offset counts bytes from the start of the glyph run section, where a header with the
    // glyph count stands before the glyphs.
    const std::size_t at = param_of(commands_[i], ksb::draw_glyph_run_params::run_off);
    if (at + ksb::glyph_run_header::structure.size > runs.size()) return out;
    const auto header = RecordView<ksb::glyph_run_header::Tag>::at(ksb::glyph_run_header::structure, runs, at);
    const std::size_t first = at + ksb::glyph_run_header::structure.size;
    for (std::uint64_t k = 0; header && k < header->get(ksb::glyph_run_header::glyph_count); ++k) {
      const auto glyph = RecordView<ksb::glyph_run_glyph::Tag>::at(
          ksb::glyph_run_glyph::structure, runs, first + k * ksb::glyph_run_glyph::structure.size);
      // A count larger than the section can hold ends the list at the last glyph that could be
      // read.
      if (!glyph) break;
      out.push_back({glyph->get(ksb::glyph_run_glyph::glyph_id),
                     static_cast<std::int16_t>(glyph->get(ksb::glyph_run_glyph::x)),
                     static_cast<std::int16_t>(glyph->get(ksb::glyph_run_glyph::y))});
    }
    return out;
  }

 private:
  std::map<std::uint64_t, FontMember> fonts_;  // by content id
  SectionMap sections_;
  std::vector<RecordView<ksb::res_ref::Tag>> refs_;
  std::vector<CommandView> commands_;
};

char32_t character_of(const FontMember& font, std::uint64_t glyph) {
  // A glyph to which no character was mapped reads as the replacement character, so it stays
  // visible in a compared text.
  const auto character = font.characters.find(glyph);
  return character == font.characters.end() ? U'\uFFFD' : character->second;
}

/// The text a slot's default points at: the pool's bytes from `offset` to the first NUL.
std::u32string pool_text(std::span<const std::uint8_t> pool, std::size_t offset) {
  // The bytes are gathered first and decoded together, since one character may take several. An
  // offset beyond the pool gives an empty text.
  std::string text;
  for (std::size_t i = offset; i < pool.size() && pool[i] != 0; ++i) text.push_back(static_cast<char>(pool[i]));
  return decode_scalars(text);
}

}  // namespace

std::vector<DrawnRun> drawn_runs(std::span<const std::uint8_t> ksb_member, const std::filesystem::path& folder) {
  const GlyphRunReader reader(ksb_member, folder);
  std::vector<DrawnRun> out;
  for (std::size_t i = 0; i < reader.commands().size(); ++i) {
    if (!reader.is_glyph_run(i)) continue;
    DrawnRun run;
    run.command = i;
    run.box = command_box(reader.commands()[i]);
    // A run whose font is not beside the member is still reported, with its command and box but no
    // text or metrics.
    if (const FontMember* font = reader.font(i)) {
      std::vector<RunGlyph> glyphs = reader.glyphs(i);
      // Stored order need not be reading order. The stable sort keeps glyphs at the same x in the
      // order they were stored.
      std::stable_sort(glyphs.begin(), glyphs.end(), [](const RunGlyph& a, const RunGlyph& b) { return a.x < b.x; });
      for (const RunGlyph& glyph : glyphs) {
        run.text.push_back(character_of(*font, glyph.glyph));
        const std::int64_t height = glyph.glyph < font->heights.size() ? font->heights[glyph.glyph] : 0;
        // Box top plus glyph top plus bitmap height: 10, 3 and 9 put the bottom edge at 22.
        run.bottoms.push_back(run.box[1] + glyph.y + height);
        const std::int64_t left = glyph.glyph < font->bearings_x.size() ? font->bearings_x[glyph.glyph] : 0;
        // The stored x is where the bitmap begins, so the left bearing is taken off to get the
        // pen: box left 20, x 7 and bearing 1 give 26.
        run.pens.push_back(run.box[0] + glyph.x - left);
        run.advances.push_back(glyph.glyph < font->advances.size() ? font->advances[glyph.glyph] : 0);
      }
      run.ascent = font->ascent;
      run.descent = font->descent;
    }
    out.push_back(std::move(run));
  }
  return out;
}

std::int64_t SlotTextRun::advance(char32_t character) const {
  const auto found = advances.find(character);
  return found == advances.end() ? default_advance : found->second;
}

// Breaks text greedily into lines for the run's box. With wrapping, a width of 25 and 10 for each
// character, "ab cd" reaches its limit at the c, goes back to the space and gives "ab" and "cd".
std::vector<std::u32string> device_lines(const SlotTextRun& run, std::u32string_view text) {
  std::vector<std::u32string> lines;
  const std::int64_t width = run.box[2] - run.box[0];
  std::size_t position = 0;
  while (true) {
    const std::size_t start = position;
    std::int64_t pen = 0;
    std::optional<std::size_t> space;  // the last space a line could end at
    std::size_t end = text.size();
    for (std::size_t i = start;; ++i) {
      if (i >= text.size()) {
        end = i;
        // One past the end marks the text as finished. A newline at the very end only reaches the
        // end itself, so one more, empty line follows; an empty text likewise gives one empty
        // line.
        position = text.size() + 1;
        break;
      }
      const char32_t c = text[i];
      if (c == U'\n') {
        end = i;
        position = i + 1;
        break;
      }
      const std::int64_t advance = run.advance(c);
      if (c == U' ') {
        // A space at the very start of a line is no place to break, as the line before it would be
        // empty.
        if (pen > 0) space = i;
        pen += advance;
        continue;
      }
      // A line takes at least one character even when that is wider than the box. Without the
      // check on the pen the position would not move and the loop would not end.
      if (run.wrap && pen > 0 && pen + advance > width) {
        // The space that ends a line belongs to neither line. A word with no space before it on
        // its line is cut in front of the character that did not fit, which then opens the next
        // line.
        end = space.value_or(i);
        position = space ? *space + 1 : i;
        break;
      }
      pen += advance;
    }
    std::u32string line;
    // Spaces count towards the width above but are left out of the result, so "a b" comes back as
    // "ab".
    for (std::size_t i = start; i < end; ++i)
      if (text[i] != U' ') line.push_back(text[i]);
    lines.push_back(std::move(line));
    if (position > text.size()) return lines;
  }
}

std::vector<SlotTextRun> slot_text_runs(std::span<const std::uint8_t> ksb_member, const std::filesystem::path& folder) {
  const GlyphRunReader reader(ksb_member, folder);
  const auto slots = records_of(reader.section(ksb::section::state_defaults), ksb::state_default::structure);
  const auto binds = records_of(reader.section(ksb::section::bind_index), ksb::bind_index_entry::structure);
  const std::span<const std::uint8_t> pool = reader.section(ksb::section::text_defaults);
  std::vector<SlotTextRun> out;
  for (std::size_t i = 0; i < reader.commands().size(); ++i) {
    // The slot is used as an index into the state defaults, and a command whose value lies beyond
    // them has no text default and is passed over below.
    const std::uint64_t slot = reader.commands()[i].get(ksb::command::state_slot);
    const FontMember* font = reader.font(i);
    if (!reader.is_glyph_run(i) || slot >= slots.size() || font == nullptr) continue;
    const std::uint64_t flags = slots[slot].get(ksb::state_default::flags);
    // The kind is a group of bits within the flags, so it is masked and shifted down before it is
    // compared.
    if (((flags & ksb::state::kind_mask) >> ksb::state::kind_shift) != ksb::state_kind::text) continue;
    SlotTextRun run;
    run.command = i;
    run.box = command_box(reader.commands()[i]);
    // The stored offset counts units of 16 bytes: a value of 3 starts at byte 48 of the pool.
    run.text = pool_text(pool, slots[slot].get(ksb::state_default::text_off) * 16);
    for (const auto& bind : binds)
      if (bind.get(ksb::bind_index_entry::state_slot) == slot && bind.get(ksb::bind_index_entry::type) == ksb::bind_type::text)
        run.wrap = (bind.get(ksb::bind_index_entry::flags) & ksb::bind_flag::text_wrap) != 0;
    // Advances are copied by character, so that device_lines can measure text without the font.
    for (const auto& [character, glyph] : font->glyphs) run.advances[character] = font->advance(character);
    run.default_advance = font->default_glyph < font->advances.size() ? font->advances[font->default_glyph] : 0;
    // Group the run's glyphs by the line their baseline stands on, then read each from the left.
    const std::int64_t line_height = std::max<std::int64_t>(font->ascent - font->descent, 1);
    // An ordered map, so lines come out from top to bottom. A line without glyphs has no entry.
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, char32_t>>> lines;
    for (const RunGlyph& glyph : reader.glyphs(i)) {
      const std::int64_t bearing = glyph.glyph < font->bearings_y.size() ? font->bearings_y[glyph.glyph] : 0;
      // Glyph top plus bearing less the ascent is the top of the glyph's line: with ascent 12, a
      // glyph of bearing 9 at y 3 gives 0. Tall and short glyphs of one line thus get the same
      // value.
      const std::int64_t baseline = glyph.y + bearing - font->ascent;
      const std::int64_t line = baseline >= 0 ? baseline / line_height : -((-baseline + line_height - 1) / line_height);
      lines[line].emplace_back(glyph.x, character_of(*font, glyph.glyph));
    }
    for (auto& [line, glyphs] : lines) {
      std::stable_sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      std::u32string text;
      for (const auto& [x, character] : glyphs) text.push_back(character);
      run.drawn_lines.push_back(std::move(text));
    }
    run.device_lines = device_lines(run, run.text);
    out.push_back(std::move(run));
  }
  return out;
}

std::vector<std::u32string> set_text_params(std::span<const std::uint8_t> ksb_member) {
  auto sections = parse_section_directory(format_catalog().ksb, ksb_member);
  std::vector<std::u32string> out;
  if (!sections) return out;
  const auto bytes_of = [&](SectionSpec spec) {
    const auto found = sections->find(spec.type_code);
    return found == sections->end() ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(found->second.bytes);
  };
  const std::span<const std::uint8_t> params = bytes_of(ksb::section::action_params);
  // Other actions and entries without parameters are passed over. The offset counts bytes here,
  // and the text is read up to its NUL, not by the stored length.
  for (const auto& entry : records_of(bytes_of(ksb::section::action_table), ksb::action_entry::structure))
    if (entry.get(ksb::action_entry::action) == ksb::action::set_text && entry.get(ksb::action_entry::param_len) > 0)
      out.push_back(pool_text(params, entry.get(ksb::action_entry::param_off)));
  return out;
}

void expect_peak_memory_below(const RunResult& run, long mib, std::string_view what) {
#if defined(__SANITIZE_ADDRESS__)
  (void)run, (void)mib, (void)what;
#else
  // A peak that was never measured would be 0 and pass the upper bound unnoticed.
  EXPECT_GT(run.peak_memory.kib_, 0) << what;
  // The peak is in KiB, so a limit of 64 MiB is compared as 65536, and reaching it exactly fails.
  EXPECT_LT(run.peak_memory.kib_, mib * 1024) << what;
#endif
}

// Checks that a C99 source using the generated headers compiles, with warnings treated as errors.
// It stops at the object file, so functions that are declared but defined nowhere do not matter.
RunResult compile_generated_c(const std::filesystem::path& dir, const std::filesystem::path& include,
                              const std::string& source) {
  write_file(dir / "use.c", source);
  const std::string log = (dir / "cc.log").string();
  // Paths stand in single quotes so that spaces in them survive the shell. Both output streams go
  // to the log, which becomes the result's error text.
  const std::string command = "cc -std=c99 -pedantic -Wall -Wextra -Werror -I'" + fixture_path("../c_stub") +
                              "' -I'" + include.string() + "' -c '" + (dir / "use.c").string() + "' -o '" +
                              (dir / "use.o").string() + "' > '" + log + "' 2>&1";
  RunResult r;
  // This is the value std::system returns: 0 means success, and anything else is a wait status,
  // not the compiler's plain exit code.
  r.status = std::system(command.c_str());
  r.err = read_file(log);
  return r;
}

}  // namespace kav::e2e
