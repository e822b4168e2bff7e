/*
 * Compares generated help and usage text with exact strings, using the real command table instead
 * of small made-up definitions. A change to an option's wording, order or default can therefore
 * fail these tests even when the rendering code is untouched. Two tests compare whole pages; the
 * others search for fragments or check single lines.
 */
#include "cli/options/help.h"

#include <gtest/gtest.h>

#include "cli/options/command_table.h"

namespace kav::cli {
namespace {

// The table lives until the program ends, so the pointers that find_subcommand returns into it
// remain usable in each test.
const CommandDef& root() {
  static const CommandDef cmd = build_top_level_command();
  return cmd;
}

// The long option takes 45 columns, so its 79-column text doesn't fit beside it. The short text of
// --help moves to its own line as well, because the layout is chosen for the whole section.
TEST(RenderHelp, DaemonShowsOnlyTheGlobalOptionAndHelp) {
  EXPECT_EQ(render_help(*root().find_subcommand("daemon"), "kavc daemon"),
            "Start stdio JSON-lines daemon for editor integration\n"
            "\n"
            "Usage: kavc daemon [OPTIONS]\n"
            "\n"
            "Options:\n"
            "      --encoding-cache-bytes <ENCODING_CACHE_BYTES>\n"
            "          Compiler encoding-cache budget in bytes (default: 32 MiB; 0 disables retention)\n"
            "  -h, --help\n"
            "          Print help\n");
}

// Shows both layouts on one page. "[BUNDLES]..." takes 12 + 4 = 16 columns, below the limit of 40,
// so its help stays on the line after two spaces; the options section switches because of the long
// global option.
TEST(RenderHelp, ShortRowsAlignTheirHelpTexts) {
  EXPECT_EQ(render_help(*root().find_subcommand("bundle-info"), "kavc bundle-info"),
            "Inspect final bundles and optionally check a declared release set\n"
            "\n"
            "Usage: kavc bundle-info [OPTIONS] [BUNDLES]...\n"
            "\n"
            "Arguments:\n"
            "  [BUNDLES]...  Final application, external asset or font catalog bundles\n"
            "\n"
            "Options:\n"
            "      --encoding-cache-bytes <ENCODING_CACHE_BYTES>\n"
            "          Compiler encoding-cache budget in bytes (default: 32 MiB; 0 disables retention)\n"
            "      --expect <EXPECT>\n"
            "          Optional release declaration; its paths are relative to this JSON file\n"
            "      --format <FORMAT>\n"
            "          [default: text] [possible values: text, json]\n"
            "  -h, --help\n"
            "          Print help\n");
}

TEST(RenderHelp, RootListsSubcommandsInOrderThenHelpThenAfterHelp) {
  const std::string help = render_help(root(), "kavc");
  EXPECT_EQ(help.substr(0, help.find('\n')), root().about);
  EXPECT_NE(help.find("\nUsage: kavc [OPTIONS] <COMMAND>\n"), std::string::npos);
  std::size_t last = 0;
  for (const CommandDef& sub : root().subcommands) {
    // The line feed and indent tie the match to the start of a row, and the trailing space keeps
    // "bundle" from matching the row of "bundle-info".
    const std::size_t at = help.find("\n  " + sub.name + " ");
    ASSERT_NE(at, std::string::npos) << sub.name;
    EXPECT_GT(at, last) << sub.name;
    last = at;
  }
  // "compatibility" is the longest name with 13 columns, so "help" is followed by 13 + 2 - 4 = 11
  // spaces.
  EXPECT_GT(help.find("\n  help           Print this message or the help of the given subcommand(s)\n"), last);
  EXPECT_NE(help.find("  -V, --version\n          Print version\n"), std::string::npos);
  // The extra 1 is the single line feed that ends the page.
  EXPECT_EQ(help.substr(help.size() - root().after_help.size() - 1), root().after_help + "\n");
}

TEST(RenderHelp, HelpTextsFollowEachSubcommandsTable) {
  const std::string pack = render_help(*root().find_subcommand("pack"), "kavc pack");
  const std::string compile = render_help(*root().find_subcommand("compile"), "kavc compile");
  EXPECT_NE(pack.find("      --kba\n          Target has KBA acceleration\n"), std::string::npos);
  // The same flag has no help text in compile. Its help line still holds the ten spaces of indent,
  // since trimming applies only to the end of the page.
  EXPECT_NE(compile.find("      --kba\n          \n"), std::string::npos);
  const std::string build = render_help(*root().find_subcommand("build"), "kavc build");
  // The default follows the help text after one space; for --pixel-format below, which has no
  // text, the brackets start the line.
  const std::size_t scene_id = build.find("--scene-id <SCENE_ID>\n          Scene id stored in SCENE_META [default: 0]");
  ASSERT_NE(scene_id, std::string::npos);
  // Own options appear in the order of their definition, not alphabetically: --debug comes after
  // --scene-id.
  EXPECT_LT(build.find("--disable-animation-deflate"), scene_id);
  EXPECT_GT(build.find("--debug"), scene_id);
  const std::string diagnose = render_help(*root().find_subcommand("diagnose"), "kavc diagnose");
  EXPECT_NE(diagnose.find("--pixel-format <PIXEL_FORMAT>\n          [default: rgb565] [possible values: rgb565, rgb888]"),
            std::string::npos);
}

TEST(RenderUsage, NamesRequiredOptionsAndPositionals) {
  const CommandDef& rl = *root().find_subcommand("runtime-link");
  // Required options come before positionals, and "[OPTIONS]" stands for the optional ones only.
  EXPECT_EQ(render_usage(rl, "kavc runtime-link", {}, declared_required(rl)),
            "Usage: kavc runtime-link [OPTIONS] --output <OUTPUT> --report <REPORT> <BUNDLES>...");
  const CommandDef& diff = *root().find_subcommand("bundle-diff");
  EXPECT_EQ(render_usage(diff, "kavc bundle-diff", {}, declared_required(diff)),
            "Usage: kavc bundle-diff [OPTIONS] <OLD_BUNDLE> <NEW_BUNDLE>");
}

TEST(ArgDisplay, ShowsNamesAsMessagesDo) {
  const CommandDef& pack = *root().find_subcommand("pack");
  EXPECT_EQ(arg_display(*pack.find_arg("output")), "--output <OUTPUT>");
  EXPECT_EQ(arg_display(*pack.find_arg("psram")), "--psram");
  // The brackets follow the definition: pack can run without scenes, whereas build needs its one
  // scene and shows "<SCENE>".
  EXPECT_EQ(arg_display(*pack.find_arg("scenes")), "[SCENES]...");
  EXPECT_EQ(arg_display(*root().find_subcommand("build")->find_arg("scene")), "<SCENE>");
}

}  // namespace
}  // namespace kav::cli
