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
#include "format/catalog.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/kfb.h"
#include "format/ksr.h"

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
  const auto found = env.find(name);
  const std::string status = "exitcode=" + std::to_string(kSanitizerStatus) + extra;
  if (found == env.end() || found->second.empty()) return status;
  return found->second + ":" + status;
}

std::vector<std::string> build_environment(const RunOptions& options) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : options.unset_env) env.erase(name);
  for (const auto& [name, value] : options.set_env) env[name] = value;
  env["ASAN_OPTIONS"] = with_sanitizer_status(env, "ASAN_OPTIONS", "");
  env["UBSAN_OPTIONS"] = with_sanitizer_status(env, "UBSAN_OPTIONS", ":halt_on_error=1:print_stacktrace=1");
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

KavcProcess start_kavc(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv_text{KAVC_BINARY};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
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
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) signal(signal_number, SIG_DFL);
    if (options.file_size_limit) {
      const rlimit limit{static_cast<rlim_t>(*options.file_size_limit), static_cast<rlim_t>(*options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);

  KavcProcess process;
  process.pid = pid;
  process.in_fd = in_pipe[1];
  process.out_fd = out_pipe[0];
  process.err_fd = err_pipe[0];
  process.stdin_text = options.stdin_text;
  process.timeout_seconds = options.timeout_seconds;
  if (process.stdin_text.empty()) {
    close(process.in_fd);
    process.in_fd = -1;
  }
  return process;
}

bool wait_until_stopped(const KavcProcess& process) {
  // WNOWAIT leaves an ended kavc to finish_kavc, which takes its status.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(process.pid), &info, WSTOPPED | WEXITED | WNOWAIT) < 0)
    if (errno != EINTR) return false;
  return info.si_code == CLD_STOPPED;
}

RunResult finish_kavc(KavcProcess& process) {
  RunResult result;
  std::size_t written = 0;
  int& in_fd = process.in_fd;
  bool out_open = true, err_open = true;
  char buffer[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(process.timeout_seconds);
  while (out_open || err_open) {
    int wait_ms = 60000;
    if (process.timeout_seconds > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill(process.pid, SIGKILL);
        result.timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(std::min<std::int64_t>(wait_ms, left.count()));
    }
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) { fds[n] = {process.out_fd, POLLIN, 0}; out_i = n++; }
    if (err_open) { fds[n] = {process.err_fd, POLLIN, 0}; err_i = n++; }
    if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_i = n++; }
    const int ready = poll(fds, n, wait_ms);
    if (ready < 0 || (ready == 0 && process.timeout_seconds <= 0)) break;
    if (ready == 0) continue;
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t w = write(in_fd, process.stdin_text.data() + written, process.stdin_text.size() - written);
      if (w > 0) written += static_cast<std::size_t>(w);
      if (w < 0 || written == process.stdin_text.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
    auto drain = [&](int index, int fd, std::string& sink, bool& open) {
      if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t r = read(fd, buffer, sizeof buffer);
      if (r > 0) sink.append(buffer, static_cast<std::size_t>(r));
      else open = false;
    };
    drain(out_i, process.out_fd, result.out, out_open);
    drain(err_i, process.err_fd, result.err, err_open);
  }
  if (in_fd >= 0) close(in_fd);
  in_fd = -1;
  close(process.out_fd);
  close(process.err_fd);
  process.out_fd = process.err_fd = -1;
  int wstatus = 0;
  rusage usage{};
  while (wait4(process.pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peak_memory = PeakMemory(usage.ru_maxrss);  // KiB on Linux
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

nlohmann::json printed_findings(std::string_view text) {
  nlohmann::json findings = nlohmann::json::array();
  constexpr std::string_view kWarning = "warning [";
  std::string other;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with('[')) {
      const nlohmann::json array = nlohmann::json::parse(text.substr(at), nullptr, false);
      if (array.is_array()) findings.insert(findings.end(), array.begin(), array.end());
      else other += std::string(text.substr(at));
      break;
    }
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
    if (reply.is_object() && reply["id"].is_number_integer()) replies[reply["id"].get<int>()] = reply;
  }
  return replies;
}

std::string fixture_path(const std::string& relative) {
  return std::string(KAV_FIXTURES_DIR) + "/" + relative;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
  for (std::uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {red, green, static_cast<std::uint8_t>(i), 0xFF});
  const std::vector<std::uint8_t> png = encode_png_smallest(rgba, w, h, 4, false);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
}

nlohmann::json read_json(const std::filesystem::path& path) { return nlohmann::json::parse(read_file(path)); }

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
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) out.insert(std::filesystem::relative(entry.path(), dir).generic_string());
  return out;
}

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

std::vector<std::string> undefined_helpers(const nlohmann::json& sidecar, const std::string& headers) {
  std::vector<std::string> out;
  for (const std::string& name : named_helpers(sidecar))
    if (headers.find(" " + name + "(") == std::string::npos) out.push_back(name);
  return out;
}

const std::vector<std::string> kNoDrawListPasses{"--no-occlusion-cull", "--no-background-fill-cull",
                                                 "--no-rect-merge", "--no-static-bake"};

std::vector<std::string> with_no_passes(std::vector<std::string> extra) {
  extra.insert(extra.end(), kNoDrawListPasses.begin(), kNoDrawListPasses.end());
  return extra;
}

std::span<const std::uint8_t> BuiltScene::section(SectionSpec spec) const {
  const auto found = sections.find(spec.type_code);
  return found == sections.end() ? std::span<const std::uint8_t>() : found->second.bytes;
}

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

std::vector<std::int64_t> command_box(const CommandView& command) {
  const auto i16 = [&](const auto& field) { return static_cast<std::int64_t>(static_cast<std::int16_t>(command.get(field))); };
  return {i16(ksb::command::x1), i16(ksb::command::y1), i16(ksb::command::x2), i16(ksb::command::y2)};
}

std::uint64_t param_of(const CommandView& command, const FieldSpec& field) {
  return read_record_field(command.get_bytes(ksb::command::params), field);
}

namespace {

/// The characters a font member's map gives each glyph (the first, for a glyph several share).
std::map<std::uint64_t, char32_t> glyph_characters(std::span<const std::uint8_t> kfb_member) {
  std::map<std::uint64_t, char32_t> characters;
  auto sections = parse_section_directory(format_catalog().kfb, kfb_member);
  if (!sections) return characters;
  const auto cmap = sections->find(kfb::section::cmap.type_code);
  if (cmap == sections->end()) return characters;
  const std::span<const std::uint8_t> bytes = cmap->second.bytes;
  // Printable ASCII first, one glyph index each, then one entry per other character.
  const std::size_t ascii = kfb::cmap::ascii_count;
  for (std::size_t i = 0; i < ascii && 2 * i + 1 < bytes.size(); ++i)
    characters.try_emplace(bytes[2 * i] | (bytes[2 * i + 1] << 8), static_cast<char32_t>(kfb::cmap::ascii_first + i));
  if (bytes.size() < 2 * ascii) return characters;
  for (const auto& entry : records_of(bytes.subspan(2 * ascii), kfb::cmap_entry::structure))
    characters.try_emplace(entry.get(kfb::cmap_entry::glyph_id),
                           static_cast<char32_t>(entry.get(kfb::cmap_entry::codepoint)));
  return characters;
}

}  // namespace

std::vector<DrawnRun> drawn_runs(std::span<const std::uint8_t> ksb_member, const std::filesystem::path& folder) {
  std::map<std::uint64_t, std::map<std::uint64_t, char32_t>> fonts;  // by content id
  for (const std::string& name : files_below(folder))
    if (name.ends_with(".kfb")) {
      const ByteBuffer bytes = read_bytes(folder / name);
      if (bytes.size() >= common::file_header::structure.size)
        fonts[read_record_field(bytes, common::file_header::content_id)] = glyph_characters(bytes);
    }
  std::vector<DrawnRun> out;
  auto sections = parse_section_directory(format_catalog().ksb, ksb_member);
  if (!sections) return out;
  const auto bytes_of = [&](SectionSpec spec) {
    const auto found = sections->find(spec.type_code);
    return found == sections->end() ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(found->second.bytes);
  };
  const auto refs = records_of(bytes_of(ksb::section::res_refs), ksb::res_ref::structure);
  const std::span<const std::uint8_t> runs = bytes_of(ksb::section::glyph_runs);
  const auto commands = records_of(bytes_of(ksb::section::commands), ksb::command::structure);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].get(ksb::command::opcode) != ksb::opcode::draw_glyph_run) continue;
    DrawnRun run{i, command_box(commands[i]), {}};
    const std::uint64_t font_ref = param_of(commands[i], ksb::draw_glyph_run_params::font_ref);
    const std::size_t at = param_of(commands[i], ksb::draw_glyph_run_params::run_off);
    const auto font = font_ref < refs.size() ? fonts.find(refs[font_ref].get(ksb::res_ref::resource_id)) : fonts.end();
    if (font != fonts.end() && at + ksb::glyph_run_header::structure.size <= runs.size()) {
      const auto header = RecordView<ksb::glyph_run_header::Tag>::at(ksb::glyph_run_header::structure, runs, at);
      const std::size_t first = at + ksb::glyph_run_header::structure.size;
      std::vector<std::pair<std::int64_t, char32_t>> glyphs;
      for (std::uint64_t k = 0; header && k < header->get(ksb::glyph_run_header::glyph_count); ++k) {
        const auto glyph = RecordView<ksb::glyph_run_glyph::Tag>::at(
            ksb::glyph_run_glyph::structure, runs, first + k * ksb::glyph_run_glyph::structure.size);
        if (!glyph) break;
        const auto character = font->second.find(glyph->get(ksb::glyph_run_glyph::glyph_id));
        glyphs.emplace_back(static_cast<std::int16_t>(glyph->get(ksb::glyph_run_glyph::x)),
                            character == font->second.end() ? U'\uFFFD' : character->second);
      }
      std::stable_sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [x, character] : glyphs) run.text.push_back(character);
    }
    out.push_back(std::move(run));
  }
  return out;
}

void expect_peak_memory_below(const RunResult& run, long mib, std::string_view what) {
#if defined(__SANITIZE_ADDRESS__)
  (void)run, (void)mib, (void)what;
#else
  EXPECT_GT(run.peak_memory.kib_, 0) << what;
  EXPECT_LT(run.peak_memory.kib_, mib * 1024) << what;
#endif
}

RunResult compile_generated_c(const std::filesystem::path& dir, const std::filesystem::path& include,
                              const std::string& source) {
  write_file(dir / "use.c", source);
  const std::string log = (dir / "cc.log").string();
  const std::string command = "cc -std=c99 -pedantic -Wall -Wextra -Werror -I'" + fixture_path("../c_stub") +
                              "' -I'" + include.string() + "' -c '" + (dir / "use.c").string() + "' -o '" +
                              (dir / "use.o").string() + "' > '" + log + "' 2>&1";
  RunResult r;
  r.status = std::system(command.c_str());
  r.err = read_file(log);
  return r;
}

}  // namespace kav::e2e
