// Every scene and every multi-screen project of the fixtures and the examples, through every
// road that compiles: the command line's pack, build, compile, diagnose, verify and api, and
// the daemon's preview (of a path, and of an editor's text), its diagnostics pull at level
// compile, previewProject, pack and build, and of a project each screen's preview and pull with
// the project's context, and the commands that read a compile context (diagnose, verify and api
// with a context naming the case's scenes). The commands are given the scenes as a user in their folder names
// them (the project preview's screens as an editor in the daemon's folder names them), and every
// road names a scene's file as it was given it. A scene takes the
// components folder beside its folder and, when it or that folder has texts to localise, the catalog beside it.
// Each road must report the findings the pack reports (the localisation's, those diagnose
// reports: pack prints them as lines of its own), compared by code, severity, file, path,
// object index, range and the other places they name, except for the differences of one table,
// each with its reason; and the findings a road tells as diagnose does come in diagnose's
// order (the localisation's warnings first), file by file. A folder's "kavc.args" (one argument a line, such as a project limit)
// is given to every command and to the pack that writes the case's compile context. The
// corpus is read from the tree when the test runs, so a new fixture joins by itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e::road_findings {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using kav::testing::TempDir;

/// The top of the source tree, which holds tests/fixtures and examples.
fs::path source_root() { return fs::path(KAV_FIXTURES_DIR).parent_path().parent_path(); }

/// One input of the corpus: one scene, or the scenes of one folder as a project.
struct Case {
  std::string name;                    ///< relative to the source tree; a project's ends in "/"
  std::vector<fs::path> scenes;        ///< absolute, in name order
  std::optional<fs::path> components;  ///< the "components" folder beside the scenes' folder
  std::optional<fs::path> catalog;     ///< the "i18n" or "catalog" folder beside it, when a scene localises
  std::vector<std::string> extra;      ///< the arguments of the folder's "kavc.args"
  bool project() const { return name.ends_with('/'); }
  bool has_context() const { return components || catalog || !extra.empty(); }
};

constexpr std::string_view kLocale = "en";

/// A scene is a JSON object with an "objects" array; a component definition looks alike, so
/// the components folders are left out.
bool is_scene(const fs::path& path) {
  if (path.extension() != ".json" || path.parent_path().filename() == "components") return false;
  const json value = json::parse(read_file(path), nullptr, false);
  return value.is_object() && value.contains("objects") && value["objects"].is_array();
}

std::vector<Case> corpus() {
  const fs::path root = source_root();
  std::map<fs::path, std::vector<fs::path>> folders;
  for (const char* top : {"tests/fixtures", "examples"})
    for (const auto& entry : fs::recursive_directory_iterator(root / top))
      if (entry.is_regular_file() && is_scene(entry.path())) folders[entry.path().parent_path()].push_back(entry.path());
  std::vector<Case> cases;
  for (auto& [folder, scenes] : folders) {
    std::sort(scenes.begin(), scenes.end());
    const fs::path beside = folder.parent_path();
    std::optional<fs::path> components;
    if (fs::is_directory(beside / "components")) components = beside / "components";
    std::optional<fs::path> catalog;
    for (const char* name : {"i18n", "catalog"})
      if (!catalog && fs::is_directory(beside / name)) catalog = beside / name;
    // A scene localises when it, or a definition of the components folder it takes, has a text
    // to localise.
    bool folder_localises = false;
    if (components)
      for (const auto& entry : fs::directory_iterator(*components))
        folder_localises = folder_localises || read_file(entry.path()).find("$i18n:") != std::string::npos;
    const auto localises = [&](const fs::path& scene) {
      return folder_localises || read_file(scene).find("$i18n:") != std::string::npos;
    };
    std::vector<std::string> extra;
    if (fs::exists(folder / "kavc.args")) {
      std::istringstream lines(read_file(folder / "kavc.args"));
      for (std::string line; std::getline(lines, line);)
        if (!line.empty()) extra.push_back(line);
    }
    bool any_localises = false;
    for (const fs::path& scene : scenes) {
      const bool localised = localises(scene);
      any_localises = any_localises || localised;
      cases.push_back({fs::relative(scene, root).string(), {scene}, components,
                       localised ? catalog : std::nullopt, extra});
    }
    if (scenes.size() > 1)
      cases.push_back({fs::relative(folder, root).string() + "/", scenes, components,
                       any_localises ? catalog : std::nullopt, extra});
  }
  return cases;
}

/// What a road printed: its findings, the folder its paths are relative to, the scenes as the
/// road was given them, whether it stopped at an error, and all it printed for a failure
/// message.
struct Reported {
  json findings = json::array();
  fs::path cwd;
  std::vector<std::string> named;
  bool stopped = false;
  std::string output;
};

/// Where a road runs: the case, a scratch folder for what it writes, the compile context the
/// daemon reads the case's components folder and localisation through, and the same context
/// naming the case's scenes as its own.
struct RoadRun {
  const Case& input;
  fs::path scratch;
  std::optional<fs::path> context;
  std::optional<fs::path> project_context;
};

/// The scenes as a user in the scratch folder names them: relative to it.
std::vector<std::string> scene_args(const RoadRun& run) {
  std::vector<std::string> out;
  for (const fs::path& scene : run.input.scenes) out.push_back(fs::relative(scene, run.scratch).string());
  return out;
}

std::vector<std::string> option_args(const Case& c, bool localises) {
  std::vector<std::string> out;
  if (c.components) out.insert(out.end(), {"--components-dir", c.components->string()});
  if (localises && c.catalog) out.insert(out.end(), {"--i18n", c.catalog->string(), "--locale", std::string(kLocale)});
  out.insert(out.end(), c.extra.begin(), c.extra.end());
  return out;
}

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

/// A command run in the scratch folder; its findings where it prints them: a JSON array (on
/// standard error for a compile, on standard output for diagnose), or the "diagnostics" of the
/// report it prints on standard output.
Reported command(const RoadRun& run, const std::vector<std::string>& args, bool on_out, std::string_view member = {}) {
  RunOptions options;
  options.cwd = run.scratch.string();
  options.timeout_seconds = 300;
  const RunResult r = run_kavc(args, options);
  Reported reported{json::array(), run.scratch, scene_args(run), r.status != 0,
                    "status " + std::to_string(r.status) + "\n" + r.out + r.err};
  if (member.empty()) {
    reported.findings = printed_findings(on_out ? r.out : r.err);
  } else {
    const json report = json::parse(r.out, nullptr, false);
    // A report without the member has no finding to tell.
    if (report.is_object()) reported.findings = report.value(std::string(member), json::array());
    else reported.findings.push_back({{"code", "(no report)"}});
  }
  return reported;
}

/// A command that reads the case's scenes from the context naming them, which names them by
/// their absolute paths: its findings on standard output, or the report's `member`.
Reported context_command(const RoadRun& run, const std::vector<std::string>& args, std::string_view member = {}) {
  Reported reported = command(run, args, true, member);
  reported.named.clear();
  for (const fs::path& scene : run.input.scenes) reported.named.push_back(scene.string());
  return reported;
}

/// The findings of the daemon's last `answered` replies to `requests`: a pull answers with
/// them, a preview or a project compile carries them in "diagnostics", a project preview in
/// each screen's. Without `answered` the case's context is added to the last request. The
/// requests name the scenes as `named` (from the daemon's folder), else by their absolute paths.
Reported daemon(const RoadRun& run, std::vector<json> requests, std::optional<std::size_t> answered = std::nullopt,
                std::vector<std::string> named = {}) {
  if (!answered) {
    if (run.context) requests.back()["params"]["context"] = run.context->string();
    answered = 1;
  }
  RunOptions options;
  options.cwd = source_root().string();
  options.timeout_seconds = 300;
  Reported reported{json::array(), source_root(), std::move(named), false, {}};
  if (reported.named.empty())
    for (const fs::path& scene : run.input.scenes) reported.named.push_back(scene.string());
  const auto replies = daemon_replies(requests, options, &reported.output);
  for (std::size_t id = requests.size() - *answered + 1; id <= requests.size(); ++id) {
    const auto reply = replies.find(static_cast<int>(id));
    if (reply == replies.end() || !reply->second.value("ok", false)) {
      reported.findings.push_back({{"code", "(request failed)"}});
      continue;
    }
    const json& result = reply->second["result"];
    if (result.is_array()) {
      for (const json& d : result) reported.findings.push_back(d);
    } else if (result.contains("screens")) {
      for (const json& screen : result["screens"])
        for (const json& d : screen["diagnostics"]) reported.findings.push_back(d);
    } else {
      for (const json& d : result.value("diagnostics", json::array())) reported.findings.push_back(d);
    }
  }
  return reported;
}

json request(std::string_view method, json params) { return {{"method", method}, {"params", std::move(params)}}; }

json scene_list(const Case& c) {
  json list = json::array();
  for (const fs::path& scene : c.scenes) list.push_back(scene.string());
  return list;
}

/// What a road takes: any case, one scene only (then projects do not go through it), or
/// projects only.
enum class Takes { Any, OneScene, Projects };

/// A road: its name, what it takes, and how it runs.
struct Road {
  std::string_view name;
  Takes takes = Takes::Any;
  std::function<Reported(const RoadRun&)> run;
};

const std::vector<Road>& roads() {
  static const std::vector<Road> all{
      {"pack", Takes::Any,
       [](const RoadRun& r) {
         return command(r, joined(joined(joined({"pack"}, scene_args(r)), {"-o", "pack/app.kavb"}),
                                  option_args(r.input, true)),
                        false);
       }},
      {"build", Takes::OneScene,
       [](const RoadRun& r) {
         // build takes no localisation.
         return command(r, joined(joined(joined({"build"}, scene_args(r)), {"-o", "build"}),
                                  option_args(r.input, false)),
                        false);
       }},
      {"compile", Takes::Any,
       [](const RoadRun& r) {
         return command(r, joined(joined(joined({"compile"}, scene_args(r)), {"-o", "compile"}),
                                  option_args(r.input, true)),
                        false);
       }},
      {"diagnose", Takes::Any,
       [](const RoadRun& r) {
         return command(r, joined(joined({"diagnose"}, scene_args(r)), option_args(r.input, true)), true);
       }},
      {"verify", Takes::Any,
       [](const RoadRun& r) {
         return command(r, joined(joined({"verify"}, scene_args(r)), option_args(r.input, true)), true,
                        "diagnostics");
       }},
      {"api", Takes::Any,
       [](const RoadRun& r) {
         // api reads a localisation only through a compile context, which names its own scenes.
         return command(r, joined(joined({"api"}, scene_args(r)), option_args(r.input, false)), true,
                        "diagnostics");
       }},
      {"daemon compile/preview", Takes::OneScene,
       [](const RoadRun& r) {
         return daemon(r, {request("compile/preview", {{"path", r.input.scenes.front().string()}})});
       }},
      {"daemon compile/preview of an editor's text", Takes::OneScene,
       [](const RoadRun& r) {
         const fs::path& scene = r.input.scenes.front();
         return daemon(r, {request("compile/preview", {{"path", scene.string()}, {"text", read_file(scene)}})});
       }},
      {"daemon diagnostics/pull", Takes::OneScene,
       [](const RoadRun& r) {
         return daemon(r, {request("diagnostics/pull",
                                   {{"path", r.input.scenes.front().string()}, {"level", "compile"}})});
       }},
      {"daemon compile/previewProject", Takes::Any,
       [](const RoadRun& r) {
         // The editor names each screen from the daemon's folder, as a user in it would.
         const std::string root = source_root().string();
         std::vector<json> requests{request("project/open", {{"root", root}})};
         std::vector<std::string> named;
         for (const fs::path& scene : r.input.scenes) {
           named.push_back(fs::relative(scene, source_root()).string());
           requests.push_back(request("project/updateScreen",
                                      {{"root", root}, {"path", named.back()}, {"text", read_file(scene)}}));
         }
         requests.push_back(request("compile/previewProject", {{"root", root}}));
         return daemon(r, std::move(requests), std::nullopt, std::move(named));
       }},
      {"daemon compile/preview of each screen, with a context naming the project's screens", Takes::Projects,
       [](const RoadRun& r) {
         // An editor previews one screen at a time; its project's context names every screen.
         std::vector<json> requests;
         for (const fs::path& scene : r.input.scenes)
           requests.push_back(request("compile/preview", {{"path", scene.string()},
                                                          {"context", r.project_context->string()}}));
         return daemon(r, requests, requests.size());
       }},
      {"daemon diagnostics/pull of each screen, with a context naming the project's screens", Takes::Projects,
       [](const RoadRun& r) {
         std::vector<json> requests;
         for (const fs::path& scene : r.input.scenes)
           requests.push_back(request("diagnostics/pull", {{"path", scene.string()},
                                                           {"level", "compile"},
                                                           {"context", r.project_context->string()}}));
         return daemon(r, requests, requests.size());
       }},
      {"diagnose --context", Takes::Any,
       [](const RoadRun& r) { return context_command(r, {"diagnose", "--context", r.project_context->string()}); }},
      {"verify --context", Takes::Any,
       [](const RoadRun& r) {
         return context_command(r, {"verify", "--context", r.project_context->string()}, "diagnostics");
       }},
      {"api --context", Takes::Any,
       [](const RoadRun& r) {
         return context_command(r, {"api", "--context", r.project_context->string()}, "diagnostics");
       }},
      {"daemon compile/pack", Takes::Any,
       [](const RoadRun& r) { return daemon(r, {request("compile/pack", {{"scenes", scene_list(r.input)}})}); }},
      {"daemon compile/build", Takes::Any,
       [](const RoadRun& r) { return daemon(r, {request("compile/build", {{"scenes", scene_list(r.input)}})}); }},
  };
  return all;
}

/// How a road's list differs from the pack's in one finding.
enum class Gap {
  Absent,  ///< the pack reports it, the road does not
  Added,   ///< the road reports it, the pack does not
  Placed,  ///< both report it (same code and severity), in different places
  Repeated,  ///< the road reports it again, where it reported it already; the pack reports it once
  Any,     ///< in a table row: any of the four
};

std::string_view gap_text(Gap gap) {
  switch (gap) {
    case Gap::Absent: return "absent";
    case Gap::Added: return "added";
    case Gap::Placed: return "placed elsewhere";
    case Gap::Repeated: return "repeated";
    case Gap::Any: return "any difference";
  }
  return "";
}

/// Which runs of the pack a row of the table is about.
enum class When {
  Always,
  /// Only where the pack stopped at an error.
  PackStopped,
};

/// A difference one road may have: on the roads named (separated by "|"; "*" for every road),
/// for the cases whose name starts with `cases` (kLocalised: every case with a localisation),
/// for the findings whose code starts with `code`, of the kind `gap`, when the pack ran as
/// `when` says.
struct Difference {
  std::string_view roads;
  std::string_view cases;
  std::string_view code;
  Gap gap;
  std::string_view reason;
  When when = When::Always;
};

constexpr std::string_view kLocalised = "(localised)";

/// The codes of the localisation's findings.
constexpr std::string_view kLocalisationCodes = "KAVC-RS-I18N-";

/// The differences the roads are meant to have: each is how one road is defined.
const Difference kRoadDifferences[] = {
    {"pack|compile|build", "", "KAVC-RS-I18N-", Gap::Placed,
     "pack, compile and build print a localisation's warnings (and the one that no catalog was given) before the "
     "compile, as \"warning [code]: file:line:col: message\" lines, which name the file and line but no path, "
     "object index or range"},
    {"build|api", kLocalised, "", Gap::Any,
     "build takes no localisation, and api one only through a compile context (which names its own scenes): "
     "both compile the texts as written, so their findings are those of other texts"},
    {"daemon compile/preview of each screen, with a context naming the project's screens|"
     "daemon diagnostics/pull of each screen, with a context naming the project's screens",
     "", "KAVC-RS-C-NAME-COLLISION", Gap::Absent,
     "a screen previewed on its own is linked on its own, into its own bundle: a C name it meets only in another "
     "screen of the project is judged where every screen is compiled together, by the pack and the project "
     "preview"},
    {"daemon compile/preview of each screen, with a context naming the project's screens|"
     "daemon diagnostics/pull of each screen, with a context naming the project's screens|"
     "daemon compile/previewProject",
     "", "", Gap::Added,
     "each screen is previewed on its own, into its own bundle: where the pack stops at one screen's error, every "
     "other screen still reports the findings of its own compile, which the pack never reached (its errors too, "
     "so that an editor sees what each screen still lacks without fixing the first; a screen previewed with its "
     "context also says that a screen before it there, read from its file, bears its name), and one that passes "
     "shows its picture",
     When::PackStopped},
    {"daemon compile/preview of each screen, with a context naming the project's screens|"
     "daemon diagnostics/pull of each screen, with a context naming the project's screens",
     "", "KAVC-RS-BUNDLE-FONT-LIMIT", Gap::Absent,
     "a screen previewed on its own is linked on its own, into its own bundle, and carries its own glyph packs "
     "alone: the packs of the whole project are counted where every screen is judged together, by the pack and "
     "the project preview"},
    {"daemon compile/preview of each screen, with a context naming the project's screens|"
     "daemon diagnostics/pull of each screen, with a context naming the project's screens|"
     "daemon compile/previewProject",
     "", "KAVC-RS-I18N-NO-CATALOG", Gap::Added,
     "each screen previewed on its own is a build of its own: given no catalog, each one whose texts are "
     "\"$i18n:\" keys (or the components folder's) is told so at its own first key, where the pack's one "
     "warning stands at the project's first; the project preview lists on each screen what its own preview "
     "reports"},
    {"daemon compile/preview of each screen, with a context naming the project's screens|"
     "daemon diagnostics/pull of each screen, with a context naming the project's screens",
     "", "", Gap::Repeated,
     "each request asks about one screen: a fault of a definition that several screens use is reported to each "
     "screen it reaches, once there, as the one screen's own preview reports it"},
    {"daemon compile/previewProject", "", "", Gap::Repeated,
     "each screen of the project preview answers for itself: an error that refuses several screens (a fault of a "
     "definition they share, a limit of the project as a whole) is listed on each screen it refuses, so that "
     "every screen refused says why; a warning several screens reach is told once, on the first"},
};

bool names_road(std::string_view roads, std::string_view road) {
  if (roads == "*") return true;
  while (!roads.empty()) {
    const std::size_t bar = std::min(roads.find('|'), roads.size());
    if (roads.substr(0, bar) == road) return true;
    roads.remove_prefix(std::min(bar + 1, roads.size()));
  }
  return false;
}

/// The file a finding or a related place names, relative to the source tree.
json file_in_tree(const json& d, const fs::path& cwd) {
  if (!d.contains("file") || !d["file"].is_string()) return nullptr;
  const fs::path written = d["file"].get<std::string>();
  return fs::relative((cwd / written).lexically_normal(), source_root()).generic_string();
}

/// What a finding is compared by; its file relative to the source tree, and so the files of the
/// other places it names.
json place(const json& d, const fs::path& cwd) {
  const auto member = [&](const char* key) { return d.contains(key) ? d[key] : json(nullptr); };
  json related = json::array();
  if (d.contains("related") && d["related"].is_array())
    for (json other : d["related"]) {
      other["file"] = file_in_tree(other, cwd);
      related.push_back(std::move(other));
    }
  return {{"code", member("code")}, {"severity", member("severity")}, {"file", file_in_tree(d, cwd)},
          {"path", member("path")}, {"objectIndex", member("objectIndex")}, {"range", member("range")},
          {"screen", member("screen")},
          {"related", std::move(related)}};
}

/// The file of a finding that is one of the case's scenes, spelt otherwise than the road was
/// given it (made absolute, say); none when it is spelt as given or is another file.
std::optional<std::string> misspelt_scene(const json& d, const Reported& reported, const Case& c) {
  if (!d.contains("file") || !d["file"].is_string()) return std::nullopt;
  const std::string written = d["file"].get<std::string>();
  if (std::find(reported.named.begin(), reported.named.end(), written) != reported.named.end()) return std::nullopt;
  const fs::path resolved = (reported.cwd / written).lexically_normal();
  for (const fs::path& scene : c.scenes)
    if (resolved == scene.lexically_normal()) return written;
  return std::nullopt;
}

struct Found {
  Gap gap;
  json finding;  ///< the road's, or the pack's when the road has none
};

/// The differences of one road's findings from the pack's: equal findings pair first, then
/// findings of one code, severity and path, then of one code and severity. A finding the road
/// reports more often than the pack, left over, is a repeat.
std::vector<Found> differences(const json& pack, const json& road) {
  std::vector<json> left(pack.begin(), pack.end());
  std::vector<json> right(road.begin(), road.end());
  std::vector<Found> found;
  const auto pair_by = [&](const std::function<json(const json&)>& key, bool placed) {
    for (auto l = left.begin(); l != left.end();) {
      const auto r = std::find_if(right.begin(), right.end(), [&](const json& x) { return key(x) == key(*l); });
      if (r == right.end()) {
        ++l;
        continue;
      }
      if (placed) found.push_back({Gap::Placed, *r});
      right.erase(r);
      l = left.erase(l);
    }
  };
  pair_by([](const json& d) { return d; }, false);
  pair_by([](const json& d) { return json{d["code"], d["severity"], d["path"]}; }, true);
  pair_by([](const json& d) { return json{d["code"], d["severity"]}; }, true);
  for (const json& d : left) found.push_back({Gap::Absent, d});
  // Of the copies left over, those past the most the pack reports (once, where it reports none)
  // are repeats; the others are added.
  std::map<std::string, std::ptrdiff_t> repeats;
  for (const json& d : right) {
    const std::string key = d.dump();
    if (!repeats.contains(key))
      repeats[key] = std::count(road.begin(), road.end(), d) -
                     std::max<std::ptrdiff_t>(std::count(pack.begin(), pack.end(), d), 1);
    found.push_back({repeats[key]-- > 0 ? Gap::Repeated : Gap::Added, d});
  }
  return found;
}

/// The row of `table` that allows a difference, if any.
const Difference* allowed(std::span<const Difference> table, std::string_view road, const Case& c, bool pack_stopped,
                          const Found& f) {
  const json& named = f.finding["code"];
  const std::string code = named.is_string() ? named.get<std::string>() : std::string();
  for (const Difference& row : table) {
    const bool of_case = row.cases == kLocalised ? c.catalog.has_value() : c.name.starts_with(row.cases);
    const bool of_run = row.when == When::Always || (row.when == When::PackStopped && pack_stopped);
    if ((row.gap == f.gap || row.gap == Gap::Any) && names_road(row.roads, road) && of_case && of_run &&
        code.starts_with(row.code))
      return &row;
  }
  return nullptr;
}

/// Where a road's order differs from diagnose's, which tells every finding of the build in the
/// one order (the localisation's warnings first): of the findings both report, taken file by
/// file (a road that compiles each screen on its own tells each screen's findings together),
/// the first that stands elsewhere in the road's list; none when the orders agree.
std::optional<json> misordered(const json& told, const json& road) {
  const auto file_of = [](const json& d) { return d["file"].dump(); };
  const auto common = [&](const json& list, const json& other, const std::string& file) {
    std::vector<json> kept;
    for (const json& d : list)
      if (file_of(d) == file && std::find(other.begin(), other.end(), d) != other.end() &&
          std::find(kept.begin(), kept.end(), d) == kept.end())
        kept.push_back(d);
    return kept;
  };
  std::set<std::string> files;
  for (const json& d : told) files.insert(file_of(d));
  for (const std::string& file : files) {
    const std::vector<json> expected = common(told, road, file);
    const std::vector<json> got = common(road, told, file);
    for (std::size_t i = 0; i < expected.size() && i < got.size(); ++i)
      if (expected[i] != got[i]) return got[i];
  }
  return std::nullopt;
}

/// Runs `jobs` on three threads.
void run_all(std::vector<std::function<void()>>& jobs) {
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i)
    workers.emplace_back([&] {
      for (std::size_t at = next++; at < jobs.size(); at = next++) jobs[at]();
    });
  for (std::thread& worker : workers) worker.join();
}

constexpr std::string_view kStubScene = R"({"screen":"stub","w":16,"h":16,"objects":[
  {"type":"rect","x":0,"y":0,"w":8,"h":8,"bg_color":"#102030"}]})";

TEST(RoadFindings, EveryRoadReportsThePacksFindingsButForTheTableOfDifferences) {
  const std::vector<Case> cases = corpus();
  ASSERT_FALSE(cases.empty());
  TempDir scratch;

  // The daemon reads a components folder and a localisation only through a compile context:
  // a pack of a small scene with the case's options writes one. The same context naming the
  // case's scenes, as the context of a pack of them would, is what the context roads read.
  std::vector<std::optional<fs::path>> contexts(cases.size());
  std::vector<std::optional<fs::path>> project_contexts(cases.size());
  std::vector<std::function<void()>> jobs;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    jobs.push_back([&, i] {
      const fs::path folder = scratch / ("context" + std::to_string(i));
      write_file(folder / "stub.json", kStubScene);
      RunOptions options;
      options.cwd = folder.string();
      options.timeout_seconds = 300;
      const RunResult r =
          run_kavc(joined({"pack", "stub.json", "-o", "app.kavb", "--api-header", "app.h"}, option_args(cases[i], true)),
                   options);
      if (r.status != 0) {
        ADD_FAILURE() << cases[i].name << ": the context's pack failed\n" << r.err;
        return;
      }
      if (cases[i].has_context()) contexts[i] = folder / "app.context.json";
      json context = read_json(folder / "app.context.json");
      context["scenes"] = scene_list(cases[i]);
      write_file(folder / "project.context.json", context.dump(2));
      project_contexts[i] = folder / "project.context.json";
    });
  }
  run_all(jobs);

  struct Cell {
    std::size_t input;
    const Road* road;
    Reported reported;
  };
  std::vector<Cell> cells;
  for (std::size_t i = 0; i < cases.size(); ++i)
    for (const Road& road : roads())
      if (road.takes == Takes::Any || (road.takes == Takes::Projects) == cases[i].project())
        cells.push_back({i, &road, {}});
  jobs.clear();
  for (std::size_t k = 0; k < cells.size(); ++k)
    jobs.push_back([&, k] {
      Cell& cell = cells[k];
      const fs::path folder = scratch / ("road" + std::to_string(k));
      fs::create_directories(folder);
      cell.reported =
          cell.road->run(RoadRun{cases[cell.input], folder, contexts[cell.input], project_contexts[cell.input]});
    });
  run_all(jobs);

  // Every road names a scene's file as it was given the scene, in a finding and in the places
  // it relates.
  for (const Cell& cell : cells)
    for (const json& d : cell.reported.findings) {
      json named = json::array();
      named.push_back(d);
      if (d.contains("related") && d["related"].is_array()) named.insert(named.end(), d["related"].begin(), d["related"].end());
      for (const json& place : named)
        if (const std::optional<std::string> written = misspelt_scene(place, cell.reported, cases[cell.input]))
          ADD_FAILURE() << cases[cell.input].name << " on " << cell.road->name << ": a finding names its scene "
                        << *written << ", given as one of " << json(cell.reported.named).dump() << "\n  "
                        << d.dump();
    }

  // What each road is compared with: the pack's findings, and for the localisation's those of
  // diagnose, which places them as every finding is placed.
  std::map<const Difference*, int> used;
  std::map<std::size_t, json> pack_places;
  std::map<std::size_t, json> localisation_places;
  std::map<std::size_t, json> told_places;
  std::map<std::size_t, std::string> pack_output;
  std::map<std::size_t, bool> pack_stopped;
  const auto places_of = [](const Reported& reported, bool localisation) {
    json places = json::array();
    for (const json& d : reported.findings)
      if (d.value("code", std::string()).starts_with(kLocalisationCodes) == localisation)
        places.push_back(place(d, reported.cwd));
    return places;
  };
  for (const Cell& cell : cells) {
    if (cell.road->name == "pack") {
      pack_places[cell.input] = places_of(cell.reported, false);
      pack_output[cell.input] = cell.reported.output;
      pack_stopped[cell.input] = cell.reported.stopped;
    } else if (cell.road->name == "diagnose") {
      localisation_places[cell.input] = places_of(cell.reported, true);
      for (const json& d : cell.reported.findings) told_places[cell.input].push_back(place(d, cell.reported.cwd));
    }
  }
  for (const Cell& cell : cells) {
    const Case& input = cases[cell.input];
    std::vector<Found> found;
    for (const bool localisation : {false, true}) {
      // Each road is compared with itself neither way.
      if (cell.road->name == (localisation ? "diagnose" : "pack")) continue;
      const json& baseline = localisation ? localisation_places[cell.input] : pack_places[cell.input];
      for (Found& f : differences(baseline, places_of(cell.reported, localisation))) found.push_back(std::move(f));
    }
    for (const Found& f : found) {
      const Difference* row = allowed(kRoadDifferences, cell.road->name, input, pack_stopped[cell.input], f);
      if (row != nullptr) {
        ++used[row];
        continue;
      }
      ADD_FAILURE() << input.name << " on " << cell.road->name << ": " << gap_text(f.gap) << " "
                    << f.finding.dump() << "\n  the pack's: " << pack_places[cell.input].dump()
                    << "\n  the localisation's, as diagnose reports them: " << localisation_places[cell.input].dump()
                    << "\n  what the pack printed: " << pack_output[cell.input].substr(0, 4000)
                    << "\n  what the road printed: " << cell.reported.output.substr(0, 4000);
    }
    // The findings both tell, in the one order.
    if (cell.road->name == "diagnose") continue;
    json road = json::array();
    for (const json& d : cell.reported.findings) road.push_back(place(d, cell.reported.cwd));
    if (const std::optional<json> out_of_place = misordered(told_places[cell.input], road))
      ADD_FAILURE() << input.name << " on " << cell.road->name << ": told out of diagnose's order "
                    << out_of_place->dump() << "\n  diagnose's: " << told_places[cell.input].dump()
                    << "\n  the road's: " << road.dump();
  }
  // A row that allows nothing any more is no difference of the roads: it goes.
  for (const Difference& row : kRoadDifferences)
    EXPECT_TRUE(used.contains(&row)) << "no road differs any more as this row allows; remove it: " << row.roads
                                     << " / " << row.cases << " / " << row.code << " / " << gap_text(row.gap)
                                     << ": " << row.reason;
}

}  // namespace
}  // namespace kav::e2e::road_findings
