// kavc in an application's own build: a Makefile, a build.ninja and a CMake project whose rule
// runs the built kavc's pack with a dependency file pack again after a picture changes and
// have nothing to do otherwise; and a pack that makes the same headers again leaves them as
// they were, so the C files that include them are not compiled again.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

/// A screen with one picture from a folder whose name has a space, as a designer's may.
constexpr std::string_view kPictureScene =
    R"({"screen":"main","w":64,"h":48,"objects":[)"
    R"({"type":"image","x":0,"y":0,"w":8,"h":8,"image":"art work/pic.png"}]})";

/// The pack every build file below runs, from the folder of the build, into a folder whose
/// name has a space: its target in the dependency file is escaped as make and ninja read it.
const std::string kPack =
    "'" + std::string(KAVC_BINARY) + "' pack ui/main.json -o 'out dir/app.kavb' --depfile deps/app.d";

struct BuildSystem {
  std::string name;
  std::map<std::string, std::string> files;  ///< the build's own files, by name
  std::string setup;                          ///< run once before the first build; empty for none
  std::string build;                          ///< one build
  fs::path bundle;                            ///< the target, relative to the project
};

std::vector<BuildSystem> build_systems() {
  const std::string cmake_project =
      "cmake_minimum_required(VERSION 3.20)\nproject(ui NONE)\n"
      "add_custom_command(OUTPUT \"out dir/app.kavb\"\n"
      "  COMMAND \"" + std::string(KAVC_BINARY) + "\" pack ${CMAKE_SOURCE_DIR}/ui/main.json -o \"out dir/app.kavb\""
      " --depfile deps/app.d\n"
      "  COMMAND echo run >> ${CMAKE_SOURCE_DIR}/runs.log\n"
      "  DEPFILE deps/app.d)\n"
      "add_custom_target(ui ALL DEPENDS \"out dir/app.kavb\")\n";
  return {
      {"make",
       {{"Makefile",
         "out\\ dir/app.kavb:\n\t" + kPack + " > /dev/null\n\techo run >> runs.log\n-include deps/app.d\n"}},
       "",
       "make",
       "out dir/app.kavb"},
      // Without `deps = gcc` ninja reads the dependency file itself at every run and takes it
      // only when its target is the build statement's output.
      {"ninja",
       {{"build.ninja", "rule pack\n  command = " + kPack + " > /dev/null && echo run >> runs.log\n"
                        "  depfile = deps/app.d\nbuild out$ dir/app.kavb: pack\n"}},
       "",
       "ninja",
       "out dir/app.kavb"},
      {"cmake with ninja", {{"CMakeLists.txt", cmake_project}}, "cmake -S . -B build -G Ninja", "cmake --build build",
       "build/out dir/app.kavb"},
      {"cmake with make", {{"CMakeLists.txt", cmake_project}}, "cmake -S . -B build -G 'Unix Makefiles'",
       "cmake --build build", "build/out dir/app.kavb"},
  };
}

/// Runs `command` in `dir`, its output to "log" there; true when it succeeded.
bool run_in(const fs::path& dir, const std::string& command) {
  const std::string line = "cd '" + dir.string() + "' && " + command + " >> log 2>&1 < /dev/null";
  return std::system(line.c_str()) == 0;
}

long runs(const fs::path& dir) {
  const std::string log = read_file(dir / "runs.log");
  return std::count(log.begin(), log.end(), '\n');
}

bool installed(const std::string& tool) { return std::system((tool + " --version > /dev/null 2>&1").c_str()) == 0; }

TEST(UserBuild, EachBuildSystemPacksAgainAfterAPictureChangesAndOnlyThen) {
  for (const BuildSystem& system : build_systems()) {
    SCOPED_TRACE(system.name);
    const std::string tool = system.build.substr(0, system.build.find(' '));
    if (!installed(tool) || (tool == "cmake" && !installed(system.name.ends_with("ninja") ? "ninja" : "make"))) {
      ADD_FAILURE() << tool << " is not installed";
      continue;
    }
    kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    write_file(dir / "ui" / "main.json", kPictureScene);
    write_opaque_png(dir / "ui" / "art work" / "pic.png", 8, 8, 0x20, 0x40);
    for (const auto& [name, text] : system.files) write_file(dir / name, text);
    if (!system.setup.empty()) {
      ASSERT_TRUE(run_in(dir, system.setup)) << read_file(dir / "log");
    }

    ASSERT_TRUE(run_in(dir, system.build)) << read_file(dir / "log");
    EXPECT_EQ(runs(dir), 1);
    ASSERT_TRUE(fs::is_regular_file(dir / system.bundle)) << read_file(dir / "log");
    ASSERT_TRUE(run_in(dir, system.build)) << read_file(dir / "log");
    EXPECT_EQ(runs(dir), 1) << "a build with nothing changed packed again\n" << read_file(dir / "log");

    // The picture is touched after the bundle was made (and after ninja logged it): the next
    // build packs again, once, and its bundle is newer than the picture.
    fs::last_write_time(dir / "ui" / "art work" / "pic.png", fs::file_time_type::clock::now());
    ASSERT_TRUE(run_in(dir, system.build)) << read_file(dir / "log");
    EXPECT_EQ(runs(dir), 2) << "the build missed the changed picture\n" << read_file(dir / "log");
    ASSERT_TRUE(run_in(dir, system.build)) << read_file(dir / "log");
    EXPECT_EQ(runs(dir), 2) << read_file(dir / "log");
  }
}

// The rules docs/build-and-outputs.md gives an application's build: a pack that writes the
// application header, and C compiled against it. Each change is built in one run: a touched
// picture packs again and compiles nothing; an edited text packs again and compiles the C
// against the headers it made; a build with nothing changed does nothing. The pack and the C
// compiler are counted through wrappers that log each run.
TEST(UserBuild, OneRunPacksAndCompilesExactlyWhatAChangeAsksFor) {
  constexpr std::string_view kRules[] = {
      // CMake, either generator.
      "cmake_minimum_required(VERSION 3.20)\nproject(firmware C)\n"
      "add_custom_command(\n"
      "  OUTPUT ui/app.kavb\n"
      "  BYPRODUCTS ui/app.h\n"
      "  COMMAND ${KAVC} pack ${CMAKE_CURRENT_SOURCE_DIR}/scenes/main.json\n"
      "          -o ui/app.kavb --api-header ui/app.h --depfile ui/app.d\n"
      "  DEPFILE ui/app.d)\n"
      "add_custom_target(ui DEPENDS ui/app.kavb)\n"
      "add_library(firmware OBJECT main.c)\n"
      "add_dependencies(firmware ui)\n"
      "target_include_directories(firmware PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/ui ${KAV_RUNTIME})\n",
      // Make.
      "all: main.o\n"
      "ui/app.kavb:\n"
      "\t$(KAVC) pack scenes/main.json -o ui/app.kavb --api-header ui/app.h --depfile ui/app.d\n"
      "ui/app.h: ui/app.kavb ;\n"
      "main.o: main.c ui/app.h\n"
      "\t$(CC) -I ui -I $(KAV_RUNTIME) -c main.c -o main.o\n"
      "-include ui/app.d\n",
  };
  struct System {
    std::string name;
    std::string_view rules;
    std::string file;   ///< the build's own file
    std::string setup;  ///< run once, in the project
    std::string build;  ///< one build, in the project
  };
  const std::string runtime = fixture_path("../c_stub");
  const std::string counted = " KAVC=\"$PWD/kavc.sh\" KAV_RUNTIME='" + runtime + "'";
  const System systems[] = {
      {"cmake with ninja", kRules[0], "CMakeLists.txt",
       "cmake -S . -B build -G Ninja -DKAVC=\"$PWD/kavc.sh\" -DKAV_RUNTIME='" + runtime +
           "' -DCMAKE_C_COMPILER_LAUNCHER=\"$PWD/cc.sh\"",
       "cmake --build build"},
      {"cmake with make", kRules[0], "CMakeLists.txt",
       "cmake -S . -B build -G 'Unix Makefiles' -DKAVC=\"$PWD/kavc.sh\" -DKAV_RUNTIME='" + runtime +
           "' -DCMAKE_C_COMPILER_LAUNCHER=\"$PWD/cc.sh\"",
       "cmake --build build"},
      {"make", kRules[1], "Makefile", "", "make" + counted + " CC=\"$PWD/cc.sh cc\""},
  };
  const auto scene = [](std::string_view caption) {
    return R"({"screen":"main","w":96,"h":64,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[)"
           R"({"type":"button","name":"go","x":0,"y":0,"w":90,"h":24,"bg_color":"#203040","fg_color":"#FFFFFF",)"
           R"("font_size":12,"font_charset":"@ascii","text":")" +
           std::string(caption) +
           R"(","callback":"pressed"},{"type":"image","x":0,"y":30,"w":8,"h":8,"image":"pic.png"}]})";
  };
  for (const System& system : systems) {
    SCOPED_TRACE(system.name);
    const std::string tool = system.name.ends_with("ninja") ? "ninja" : "make";
    if (!installed(tool) || (system.name.starts_with("cmake") && !installed("cmake"))) {
      ADD_FAILURE() << tool << " is not installed";
      continue;
    }
    kav::testing::TempDir temp;
    const fs::path dir = temp.root();
    write_file(dir / "scenes" / "main.json", scene("Start"));
    write_opaque_png(dir / "scenes" / "pic.png", 8, 8, 0x20, 0x40);
    write_file(dir / "main.c",
               "#include \"app.h\"\n"
               "void on_event(mub_kav_handle_t kav, const mub_kav_event_t *event)\n"
               "{\n    if (kav_main_event_is_pressed(event)) (void)kav_main_go_set_text(kav, \"Stop\");\n}\n");
    write_file(dir / "kavc.sh", "#!/bin/sh\necho pack >> \"$(dirname \"$0\")/runs.log\"\nexec '" +
                                    std::string(KAVC_BINARY) + "' \"$@\"\n");
    write_file(dir / "cc.sh", "#!/bin/sh\necho cc >> \"$(dirname \"$0\")/runs.log\"\nexec \"$@\"\n");
    fs::permissions(dir / "kavc.sh", fs::perms::owner_exec, fs::perm_options::add);
    fs::permissions(dir / "cc.sh", fs::perms::owner_exec, fs::perm_options::add);
    write_file(dir / system.file, system.rules);
    if (!system.setup.empty()) {
      ASSERT_TRUE(run_in(dir, system.setup)) << read_file(dir / "log");
    }
    // Each step's runs of the pack and of the C compiler, as "pack cc".
    const auto step = [&]() {
      write_file(dir / "runs.log", "");
      EXPECT_TRUE(run_in(dir, system.build)) << read_file(dir / "log");
      std::string ran = read_file(dir / "runs.log");
      std::replace(ran.begin(), ran.end(), '\n', ' ');
      return ran;
    };

    EXPECT_EQ(step(), "pack cc ");
    EXPECT_EQ(step(), "") << "a build with nothing changed did something";
    fs::last_write_time(dir / "scenes" / "pic.png", fs::file_time_type::clock::now());
    EXPECT_EQ(step(), "pack ") << "a touched picture changes no header";
    EXPECT_EQ(step(), "");
    write_file(dir / "scenes" / "main.json", scene("Begin"));
    EXPECT_EQ(step(), "pack cc ") << "an edited text changes the headers the C includes";
    EXPECT_EQ(step(), "") << "the C was compiled against the old headers";
  }
}

// The dependency file names its target as the command line named the output, relative or
// absolute, with the characters make treats specially escaped.
TEST(UserBuild, TheDependencyFileNamesTheOutputAsTheCommandLineDid) {
  kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "ui" / "main.json", kPictureScene);
  write_opaque_png(dir / "ui" / "art work" / "pic.png", 8, 8, 0x20, 0x40);
  const std::string picture = (fs::canonical(dir) / "ui" / "art\\ work" / "pic.png").string();
  const std::string scene = (fs::canonical(dir) / "ui" / "main.json").string();
  struct Case {
    std::string output;
    std::string target;
  };
  const Case cases[] = {
      {"out/app.kavb", "out/app.kavb"},
      {"./out/../out/app.kavb", "./out/../out/app.kavb"},
      {"out dir/a#1.kavb", "out\\ dir/a\\#1.kavb"},
      {(dir / "abs" / "app.kavb").string(), (dir / "abs" / "app.kavb").string()},
  };
  RunOptions options;
  options.cwd = dir.string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult r = run_kavc({"pack", "ui/main.json", "-o", c.output, "--depfile", "deps/app.d"}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "deps" / "app.d"), c.target + ": " + picture + " " + scene + "\n");
  }
}

/// What tells a build system whether a file was written again: where it lives and when it changed.
struct Stamp {
  ino_t inode = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp stamp_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return Stamp{info.st_ino, std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

/// Every file below `dir` with its stamp, after setting each one's time a minute back, so that
/// a file written again afterwards shows a newer time whatever the clock's resolution.
std::map<std::string, Stamp> aged_stamps(const fs::path& dir) {
  std::map<std::string, Stamp> stamps;
  for (const std::string& name : files_below(dir)) {
    fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    stamps[name] = stamp_of(dir / name);
  }
  return stamps;
}

// A pack that makes a header or sidecar with the bytes it already holds leaves that file as
// it is; the bundle and the dependency file are always written, so the build sees its target
// made. A scene change that changes a header has that header written.
TEST(UserBuild, APackLeavesAnUnchangedHeaderAsItWas) {
  kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  const auto scene = [](std::string_view bind) {
    return R"({"screen":"main","w":64,"h":48,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[)"
           R"({"type":"label","x":0,"y":0,"w":60,"h":20,"fg_color":"#FFFFFF","font_size":12,"text":"Hi",)"
           R"("font_charset":"Hi","bind":")" +
           std::string(bind) + R"("},{"type":"image","x":0,"y":20,"w":8,"h":8,"image":"pic.png"}]})";
  };
  write_file(dir / "ui" / "main.json", scene("title"));
  write_opaque_png(dir / "ui" / "pic.png", 8, 8, 0x20, 0x40);
  const std::vector<std::string> pack{"pack", "ui/main.json", "-o", "out/app.kavb", "--gen-dir", "out/gen",
                                      "--api-header", "out/app.h", "--symbol", "app", "--depfile", "out/app.d"};
  RunOptions options;
  options.cwd = dir.string();
  ASSERT_EQ(run_kavc(pack, options).status, 0);

  // A changed picture changes the bundle and its description, never a header.
  write_opaque_png(dir / "ui" / "pic.png", 8, 8, 0x80, 0x40);
  std::map<std::string, Stamp> before = aged_stamps(dir / "out");
  const RunResult again = run_kavc(pack, options);
  ASSERT_EQ(again.status, 0) << again.err;
  const std::vector<std::string> kept{"app.h", "app.context.json", "gen/scene0/main_binds.h",
                                      "gen/scene0/main_actions.h", "gen/scene0/main_objects.h",
                                      "gen/scene0/main_templates.h"};
  for (const std::string& name : kept) EXPECT_EQ(stamp_of(dir / "out" / name), before.at(name)) << name;
  for (const char* name : {"app.kavb", "app.d", "app.api.json"})
    EXPECT_NE(stamp_of(dir / "out" / name), before.at(name)) << name;
  EXPECT_EQ(files_below(dir / "out").size(), before.size());

  // A new bind name changes the binds header and the application's description of it.
  write_file(dir / "ui" / "main.json", scene("heading"));
  before = aged_stamps(dir / "out");
  const RunResult changed = run_kavc(pack, options);
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_NE(read_file(dir / "out" / "gen/scene0/main_binds.h").find("KAV_BIND_HEADING"), std::string::npos);
  for (const char* name : {"gen/scene0/main_binds.h", "app.h", "app.api.json", "app.kavb", "app.d"})
    EXPECT_NE(stamp_of(dir / "out" / name), before.at(name)) << name;
  EXPECT_EQ(stamp_of(dir / "out" / "gen/scene0/main_templates.h"), before.at("gen/scene0/main_templates.h"));
}

// A dependency file that no rule can hold (a picture whose name has a line break) stops the
// pack before anything is written: a fresh bundle without its rule would leave make taking an
// old dependency list as the truth. An older bundle and dependency file stay as they were.
TEST(UserBuild, ADependencyFileThatCannotBeWrittenLeavesNoNewOutput) {
  kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "ui" / "main.json", R"({"screen":"main","w":64,"h":48,"objects":[)"
                                      R"({"type":"image","x":0,"y":0,"w":8,"h":8,"image":"bad\nname.png"}]})");
  write_opaque_png(dir / "ui" / "bad\nname.png", 8, 8, 0x20, 0x40);
  RunOptions options;
  options.cwd = dir.string();
  const std::string picture = (fs::canonical(dir) / "ui").string() + "/bad\\nname.png";
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "over an older build" : "into an empty folder");
    if (older) {
      write_file(dir / "out" / "app.kavb", "older bundle");
      write_file(dir / "out" / "app.d", "out/app.kavb: old.png\n");
    }
    const RunResult r = run_kavc({"pack", "ui/main.json", "-o", "out/app.kavb", "--gen-dir", "out/gen",
                                  "--api-header", "out/app.h", "--depfile", "out/app.d"},
                                 options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: failed to write out/app.d\n\nCaused by:\n    cannot represent path \"" + picture +
                         "\" in a depfile: NUL and line breaks are not supported\n");
    if (older) {
      EXPECT_EQ(files_below(dir / "out"), (std::set<std::string>{"app.d", "app.kavb"}));
      EXPECT_EQ(read_file(dir / "out" / "app.kavb"), "older bundle");
      EXPECT_EQ(read_file(dir / "out" / "app.d"), "out/app.kavb: old.png\n");
    } else {
      EXPECT_FALSE(fs::exists(dir / "out"));
    }
  }
}

}  // namespace
}  // namespace kav::e2e
