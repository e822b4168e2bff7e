// End-to-end tests of `kavc daemon`: a client speaks JSON lines to the built
// program over pipes, as an editor does, and reads each reply as it comes.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <set>
#include <string>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav {
namespace {

using json = nlohmann::json;

constexpr std::string_view kScene =
    R"({"screen":"main","w":64,"h":48,"objects":[{"type":"rect","name":"box","x":2,"y":2,"w":10,"h":10,"bg_color":"#FF0000"}]})";

/// One running `kavc daemon` with its standard input and output as pipes; standard error
/// goes to a file.
class DaemonProcess {
 public:
  /// `address_space`, when not 0, caps the daemon's memory (RLIMIT_AS) in bytes.
  explicit DaemonProcess(const std::filesystem::path& cwd, std::vector<std::string> options = {},
                         rlim_t address_space = 0)
      : err_path_(cwd / "daemon.err") {
    std::vector<std::string> args{KAVC_BINARY, "daemon"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int in_pipe[2], out_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) std::abort();
    // A write after the daemon has ended fails with EPIPE instead of ending the test program.
    ::signal(SIGPIPE, SIG_IGN);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in_pipe[0], 0);
      ::dup2(out_pipe[1], 1);
      const int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(err, 2);
      for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err}) ::close(fd);
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      const rlimit cap{address_space, address_space};
      if (address_space != 0 && ::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(127);
      ::execv(KAVC_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    in_ = in_pipe[1];
    out_ = out_pipe[0];
  }
  ~DaemonProcess() {
    close_input();
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  /// Writes `bytes` as they are; false when the daemon no longer reads.
  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t put = ::write(in_, bytes.data(), bytes.size());
      if (put <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
  }

  /// The next output line without its line feed; empty when none came within 60 seconds.
  std::string read_line() {
    for (;;) {
      if (const std::size_t end = buffered_.find('\n'); end != std::string::npos) {
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end + 1);
        return line;
      }
      pollfd wait{out_, POLLIN, 0};
      if (::poll(&wait, 1, 60000) <= 0) return {};
      char chunk[65536];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return {};
      buffered_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  /// Sends one request line and reads its reply line.
  std::string exchange(std::string_view line) {
    if (!write(std::string(line) + "\n")) return {};
    return read_line();
  }

  json request(std::string_view method, const json& params = nullptr, const json& id = 1) {
    json request{{"id", id}, {"method", method}};
    if (!params.is_null()) request["params"] = params;
    const std::string reply = exchange(request.dump());
    return reply.empty() ? json() : json::parse(reply);
  }

  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  void close_output() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

  /// The exit status, or 128 + the signal that ended it.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  /// Everything left on standard output once the daemon has ended.
  std::string rest() {
    std::string text = buffered_;
    char chunk[65536];
    for (ssize_t got; (got = ::read(out_, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(got));
    return text;
  }

  std::string errors() const { return e2e::read_file(err_path_); }

  /// The resident set in KiB, from /proc.
  long resident_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
  }

 private:
  std::filesystem::path err_path_;
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string buffered_;
};

std::vector<std::uint8_t> from_base64(std::string_view text) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<std::uint8_t> bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) break;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if ((count += 6) >= 8) {
      count -= 8;
      bytes.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return bytes;
}

std::string code_of(const json& reply) {
  if (reply.is_null()) return "no reply";
  if (reply.value("ok", false)) return "ok";
  return reply["errorInfo"].value("code", "?");
}

/// Opens the project at `root` with the screens' files as the editor's texts.
void open_project(DaemonProcess& daemon, const std::string& root, std::initializer_list<std::string> screens) {
  ASSERT_EQ(code_of(daemon.request("project/open", {{"root", root}})), "ok");
  for (const std::string& path : screens) {
    const json updated =
        daemon.request("project/updateScreen", {{"root", root}, {"path", path}, {"text", e2e::read_file(path)}});
    ASSERT_EQ(code_of(updated), "ok") << updated.dump();
  }
}

TEST(DaemonEndToEnd, EveryMethodAnswersOverThePipes) {
  testing::TempDir dir;
  const std::string root = dir.root().string();
  const std::string scene = dir.write("main.json", kScene).string();
  DaemonProcess daemon(dir.root());
  struct Case {
    std::string_view method;
    json params;
    std::string_view outcome;  ///< "ok" or the error code
  };
  const Case cases[] = {
      {"format/get", nullptr, "ok"},
      {"cache/clearImages", nullptr, "ok"},
      {"cache/imageStats", nullptr, "ok"},
      {"cache/configureImages", {{"maxPayloadBytes", 33554432}}, "ok"},
      {"project/open", {{"root", root}}, "ok"},
      {"project/updateScreen", {{"root", root}, {"path", scene}, {"text", kScene}}, "ok"},
      {"project/dirtyScreens", {{"root", root}}, "ok"},
      {"diagnostics/pull", {{"path", scene}, {"level", "compile"}}, "ok"},
      {"diagnostics/watch", {{"path", scene}}, "ok"},
      {"diagnostics/unwatch", {{"path", scene}}, "ok"},
      {"compile/pack", {{"scenes", {scene}}, {"output", root + "/app.kavb"}}, "ok"},
      {"compile/preview", {{"root", root}, {"path", scene}}, "ok"},
      {"compile/previewProject", {{"root", root}}, "ok"},
      {"compile/build", {{"scenes", {scene}}, {"output", root + "/gen"}, {"applicationHeader", {{"symbol", "app"}}}},
       "ok"},
      {"cards/list", nullptr, "ok"},
      {"cards/get", {{"widget", "rect"}}, "ok"},
      {"doctor/get", nullptr, "ok"},
      {"schema/get", {{"protocolVersion", 1}, {"schemaVersion", 2}}, "ok"},
      {"authoring/semantics", {{"text", kScene}}, "ok"},
      {"authoring/runtimeProperty", {{"path", scene}, {"object", "box"}, {"property", "x"}}, "ok"},
      {"authoring/dependencies", {{"text", kScene}}, "ok"},
      // A stale source version and a scene file that is no asset are the requests' errors.
      {"authoring/detach", {{"text", kScene}, {"sourceVersion", "v"}, {"index", 0}}, "KAVC-DAEMON-INVALID-REQUEST"},
      {"authoring/verify", {{"text", kScene}, {"candidate", kScene}, {"sourceVersion", "v"}},
       "KAVC-DAEMON-INVALID-REQUEST"},
      {"authoring/asset", {{"path", scene}}, "KAVC-DAEMON-INVALID-REQUEST"},
      {"lifecycle/ping", nullptr, "ok"},
  };
  std::map<std::string, json> results;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const json reply = daemon.request(c.method, c.params);
    EXPECT_EQ(code_of(reply), c.outcome) << reply.dump();
    if (reply.value("ok", false)) results[std::string(c.method)] = reply["result"];
  }
  EXPECT_EQ(results["format/get"]["families"]["ksb"], "KSB1");
  EXPECT_EQ(results["schema/get"]["schema_version"], 2);
  EXPECT_EQ(results["cards/get"]["cards"][0]["type"], "rect");
  EXPECT_EQ(results["doctor/get"]["daemon_methods"].size(), 26u);
  EXPECT_EQ(results["authoring/semantics"]["nodes"][0]["name"], "box");
  EXPECT_EQ(results["authoring/runtimeProperty"]["status"], "not_generated");
  EXPECT_EQ(results["cache/configureImages"]["maxPayloadBytes"], 33554432);
  EXPECT_EQ(results["project/dirtyScreens"], (json({{"screens", {scene}}})));
  EXPECT_EQ(results["diagnostics/pull"], json::array());
  EXPECT_EQ(results["diagnostics/watch"], (json({{"diagnostics", json::array()}, {"path", scene}})));
  EXPECT_EQ(results["compile/pack"]["sceneCount"], 1);
  EXPECT_EQ(e2e::read_bytes(dir / "app.kavb").size() > 0, true);
  EXPECT_TRUE(results["compile/preview"]["success"].get<bool>());
  // The preview compiled the project's text, so the project preview had nothing left to do.
  EXPECT_EQ(results["compile/previewProject"], (json::parse(R"({"changed":[],"screens":[],"success":true})")));
  EXPECT_EQ(results["compile/build"]["files"].size(), 7u);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "gen" / "app_kav.h"));

  EXPECT_EQ((daemon.exchange(R"({"id":"end","method":"lifecycle/shutdown"})")),
            (R"({"id":"end","ok":true,"result":{"shutdown":true}})"));
  // Lines after the shutdown are never read.
  (void)daemon.write("{\"id\":2,\"method\":\"lifecycle/ping\"}\n");
  EXPECT_EQ(daemon.wait(), 0);
  EXPECT_EQ(daemon.rest(), "");
  EXPECT_EQ(daemon.errors(), "");
}

TEST(DaemonEndToEnd, CompileRequestsRefuseCNamesThatMeet) {
  testing::TempDir dir;
  const auto slider = [](const std::string& screen, const std::string& name) {
    return R"({"screen":")" + screen + R"(","w":320,"h":240,"objects":[
        {"type":"slider","name":")" + name + R"(","x":10,"y":10,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"level"}]})";
  };
  // Scene a's slider b_x and scene a_b's slider x both make kav_a_b_x_get_info.
  const std::string a = dir.write("a.json", slider("a", "b_x")).string();
  const std::string a_b = dir.write("a_b.json", slider("a_b", "x")).string();
  // A row template "config" of scene "app" meets the configuration function of symbol app.
  const std::string app = dir.write("app.json", R"({"screen":"app","w":320,"h":240,"objects":[
      {"type":"list","name":"rows","x":0,"y":0,"w":200,"h":160,"item_height":40,"row_template":"config"},
      {"type":"rect","template":"config","x":0,"y":0,"w":200,"h":40,"bg_color":"#202020"}]})")
                              .string();
  DaemonProcess daemon(dir.root());
  const auto collisions = [](const json& result) {
    json found = json::array();
    for (const json& d : result["diagnostics"])
      if (d["code"] == "KAVC-RS-C-NAME-COLLISION") found.push_back(d);
    return found;
  };

  const json pack = daemon.request("compile/pack", {{"scenes", {a, a_b}}});
  ASSERT_EQ(code_of(pack), "ok") << pack.dump();
  EXPECT_EQ(pack["result"]["bundleBase64"], nullptr);
  const json across = collisions(pack["result"]);
  ASSERT_EQ(across.size(), 1u) << pack.dump();
  EXPECT_EQ(across[0]["file"], a_b);
  EXPECT_EQ(across[0]["path"], "$.objects[0].name");

  const json build = daemon.request(
      "compile/build", {{"scenes", {app}}, {"output", (dir / "gen").string()}, {"applicationHeader", {{"symbol", "app"}}}});
  ASSERT_EQ(code_of(build), "ok") << build.dump();
  EXPECT_EQ(build["result"]["success"], false);
  const json own = collisions(build["result"]);
  ASSERT_EQ(own.size(), 1u) << build.dump();
  EXPECT_EQ(own[0]["message"],
            "generated C name kav_app_config of template \"config\" in scene \"app\" collides with the one of the "
            "application header; rename one of them");
  EXPECT_EQ(own[0]["path"], "$.objects[1].template");
  EXPECT_FALSE(std::filesystem::exists(dir / "gen"));
  // Without the application header the same scene builds.
  const json plain = daemon.request("compile/build", {{"scenes", {app}}});
  EXPECT_EQ(plain["result"]["success"], true) << plain.dump();
}

TEST(DaemonEndToEnd, MalformedLinesGetTheirOneReplyEach) {
  testing::TempDir dir;
  DaemonProcess daemon(dir.root());
  struct Case {
    std::string_view line;
    std::string_view code;
    std::string_view path;
  };
  const Case cases[] = {
      {"", "KAVC-DAEMON-PARSE-ERROR", "$"},
      {"{", "KAVC-DAEMON-PARSE-ERROR", "$"},
      {"[1,\"lifecycle/ping\"", "KAVC-DAEMON-PARSE-ERROR", "$"},
      {"nul", "KAVC-DAEMON-PARSE-ERROR", "$"},
      {"[5]", "KAVC-DAEMON-INVALID-REQUEST", "$"},
      {"5", "KAVC-DAEMON-INVALID-REQUEST", "$"},
      {"\"ping\"", "KAVC-DAEMON-INVALID-REQUEST", "$"},
      {"{\"id\":1}", "KAVC-DAEMON-INVALID-REQUEST", "$"},
      {"{\"id\":1,\"method\":7}", "KAVC-DAEMON-INVALID-REQUEST", "$"},
      {"{\"id\":1,\"method\":\"no/such\"}", "KAVC-DAEMON-UNSUPPORTED-METHOD", "$.method"},
      {"{\"id\":1,\"method\":\"lifecycle/ping\",\"params\":[1]}", "KAVC-DAEMON-INVALID-PARAM", "$.params"},
      {"{\"id\":1,\"method\":\"project/open\",\"params\":{\"root\":1}}", "KAVC-DAEMON-INVALID-PARAM",
       "$.params.root"},
      {"{\"id\":1,\"method\":\"compile/pack\",\"params\":{\"scenes\":[\"/etc/passwd\"]}}",
       "KAVC-DAEMON-INVALID-PARAM", "$.params.scenes[0]"},
      {"{\"id\":1,\"method\":\"compile/preview\",\"params\":{\"pixelFormat\":\"rgb\"}}",
       "KAVC-DAEMON-INVALID-PARAM", "$.params.pixelFormat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string reply = daemon.exchange(c.line);
    ASSERT_FALSE(reply.empty());
    const json parsed = json::parse(reply);
    EXPECT_FALSE(parsed["ok"].get<bool>());
    EXPECT_EQ(parsed["errorInfo"]["code"], c.code);
    EXPECT_EQ(parsed["errorInfo"]["path"], c.path);
    EXPECT_EQ(parsed["error"], parsed["errorInfo"]["message"]);
  }
  // A scene text that fails every check is an answer, not an error; the state survives.
  const json broken = daemon.request("compile/preview", {{"text", "{\"objects\":7}"}});
  EXPECT_EQ(code_of(broken), "ok");
  EXPECT_FALSE(broken["result"]["success"].get<bool>());
  EXPECT_EQ(code_of(daemon.request("lifecycle/ping")), "ok");
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

TEST(DaemonEndToEnd, TenThousandMalformedLinesKeepMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine, so resident memory says nothing here";
#endif
  testing::TempDir dir;
  DaemonProcess daemon(dir.root());
  const std::string_view lines[] = {"{", "[5]", "nul", "{\"id\":1,\"method\":\"x\"}", "{\"id\":[1,2,3]}"};
  long after_warmup = 0;
  for (int i = 0; i < 10000; ++i) {
    const std::string reply = daemon.exchange(lines[i % 5]);
    ASSERT_TRUE(reply.find("\"ok\":false") != std::string::npos) << i << ": " << reply;
    if (i == 999) after_warmup = daemon.resident_kib();
  }
  const long at_end = daemon.resident_kib();
  EXPECT_GT(after_warmup, 0);
  EXPECT_LT(at_end - after_warmup, 2048) << after_warmup << " KiB after 1,000 lines, " << at_end << " after 10,000";
  EXPECT_EQ(code_of(daemon.request("lifecycle/ping")), "ok");
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

TEST(DaemonEndToEnd, ALineOverTheBoundIsSkippedUnheld) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine, so resident memory says nothing here";
#endif
  testing::TempDir dir;
  DaemonProcess daemon(dir.root());
  // 65 MiB of one string, then a ping on the next line.
  std::string huge = "{\"id\":1,\"method\":\"";
  huge.append(std::size_t{65} << 20, 'x');
  ASSERT_TRUE(daemon.write(huge));
  huge.clear();
  huge.shrink_to_fit();
  const std::string reply = daemon.exchange("\"}");
  EXPECT_EQ(reply, (R"({"id":null,"ok":false,"error":"request line longer than 67108864 bytes","errorInfo":{"code":)"
                   R"("KAVC-DAEMON-PARSE-ERROR","message":"request line longer than 67108864 bytes","path":"$"}})"));
  EXPECT_EQ(code_of(daemon.request("lifecycle/ping")), "ok");
  EXPECT_LT(daemon.resident_kib(), 160 * 1024);
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

TEST(DaemonEndToEnd, AWatchedScreenSavedAndPushedProducesItsNotification) {
  testing::TempDir dir;
  const std::string root = dir.root().string();
  const std::string scene = dir.write("main.json", kScene).string();
  DaemonProcess daemon(dir.root());
  EXPECT_EQ((code_of(daemon.request("project/open", {{"root", root}}))), "ok");
  EXPECT_EQ((daemon.request("diagnostics/watch", {{"path", scene}})["result"]["diagnostics"]), json::array());

  // The editor saves a broken screen and pushes the text it saved.
  const std::string saved = "{\"screen\":\"main\",\"w\":64,";
  e2e::write_file(scene, saved);
  const json push{{"id", 3},
                  {"method", "project/updateScreen"},
                  {"params", {{"root", root}, {"path", scene}, {"text", e2e::read_file(scene)}}}};
  EXPECT_EQ(daemon.exchange(push.dump()), (R"({"id":3,"ok":true,"result":{"changed":true,"updated":true}})"));
  const json notice = json::parse(daemon.read_line());
  EXPECT_EQ(notice["id"], nullptr);
  EXPECT_EQ(notice["method"], "diagnostics/notify");
  EXPECT_EQ(notice["result"]["path"], scene);
  ASSERT_EQ(notice["result"]["diagnostics"].size(), 1u);
  EXPECT_EQ(notice["result"]["diagnostics"][0]["severity"], "error");
  // The file is the same screen as pushed: the pull from disk agrees.
  EXPECT_EQ((daemon.request("diagnostics/pull", {{"path", scene}})["result"]), notice["result"]["diagnostics"]);

  // Saved again, fixed: the empty list is the news. Pushing the same text again is none.
  e2e::write_file(scene, kScene);
  const json fixed{{"id", 4},
                   {"method", "project/updateScreen"},
                   {"params", {{"root", root}, {"path", scene}, {"text", e2e::read_file(scene)}}}};
  EXPECT_EQ(daemon.exchange(fixed.dump()), (R"({"id":4,"ok":true,"result":{"changed":true,"updated":true}})"));
  EXPECT_EQ(daemon.read_line(),
            (R"({"id":null,"method":"diagnostics/notify","ok":true,"result":{"diagnostics":[],"path":")" + scene + "\"}}"));
  EXPECT_EQ(daemon.exchange(fixed.dump()), (R"({"id":4,"ok":true,"result":{"changed":false,"updated":true}})"));
  EXPECT_EQ(code_of(daemon.request("lifecycle/shutdown")), "ok");
  EXPECT_EQ(daemon.wait(), 0);
  EXPECT_EQ(daemon.rest(), "");
}

TEST(DaemonEndToEnd, ContextCompilesAreLocalisedFirst) {
  testing::TempDir dir;
  // Every file a request reads lies inside the daemon's folder: the font as well.
  std::filesystem::create_directories(dir / "fonts");
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "fonts" / "sans.ttf");
  const std::string home = dir.write("scenes/home.json", kScene).string();
  const std::string about = dir.write("scenes/about.json", R"({"screen":"about","w":64,"h":32,
    "font":"../fonts/sans.ttf","objects":[
    {"type":"label","name":"title","x":0,"y":0,"w":64,"h":16,"text":"$i18n:title","fg_color":"#FFFFFF"},
    {"type":"label","name":"note","x":0,"y":16,"w":64,"h":16,"text":"$i18n:note|Note","fg_color":"#FFFFFF"}]})")
                                  .string();
  (void)dir.write("catalog/en.json", R"({"_meta":{"name":"English"},"title":"Hi"})");
  (void)dir.write("catalog/de.json", R"({"_meta":{"name":"Deutsch"},"title":"Hallo"})");
  // The compile context that pack records beside its application header.
  const e2e::RunResult packed = e2e::run_kavc({"pack", home, about, "--i18n", (dir / "catalog").string(), "--locale",
                                               "de", "-o", (dir / "out/app.kavb").string(), "--api-header",
                                               (dir / "out/app.h").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string context = (dir / "out/app.context.json").string();
  DaemonProcess daemon(dir.root());

  const json pack = daemon.request("compile/pack", {{"context", context}});
  ASSERT_EQ(code_of(pack), "ok") << pack.dump();
  EXPECT_EQ(pack["result"]["sceneCount"], 2);
  // The locale's warning about a key neither German nor English translates.
  bool warned = false;
  for (const json& d : pack["result"]["diagnostics"]) warned = warned || d["code"] == "KAVC-RS-I18N-MISSING";
  EXPECT_TRUE(warned) << pack["result"]["diagnostics"].dump();
  // The bundle is the very one pack wrote from the same scenes and settings.
  EXPECT_EQ(from_base64(pack["result"]["bundleBase64"].get<std::string>()), e2e::read_bytes(dir / "out/app.kavb"));

  // A preview of the screen compiles its localised text, so the artifact names that text.
  const json preview = daemon.request("compile/preview", {{"context", context}, {"path", about}});
  ASSERT_EQ(code_of(preview), "ok") << preview.dump();
  EXPECT_TRUE(preview["result"]["success"].get<bool>()) << preview.dump();
  EXPECT_NE(preview["result"]["artifactIdentity"]["sourceCrc32"], preview["result"]["inputIdentity"]["sourceCrc32"]);
  EXPECT_EQ(preview["result"]["artifactIdentity"]["sourceBytes"], nullptr);

  // An editor's text of the screen is localised as its file is, with the catalog as it stands
  // when each preview is asked: a translation changed on disk is in the next one.
  const auto preview_text = [&] {
    const json reply = daemon.request("compile/preview", {{"context", context}, {"path", about}, {"text", e2e::read_file(about)}});
    EXPECT_EQ(code_of(reply), "ok") << reply.dump();
    return reply["result"]["artifactIdentity"]["sourceCrc32"];
  };
  const json before = preview_text();
  EXPECT_EQ(before, preview["result"]["artifactIdentity"]["sourceCrc32"]);
  (void)dir.write("catalog/de.json", R"({"_meta":{"name":"Deutsch"},"title":"Servus"})");
  const json after = preview_text();
  EXPECT_NE(after, before);
  const json file_after = daemon.request("compile/preview", {{"context", context}, {"path", about}});
  EXPECT_EQ(after, file_after["result"]["artifactIdentity"]["sourceCrc32"]) << file_after.dump();
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// A screen previewed on its own, with the compile context of the project that names it among
// its screens, may go to any of them, as pack of that project finds; a goto past them, the same
// screen without the context, and a screen the context does not name are warned as before.
TEST(DaemonEndToEnd, APreviewJudgesGotosAgainstTheScreensItsContextNames) {
  testing::TempDir dir;
  const auto screen = [](const std::string& name, int target) {
    return R"({"screen":")" + name + R"(","w":64,"h":64,"objects":[{"type":"rect","name":"go","x":0,"y":0,"w":8,"h":8,
      "bg_color":"#102030","events":[{"event":"click","action":"goto","scene":)" + std::to_string(target) + "}]}]}";
  };
  const std::string home = dir.write("ui/home.json", screen("home", 1)).string();
  const std::string settings = dir.write("ui/settings.json", screen("settings", 0)).string();
  const std::string stray = dir.write("ui/stray.json", screen("stray", 1)).string();
  const e2e::RunResult packed = e2e::run_kavc(
      {"pack", home, settings, "-o", (dir / "out/app.kavb").string(), "--api-header", (dir / "out/app.h").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(e2e::printed_findings(packed.err), json::array()) << packed.err;
  const std::string context = (dir / "out/app.context.json").string();
  DaemonProcess daemon(dir.root());

  const auto goto_warning = [](int target, int last) {
    return "goto target " + std::to_string(target) + " does not exist in this compile (valid scene ids: 0.." +
           std::to_string(last) + ")";
  };
  struct Case {
    std::string name;
    json params;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"preview of a path with the context", {{"path", home}, {"context", context}}, {}},
      {"preview of an editor's text with the context",
       {{"path", home}, {"text", screen("home", 1)}, {"context", context}},
       {}},
      {"pull at level compile with the context", {{"path", home}, {"level", "compile"}, {"context", context}}, {}},
      {"a goto past the context's screens",
       {{"path", home}, {"text", screen("home", 2)}, {"context", context}},
       {goto_warning(2, 1)}},
      {"preview without a context", {{"path", home}}, {goto_warning(1, 0)}},
      {"pull without a context", {{"path", home}, {"level", "compile"}}, {goto_warning(1, 0)}},
      {"a screen the context does not name", {{"path", stray}, {"context", context}}, {goto_warning(1, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool pull = c.params.contains("level");
    const json reply = daemon.request(pull ? "diagnostics/pull" : "compile/preview", c.params);
    ASSERT_EQ(code_of(reply), "ok") << reply.dump();
    const json& found = pull ? reply["result"] : reply["result"]["diagnostics"];
    if (!pull) {
      EXPECT_EQ(reply["result"]["success"], true) << reply.dump();
    }
    std::vector<std::string> messages;
    for (const json& d : found) {
      EXPECT_EQ(d["code"], "KAVC-RS-GOTO-SCENE-UNKNOWN") << d.dump();
      EXPECT_EQ(d["path"], "$.objects[0].events[0].scene") << d.dump();
      messages.push_back(d["message"].get<std::string>());
    }
    EXPECT_EQ(messages, c.warnings) << found.dump();
  }
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// The project preview checks the project as pack checks it: a compile context that caps the
// scenes at one refuses a preview of two screens with pack's own finding, on each screen it
// refuses; a screen that does not compile keeps the project from being judged as a whole, so
// two screens of one name beside it are not refused, as pack never reaches that check either.
TEST(DaemonEndToEnd, TheProjectPreviewRefusesWhatPackRefuses) {
  testing::TempDir dir;
  const auto screen = [](const std::string& name) {
    return R"({"screen":")" + name + R"(","w":64,"h":64,"objects":[
      {"type":"rect","name":"dot","x":0,"y":0,"w":8,"h":8,"bg_color":"#102030"}]})";
  };
  const std::string home = dir.write("ui/home.json", screen("home")).string();
  const std::string menu = dir.write("ui/menu.json", screen("menu")).string();
  const auto context_capped_at = [&](int scenes) {
    const std::string folder = (dir / ("cap" + std::to_string(scenes))).string();
    const e2e::RunResult packed = e2e::run_kavc({"pack", home, "-o", folder + "/app.kavb", "--api-header",
                                                 folder + "/app.h", "--project-max-scenes", std::to_string(scenes)});
    EXPECT_EQ(packed.status, 0) << packed.err;
    return folder + "/app.context.json";
  };
  const std::string one = context_capped_at(1);
  const std::string two = context_capped_at(2);
  const std::string root = dir.root().string();
  DaemonProcess daemon(dir.root());
  open_project(daemon, root, {home, menu});

  const json pack = daemon.request("compile/pack", {{"scenes", {home, menu}}, {"context", one}});
  ASSERT_EQ(code_of(pack), "ok") << pack.dump();
  const json& refusal = pack["result"]["diagnostics"].back();
  EXPECT_EQ(refusal["code"], "KAVC-RS-PROJECT-CAPACITY") << pack.dump();

  const json capped = daemon.request("compile/previewProject", {{"root", root}, {"context", one}});
  ASSERT_EQ(code_of(capped), "ok") << capped.dump();
  EXPECT_EQ(capped["result"]["success"], false);
  EXPECT_EQ(capped["result"]["changed"], json::array());
  ASSERT_EQ(capped["result"]["screens"].size(), 2u) << capped.dump();
  for (const json& result : capped["result"]["screens"]) {
    EXPECT_EQ(result["success"], false);
    EXPECT_EQ(result["bundleBase64"], nullptr);
    EXPECT_EQ(result["diagnostics"], json::array({refusal})) << capped.dump();
  }
  // Both stay marked, and a context that lets two screens in previews them.
  const json roomy = daemon.request("compile/previewProject", {{"root", root}, {"context", two}});
  EXPECT_EQ(roomy["result"]["success"], true) << roomy.dump();
  EXPECT_EQ(roomy["result"]["changed"], json({"home", "menu"}));

  // menu takes home's name while a third screen cannot compile: no name is judged.
  const std::string broken = dir.write("ui/zzz.json", R"({"screen":"zzz","w":64,"h":64,"objects":[
      {"type":"image","name":"photo","x":0,"y":0,"w":8,"h":8,"image":"gone.png"}]})")
                                 .string();
  ASSERT_EQ(code_of(daemon.request("project/updateScreen",
                                   {{"root", root}, {"path", broken}, {"text", e2e::read_file(broken)}})),
            "ok");
  ASSERT_EQ(code_of(daemon.request("project/updateScreen", {{"root", root}, {"path", menu}, {"text", screen("home")}})),
            "ok");
  const json stopped = daemon.request("compile/previewProject", {{"root", root}});
  ASSERT_EQ(code_of(stopped), "ok") << stopped.dump();
  EXPECT_EQ(stopped["result"]["success"], false);
  json codes = json::array();
  for (const json& result : stopped["result"]["screens"])
    for (const json& d : result["diagnostics"]) codes.push_back(d["code"]);
  EXPECT_EQ(codes, json::array({"KAVC-RS-IMAGE"})) << stopped.dump();
  const e2e::RunResult packed = e2e::run_kavc({"pack", home, menu, broken, "-o", (dir / "all/app.kavb").string()});
  ASSERT_EQ(packed.status, 2);
  EXPECT_EQ(e2e::printed_findings(packed.err).size(), 1u) << packed.err;
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// The checks an editor asks on every keystroke, with a components folder its context names,
// come from the build that places every finding: in the screen as the editor holds it and in
// the component's own file, where `diagnose` with that folder places them.
TEST(DaemonEndToEnd, SchemaChecksWithAComponentsFolderArePlacedAsDiagnosePlacesThem) {
  testing::TempDir dir;
  (void)dir.write("stub.json", R"({"screen":"stub","w":16,"h":16,"objects":[]})");
  (void)dir.write("components/card.json", R"({"objects":[]})");
  const e2e::RunResult packed = e2e::run_kavc({"pack", (dir / "stub.json").string(), "--components-dir",
                                               (dir / "components").string(), "-o", (dir / "out/app.kavb").string(),
                                               "--api-header", (dir / "out/app.h").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string context = (dir / "out/app.context.json").string();
  const std::string card_ok = R"({"objects":[{"type":"rect","name":"face","w":8,"h":8,"bg_color":"#336699"}]})";
  const std::string scene_ok = R"({"screen":"main","w":64,"h":48,"objects":[
  {"type":"rect","name":"dot","x":0,"y":0,"w":16,"h":16,"bg_color":"#00FF00"},
  {"use":"card","x":20,"y":0}]})";
  struct Case {
    std::string name;
    std::string scene;
    std::string card;
    std::string code;
  };
  const Case cases[] = {
      {"a field of the screen's own", R"({"screen":"main","w":64,"h":48,"objects":[
  {"use":"card","x":20,"y":0},
  {"type":"rect","name":"dot","x":0,"y":0,"w":16,"h":16,"bg_color":"#00FF00","fg_colr":"#FFFFFF"}]})",
       card_ok, "KAVC-RS-UNSUPPORTED-FIELD"},
      {"a component file that is no JSON", scene_ok,
       "{\"objects\":[\n  {\"type\":\"rect\",\"w\":8,\"h\":8,\n   \"bg_color\":\"#336699\",}]}", "KAVC-RS-COMPONENTS-JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string scene = dir.write("scene.json", c.scene).string();
    (void)dir.write("components/card.json", c.card);
    const e2e::RunResult diagnosed =
        e2e::run_kavc({"diagnose", scene, "--components-dir", (dir / "components").string()});
    const json expected = json::parse(diagnosed.out);
    ASSERT_EQ(expected.size(), 1u) << diagnosed.out;
    EXPECT_EQ(expected[0]["code"], c.code);
    const auto replies = e2e::daemon_replies(
        {json{{"method", "diagnostics/pull"}, {"params", {{"path", scene}, {"text", c.scene}, {"context", context}}}}});
    const json& pulled = replies.at(1)["result"];
    ASSERT_EQ(pulled.size(), 1u) << pulled.dump();
    for (const char* key : {"code", "message", "severity", "file", "path", "objectIndex", "property", "range"})
      EXPECT_EQ(pulled[0][key], expected[0][key]) << key;
  }
}

// The root checks the editor hears (a watched screen, a pull of a file, of a text and of the
// screen an open project holds) go through the one build, with no components folder too: each
// fault is told as diagnose tells it.
TEST(DaemonEndToEnd, WatchAndPullTellARootFaultAsDiagnoseTellsIt) {
  testing::TempDir dir;
  const std::string root = dir.root().string();
  const std::string scenes[] = {
      "{\"screen\":\"main\",\"w\":\"x\",\"h\":48,\"objects\":[]}\n",
      "{\"screen\":\"main\",\"w\":64,\"h\":48,\n \"objects\":5}\n",
      "[1, 2]\n",
      "{\"screen\":\"main\",\"w\":64,\n \"h\":48,\"objects\":[}\n",
  };
  for (const std::string& text : scenes) {
    SCOPED_TRACE(text);
    const std::string scene = dir.write("main.json", text).string();
    const e2e::RunResult diagnosed = e2e::run_kavc({"diagnose", scene});
    const json expected = json::parse(diagnosed.out);
    ASSERT_FALSE(expected.empty()) << diagnosed.out;
    DaemonProcess daemon(dir.root());
    ASSERT_EQ(code_of(daemon.request("project/open", {{"root", root}})), "ok");
    const json told[] = {
        daemon.request("diagnostics/watch", {{"path", scene}})["result"]["diagnostics"],
        daemon.request("diagnostics/pull", {{"path", scene}})["result"],
        daemon.request("diagnostics/pull", {{"path", scene}, {"text", text}})["result"],
        daemon.request("diagnostics/pull", {{"root", root}, {"path", scene}})["result"],
    };
    for (const json& found : told) {
      ASSERT_EQ(found.size(), expected.size()) << found.dump();
      for (std::size_t i = 0; i < found.size(); ++i)
        for (const char* key : {"code", "message", "severity", "file", "screen", "path", "range"})
          EXPECT_EQ(found[i][key], expected[i][key]) << key << " " << found.dump();
    }
    daemon.close_input();
    EXPECT_EQ(daemon.wait(), 0);
  }
}

// Member files packed by the daemon are the bundle `kavc bundle` packs of them: the scenes'
// needs from their requirements sidecars, the deployable version with a component member; a
// scene member without its sidecar is refused with the same words.
TEST(DaemonEndToEnd, PackingMemberFilesGivesTheBundleOfTheBundleCommand) {
  testing::TempDir dir;
  (void)dir.write("ui/alpha.json", R"({"screen":"alpha","w":64,"h":48,
    "font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[
    {"type":"label","name":"status","x":0,"y":0,"w":60,"h":16,"text":"Hi","bind":"status_text","fg_color":"#FFFFFF"},
    {"type":"list","name":"rows","x":0,"y":20,"w":60,"h":28,"item_height":14,"items":["a","b"],
     "bg_color":"#101010","fg_color":"#FFFFFF"}]})");
  const e2e::RunResult built = e2e::run_kavc(
      {"build", (dir / "ui/alpha.json").string(), "-o", (dir / "out").string(), "--deployable"});
  ASSERT_EQ(built.status, 0) << built.err;
  const std::vector<std::string> members{(dir / "out/alpha.ksb").string(), (dir / "out/alpha_font0.kfb").string(),
                                         (dir / "out/alpha.kmd").string()};
  std::vector<std::string> bundle_args{"bundle"};
  bundle_args.insert(bundle_args.end(), members.begin(), members.end());
  bundle_args.insert(bundle_args.end(), {"-o", (dir / "cli.kavb").string()});
  const e2e::RunResult bundled = e2e::run_kavc(bundle_args);
  ASSERT_EQ(bundled.status, 0) << bundled.err;

  DaemonProcess daemon(dir.root());
  const json packed =
      daemon.request("compile/pack", {{"members", members}, {"output", (dir / "daemon.kavb").string()}});
  ASSERT_EQ(code_of(packed), "ok") << packed.dump();
  EXPECT_EQ(packed["result"]["memberCount"], 3);
  const std::vector<std::uint8_t> cli = e2e::read_bytes(dir / "cli.kavb");
  EXPECT_EQ(from_base64(packed["result"]["bundleBase64"].get<std::string>()), cli);
  EXPECT_EQ(e2e::read_bytes(dir / "daemon.kavb"), cli);
  // The scene's needs as its build recorded them, not a bundle that needs nothing.
  const json needs = e2e::bundle_requirement_counters(dir / "daemon.kavb");
  const json recorded = e2e::read_json(dir / "out/alpha.execution.json")["requirements"];
  EXPECT_EQ(needs["scene_count"], 1) << needs.dump();
  EXPECT_EQ(needs["text_slots"], 1) << needs.dump();
  for (const auto& [counter, value] : recorded.items()) {
    if (counter != "scene_count") {
      EXPECT_EQ(needs[counter], value) << counter;
    }
  }

  std::filesystem::remove(dir / "out/alpha.execution.json");
  const e2e::RunResult refused = e2e::run_kavc(bundle_args);
  ASSERT_EQ(refused.status, 1);
  const json missing = daemon.request("compile/pack", {{"members", members}});
  EXPECT_EQ(code_of(missing), "KAVC-DAEMON-IO") << missing.dump();
  EXPECT_EQ("Error: " + missing["errorInfo"]["message"].get<std::string>() + "\n", refused.err);
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// A screen depends on the files its compile read: a picture that changes brings back into the
// project preview the screen that draws it, and only that one.
TEST(DaemonEndToEnd, APictureThatChangesBringsBackTheScreenThatReadIt) {
  testing::TempDir dir;
  e2e::write_opaque_png(dir / "ui/art/sun.png", 8, 8, 0x20, 0x40);
  e2e::write_opaque_png(dir / "ui/art/moon.png", 8, 8, 0x40, 0x20);
  const auto screen = [](const std::string& name, const std::string& picture) {
    return R"({"screen":")" + name + R"(","w":64,"h":48,"objects":[
      {"type":"image","name":"pic","x":0,"y":0,"w":8,"h":8,"image":"art/)" + picture + R"("}]})";
  };
  const std::string day = dir.write("ui/day.json", screen("day", "sun.png")).string();
  const std::string night = dir.write("ui/night.json", screen("night", "moon.png")).string();
  const std::string root = dir.root().string();
  DaemonProcess daemon(dir.root());
  open_project(daemon, root, {day, night});
  const auto previewed = [&] {
    const json reply = daemon.request("compile/previewProject", {{"root", root}});
    EXPECT_EQ(code_of(reply), "ok") << reply.dump();
    EXPECT_EQ(reply["result"]["success"], true) << reply.dump();
    return reply["result"]["changed"];
  };
  EXPECT_EQ(previewed(), json({"day", "night"}));
  EXPECT_EQ(previewed(), json::array());
  e2e::write_opaque_png(dir / "ui/art/moon.png", 8, 8, 0x41, 0x20);
  EXPECT_EQ(previewed(), json({"night"}));
  EXPECT_EQ(previewed(), json::array());
  // A screen previewed on its own keeps the project's record of what it read too.
  e2e::write_opaque_png(dir / "ui/art/sun.png", 8, 8, 0x21, 0x40);
  const json alone = daemon.request("compile/preview", {{"root", root}, {"path", day}});
  EXPECT_EQ(alone["result"]["success"], true) << alone.dump();
  EXPECT_EQ(previewed(), json::array());
  e2e::write_opaque_png(dir / "ui/art/sun.png", 8, 8, 0x22, 0x40);
  EXPECT_EQ(previewed(), json({"day"}));
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// A screen depends on the profile its options were read from as on any file its compile read:
// the profile file and the capability and calibration artifacts it names each bring the screen
// back into the project preview when they change, a note or a new line as much as a limit, and
// the preview then answers with what the profile now says.
TEST(DaemonEndToEnd, AProfileThatChangesBringsBackTheScreensCompiledWithIt) {
  testing::TempDir dir;
  const std::string home = dir.write("ui/home.json", kScene).string();
  const std::string board = "pixel_format: rgb565\ncapability: cap.json\ncalibration: cal.json\n";
  const std::string capability = R"({"schema_version": 1, "board": "b1", "target": "keltra", "panel": "p",)"
                                 R"( "qiv_revision": "r7", "codecs": ["store"], "alpha_modes": ["opaque"],)"
                                 R"( "acceleration": {}, "pixel_formats": )";
  const std::string calibration = R"({"schema_version": 1, "board": "b1", "target": "keltra", "measured_at": )"
                                  R"("2024-02-29", "status": "fresh", "qiv_revision": "r7", "metrics": {}})";
  const std::string profile = dir.write("board/board.yaml", board).string();
  (void)dir.write("board/cap.json", capability + R"(["RGB565"]})");
  (void)dir.write("board/cal.json", calibration);
  const std::string root = dir.root().string();
  DaemonProcess daemon(dir.root());
  open_project(daemon, root, {home});
  const auto previewed = [&] { return daemon.request("compile/previewProject", {{"root", root}, {"profile", profile}}); };
  const json first = previewed();
  ASSERT_EQ(code_of(first), "ok") << first.dump();
  EXPECT_EQ(first["result"]["changed"], json({"main"})) << first.dump();
  EXPECT_EQ(previewed()["result"]["changed"], json::array());

  const struct {
    std::string label;
    std::string file;  ///< under the project's root
    std::string text;  ///< what it holds now
    json changed;      ///< the screens compiled again, or null for a refused request
    json codes;        ///< the codes of the screen's findings, or the request's error
  } cases[] = {
      {"a note in the profile file", "board/board.yaml", board + "# rev B\n", json({"main"}), json::array()},
      {"the capability artifact written again", "board/cap.json", capability + "[\"RGB565\"]}\n", json({"main"}),
       json::array()},
      {"the calibration artifact written again", "board/cal.json", calibration + "\n", json({"main"}), json::array()},
      {"a bundle limit the screen is over", "board/board.yaml", board + "bundle_max_bytes: 100\n", json::array(),
       json({"KAVC-RS-BUNDLE-BUDGET"})},
      {"the limit lifted", "board/board.yaml", board, json({"main"}), json::array()},
      {"a capability without the profile's pixel format", "board/cap.json", capability + "[\"RGB888\"]}",
       json(nullptr), json("KAVC-DAEMON-INVALID-PARAM")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    (void)dir.write(c.file, c.text);
    const json reply = previewed();
    if (c.changed.is_null()) {
      EXPECT_EQ(code_of(reply), c.codes) << reply.dump();
      EXPECT_EQ(reply["errorInfo"]["path"], "$.params.profile") << reply.dump();
      continue;
    }
    ASSERT_EQ(code_of(reply), "ok") << reply.dump();
    EXPECT_EQ(reply["result"]["changed"], c.changed) << reply.dump();
    json codes = json::array();
    for (const json& screen : reply["result"]["screens"])
      for (const json& d : screen["diagnostics"]) codes.push_back(d["code"]);
    EXPECT_EQ(codes, c.codes) << reply.dump();
    // Nothing changed since: nothing compiles again.
    if (!c.changed.empty()) {
      EXPECT_EQ(previewed()["result"]["changed"], json::array());
    }
  }
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

TEST(DaemonEndToEnd, OnlyComponentFilesBringAScreenBackIntoTheProjectPreview) {
  testing::TempDir dir;
  const std::string home = dir.write("scenes/home.json", kScene).string();
  (void)dir.write("components/badge.json", R"({"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#00FF00"}]})");
  const e2e::RunResult packed =
      e2e::run_kavc({"pack", home, "--components-dir", (dir / "components").string(), "-o",
                     (dir / "out/app.kavb").string(), "--api-header", (dir / "out/app.h").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string context = (dir / "out/app.context.json").string();
  const std::string root = dir.root().string();
  DaemonProcess daemon(dir.root());
  ASSERT_EQ(code_of(daemon.request("project/open", {{"root", root}})), "ok");
  ASSERT_EQ(code_of(daemon.request("project/updateScreen", {{"root", root}, {"path", home}, {"text", kScene}})), "ok");
  const auto previewed = [&] {
    const json reply = daemon.request("compile/previewProject", {{"root", root}, {"context", context}});
    EXPECT_EQ(code_of(reply), "ok") << reply.dump();
    return reply["result"]["changed"];
  };
  EXPECT_EQ(previewed(), json({"main"}));
  EXPECT_EQ(previewed(), json::array());
  struct Case {
    std::string name;
    std::string file;
    json changed;
  };
  // Each case adds to the folder; only a component file changes what a screen may use.
  const Case cases[] = {
      {"a note", "components/notes.txt", json::array()},
      {"an upper-case extension", "components/README.JSON", json::array()},
      {"a component", "components/card.json", json({"main"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)dir.write(c.file, R"({"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#0000FF"}]})");
    EXPECT_EQ(previewed(), c.changed);
  }
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// A FIFO would block an open for good and a device never ends: every path a request names,
// and every file its scene names, is refused at once, and the next request is answered.
TEST(DaemonEndToEnd, FilesThatAreNoRegularFilesAreAnsweredAtOnce) {
  testing::TempDir dir;
  for (const char* name : {"pipe.json", "pipe.ksb", "pipe.png", "pipe.yaml", "pipe.context.json"})
    ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.png");
  const std::string zero_scene =
      R"({"screen":"main","w":64,"h":48,"objects":[{"type":"image","x":4,"y":5,"w":8,"h":6,"image":"zero.png"}]})";
  const std::string pipe_scene =
      R"({"screen":"main","w":64,"h":48,"objects":[{"type":"image","x":4,"y":5,"w":8,"h":6,"image":"pipe.png"}]})";
  const auto refused = [&](std::string_view name) { return (dir / name).string() + " is not a regular file"; };
  struct Case {
    std::string method;
    json params;
    std::string code;     ///< of the reply
    std::string message;  ///< the error, or the message of the one diagnostic of a result
  };
  const std::string pipe = (dir / "pipe.json").string();
  const Case cases[] = {
      {"compile/preview", {{"path", pipe}}, "ok", "cannot read " + pipe + ": " + refused("pipe.json")},
      {"diagnostics/pull", {{"path", pipe}}, "ok", "cannot read " + pipe + ": " + refused("pipe.json")},
      {"diagnostics/watch", {{"path", pipe}}, "ok", "cannot read " + pipe + ": " + refused("pipe.json")},
      {"compile/pack", {{"members", {(dir / "pipe.ksb").string()}}}, "KAVC-DAEMON-IO", refused("pipe.ksb")},
      {"compile/preview", {{"text", zero_scene}, {"path", (dir / "main.json").string()}}, "ok",
       "cannot read image zero.png: zero.png is not a regular file"},
      {"compile/preview", {{"text", pipe_scene}, {"path", (dir / "main.json").string()}}, "ok",
       "cannot read image pipe.png: pipe.png is not a regular file"},
      {"compile/preview", {{"text", kScene}, {"profile", (dir / "pipe.yaml").string()}}, "KAVC-DAEMON-INVALID-PARAM",
       "cannot read profile " + (dir / "pipe.yaml").string() + ": " + refused("pipe.yaml")},
      {"compile/preview", {{"text", kScene}, {"context", (dir / "pipe.context.json").string()}},
       "KAVC-DAEMON-CONTEXT",
       "cannot read compile context " + (dir / "pipe.context.json").string() + ": " + refused("pipe.context.json")},
      {"authoring/asset", {{"path", (dir / "pipe.png").string()}}, "KAVC-DAEMON-INVALID-REQUEST",
       "cannot read " + (dir / "pipe.png").string() + ": " + refused("pipe.png")},
  };
  DaemonProcess daemon(dir.root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.params.dump());
    const json reply = daemon.request(c.method, c.params, 9);
    ASSERT_EQ(code_of(reply), c.code) << reply.dump();
    EXPECT_EQ(reply["id"], 9);
    if (c.code != "ok") {
      EXPECT_EQ(reply["error"], c.message);
    } else {
      const json& result = reply["result"];
      const json& found = result.is_array() ? result : result["diagnostics"];
      ASSERT_EQ(found.size(), 1u) << reply.dump();
      EXPECT_EQ(found[0]["message"], c.message);
    }
    EXPECT_EQ(code_of(daemon.request("lifecycle/ping")), "ok");
  }
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

TEST(DaemonEndToEnd, APictureLinkedOutOfTheOpenProjectIsReadAsTheCommandLineReadsIt) {
  // The scene lies inside the open project and names a picture there; the picture is a link
  // to a file outside. The picture is read where the link leads, as `kavc pack` reads it: the
  // bundle is the one the same picture copied into the project gives.
  testing::TempDir dir;
  const std::filesystem::path project = dir.root() / "project";
  e2e::write_opaque_png(dir.root() / "outside" / "logo.png", 8, 6, 0x20, 0x80);
  const std::string scene =
      dir.write("project/main.json", R"({"screen":"main","w":64,"h":48,"objects":[)"
                                     R"({"type":"image","x":0,"y":0,"w":8,"h":6,"image":"logo.png"}]})")
          .string();
  std::filesystem::create_symlink(dir.root() / "outside" / "logo.png", project / "logo.png");
  DaemonProcess daemon(project);
  ASSERT_EQ(code_of(daemon.request("project/open", {{"root", project.string()}})), "ok");

  const json linked = daemon.request("compile/pack", {{"scenes", {scene}}});
  ASSERT_EQ(code_of(linked), "ok") << linked.dump();
  EXPECT_TRUE(linked["result"]["bundleBase64"].is_string()) << linked.dump();
  EXPECT_EQ(linked["result"]["diagnostics"], json::array());

  std::filesystem::remove(project / "logo.png");
  std::filesystem::copy_file(dir.root() / "outside" / "logo.png", project / "logo.png");
  const json copied = daemon.request("compile/pack", {{"scenes", {scene}}});
  ASSERT_EQ(code_of(copied), "ok") << copied.dump();
  EXPECT_EQ(copied["result"]["bundleBase64"], linked["result"]["bundleBase64"]);
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

/// A project whose screen names a system font and a picture of its own, a build folder beside
/// it where `kavc pack` wrote a bundle and its compile context, and a screen in a third folder;
/// the daemon runs in the project with the project open.
struct EditorProject {
  testing::TempDir dir;
  std::filesystem::path project = dir.root() / "project";
  std::filesystem::path build = dir.root() / "build";
  std::filesystem::path context = build / "app.context.json";
  std::string scene;
  std::string outside;

  EditorProject() {
    e2e::write_opaque_png(project / "logo.png", 8, 6, 0x20, 0x80);
    scene = dir.write("project/main.json",
                      R"({"screen":"main","w":64,"h":48,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
                      R"("objects":[{"type":"label","name":"title","x":0,"y":0,"w":64,"h":16,"text":"Hello",)"
                      R"("fg_color":"#FFFFFF"},{"type":"image","x":0,"y":20,"w":8,"h":6,"image":"logo.png"}]})")
                .string();
    outside = dir.write("elsewhere/main.json", kScene).string();
  }

  /// `kavc pack` of the screen into the build folder, with its compile context.
  [[nodiscard]] e2e::RunResult pack() const {
    return e2e::run_kavc(
        {"pack", scene, "-o", (build / "app.kavb").string(), "--api-header", (build / "app.h").string()});
  }
};

/// The daemon of `p`, with its project open.
void open_project(DaemonProcess& daemon, const EditorProject& p) {
  const json opened = daemon.request("project/open", {{"root", p.project.string()}});
  ASSERT_EQ(code_of(opened), "ok") << opened.dump();
}

// A screen of the project that names a system font previews as `kavc pack` packs it, and its
// pictures and fonts are read wherever they lie.
TEST(DaemonEndToEnd, AScreenNamingASystemFontPreviews) {
  if (!std::filesystem::is_regular_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    GTEST_SKIP() << "no DejaVu Sans on this machine";
  const EditorProject p;
  DaemonProcess daemon(p.project);
  open_project(daemon, p);
  const json preview = daemon.request("compile/preview", {{"path", p.scene}});
  ASSERT_EQ(code_of(preview), "ok") << preview.dump();
  EXPECT_TRUE(preview["result"]["success"].get<bool>()) << preview.dump();
  EXPECT_EQ(preview["result"]["diagnostics"], json::array()) << preview.dump();
  const json packed = daemon.request("compile/pack", {{"scenes", {p.scene}}});
  ASSERT_EQ(code_of(packed), "ok") << packed.dump();
  EXPECT_TRUE(packed["result"]["bundleBase64"].is_string()) << packed.dump();
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// The editor measures the font its screen uses: the system font a previewing screen names by
// its absolute path is read by "authoring/asset" as `kavc asset-info` reads it.
TEST(DaemonEndToEnd, TheEditorMeasuresTheFontItsScreenUses) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::is_regular_file(font)) GTEST_SKIP() << "no DejaVu Sans on this machine";
  const EditorProject p;
  DaemonProcess daemon(p.project);
  open_project(daemon, p);
  const json preview = daemon.request("compile/preview", {{"path", p.scene}});
  ASSERT_EQ(code_of(preview), "ok") << preview.dump();
  ASSERT_TRUE(preview["result"]["success"].get<bool>()) << preview.dump();
  struct Case {
    json params;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {{{"path", font}}, {"asset-info", font}},
      {{{"path", font}, {"text", "Hello"}, {"fontSize", 16}}, {"asset-info", font, "--text", "Hello", "--font-size", "16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    const json measured = daemon.request("authoring/asset", c.params);
    ASSERT_EQ(code_of(measured), "ok") << measured.dump();
    const e2e::RunResult command = e2e::run_kavc(c.command);
    ASSERT_EQ(command.status, 0) << command.err;
    EXPECT_EQ(measured["result"], json::parse(command.out));
  }
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// A compile context `pack` wrote into a build folder beside the project, and a profile there,
// are read as the command line reads them; a bundle goes where the request's output says
// inside the project, its folders made as `kavc pack` makes them.
TEST(DaemonEndToEnd, AContextOrProfileBesideTheProjectIsReadAndTheOutputGoesWhereAsked) {
  const EditorProject p;
  const e2e::RunResult packed = p.pack();
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string profile = p.dir.write("build/board.yaml", "pixel_format: rgb888\n").string();
  DaemonProcess daemon(p.project);
  open_project(daemon, p);

  const json from_context = daemon.request("compile/pack", {{"context", p.context.string()}});
  ASSERT_EQ(code_of(from_context), "ok") << from_context.dump();
  ASSERT_TRUE(from_context["result"]["bundleBase64"].is_string()) << from_context.dump();
  EXPECT_EQ(from_base64(from_context["result"]["bundleBase64"].get<std::string>()),
            e2e::read_bytes(p.build / "app.kavb"));

  const json with_profile = daemon.request("compile/preview", {{"path", p.scene}, {"profile", profile}});
  ASSERT_EQ(code_of(with_profile), "ok") << with_profile.dump();
  EXPECT_TRUE(with_profile["result"]["success"].get<bool>()) << with_profile.dump();

  const std::filesystem::path again = p.project / "out" / "deeper" / "again.kavb";
  const json written = daemon.request("compile/pack", {{"scenes", {p.scene}}, {"output", again.string()}});
  ASSERT_EQ(code_of(written), "ok") << written.dump();
  EXPECT_EQ(e2e::read_bytes(again), from_base64(written["result"]["bundleBase64"].get<std::string>()));
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// Only the project's screens are held to its root: a screen in another folder is refused by
// every request that names one, before anything is read.
TEST(DaemonEndToEnd, AScreenOutsideTheRootIsStillRefused) {
  const EditorProject p;
  DaemonProcess daemon(p.project);
  open_project(daemon, p);
  struct Case {
    std::string method;
    json params;
    std::string where;
  };
  const Case cases[] = {
      {"compile/preview", {{"path", p.outside}}, "$.params.path"},
      {"compile/pack", {{"scenes", {p.scene, p.outside}}}, "$.params.scenes[1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const json refused = daemon.request(c.method, c.params);
    EXPECT_EQ(code_of(refused), "KAVC-DAEMON-INVALID-PARAM") << refused.dump();
    EXPECT_EQ(refused["error"], p.outside + " is outside the project root");
    EXPECT_EQ(refused["errorInfo"]["path"], c.where);
  }
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// What the daemon writes passes the command line's output check: an output that is the screen,
// a picture it shows or the context the request names is refused and the file stays as it was
// (the context, which lies beside the project, for lying outside it).
TEST(DaemonEndToEnd, AnOutputThatWouldReplaceAnInputIsRefused) {
  const EditorProject p;
  const e2e::RunResult packed = p.pack();
  ASSERT_EQ(packed.status, 0) << packed.err;
  DaemonProcess daemon(p.project);
  open_project(daemon, p);
  const std::string picture = (p.project / "logo.png").string();
  const std::string context = p.context.string();
  struct Case {
    std::string input;
    json params;
    std::string error;
  };
  const auto over_input = [](const std::string& input) {
    return "output " + input + " is the input " + input + "; choose another output path";
  };
  const Case cases[] = {
      {p.scene, {{"scenes", {p.scene}}, {"output", p.scene}}, over_input(p.scene)},
      {picture, {{"scenes", {p.scene}}, {"output", picture}}, over_input(picture)},
      {context, {{"context", context}, {"output", context}}, context + " is outside the project root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string before = e2e::read_file(c.input);
    const json over = daemon.request("compile/pack", c.params);
    EXPECT_EQ(code_of(over), "KAVC-DAEMON-INVALID-PARAM") << over.dump();
    EXPECT_EQ(over["error"], c.error);
    EXPECT_EQ(over["errorInfo"]["path"], "$.params.output");
    EXPECT_EQ(e2e::read_file(c.input), before);
  }
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// The user's folders: a components folder a compile reads every JSON file of takes no output,
// on the command line or in the daemon, so nothing written there turns up as a component in
// the next compile; a screen the editor holds open takes none either, compiled in the request
// or not.
TEST(DaemonEndToEnd, NoOutputGoesIntoAnInputFolderOrOverAnOpenScreen) {
  testing::TempDir dir;
  const std::filesystem::path project = dir.root() / "project";
  const std::filesystem::path components = project / "components";
  (void)dir.write("project/components/badge.json", R"({"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#00FF00"}]})");
  const std::string scene =
      dir.write("project/main.json", R"({"screen":"main","w":64,"h":48,"objects":[{"use":"badge","x":2,"y":2}]})")
          .string();
  const std::string other = dir.write("project/other.json", std::string(kScene)).string();
  const e2e::RunResult packed = e2e::run_kavc({"pack", scene, "--components-dir", components.string(), "-o",
                                                (dir / "build" / "app.kavb").string(), "--api-header",
                                                (dir / "build" / "app.h").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::filesystem::path context = dir.root() / "build" / "app.context.json";
  ASSERT_TRUE(std::filesystem::is_regular_file(context));
  const std::set<std::string> before = e2e::files_below(components);

  // The command line refuses a build into the components folder before writing anything.
  const e2e::RunResult built = e2e::run_kavc({"build", scene, "--components-dir", components.string(), "-o",
                                              components.string()});
  EXPECT_NE(built.status, 0);
  EXPECT_NE(built.err.find("lies in the input folder"), std::string::npos) << built.err;
  EXPECT_EQ(e2e::files_below(components), before);
  // Named as the user spelt it, not as the compile resolved it.
  e2e::RunOptions in_project;
  in_project.cwd = project.string();
  const e2e::RunResult relative = e2e::run_kavc(
      {"pack", "main.json", "--components-dir", "components", "-o", "components/app.kavb"}, in_project);
  EXPECT_NE(relative.status, 0);
  EXPECT_NE(relative.err.find("lies in the input folder components; choose another output path"), std::string::npos)
      << relative.err;
  EXPECT_EQ(e2e::files_below(components), before);

  DaemonProcess daemon(project);
  ASSERT_EQ(code_of(daemon.request("project/open", {{"root", project.string()}})), "ok");
  const json into = daemon.request("compile/build", {{"context", context.string()}, {"output", components.string()}});
  EXPECT_EQ(code_of(into), "KAVC-DAEMON-INVALID-PARAM") << into.dump();
  EXPECT_NE(into.value("error", "").find("lies in the input folder"), std::string::npos) << into.dump();
  EXPECT_EQ(into["errorInfo"]["path"], "$.params.output");
  EXPECT_EQ(e2e::files_below(components), before);
  // So the next compile with the folder still reads only its components.
  const json again = daemon.request("compile/pack", {{"context", context.string()}});
  ASSERT_EQ(code_of(again), "ok") << again.dump();
  EXPECT_EQ(again["result"]["diagnostics"], json::array()) << again.dump();

  // A screen open in the project is no place for a bundle, though this request compiles another.
  const std::string held = e2e::read_file(other);
  ASSERT_EQ(code_of(daemon.request("project/updateScreen",
                                   {{"root", project.string()}, {"path", other}, {"text", std::string(kScene)}})),
            "ok");
  const json over = daemon.request("compile/pack", {{"context", context.string()}, {"output", other}});
  EXPECT_EQ(code_of(over), "KAVC-DAEMON-INVALID-PARAM") << over.dump();
  EXPECT_EQ(over["error"], "output " + other + " is the input " + other + "; choose another output path");
  EXPECT_EQ(over["errorInfo"]["path"], "$.params.output");
  EXPECT_EQ(e2e::read_file(other), held);
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// What the daemon writes obeys the rule its reads obey: an output reached through a link to a
// folder outside the project, one above the project, a build folder that is such a link or that
// holds one, all are refused before anything is written; and no screen outside the project's
// root is held for it. A FIFO in the project takes the bundle as it stands.
TEST(DaemonEndToEnd, WhatTheDaemonWritesStaysInsideTheOpenProject) {
  const EditorProject p;
  const std::filesystem::path outside = p.dir.root() / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_symlink(outside, p.project / "outlink");
  std::filesystem::create_directories(p.project / "build");
  std::filesystem::create_symlink(outside, p.project / "build" / "scene0");
  // Links whose targets do not exist yet: a write through one would make its target outside.
  std::filesystem::create_symlink("../outside/escaped.kavb", p.project / "out.kavb");
  std::filesystem::create_directories(p.project / "bdir");
  std::filesystem::create_symlink("../../outside/b.kavb", p.project / "bdir" / "bundle.kavb");
  std::filesystem::create_directories(p.project / "sdir");
  std::filesystem::create_symlink("../../outside/missing", p.project / "sdir" / "scene0");
  const e2e::RunResult member = e2e::run_kavc({"build", p.scene, "-o", (p.project / "members").string()});
  ASSERT_EQ(member.status, 0) << member.err;
  const std::string ksb = (p.project / "members" / "main.ksb").string();
  DaemonProcess daemon(p.project);
  open_project(daemon, p);

  struct Case {
    std::string name;
    std::string method;
    json params;
    std::string refused;  // the path the error names, or for a folder of the build its start
  };
  const json scenes = {p.scene};
  const json header = {{"symbol", "app"}};
  const Case cases[] = {
      {"a bundle through a link out of the project", "compile/pack",
       {{"scenes", scenes}, {"output", "outlink/x.kavb"}}, "outlink/x.kavb"},
      {"a bundle above the project", "compile/pack", {{"scenes", scenes}, {"output", "../escape.kavb"}},
       "../escape.kavb"},
      {"packed members through a link", "compile/pack", {{"members", {ksb}}, {"output", "outlink/m.kavb"}},
       "outlink/m.kavb"},
      {"a build into a link out of the project", "compile/build", {{"scenes", scenes}, {"output", "outlink"}},
       "outlink"},
      {"a build whose screen folder is a link out", "compile/build",
       {{"scenes", scenes}, {"output", "build"}, {"applicationHeader", header}}, "build/scene0/"},
      {"a bundle through a link to a file not made yet", "compile/pack",
       {{"scenes", scenes}, {"output", "out.kavb"}}, "out.kavb"},
      {"a build whose bundle is a link to a file not made yet", "compile/build",
       {{"scenes", scenes}, {"output", "bdir"}}, "bdir/bundle.kavb"},
      {"a build whose screen folder is a link to a folder not made yet", "compile/build",
       {{"scenes", scenes}, {"output", "sdir"}, {"applicationHeader", header}}, "sdir/scene0/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json refused = daemon.request(c.method, c.params);
    EXPECT_EQ(code_of(refused), "KAVC-DAEMON-INVALID-PARAM") << refused.dump();
    const std::string error = refused.value("error", "");
    EXPECT_TRUE(error.starts_with(c.refused) && error.ends_with(" is outside the project root")) << refused.dump();
    if (!c.refused.ends_with('/')) {
      EXPECT_EQ(error, c.refused + " is outside the project root");
    }
    EXPECT_EQ(refused["errorInfo"]["path"], "$.params.output");
  }
  EXPECT_EQ(e2e::files_below(outside), std::set<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(p.dir.root() / "escape.kavb"));
  // The builds refused as a whole: not even their bundles were written inside the project.
  EXPECT_FALSE(std::filesystem::exists(p.project / "build" / "bundle.kavb"));
  EXPECT_FALSE(std::filesystem::exists(p.project / "sdir" / "bundle.kavb"));
  EXPECT_FALSE(std::filesystem::exists(p.project / "sdir" / "bundle.api.json"));
  EXPECT_FALSE(std::filesystem::exists(p.project / "bdir" / "bundle.api.json"));
  // Once the targets exist the links are refused alike.
  e2e::write_file(outside / "escaped.kavb", "old");
  e2e::write_file(outside / "b.kavb", "old");
  for (const auto& [method, output] : {std::pair{"compile/pack", "out.kavb"}, std::pair{"compile/build", "bdir"}}) {
    SCOPED_TRACE(output);
    const json refused = daemon.request(method, {{"scenes", scenes}, {"output", output}});
    EXPECT_EQ(code_of(refused), "KAVC-DAEMON-INVALID-PARAM") << refused.dump();
    EXPECT_TRUE(refused.value("error", "").ends_with(" is outside the project root")) << refused.dump();
  }
  EXPECT_EQ(e2e::read_file(outside / "escaped.kavb"), "old");
  EXPECT_EQ(e2e::read_file(outside / "b.kavb"), "old");

  // A screen folder that is a link to a folder not made yet inside the project: the folder is
  // made where the link leads, inside the project, and the headers go there.
  std::filesystem::create_directories(p.project / "idir");
  std::filesystem::create_symlink("not_made", p.project / "idir" / "scene0");
  const json inside = daemon.request(
      "compile/build", {{"scenes", scenes}, {"output", "idir"}, {"applicationHeader", header}});
  ASSERT_EQ(code_of(inside), "ok") << inside.dump();
  EXPECT_EQ(e2e::files_below(p.project / "idir"),
            (std::set<std::string>{"app_kav.h", "bundle.api.json", "bundle.kavb", "not_made/main_actions.h",
                                   "not_made/main_binds.h", "not_made/main_objects.h", "not_made/main_templates.h"}));
  EXPECT_TRUE(std::filesystem::is_symlink(p.project / "idir" / "scene0"));

  // A screen of the project is one of its files.
  const json passwd = daemon.request(
      "project/updateScreen", {{"root", p.project.string()}, {"path", "/etc/passwd"}, {"text", std::string(kScene)}});
  EXPECT_EQ(code_of(passwd), "KAVC-DAEMON-INVALID-PARAM") << passwd.dump();
  EXPECT_EQ(passwd.value("error", ""), "/etc/passwd is outside the project root");
  EXPECT_EQ(passwd["errorInfo"]["path"], "$.params.path");
  const json dirty = daemon.request("project/dirtyScreens", {{"root", p.project.string()}});
  EXPECT_EQ(dirty["result"]["screens"], json::array()) << dirty.dump();

  // A FIFO in the project is sent the bundle and stays a FIFO.
  testing::FifoWithReader fifo(p.project / "pipe.kavb");
  ASSERT_TRUE(fifo.ready());
  const json piped = daemon.request("compile/pack", {{"scenes", scenes}, {"output", "pipe.kavb"}});
  ASSERT_EQ(code_of(piped), "ok") << piped.dump();
  const std::vector<std::uint8_t> bundle = from_base64(piped["result"]["bundleBase64"].get<std::string>());
  EXPECT_EQ(fifo.received(), std::string(bundle.begin(), bundle.end()));
  EXPECT_EQ(testing::file_kind_at(p.project / "pipe.kavb"), "fifo");

  // Every file of a build is judged before the first is written: a socket where its API
  // document goes refuses the build before its bundle is written.
  std::filesystem::create_directories(p.project / "sock");
  const testing::BoundSocket socket(p.project / "sock" / "bundle.api.json");
  ASSERT_TRUE(socket.ready());
  const json blocked = daemon.request("compile/build", {{"scenes", scenes}, {"output", "sock"}});
  EXPECT_NE(code_of(blocked), "ok") << blocked.dump();
  EXPECT_TRUE(blocked.value("error", "").ends_with("left as it is")) << blocked.dump();
  EXPECT_FALSE(std::filesystem::exists(p.project / "sock" / "bundle.kavb"));
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// An output through a link inside the project to a folder not made yet is made where the link
// leads, as `kavc pack` and `kavc build` make it; a loop of links is refused as a loop, with
// nothing written.
TEST(DaemonEndToEnd, AnOutputThroughALinkToAFolderNotMadeYetIsMadeAsTheCommandLineMakesIt) {
  const EditorProject p;
  std::filesystem::create_symlink("sub/newdir", p.project / "inl");
  std::filesystem::create_symlink("cli/newdir", p.project / "clinl");
  std::filesystem::create_symlink("lp2", p.project / "lp1");
  std::filesystem::create_symlink("lp1", p.project / "lp2");
  e2e::RunOptions in_project;
  in_project.cwd = p.project.string();
  const e2e::RunResult packed = e2e::run_kavc({"pack", p.scene, "-o", "clinl/app.kavb"}, in_project);
  ASSERT_EQ(packed.status, 0) << packed.err;
  const e2e::RunResult built = e2e::run_kavc({"build", p.scene, "-o", "clinl/members"}, in_project);
  ASSERT_EQ(built.status, 0) << built.err;
  DaemonProcess daemon(p.project);
  open_project(daemon, p);

  const json bundle = daemon.request("compile/build", {{"scenes", {p.scene}}, {"output", "inl"}});
  ASSERT_EQ(code_of(bundle), "ok") << bundle.dump();
  EXPECT_EQ(bundle["result"]["success"], true);
  EXPECT_EQ(bundle["result"]["files"], (json{"inl/bundle.kavb", "inl/bundle.api.json"}));
  EXPECT_EQ(e2e::read_bytes(p.project / "sub" / "newdir" / "bundle.kavb"),
            e2e::read_bytes(p.project / "cli" / "newdir" / "app.kavb"));
  const json pack = daemon.request("compile/pack", {{"scenes", {p.scene}}, {"output", "inl/deeper/app.kavb"}});
  ASSERT_EQ(code_of(pack), "ok") << pack.dump();
  EXPECT_EQ(e2e::read_bytes(p.project / "sub" / "newdir" / "deeper" / "app.kavb"),
            e2e::read_bytes(p.project / "cli" / "newdir" / "app.kavb"));
  EXPECT_TRUE(std::filesystem::is_symlink(p.project / "inl"));

  // What the project holds: its entries, links not followed, and what the made folder holds.
  const auto held = [&] {
    std::set<std::string> names = e2e::files_below(p.project / "sub");
    for (const auto& entry : std::filesystem::directory_iterator(p.project)) names.insert(entry.path().filename());
    return names;
  };
  const std::set<std::string> before = held();
  for (const auto& [method, output] :
       {std::pair{"compile/build", "lp1"}, std::pair{"compile/pack", "lp2/app.kavb"}}) {
    SCOPED_TRACE(output);
    const json refused = daemon.request(method, {{"scenes", {p.scene}}, {"output", output}});
    EXPECT_EQ(code_of(refused), "KAVC-DAEMON-INVALID-PARAM") << refused.dump();
    EXPECT_EQ(refused.value("error", ""), std::string(output) + " leads through a loop of symbolic links");
    EXPECT_EQ(refused["errorInfo"]["path"], "$.params.output");
  }
  EXPECT_EQ(held(), before);
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// compile/pack makes the folders of its output as `kavc pack` does, for a project and for
// packed members alike.
TEST(DaemonEndToEnd, APackIntoAFolderNotMadeYetMakesItAsThePackCommandDoes) {
  const EditorProject p;
  const e2e::RunResult member = e2e::run_kavc({"build", p.scene, "-o", (p.project / "members").string()});
  ASSERT_EQ(member.status, 0) << member.err;
  const e2e::RunResult packed = e2e::run_kavc({"pack", p.scene, "-o", (p.dir.root() / "cli" / "new" / "app.kavb").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  DaemonProcess daemon(p.project);
  open_project(daemon, p);
  const json project = daemon.request("compile/pack", {{"scenes", {p.scene}}, {"output", "new/deeper/app.kavb"}});
  ASSERT_EQ(code_of(project), "ok") << project.dump();
  EXPECT_EQ(e2e::read_bytes(p.project / "new" / "deeper" / "app.kavb"),
            e2e::read_bytes(p.dir.root() / "cli" / "new" / "app.kavb"));
  const json members = daemon.request(
      "compile/pack", {{"members", {(p.project / "members" / "main.ksb").string()}}, {"output", "made/m.kavb"}});
  ASSERT_EQ(code_of(members), "ok") << members.dump();
  EXPECT_EQ(e2e::read_bytes(p.project / "made" / "m.kavb"),
            from_base64(members["result"]["bundleBase64"].get<std::string>()));
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// Two screens of one name in a context's project: the later one is refused by a preview and a
// pull with that context as `pack` refuses the project, and the earlier one passes.
TEST(DaemonEndToEnd, APreviewWithItsContextRefusesAScreenNameThePackRefuses) {
  testing::TempDir dir;
  const std::string scene = R"({"screen":"one","w":64,"h":48,"objects":[
    {"type":"rect","name":"dot","x":0,"y":0,"w":8,"h":8,"bg_color":"#102030"}]})";
  const std::string first = dir.write("ui/first.json", scene).string();
  const std::string second = dir.write("ui/second.json", scene).string();
  const e2e::RunResult cli = e2e::run_kavc({"pack", first, second, "-o", (dir / "all/app.kavb").string()});
  ASSERT_EQ(cli.status, 2);
  const json conflict = e2e::printed_findings(cli.err);
  ASSERT_EQ(conflict.size(), 1u) << cli.err;
  EXPECT_EQ(conflict[0]["code"], "KAVC-RS-SCENE-NAME-CONFLICT");
  EXPECT_EQ(conflict[0]["file"], second);
  // A context naming both screens, as a pack of the first one wrote it.
  const e2e::RunResult context_pack =
      e2e::run_kavc({"pack", first, "-o", (dir / "build/app.kavb").string(), "--api-header", (dir / "build/app.h").string()});
  ASSERT_EQ(context_pack.status, 0) << context_pack.err;
  json context = e2e::read_json(dir / "build/app.context.json");
  context["scenes"] = {first, second};
  e2e::write_file(dir / "build/app.context.json", context.dump(2));
  const std::string context_path = (dir / "build/app.context.json").string();

  DaemonProcess daemon(dir.root());
  // Compared by what places and says a finding.
  const auto placed = [](const json& findings) {
    json out = json::array();
    for (const json& d : findings)
      out.push_back({d.value("code", json()), d.value("file", json()), d.value("path", json()),
                     d.value("message", json()), d.value("range", json())});
    return out;
  };
  const json pack = daemon.request("compile/pack", {{"context", context_path}});
  ASSERT_EQ(code_of(pack), "ok") << pack.dump();
  EXPECT_EQ(placed(pack["result"]["diagnostics"]), placed(conflict)) << pack.dump();
  const json preview = daemon.request("compile/preview", {{"path", second}, {"context", context_path}});
  ASSERT_EQ(code_of(preview), "ok") << preview.dump();
  EXPECT_EQ(preview["result"]["success"], false);
  EXPECT_EQ(placed(preview["result"]["diagnostics"]), placed(conflict)) << preview.dump();
  const json pulled = daemon.request("diagnostics/pull", {{"path", second}, {"level", "compile"}, {"context", context_path}});
  ASSERT_EQ(code_of(pulled), "ok") << pulled.dump();
  EXPECT_EQ(placed(pulled["result"]), placed(conflict)) << pulled.dump();
  const json earlier = daemon.request("compile/preview", {{"path", first}, {"context", context_path}});
  EXPECT_EQ(earlier["result"]["success"], true) << earlier.dump();
  EXPECT_EQ(earlier["result"]["diagnostics"], json::array()) << earlier.dump();
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// A project just opened holds no screen: its project preview says so and how to send one. A
// screen sent then, named from the daemon's folder, is named so in the project preview's
// findings, as a preview of that path names it.
TEST(DaemonEndToEnd, TheProjectPreviewSaysWhatItHoldsAndNamesScreensAsTheEditorDid) {
  testing::TempDir dir;
  const std::string broken = R"({"screen":"broken","w":64,"h":48,"objects":[{"type":"sldier","name":"s"}]})";
  (void)dir.write("ui/broken.json", broken);
  DaemonProcess daemon(dir.root());
  const std::string root = dir.root().string();
  ASSERT_EQ(code_of(daemon.request("project/open", {{"root", root}})), "ok");
  const json empty = daemon.request("compile/previewProject", {{"root", root}});
  ASSERT_EQ(code_of(empty), "ok") << empty.dump();
  EXPECT_EQ(empty["result"],
            (json{{"changed", json::array()},
                  {"note", "the project holds no screen yet: send each screen's text with project/updateScreen"},
                  {"screens", json::array()},
                  {"success", true}}));

  ASSERT_EQ(code_of(daemon.request("project/updateScreen", {{"root", root}, {"path", "ui/broken.json"}, {"text", broken}})),
            "ok");
  const json project = daemon.request("compile/previewProject", {{"root", root}});
  ASSERT_EQ(code_of(project), "ok") << project.dump();
  EXPECT_FALSE(project["result"].contains("note"));
  ASSERT_EQ(project["result"]["screens"].size(), 1u) << project.dump();
  const json& found = project["result"]["screens"][0]["diagnostics"];
  ASSERT_FALSE(found.empty()) << project.dump();
  const json preview = daemon.request("compile/preview", {{"path", "ui/broken.json"}, {"text", broken}});
  ASSERT_EQ(code_of(preview), "ok") << preview.dump();
  EXPECT_EQ(found, preview["result"]["diagnostics"]);
  for (const json& d : found) EXPECT_EQ(d["file"], "ui/broken.json") << d.dump();
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// Memory a request cannot have ends that request, not the session: a member file too large
// for the daemon's address space is an error reply, and the next request is answered.
TEST(DaemonEndToEnd, ARequestThatRunsOutOfMemoryIsAnsweredAndTheSessionGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than any cap would leave";
#endif
  testing::TempDir dir;
  const std::filesystem::path big = dir / "big.ksb";
  e2e::write_file(big, "KSB1");
  ASSERT_EQ(::truncate(big.c_str(), off_t{1} << 30), 0);
  DaemonProcess daemon(dir.root(), {}, rlim_t{512} << 20);
  const json request{{"id", "m1"}, {"method", "compile/pack"}, {"params", {{"members", {big.string()}}}}};
  EXPECT_EQ(daemon.exchange(request.dump()),
            R"({"id":"m1","ok":false,"error":"the request ran out of memory",)"
            R"("errorInfo":{"code":"KAVC-DAEMON-IO","message":"the request ran out of memory"}})");
  EXPECT_EQ(code_of(daemon.request("lifecycle/ping")), "ok");
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

TEST(DaemonEndToEnd, TheCacheBudgetOfTheCommandLineHolds) {
  testing::TempDir dir;
  DaemonProcess daemon(dir.root(), {"--encoding-cache-bytes", "1000"});
  const json stats = daemon.request("cache/imageStats");
  EXPECT_EQ(stats["result"]["maxPayloadBytes"], 1000) << stats.dump();
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

// The daemon's compiles memoise their pictures in the cache its state keeps: the second
// compile of a scene finds the first one's encoding, the statistics count both, and clearing
// releases what they stored.
TEST(DaemonEndToEnd, ThePayloadCacheLivesOnBetweenCompileRequests) {
  testing::TempDir dir;
  e2e::write_opaque_png(dir.root() / "logo.png", 8, 6, 0x20, 0x80);
  const std::string scene = dir.write("main.json", R"({"screen":"main","w":64,"h":48,"objects":[)"
                                                   R"({"type":"image","x":0,"y":0,"w":8,"h":6,"image":"logo.png"}]})")
                                .string();
  DaemonProcess daemon(dir.root());
  const auto stats = [&] { return daemon.request("cache/imageStats")["result"]; };
  const json fresh = stats();
  EXPECT_EQ(std::tuple(fresh["entries"], fresh["hits"], fresh["misses"]), std::tuple(0, 0, 0)) << fresh.dump();

  const json first = daemon.request("compile/pack", {{"scenes", {scene}}});
  ASSERT_EQ(code_of(first), "ok") << first.dump();
  const json stored = stats();
  EXPECT_EQ(std::tuple(stored["entries"], stored["hits"], stored["misses"]), std::tuple(1, 0, 1)) << stored.dump();

  const json second = daemon.request("compile/pack", {{"scenes", {scene}}});
  ASSERT_EQ(code_of(second), "ok") << second.dump();
  EXPECT_EQ(second["result"]["bundleBase64"], first["result"]["bundleBase64"]);
  const json found = stats();
  EXPECT_EQ(std::tuple(found["entries"], found["hits"], found["misses"]), std::tuple(1, 1, 1)) << found.dump();

  const json cleared = daemon.request("cache/clearImages");
  EXPECT_EQ(cleared["result"]["releasedEntries"], 1) << cleared.dump();
  EXPECT_EQ(cleared["result"]["releasedPayloadBytes"], stored["payloadBytes"]);
  EXPECT_EQ(stats()["entries"], 0);
  daemon.close_input();
  EXPECT_EQ(daemon.wait(), 0);
}

TEST(DaemonEndToEnd, EndsCleanlyWhenTheEditorGoesAway) {
  testing::TempDir dir;
  {
    DaemonProcess daemon(dir.root());
    (void)daemon.write("{\"id\":1,\"method\":\"lifecycle/ping\"}");  // no final line feed
    daemon.close_input();
    EXPECT_EQ(daemon.read_line(), (R"({"id":1,"ok":true,"result":{"status":"ok"}})"));
    EXPECT_EQ(daemon.wait(), 0);
  }
  {
    // Nobody reads the replies any more: the write fails and the daemon reports it.
    DaemonProcess daemon(dir.root());
    daemon.close_output();
    (void)daemon.write("{\"id\":1,\"method\":\"lifecycle/ping\"}\n");
    daemon.close_input();
    EXPECT_EQ(daemon.wait(), 1);
    EXPECT_NE(daemon.errors().find("Error: "), std::string::npos) << daemon.errors();
  }
  {
    DaemonProcess daemon(dir.root());
    (void)daemon.write("{\"id\":1,\"method\":\"lifecycle/ping\"}\n\"\xff\"\n");
    daemon.close_input();
    EXPECT_EQ(daemon.read_line(), (R"({"id":1,"ok":true,"result":{"status":"ok"}})"));
    EXPECT_EQ(daemon.wait(), 1);
    EXPECT_EQ(daemon.errors(), "Error: stream did not contain valid UTF-8\n");
  }
}

}  // namespace
}  // namespace kav
