/*
 * Runs the parser on the real command table and pins what a user sees: exact error texts, accepted
 * calls, help and version output, raw bytes, "--" and global options. Most tests are tables of
 * command lines that words() splits and parse() runs against one shared root. A change to a
 * command's options, names or help can therefore fail these tests without any change to the
 * parser.
 */
#include "cli/options/parser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/options/command_table.h"

namespace kav::cli {
namespace {

// Splits at whitespace and knows no quoting. An empty line gives no arguments at all, which is how
// the bare call is tested. An empty argument cannot be written this way, so tests that need one
// pass a vector to parse().
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

ParseOutcome parse(const std::vector<std::string>& args) {
  // Built on the first call and reused by the tests after it. That works because the table is
  // const and each parse writes to a Matches of its own.
  static const CommandDef root = build_top_level_command();
  return parse_command_line(root, args);
}

// Repeats the closing hint instead of sharing the parser's constant, which is local to its source
// file. A change of the wording there thus shows up here.
constexpr std::string_view kTry = "\n\nFor more information, try '--help'.\n";

// Compares whole texts, so blank lines, the order of tips and the usage line are all part of the
// contract.
TEST(ParseCommandLine, UsageErrorsPrintTheExactText) {
  struct Case {
    std::string args;
    // The expected text without the closing hint, which the loop appends to each row.
    std::string text;
  };
  // The usage line shows which level refused the input. "--encoding-cache-bytes 32MiB daemon"
  // fails before daemon is read and gets the root's line, while "daemon --encoding-cache-bytes"
  // runs out of arguments inside the child and gets "kavc daemon [OPTIONS]". In the two verify
  // rows with --context, the argument given first is the one named first in the message and kept
  // in the usage line.
  const Case cases[] = {
      {"cmpile",
       "error: unrecognized subcommand 'cmpile'\n\n  tip: some similar subcommands exist: 'compatibility', "
       "'compile'\n\nUsage: kavc [OPTIONS] <COMMAND>"},
      {"xyz", "error: unrecognized subcommand 'xyz'\n\nUsage: kavc [OPTIONS] <COMMAND>"},
      {"--encoding-cache-bytes 32MiB daemon",
       "error: invalid value '32MiB' for '--encoding-cache-bytes <ENCODING_CACHE_BYTES>': invalid digit found in "
       "string\n\nUsage: kavc [OPTIONS] <COMMAND>"},
      {"--encoding-cache-bytes= daemon",
       "error: invalid value '' for '--encoding-cache-bytes <ENCODING_CACHE_BYTES>': cannot parse integer from "
       "empty string\n\nUsage: kavc [OPTIONS] <COMMAND>"},
      {"--encoding-cache-bytes 18446744073709551616 daemon",
       "error: invalid value '18446744073709551616' for '--encoding-cache-bytes <ENCODING_CACHE_BYTES>': number too "
       "large to fit in target type\n\nUsage: kavc [OPTIONS] <COMMAND>"},
      {"daemon --encoding-cache-bytes",
       "error: a value is required for '--encoding-cache-bytes <ENCODING_CACHE_BYTES>' but none was supplied\n\nUsage: "
       "kavc daemon [OPTIONS]"},
      {"compile -V",
       "error: unexpected argument '-V' found\n\n  tip: to pass '-V' as a value, use '-- -V'\n\nUsage: kavc "
       "compile [OPTIONS] [SCENES]..."},
      {"compile a.json --animation-deflate --disable-animation-deflate",
       "error: the argument '--animation-deflate' cannot be used with '--disable-animation-deflate'\n\nUsage: kavc "
       "compile --animation-deflate <SCENES>..."},
      {"build", "error: the following required arguments were not provided:\n  <SCENE>\n\nUsage: kavc build <SCENE>"},
      {"build a.json b.json", "error: unexpected argument 'b.json' found\n\nUsage: kavc build [OPTIONS] <SCENE>"},
      {"build a.json --scene-id 65536",
       "error: invalid value '65536' for '--scene-id <SCENE_ID>': 65536 is not in 0..=65535\n\nUsage: kavc build "
       "[OPTIONS] <SCENE>"},
      {"build a.json --depfile d",
       "error: unexpected argument '--depfile' found\n\n  tip: a similar argument exists: '--profile'\n\nUsage: "
       "kavc build --profile <PROFILE> <SCENE>"},
      {"build a.json --zzz", "error: unexpected argument '--zzz' found\n\n  tip: to pass '--zzz' as a value, use "
                             "'-- --zzz'\n\nUsage: kavc build <SCENE>"},
      {"pack --psram --psram",
       "error: the argument '--psram' cannot be used multiple times\n\nUsage: kavc pack [OPTIONS] [SCENES]..."},
      {"pack -o a --output b",
       "error: the argument '--output <OUTPUT>' cannot be used multiple times\n\nUsage: kavc pack [OPTIONS] "
       "[SCENES]..."},
      {"pack --psram=yes",
       "error: unexpected value 'yes' for '--psram' found; no more were expected\n\nUsage: kavc pack --psram "
       "[SCENES]..."},
      {"pack -o=", "error: a value is required for '--output <OUTPUT>' but none was supplied\n\nUsage: kavc pack "
                   "[OPTIONS] [SCENES]..."},
      {"pack --list-max-slots=-1",
       "error: invalid value '-1' for '--list-max-slots <LIST_MAX_SLOTS>': expected 1..65535\n\nUsage: kavc pack "
       "[OPTIONS] [SCENES]..."},
      {"pack --font-codec A8",
       "error: invalid value 'A8' for '--font-codec <FONT_CODEC>'\n  [possible values: a8, a8_rle]\n\nUsage: kavc "
       "pack [OPTIONS] [SCENES]..."},
      {"pack --font-codec a8-rle",
       "error: invalid value 'a8-rle' for '--font-codec <FONT_CODEC>'\n  [possible values: a8, a8_rle]\n\n  tip: a "
       "similar value exists: 'a8_rle'\n\nUsage: kavc pack [OPTIONS] [SCENES]..."},
      {"pack --image-cache-bytes 4294967296",
       "error: invalid value '4294967296' for '--image-cache-bytes <IMAGE_CACHE_BYTES>': 4294967296 is not in "
       "0..=4294967295\n\nUsage: kavc pack [OPTIONS] [SCENES]..."},
      {"compile --inspect",
       "error: the following required arguments were not provided:\n  --api-header <API_HEADER>\n\nUsage: kavc "
       "compile --api-header <API_HEADER> --inspect [SCENES]..."},
      {"compile --i18n cat.json",
       "error: the following required arguments were not provided:\n  --locale <LOCALE>\n\nUsage: kavc compile "
       "--i18n <I18N> --locale <LOCALE> [SCENES]..."},
      {"compile --locale en",
       "error: the following required arguments were not provided:\n  --i18n <I18N>\n\nUsage: kavc compile "
       "--locale <LOCALE> --i18n <I18N> [SCENES]..."},
      {"diagnose", "error: the following required arguments were not provided:\n  <SCENES>...\n\nUsage: kavc "
                   "diagnose <SCENES>..."},
      {"diagnose --context c --psram",
       "error: the argument '--context <PATH>' cannot be used with '--psram'\n\nUsage: kavc diagnose --context "
       "<PATH> [SCENES]..."},
      // A context settles the target, the encodings and the slots for verify as for diagnose.
      {"verify --context c --animation-deflate",
       "error: the argument '--context <PATH>' cannot be used with '--animation-deflate'\n\nUsage: kavc verify "
       "--context <PATH> [SCENES]..."},
      {"verify --max-font-packs 8 --context c",
       "error: the argument '--max-font-packs <MAX_FONT_PACKS>' cannot be used with '--context <PATH>'\n\nUsage: "
       "kavc verify --max-font-packs <MAX_FONT_PACKS> [SCENES]..."},
      {"diagnose a.json --pixel-format RGB565",
       "error: invalid value 'RGB565' for '--pixel-format <PIXEL_FORMAT>'\n  [possible values: rgb565, "
       "rgb888]\n\nUsage: kavc diagnose [OPTIONS] [SCENES]..."},
      {"i18n extrct",
       "error: unrecognized subcommand 'extrct'\n\n  tip: a similar subcommand exists: 'extract'\n\nUsage: kavc "
       "i18n [OPTIONS] <COMMAND>"},
      {"i18n --encoding-cache-bytes 0",
       "error: 'kavc i18n' requires a subcommand but one was not provided\n  [subcommands: extract, check, charset, "
       "codegen, help]\n\nUsage: kavc i18n [OPTIONS] <COMMAND>"},
      {"authoring s.json --object o",
       "error: the following required arguments were not provided:\n  <--property <PROPERTY>|--runtime-property "
       "<RUNTIME_PROPERTY>>\n\nUsage: kavc authoring --object <OBJECT> <--property <PROPERTY>|--runtime-property "
       "<RUNTIME_PROPERTY>> <SCENE>"},
      {"authoring s.json --object o --property p --runtime-property r",
       "error: the argument '--property <PROPERTY>' cannot be used with '--runtime-property "
       "<RUNTIME_PROPERTY>'\n\nUsage: kavc authoring --object <OBJECT> <--property <PROPERTY>|--runtime-property "
       "<RUNTIME_PROPERTY>> <SCENE>"},
      {"authoring s.json --detach 1.5",
       "error: invalid value '1.5' for '--detach <DETACH>': invalid digit found in string\n\nUsage: kavc authoring "
       "[OPTIONS] <SCENE>"},
      {"--psarm pack", "error: unexpected argument '--psarm' found\n\n  tip: 'pack --psram' exists\n\nUsage: kavc "
                       "[OPTIONS] <COMMAND>"},
      {"cards --list --guide",
       "error: the argument '--list' cannot be used with '--guide'\n\nUsage: kavc cards --list [WIDGET]..."},
      {"runtime-link a.kavb",
       "error: the following required arguments were not provided:\n  --output <OUTPUT>\n  --report "
       "<REPORT>\n\nUsage: kavc runtime-link --output <OUTPUT> --report <REPORT> <BUNDLES>..."},
      {"bundle-diff old.kavb",
       "error: the following required arguments were not provided:\n  <NEW_BUNDLE>\n\nUsage: kavc bundle-diff "
       "<OLD_BUNDLE> <NEW_BUNDLE>"},
      {"verify --budget-flash 0",
       "error: invalid value '0' for '--budget-flash <BYTES>': number would be zero for non-zero type\n\nUsage: kavc "
       "verify [OPTIONS] [SCENES]..."},
      {"oxa4-export in.gif -o out.oxa4 --max-fps 121",
       "error: invalid value '121' for '--max-fps <MAX_FPS>': 121 is not in 0..=120\n\nUsage: kavc oxa4-export "
       "[OPTIONS] --output <OUTPUT> <INPUT>"},
      {"compatibility extra", "error: unexpected argument 'extra' found\n\nUsage: kavc compatibility [OPTIONS]"},
      {"daemon --verbose", "error: unexpected argument '--verbose' found\n\nUsage: kavc daemon [OPTIONS]"},
  };
  for (const Case& c : cases) {
    // Adds the command line to any failure message below, since the line numbers are the same for
    // all rows.
    SCOPED_TRACE(c.args);
    ParseOutcome got = parse(words(c.args));
    // Has to be an ASSERT: std::get throws when the outcome holds Matches. A row that parses by
    // mistake ends the test here, and the rows after it are not run.
    ASSERT_TRUE(std::holds_alternative<ParseExit>(got));
    const ParseExit& exit = std::get<ParseExit>(got);
    // Usage errors share status 2 and stay off standard output, so a script that reads the output
    // does not get error text mixed in. These are EXPECTs, so one row can report several
    // differences.
    EXPECT_EQ(exit.status, 2);
    EXPECT_FALSE(exit.to_stdout);
    EXPECT_EQ(exit.text, c.text + std::string(kTry));
  }
}

// The counterpart of the error table: calls that must get through the checks for values, conflicts
// and requirements. Just the success is tested, not the values that were stored.
TEST(ParseCommandLine, AcceptsWhatThePartsAllow) {
  // Several rows sit right beside a refused one. 18446744073709551615 passes where ...616 is too
  // large, and oxa4-export takes --max-fps 120 but not 121, while oxa-convert takes 65535.
  // "compile --inspect" passes once --api-header is added. verify accepts the two animation flags
  // together that compile refuses, and --locales may be repeated where pack's --output may not.
  const char* accepted[] = {
      "compatibility",
      "daemon --encoding-cache-bytes 0",
      "--encoding-cache-bytes +4096 daemon",
      "--encoding-cache-bytes 18446744073709551615 daemon",
      "pack",
      "compile a.json --animation-deflate",
      "compile --inspect --api-header api.h",
      "compile --i18n cat.json --locale en --i18n-strict",
      "pack --kba --list-max-slots 65535 --list-text-slots +1 --instance-states-per-slot 0032",
      "pack --pixel-format argb8888 --image-cache-bytes 0",
      "diagnose --context c.context.json --format text -o r.json --fix --layout-check",
      "diagnose a.json --pixel-format rgb888 --image-cache-bytes 4294967295",
      "bundle -o out.kavb",
      "font-link --output-dir out",
      "authoring s.json --object o --property p",
      "authoring s.json --detach +7",
      "authoring s.json --verify-candidate c.json --source-version v1",
      "asset-info a.ttf --text hi --font-size 255",
      "asset-info a.png --validate",
      "doctor",
      "cards --guide --brief button",
      "api --context c.context.json",
      "verify --context c --layout-check --project-max-scenes 1",
      "verify a.json --animation-deflate --disable-animation-deflate",
      "image-audit",
      "oxa-convert in.oxa --max-fps 65535",
      "oxa4-export in.gif -o out.oxa4 --max-fps 120",
      "i18n charset --i18n cat --locales en,de --locales fr",
      "migrate-scan proj --format markdown",
      "bundle-info --expect release.json",
      "schema --format yaml",
  };
  for (const char* line : accepted) {
    SCOPED_TRACE(line);
    ParseOutcome got = parse(words(line));
    // Prints the parser's own text as the reason. FAIL() also leaves the test, so the rows after
    // the first refused one are not tried.
    if (auto* exit = std::get_if<ParseExit>(&got)) FAIL() << exit->text;
  }
}

// Separates help that was asked for from help shown because nothing was given. The first is a
// success on standard output, the second a usage error with status 2 that stays off it.
TEST(ParseCommandLine, HelpAndVersionGoToStandardOutput) {
  struct Case {
    std::string args;
    int status;
    bool to_stdout;
    // Just the beginning is compared, so the option lists further down in the help may change
    // without touching this table.
    std::string starts_with;
  };
  // Help is reachable as a flag and as a word, at the root and below it: "help i18n codegen" walks
  // two levels from the root, while "i18n help charset" starts inside i18n. The empty line and
  // "i18n" are the two bare calls.
  const Case cases[] = {
      {"-V", 0, true, "kavc 0.13.0\n"},
      {"--version", 0, true, "kavc 0.13.0\n"},
      {"--help", 0, true, "MUB-KAV scene compiler"},
      {"-h", 0, true, "MUB-KAV scene compiler"},
      {"", 2, false, "MUB-KAV scene compiler"},
      {"help compile", 0, true, "Compile one scene, or link multiple scenes through a shared resource registry\n"},
      {"compile --help", 0, true, "Compile one scene, or link multiple scenes through a shared resource registry\n"},
      {"i18n", 2, false, "Compile-time multi-language tools"},
      {"i18n help charset", 0, true, "Export sorted deduplicated UTF-8 charset"},
      {"help i18n codegen", 0, true, "Generate a zero-allocation"},
      {"i18n check -h", 0, true, "Audit catalog completeness"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ParseOutcome got = parse(words(c.args));
    ASSERT_TRUE(std::holds_alternative<ParseExit>(got));
    const ParseExit& exit = std::get<ParseExit>(got);
    EXPECT_EQ(exit.status, c.status);
    EXPECT_EQ(exit.to_stdout, c.to_stdout);
    // substr with a start of 0 cannot throw, even for an empty text. A text shorter than the
    // expected beginning simply compares unequal.
    EXPECT_EQ(exit.text.substr(0, c.starts_with.size()), c.starts_with);
  }
}

// Help takes effect as soon as it is read. The unknown flag after it is not looked at, and the
// missing scene goes unreported because validation is not reached.
TEST(ParseCommandLine, HelpIsRequestedBeforeLaterErrors) {
  ParseOutcome got = parse(words("build --help --no-such-flag"));
  ASSERT_TRUE(std::holds_alternative<ParseExit>(got));
  // Status 0 is enough to tell help from an error, since a usage error would carry 2.
  EXPECT_EQ(std::get<ParseExit>(got).status, 0);
}

TEST(ParseCommandLine, NonUtf8TextIsAUsageError) {
  // The byte 0xFF cannot occur in valid UTF-8. The option takes text, so the value is refused, and
  // the message does not repeat the offending bytes.
  ParseOutcome got = parse({"compile", "--platform-soc", "\xFF"});
  ASSERT_TRUE(std::holds_alternative<ParseExit>(got));
  EXPECT_EQ(std::get<ParseExit>(got).text,
            "error: invalid UTF-8 was detected in one or more arguments\n\nUsage: kavc compile [OPTIONS] "
            "[SCENES]...\n\nFor more information, try '--help'.\n");
  // A path may hold any bytes but must not be empty.
  EXPECT_TRUE(std::holds_alternative<Matches>(parse({"build", "\xFF.json"})));
  // An empty argument is neither an option nor a subcommand name, so it reaches the scene
  // positional and is refused there as a missing value. It does not count as an absent argument,
  // which would give the "required arguments were not provided" text instead.
  ParseOutcome empty = parse({"build", ""});
  ASSERT_TRUE(std::holds_alternative<ParseExit>(empty));
  EXPECT_EQ(std::get<ParseExit>(empty).text,
            "error: a value is required for '<SCENE>' but none was supplied\n\nUsage: kavc build [OPTIONS] "
            "<SCENE>\n\nFor more information, try '--help'.\n");
}

TEST(ParseCommandLine, DoubleDashEndsOptions) {
  // Both words after "--" look like options of pack. They must end up as scenes, in the order
  // given, and "-o" must not start waiting for a value.
  ParseOutcome got = parse({"pack", "--", "--psram", "-o"});
  ASSERT_TRUE(std::holds_alternative<Matches>(got));
  const Matches& m = std::get<Matches>(got);
  // The options belong to pack, so their values are in the nested matches and not in the root's.
  // The check comes first because the lines below dereference the pointer.
  ASSERT_NE(m.subcommand, nullptr);
  EXPECT_EQ(*m.subcommand->values("scenes"), (std::vector<std::string>{"--psram", "-o"}));
  // Shows that the flag was not recorded as well as being stored as a scene.
  EXPECT_FALSE(m.subcommand->is_present("psram"));
}

// Callers read a global option from the root's matches wherever the user wrote it.
TEST(ParseCommandLine, GlobalOptionIsTakenFromAnyDepth) {
  // The option appears before the subcommand, after it, and two levels down behind a positional.
  // In the first call the value is already at the root; in the other two it is recorded in a
  // nested level and copied up after the parse.
  for (const char* line : {"--encoding-cache-bytes 7 daemon", "daemon --encoding-cache-bytes 7",
                           "i18n extract a.json --encoding-cache-bytes 7"}) {
    SCOPED_TRACE(line);
    ParseOutcome got = parse(words(line));
    ASSERT_TRUE(std::holds_alternative<Matches>(got));
    // Asks the root through values(), not is_present(), because copying a value up does not add
    // the option to the root's list of given arguments.
    EXPECT_EQ(*std::get<Matches>(got).values("encoding_cache_bytes"), (std::vector<std::string>{"7"}));
  }
}

}  // namespace
}  // namespace kav::cli
