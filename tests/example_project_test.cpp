// The example project through the built kavc, packed as scripts/example packs it: it packs
// without a single finding, every helper its artifact descriptions name is defined in its
// headers, and the panel application's C compiles against them. Beside it, the smallest
// scenes of what the project showed about objects the compiler makes itself: such an object
// draws what it should and is never reported to the author.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using kav::testing::TempDir;

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// ---- The example project ---------------------------------------------------------------------

// The output of one run of scripts/example.
struct ExampleRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The top folder of the source tree.
fs::path source_root() { return fs::weakly_canonical(fixture_path("../..")); }

// Runs scripts/example with the kavc under test, writing into `out_dir`.
ExampleRun run_example_script(const TempDir& dir, const fs::path& out_dir, const std::string& locale) {
  const std::string command = "KAVC='" + std::string(KAVC_BINARY) + "' KAVC_EXAMPLE_OUT='" + out_dir.string() +
                              "' KAVC_EXAMPLE_LOCALE=" + locale + " '" + (source_root() / "scripts/example").string() +
                              "' > '" + (dir / "stdout.log").string() + "' 2> '" + (dir / "stderr.log").string() + "'";
  ExampleRun run;
  const int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_file(dir / "stdout.log");
  run.err = read_file(dir / "stderr.log");
  return run;
}

TEST(ExampleProject, PacksWithoutAFindingAndEveryNamedHelperIsDefined) {
  for (const char* locale : {"en", "de"}) {
    SCOPED_TRACE(locale);
    TempDir dir;
    const fs::path out = dir / "example";
    const ExampleRun run = run_example_script(dir, out, locale);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    // Not one finding of any severity, and the panel application's C compiled.
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("compiled examples/app/panel.c"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_regular_file(out / "panel.o"));

    const std::set<std::string> files = files_below(out);
    for (const char* name : {"app.kavb", "app.h", "app.d", "app.api.json"})
      EXPECT_TRUE(files.contains(name)) << name;
    // Every file the script wrote is in its listing with its size.
    for (const std::string& name : files)
      EXPECT_NE(run.out.find("./" + name + "  "), std::string::npos) << name;

    // Every helper an artifact description names is defined in the headers beside it.
    const std::string headers = headers_below(out);
    std::size_t descriptions = 0;
    for (const std::string& name : files) {
      if (!name.ends_with(".api.json")) continue;
      ++descriptions;
      SCOPED_TRACE(name);
      EXPECT_EQ(undefined_helpers(read_json(out / name), headers), std::vector<std::string>{});
    }
    EXPECT_GE(descriptions, 1u);

    // The dependency file names what the pack read beyond the scenes.
    const std::string depfile = read_file(out / "app.d");
    for (const char* input : {"examples/images/photo.jpg", "examples/images/bell.svg", "examples/components/stat_card.json",
                              "DejaVuSans-Bold.ttf"})
      EXPECT_NE(depfile.find(input), std::string::npos) << input << "\n" << depfile;
  }
}

// The bundle tools read what the example project's pack wrote: its inspection passes, its
// runtime link contract is written, it equals itself, and a cut copy is refused.
TEST(ExampleProject, TheBundleToolsReadItsBundle) {
  TempDir dir;
  const fs::path out = dir / "example";
  const ExampleRun run = run_example_script(dir, out, "en");
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const std::string bundle = (out / "app.kavb").string();

  const RunResult info = run_kavc({"bundle-info", bundle, "--format", "json"});
  ASSERT_EQ(info.status, 0) << info.err;
  const nlohmann::json report = nlohmann::json::parse(info.out);
  EXPECT_EQ(report["validation"]["structure"], "pass");
  EXPECT_EQ(report["validation"]["references"], "pass");

  const RunResult link = run_kavc({"runtime-link", bundle, "-o", (dir / "link.S").string(), "--report",
                                   (dir / "link.json").string()});
  EXPECT_EQ(link.status, 0) << link.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "link.S"));
  EXPECT_TRUE(fs::is_regular_file(dir / "link.json"));

  const RunResult same = run_kavc({"bundle-diff", bundle, bundle});
  EXPECT_EQ(same.status, 0) << same.err;

  // verify compiles the project's scenes as pack does, against a flash budget that holds it
  // and one that does not.
  std::vector<std::string> scenes;
  for (const fs::directory_entry& entry : fs::directory_iterator(source_root() / "examples/scenes"))
    if (entry.path().extension() == ".json") scenes.push_back(entry.path().string());
  std::sort(scenes.begin(), scenes.end());
  struct Budget {
    const char* bytes;
    int status;
    const char* verdict;
  };
  for (const Budget& budget : {Budget{"100000000", 0, "ok"}, Budget{"1000", 1, "budget_exceeded"}}) {
    SCOPED_TRACE(budget.bytes);
    std::vector<std::string> args{"verify"};
    args.insert(args.end(), scenes.begin(), scenes.end());
    const fs::path verdict = dir / (std::string("verify-") + budget.bytes + ".json");
    for (std::string arg : std::vector<std::string>{"--components-dir", (source_root() / "examples/components").string(),
                                                    "--budget-flash", budget.bytes, "-o", verdict.string()})
      args.push_back(std::move(arg));
    const RunResult verified = run_kavc(args);
    EXPECT_EQ(verified.status, budget.status) << verified.err;
    EXPECT_EQ(read_json(verdict)["status"], budget.verdict);
  }

  const std::string bytes = read_file(out / "app.kavb");
  write_file(dir / "cut.kavb", bytes.substr(0, bytes.size() / 2));
  const RunResult cut = run_kavc({"bundle-info", (dir / "cut.kavb").string()});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("KAVC-BUNDLE-INVALID"), std::string::npos) << cut.out;
}

// The pack command scripts/example gives for `out_dir`, one argument a line; empty when the
// script fails.
std::string example_pack_args(const TempDir& dir, const fs::path& out_dir) {
  const std::string command = "'" + (source_root() / "scripts/example").string() + "' --pack-args '" +
                              out_dir.string() + "' > '" + (dir / "args.txt").string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  return read_file(dir / "args.txt");
}

/// The same arguments as a list.
std::vector<std::string> example_pack_arg_list(const TempDir& dir, const fs::path& out_dir) {
  const std::string text = example_pack_args(dir, out_dir);
  std::vector<std::string> args;
  for (std::size_t from = 0, to; (to = text.find('\n', from)) != std::string::npos; from = to + 1)
    args.push_back(text.substr(from, to - from));
  return args;
}

// Packs the example project into `out_dir` as scripts/example packs it, its texts in `locale`.
RunResult pack_example(const TempDir& dir, const fs::path& out_dir, const std::string& locale = "en") {
  std::vector<std::string> args = example_pack_arg_list(dir, out_dir);
  const auto given = std::find(args.begin(), args.end(), "--locale");
  if (given != args.end() && given + 1 != args.end()) {
    given[1] = locale;
    return run_kavc(args);
  }
  RunResult none;
  none.err = "scripts/example printed no pack arguments with a locale";
  return none;
}

// The scene member at `path` of a pack, its sections read (none when they cannot be).
BuiltScene packed_scene(const fs::path& path) {
  BuiltScene built;
  built.member = read_bytes(path);
  if (auto sections = parse_section_directory(format_catalog().ksb, built.member)) built.sections = std::move(*sections);
  return built;
}

// The bundle reserves what the project's screens hold, and verify against the pack's compile
// context refuses limits below that.
TEST(ExampleProject, ItsBundleReservesWhatItsScreensHold) {
  TempDir dir;
  const fs::path out = dir / "example";
  const RunResult packed = pack_example(dir, out);
  ASSERT_EQ(packed.status, 0) << packed.err;
  const nlohmann::json counters = bundle_requirement_counters(out / "app.kavb");
  ASSERT_TRUE(counters.is_object());
  EXPECT_EQ(counters["scene_count"], 10u);
  // The lists screen recycles the rows of its two playlists (one component used twice), its
  // grid of apps and its chat (its short room list and fan-speed wheel draw every row); six
  // chat rows are the most a list shows, and each song row has one title. The three stat
  // cards of the home screen each add a text the application sets to the three the project
  // had, and the language screen's dropdown its field. The navigation screen's stack view
  // holds four pages, and the media screen's spinner is the project's one animation.
  EXPECT_EQ(counters["list_count"], 4u);
  EXPECT_EQ(counters["list_max_slots"], 6u);
  EXPECT_EQ(counters["list_text_slots"], 1u);
  EXPECT_EQ(counters["text_slots"], 7u);
  EXPECT_EQ(counters["stack_view_max_depth"], 4u);
  EXPECT_EQ(counters["asset_anims"], 1u);

  // verify against the pack's compile context, its limits set one below those needs, fails
  // with every line of them.
  const fs::path context_path = out / "app.context.json";
  nlohmann::json context = read_json(context_path);
  nlohmann::json& limits = context["project_limits"];
  limits["list_count"] = 3;
  limits["list_max_slots"] = 5;
  limits["stack_view_max_depth"] = 3;
  write_file(context_path, context.dump(2) + "\n");
  const fs::path report = dir / "verify.json";
  const RunResult verified = run_kavc({"verify", "--context", context_path.string(), "-o", report.string()});
  EXPECT_EQ(verified.status, 1) << verified.err;
  const nlohmann::json verdict = read_json(report);
  EXPECT_EQ(verdict["status"], "compile_error");
  const nlohmann::json& found = verdict["diagnostics"];
  const auto capacity = std::find_if(found.begin(), found.end(), [](const nlohmann::json& d) {
    return d["code"] == "KAVC-RS-PROJECT-CAPACITY";
  });
  ASSERT_NE(capacity, found.end()) << verdict.dump(2);
  EXPECT_TRUE((*capacity)["message"].get<std::string>().starts_with(
      "Scene capacity check failed:\n"
      "  Lists and wheels: scene needs 4, build limit is 3 (CONFIG_MUB_KAV_MAX_LISTS)\n"
      "  Visible rows per list: scene needs 6, build limit is 5 (CONFIG_MUB_KAV_LIST_MAX_SLOTS)\n"
      "  Navigation depth: scene needs 4, build limit is 3 (CONFIG_MUB_KAV_STACK_VIEW_MAX_DEPTH)\n"))
      << (*capacity)["message"];
}

// The about screen's licence dialog, written after the rows that are uses of a component,
// paints over all of them.
TEST(ExampleProject, TheAboutDialogPaintsOverTheComponentRowsBeforeIt) {
  TempDir dir;
  const fs::path out = dir / "example";
  const RunResult packed = pack_example(dir, out);
  ASSERT_EQ(packed.status, 0) << packed.err;
  const BuiltScene about = packed_scene(out / "scene9" / "about.ksb");
  ASSERT_FALSE(about.sections.empty());
  const std::vector<CommandView> commands = commands_of(about);
  std::size_t dialog = commands.size(), rows = 0, last_row = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::vector<std::int64_t> box = command_box(commands[i]);
    if (box == std::vector<std::int64_t>{0, 0, 480, 320}) dialog = i;
    // The rows of "facts", each a container and two labels.
    if (box[0] >= 16 && box[1] >= 72 && box[2] <= 464 && box[3] <= 164) {
      ++rows;
      last_row = i;
    }
  }
  ASSERT_LT(dialog, commands.size());
  EXPECT_GE(rows, 3u);
  EXPECT_LT(last_row, dialog);
}

// The about and dashboard screens go home through one component's button: its goto, written
// once in the definition, is in the tap of each screen's button.
TEST(ExampleProject, TheHomeButtonOfAComponentGoesHomeFromEachScreen) {
  TempDir dir;
  const fs::path out = dir / "example";
  const RunResult packed = pack_example(dir, out);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err.find("KAVC-RS-GOTO-SCENE-UNKNOWN"), std::string::npos) << packed.err;
  struct Screen {
    std::string member;
    std::vector<std::int64_t> box;
  };
  for (const Screen& screen : {Screen{"scene1/dashboard.ksb", {16, 280, 112, 312}},
                               Screen{"scene9/about.ksb", {368, 280, 464, 312}}}) {
    SCOPED_TRACE(screen.member);
    const BuiltScene built = packed_scene(out / screen.member);
    ASSERT_FALSE(built.sections.empty());
    const auto table = records_of(built.section(ksb::section::action_table), ksb::action_entry::structure);
    bool goes_home = false;
    for (const auto& hit : records_of(built.section(ksb::section::hit_index), ksb::hit_index_entry::structure)) {
      const auto i16 = [&](const auto& field) { return static_cast<std::int64_t>(static_cast<std::int16_t>(hit.get(field))); };
      if (std::vector<std::int64_t>{i16(ksb::hit_index_entry::x1), i16(ksb::hit_index_entry::y1),
                                    i16(ksb::hit_index_entry::x2), i16(ksb::hit_index_entry::y2)} != screen.box)
        continue;
      const std::uint64_t first = hit.get(ksb::hit_index_entry::action_first);
      for (std::uint64_t k = first; k < first + hit.get(ksb::hit_index_entry::action_count) && k < table.size(); ++k)
        goes_home = goes_home || (table[k].get(ksb::action_entry::action) == ksb::action::goto_ &&
                                  table[k].get(ksb::action_entry::arg) == 0);
    }
    EXPECT_TRUE(goes_home);
  }
}

// The home screen's stat cards are one component used three times, each use named: each names
// its own reading from its name, and the objects header says which use made which, as the
// panel application reads it.
TEST(ExampleProject, EachStatCardNamesItsOwnReading) {
  TempDir dir;
  const fs::path out = dir / "example";
  const RunResult packed = pack_example(dir, out);
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string header = read_file(out / "scene0" / "home_objects.h");
  const char* const made[] = {
      "/* power_card_reading: made by the use of component \"stat_card\" at $.objects[4] */",
      "/* water_card_reading: made by the use of component \"stat_card\" at $.objects[5] */",
      "/* air_card_reading: made by the use of component \"stat_card\" at $.objects[6] */"};
  for (const char* line : made) EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
  for (const char* helper : {"kav_home_power_card_reading_set_text", "kav_home_water_card_reading_set_text",
                             "kav_home_air_card_reading_set_text"})
    EXPECT_NE(header.find(helper), std::string::npos) << helper;
  EXPECT_EQ(header.find("kav_home_reading_"), std::string::npos) << header;
}

// The glyph run of `runs` that draws `text`; null when none does.
const DrawnRun* run_drawing(const std::vector<DrawnRun>& runs, std::u32string_view text) {
  const auto found = std::find_if(runs.begin(), runs.end(), [&](const DrawnRun& run) { return run.text == text; });
  return found == runs.end() ? nullptr : &*found;
}

// Whether `box` lies inside `area` (both x1, y1, x2, y2).
bool inside(const std::vector<std::int64_t>& box, const std::vector<std::int64_t>& area) {
  return box[0] >= area[0] && box[1] >= area[1] && box[2] <= area[2] && box[3] <= area[3];
}

// The example packed once in German, for the tests that read what its screens draw.
class ExampleScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    packed_ = pack_example(*dir_, out(), "de");
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override { ASSERT_EQ(packed_.status, 0) << packed_.err; }

  // The folder the pack wrote into.
  static fs::path out() { return *dir_ / "example"; }

  static std::unique_ptr<TempDir> dir_;
  static RunResult packed_;
};
std::unique_ptr<TempDir> ExampleScreens::dir_;
RunResult ExampleScreens::packed_;

// The lists screen's two playlists are one component, a titled list and its row template,
// used twice away from the screen's corner: each heading reads its catalog's text in its own
// frame, each use's rows are its own template, drawn and sized from the row's corner while
// the list stands where the use put it, and the application reaches each list by its use's
// name.
TEST_F(ExampleScreens, EachPlaylistIsItsOwnListWithRowsOfItsOwn) {
  const BuiltScene lists = packed_scene(out() / "scene5" / "lists.ksb");
  ASSERT_FALSE(lists.sections.empty());

  const std::vector<DrawnRun> runs = drawn_runs(lists.member, out() / "scene5");
  struct Playlist {
    const char* use;
    std::u32string heading;
    std::vector<std::int64_t> frame;  // x1, y1, x2, y2
  };
  for (const Playlist& playlist : {Playlist{"FAVOURITES", U"Lieblingslieder", {252, 16, 464, 92}},
                                   Playlist{"RECENT", U"Zuletzt gehört", {252, 100, 464, 176}}}) {
    SCOPED_TRACE(playlist.use);
    const DrawnRun* heading = run_drawing(runs, playlist.heading);
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(inside(heading->box, {playlist.frame[0], playlist.frame[1], playlist.frame[2], playlist.frame[1] + 20}))
        << ::testing::PrintToString(heading->box);
  }

  // Each use's row template: 212 x 28 from the row's corner, under the list at the use's place.
  const std::string templates = read_file(out() / "scene5" / "lists_templates.h");
  for (const char* line : {"#define KAV_TEMPLATE_FAVOURITES_SONG_ROW_W 212\n", "#define KAV_TEMPLATE_FAVOURITES_SONG_ROW_H 28\n",
                           "#define KAV_TEMPLATE_FAVOURITES_SONG_ROW_VIEWPORT_X 252\n",
                           "#define KAV_TEMPLATE_FAVOURITES_SONG_ROW_VIEWPORT_Y 36\n",
                           "#define KAV_TEMPLATE_RECENT_SONG_ROW_W 212\n", "#define KAV_TEMPLATE_RECENT_SONG_ROW_H 28\n",
                           "#define KAV_TEMPLATE_RECENT_SONG_ROW_VIEWPORT_X 252\n",
                           "#define KAV_TEMPLATE_RECENT_SONG_ROW_VIEWPORT_Y 120\n"})
    EXPECT_NE(templates.find(line), std::string::npos) << line << templates;
  const std::vector<CommandView> commands = commands_of(lists);
  std::size_t song_rows = 0;
  for (const auto& record : records_of(lists.section(ksb::section::templates), ksb::template_entry::structure)) {
    const auto i16 = [&](const auto& field) { return static_cast<std::int64_t>(static_cast<std::int16_t>(record.get(field))); };
    const std::vector<std::int64_t> bounds{i16(ksb::template_entry::x1), i16(ksb::template_entry::y1),
                                           i16(ksb::template_entry::x2), i16(ksb::template_entry::y2)};
    if (bounds[2] - bounds[0] != 212) continue;
    ++song_rows;
    EXPECT_EQ(bounds, (std::vector<std::int64_t>{0, 0, 212, 28}));
    const std::uint64_t first = record.get(ksb::template_entry::cmd_first);
    for (std::uint64_t k = first; k < first + record.get(ksb::template_entry::cmd_count) && k < commands.size(); ++k)
      EXPECT_TRUE(inside(command_box(commands[k]), {0, 0, 212, 28})) << ::testing::PrintToString(command_box(commands[k]));
  }
  EXPECT_EQ(song_rows, 2u);

  const std::string objects = read_file(out() / "scene5" / "lists_objects.h");
  for (const char* helper : {"kav_lists_favourites_songs_bind(", "kav_lists_recent_songs_bind(",
                             "kav_lists_favourites_songs_set_total(", "kav_lists_recent_songs_set_total("})
    EXPECT_NE(objects.find(helper), std::string::npos) << helper;
}

// The media screen's photo frames are one component whose picture takes its size from the
// use (160 x 120 by default, 64 x 48 for the snapshot). The glass written after the named use
// "hills" frosts that use's picture, "hills_picture": the picture first, then the pane's bands
// over its lower part, then the caption in the catalog's words.
TEST_F(ExampleScreens, TheCaptionGlassFrostsThePictureOfThePhotoFrameBeforeIt) {
  const BuiltScene media = packed_scene(out() / "scene3" / "media.ksb");
  ASSERT_FALSE(media.sections.empty());
  const std::vector<CommandView> commands = commands_of(media);
  const auto first_at = [&](const std::vector<std::int64_t>& box) {
    std::size_t i = 0;
    while (i < commands.size() && command_box(commands[i]) != box) ++i;
    return i;
  };
  const std::size_t picture = first_at({16, 16, 176, 136});
  ASSERT_LT(picture, commands.size());
  EXPECT_LT(first_at({72, 268, 136, 316}), commands.size()) << "the snapshot's picture, 64 x 48";

  const std::vector<DrawnRun> runs = drawn_runs(media.member, out() / "scene3");
  const DrawnRun* caption = run_drawing(runs, U"Hügel am Mittag");
  ASSERT_NE(caption, nullptr);
  EXPECT_TRUE(inside(caption->box, {16, 96, 176, 136})) << ::testing::PrintToString(caption->box);
  std::size_t bands = 0;
  for (std::size_t i = picture + 1; i < caption->command; ++i)
    if (inside(command_box(commands[i]), {16, 96, 176, 136})) ++bands;
  EXPECT_GE(bands, 1u);
}

TEST(ExampleProject, PackArgumentsComeFromTheScriptAlone) {
  TempDir dir;
  const fs::path root = source_root();
  const std::string args = example_pack_args(dir, dir / "nowhere");
  EXPECT_TRUE(args.starts_with("pack\n" + (root / "examples/scenes/home.json").string() + "\n")) << args;
  EXPECT_NE(args.find("\n-o\n" + (dir / "nowhere/app.kavb").string() + "\n"), std::string::npos) << args;
  // Asking for the arguments writes nothing.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// Every file of the pack, by its path under `root`, with `root` itself written as "OUT" in
// texts that name it (the dependency file, the pack context).
std::map<std::string, std::string> pack_files(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string text = read_file(entry.path());
    for (std::size_t at = text.find(root.string()); at != std::string::npos; at = text.find(root.string(), at))
      text.replace(at, root.string().size(), "OUT");
    files.emplace(fs::relative(entry.path(), root).string(), std::move(text));
  }
  return files;
}

// Scenes, their reports, the headers, the sidecars and the dependency list are made by
// several threads at once (the localised texts read on each) and written by several writers:
// every file comes out as a run on one thread writes it.
TEST(ExampleProject, EveryFileOfAPackIsTheSameOnOneJobAsOnMany) {
  TempDir dir;
  const std::vector<std::string> args = example_pack_arg_list(dir, dir / "OUTDIR");
  ASSERT_FALSE(args.empty());
  std::map<std::string, std::map<std::string, std::string>> outputs;
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const fs::path out = dir / (std::string("jobs") + jobs);
    std::vector<std::string> run = args;
    for (std::string& arg : run)
      if (const auto at = arg.find((dir / "OUTDIR").string()); at != std::string::npos)
        arg.replace(at, (dir / "OUTDIR").string().size(), out.string());
    // kavc runs outside the source tree, as an application's build runs it.
    RunOptions options;
    options.cwd = dir.root().string();
    options.set_env = {{"KAVC_JOBS", jobs}};
    const RunResult r = run_kavc(run, options);
    ASSERT_EQ(r.status, 0) << r.err;
    outputs[jobs] = pack_files(out);
  }
  EXPECT_GT(outputs["1"].size(), 100u);
  ASSERT_EQ(outputs["1"].size(), outputs["8"].size());
  for (const auto& [path, text] : outputs["1"]) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(outputs["8"].contains(path));
    EXPECT_TRUE(outputs["8"][path] == text);
  }
}

// The pack names its scenes, components and catalogs by their absolute paths, and its scenes
// name their pictures and fonts relatively: its reports name each file as it was named, so they
// are the same on every machine but for the paths the pack itself was given. (The compile
// context, which the application's build reads to find the project, records where it is.)
TEST(ExampleProject, ItsReportsNameNoPathOfThisMachineItsPackWasNotGiven) {
  TempDir dir;
  const fs::path out = dir / "out";
  const std::vector<std::string> args = example_pack_arg_list(dir, out);
  ASSERT_FALSE(args.empty());
  const RunResult packed = run_kavc(args);
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::set<std::string> given(args.begin(), args.end());
  const std::string root = source_root().string();
  std::size_t reports = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.ends_with(".context.json")) continue;
    if (!name.ends_with(".md") && !name.ends_with(".json") && !name.ends_with(".h")) continue;
    ++reports;
    SCOPED_TRACE(name);
    const std::string text = read_file(entry.path());
    for (std::size_t at = text.find(root); at != std::string::npos; at = text.find(root, at + 1)) {
      const std::string path = text.substr(at, text.find_first_of("`\"' \n,;)", at) - at);
      EXPECT_TRUE(given.contains(path)) << path;
    }
  }
  EXPECT_GT(reports, 20u);
}

// The compile context a pack records names its scenes as it found them: `diagnose --context`
// checks them from the folder the pack wrote into and from any other.
TEST(ExampleProject, ItsCompileContextIsDiagnosedFromItsBuildFolderAndElsewhere) {
  TempDir dir;
  const fs::path out = dir / "out";
  const std::vector<std::string> args = example_pack_arg_list(dir, out);
  ASSERT_FALSE(args.empty());
  fs::create_directories(out);
  RunOptions in_out;
  in_out.cwd = out.string();
  const RunResult packed = run_kavc(args, in_out);
  ASSERT_EQ(packed.status, 0) << packed.err;
  fs::create_directories(dir / "elsewhere");
  RunOptions elsewhere;
  elsewhere.cwd = (dir / "elsewhere").string();
  for (const auto& [options, context] : {std::pair{in_out, std::string("app.context.json")},
                                         std::pair{elsewhere, (out / "app.context.json").string()}}) {
    SCOPED_TRACE(options.cwd);
    const RunResult r = run_kavc({"diagnose", "--context", context}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[]\n");
  }
}

// ---- Findings of a scene the pack rewrites -------------------------------------------------------

// A pack compiles a text other than the scene file (the components merged in, a locale's
// texts put in); its findings still point into the file as the author wrote it.
TEST(ExampleProject, APackPlacesFindingsInTheSceneFileAsWritten) {
  const std::string scene = "{\n"
                            "  \"screen\": \"s\", \"w\": 100, \"h\": 100,\n"
                            "  \"objects\": [\n"
                            "    {\"type\": \"rect\", \"x\": 0, \"y\": 0, \"w\": 10, \"h\": 10, \"bg_color\": \"#FF0000\"},\n"
                            "    {\"type\": \"rect\", \"x\": 0, \"y\": 20, \"w\": 10, \"h\": 10, \"radius\": \"big\"}\n"
                            "  ]\n"
                            "}\n";
  const std::string line = "    {\"type\": \"rect\", \"x\": 0, \"y\": 20, \"w\": 10, \"h\": 10, \"radius\": \"big\"}";
  const int character = static_cast<int>(line.find("\"big\""));
  struct Case {
    std::string name;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"as written", {}},
      {"with a components folder", {"--components-dir", "components"}},
      {"with a localisation catalog", {"--i18n", "i18n", "--locale", "en"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "s.json", scene);
    write_file(dir / "components/badge.json", R"({"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#00FF00"}]})");
    write_file(dir / "i18n/en.json", R"({"_meta":{"name":"English","direction":"ltr"},"a":{"b":"x"}})");
    std::vector<std::string> args{"pack", "s.json", "-o", "out/app.kavb"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunOptions in_dir;
    in_dir.cwd = dir.root().string();
    const RunResult r = run_kavc(args, in_dir);
    ASSERT_EQ(r.status, 2) << r.err;
    const nlohmann::json findings = nlohmann::json::parse(r.err);
    ASSERT_EQ(findings.size(), 1u) << findings;
    EXPECT_EQ(findings[0].at("code"), "KAVC-RS-SCHEMA-FIELD") << findings;
    EXPECT_EQ(findings[0].at("path"), "$.objects[1].radius") << findings;
    EXPECT_EQ(findings[0].at("range").at("start"), (nlohmann::json{{"line", 4}, {"character", character}}))
        << findings;
  }
}

// ---- Objects the compiler generates --------------------------------------------------------

RunResult build(const TempDir& dir, const std::string& objects) {
  write_file(dir / "s.json",
             R"({"screen":"s","w":320,"h":240,"font":")" + std::string(kSans) + R"(","objects":[)" + objects + "]}");
  return run_kavc({"build", (dir / "s.json").string(), "-o", (dir / "out").string()});
}

TEST(GeneratedObjects, AMessageBoxPlaceholderIsNotAnEmptyObject) {
  struct Case {
    std::string name;
    std::string objects;
    bool reported;
  };
  const Case cases[] = {
      {"a message box keeps its place with an empty container of its own",
       R"({"type":"msgbox","name":"ask","w":200,"h":160,"title":"Sure?","buttons":["No","Yes"]})", false},
      {"an empty container the author wrote",
       R"({"type":"container","name":"box","x":0,"y":0,"w":10,"h":10})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const RunResult r = build(dir, c.objects);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("KAVC-RS-EMPTY-VISUAL") != std::string::npos, c.reported) << r.err;
  }
}

TEST(GeneratedObjects, ADropdownLabelHoldsTheCharactersOfItsOptions) {
  TempDir dir;
  const RunResult r = build(dir, R"({"type":"dropdown","name":"units","x":10,"y":10,"w":120,"h":30,
                                     "options":["Eins","Zwei"],"callback":"picked"})");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The label the rows write their text into gets their glyphs and no others.
  const nlohmann::json fonts = read_json(dir / "out/s.execution.json").at("fonts");
  ASSERT_EQ(fonts.size(), 1u) << fonts;
  EXPECT_EQ(fonts[0].at("charset"), "?EZeinsw");

  // Options the application rewrites can hold any text: that still asks for a charset.
  TempDir dynamic;
  const RunResult open = build(dynamic, R"({"type":"dropdown","name":"units","x":10,"y":10,"w":120,"h":30,
                                           "options":["Eins","Zwei"],"dynamic_options":true})");
  ASSERT_EQ(open.status, 0) << open.err;
  EXPECT_NE(open.err.find("KAVC-RS-FONT-CHARSET"), std::string::npos) << open.err;
}

}  // namespace
}  // namespace kav::e2e
