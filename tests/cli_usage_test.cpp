// The command-line surface as users meet it: usage errors, help and version,
// with their exit statuses and streams.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

// Begins with two newlines, so the expected texts in the table stop right after their usage line
// without a newline of their own. The hint belongs to argument errors: a failure raised by a
// command's handler carries no such ending.
constexpr const char* kTryHelp = "\n\nFor more information, try '--help'.\n";

// Names the one stream a run may write to; check() demands that the other stay empty.
enum class Stream { Out, Err };

// An aggregate filled by position, so the braces in the tables follow the order args, status,
// stream, text. Inserting or moving a field means revisiting each initialiser.
struct UsageCase {
  std::vector<std::string> args;
  int status;
  Stream stream;
  std::string text;  ///< the whole text of that stream; the other stream stays empty
};

// Runs kavc once and compares the complete stream, not a fragment, so a changed line wrap, an
// extra blank line or a missing final newline fails. It uses EXPECT rather than ASSERT, so one
// wrong row still lets the following rows run.
void check(const UsageCase& c) {
  std::string line;
  // Joins the arguments into a label for the trace below. All rows fail on the same EXPECT lines,
  // so without this label a failure would not say which command line caused it.
  for (const auto& a : c.args) line += a + " ";
  SCOPED_TRACE(line);
  RunResult r = run_kavc(c.args);
  EXPECT_EQ(r.status, c.status);
  // Each branch also pins the opposite stream to the empty string, so a message printed on both
  // streams, or a stray log line, fails even when the expected text is right.
  if (c.stream == Stream::Err) {
    EXPECT_EQ(r.err, c.text);
    EXPECT_EQ(r.out, "");
  } else {
    EXPECT_EQ(r.out, c.text);
    EXPECT_EQ(r.err, "");
  }
}

// Each row gives the exact message for one command line. Rows for a missing required argument show
// a usage line that spells out the needed arguments, such as "--output <OUTPUT> <MEMBERS>..." for
// bundle, while rows for an invalid value show the general form with [OPTIONS].
TEST(CliUsage, UsageErrorsEndWithStatusTwoOnStandardError) {
  // A std::string copy is needed because the adjacent literals of a row merge into one array
  // first, and an array of characters plus a const char* would not compile.
  const std::string t = kTryHelp;
  // Numeric rows sit just past a limit: 65536 against 0..=65535, 256 against 1..=255, and
  // 18446744073709551616, which is 2^64, one more than a 64-bit unsigned integer holds. The cache
  // option is accepted on both sides of the subcommand, and the usage line follows it: "kavc
  // [OPTIONS] <COMMAND>" when it stands before docs, "kavc docs [OPTIONS]" when it stands after.
  // -o followed by --output counts as the same option given twice, and the byte 0xFF can never
  // occur in valid UTF-8.
  const UsageCase cases[] = {
      {{"cmpile"}, 2, Stream::Err,
       "error: unrecognized subcommand 'cmpile'\n\n  tip: some similar subcommands exist: 'compatibility', "
       "'compile'\n\nUsage: kavc [OPTIONS] <COMMAND>" + t},
      {{"--encoding-cache-bytes", "0"}, 2, Stream::Err,
       "error: 'kavc' requires a subcommand but one was not provided\n  [subcommands: authoring, asset-info, "
       "features, bundle-info, assets, compatibility, doctor, diagnose, bundle, runtime-link, font-link, pack, "
       "compile, build, svg-info, schema, analyze, docs, inventory, cards, api, verify, bundle-diff, image-audit, "
       "oxa-convert, oxa4-export, i18n, migrate-scan, daemon, help]\n\nUsage: kavc [OPTIONS] <COMMAND>" + t},
      {{"--encoding-cache-bytes", "32MiB", "docs"}, 2, Stream::Err,
       "error: invalid value '32MiB' for '--encoding-cache-bytes <ENCODING_CACHE_BYTES>': invalid digit found in "
       "string\n\nUsage: kavc [OPTIONS] <COMMAND>" + t},
      {{"--encoding-cache-bytes=", "docs"}, 2, Stream::Err,
       "error: invalid value '' for '--encoding-cache-bytes <ENCODING_CACHE_BYTES>': cannot parse integer from "
       "empty string\n\nUsage: kavc [OPTIONS] <COMMAND>" + t},
      {{"docs", "--encoding-cache-bytes", "18446744073709551616"}, 2, Stream::Err,
       "error: invalid value '18446744073709551616' for '--encoding-cache-bytes <ENCODING_CACHE_BYTES>': number "
       "too large to fit in target type\n\nUsage: kavc docs [OPTIONS]" + t},
      {{"compile", "-V"}, 2, Stream::Err,
       "error: unexpected argument '-V' found\n\n  tip: to pass '-V' as a value, use '-- -V'\n\nUsage: kavc "
       "compile [OPTIONS] [SCENES]..." + t},
      {{"compile", "a.json", "--animation-deflate", "--disable-animation-deflate"}, 2, Stream::Err,
       "error: the argument '--animation-deflate' cannot be used with '--disable-animation-deflate'\n\nUsage: kavc "
       "compile --animation-deflate <SCENES>..." + t},
      {{"compile", "--inspect"}, 2, Stream::Err,
       "error: the following required arguments were not provided:\n  --api-header <API_HEADER>\n\nUsage: kavc "
       "compile --api-header <API_HEADER> --inspect [SCENES]..." + t},
      {{"build"}, 2, Stream::Err,
       "error: the following required arguments were not provided:\n  <SCENE>\n\nUsage: kavc build <SCENE>" + t},
      {{"build", "a.json", "b.json"}, 2, Stream::Err,
       "error: unexpected argument 'b.json' found\n\nUsage: kavc build [OPTIONS] <SCENE>" + t},
      {{"build", "a.json", "--scene-id", "65536"}, 2, Stream::Err,
       "error: invalid value '65536' for '--scene-id <SCENE_ID>': 65536 is not in 0..=65535\n\nUsage: kavc build "
       "[OPTIONS] <SCENE>" + t},
      {{"build", "a.json", "--locale", "en"}, 2, Stream::Err,
       "error: unexpected argument '--locale' found\n\n  tip: to pass '--locale' as a value, use '-- "
       "--locale'\n\nUsage: kavc build <SCENE>" + t},
      {{"pack", "--psram", "--psram"}, 2, Stream::Err,
       "error: the argument '--psram' cannot be used multiple times\n\nUsage: kavc pack [OPTIONS] [SCENES]..." + t},
      {{"pack", "-o", "a.kavb", "--output", "b.kavb"}, 2, Stream::Err,
       "error: the argument '--output <OUTPUT>' cannot be used multiple times\n\nUsage: kavc pack [OPTIONS] "
       "[SCENES]..." + t},
      {{"pack", "--psram=yes"}, 2, Stream::Err,
       "error: unexpected value 'yes' for '--psram' found; no more were expected\n\nUsage: kavc pack --psram "
       "[SCENES]..." + t},
      {{"pack", "-o", ""}, 2, Stream::Err,
       "error: a value is required for '--output <OUTPUT>' but none was supplied\n\nUsage: kavc pack [OPTIONS] "
       "[SCENES]..." + t},
      {{"pack", "--list-max-slots=-1"}, 2, Stream::Err,
       "error: invalid value '-1' for '--list-max-slots <LIST_MAX_SLOTS>': expected 1..65535\n\nUsage: kavc pack "
       "[OPTIONS] [SCENES]..." + t},
      {{"pack", "--font-codec", "A8"}, 2, Stream::Err,
       "error: invalid value 'A8' for '--font-codec <FONT_CODEC>'\n  [possible values: a8, a8_rle]\n\nUsage: kavc "
       "pack [OPTIONS] [SCENES]..." + t},
      {{"pack", "--image-cache-bytes", "12k"}, 2, Stream::Err,
       "error: invalid value '12k' for '--image-cache-bytes <IMAGE_CACHE_BYTES>': invalid digit found in "
       "string\n\nUsage: kavc pack [OPTIONS] [SCENES]..." + t},
      {{"pack", "--platform-soc", "\xFF"}, 2, Stream::Err,
       "error: invalid UTF-8 was detected in one or more arguments\n\nUsage: kavc pack [OPTIONS] [SCENES]..." + t},
      {{"diagnose"}, 2, Stream::Err,
       "error: the following required arguments were not provided:\n  <SCENES>...\n\nUsage: kavc diagnose "
       "<SCENES>..." + t},
      {{"diagnose", "--context", "c.context.json", "--i18n", "cat.json", "--locale", "en"}, 2, Stream::Err,
       "error: the argument '--context <PATH>' cannot be used with '--i18n <I18N>'\n\nUsage: kavc diagnose "
       "--context <PATH> --locale <LOCALE> [SCENES]..." + t},
      {{"diagnose", "a.json", "--pixel-format", "argb8888"}, 2, Stream::Err,
       "error: invalid value 'argb8888' for '--pixel-format <PIXEL_FORMAT>'\n  [possible values: rgb565, rgb888]\n\n  "
       "tip: a similar value exists: 'rgb888'\n\nUsage: kavc diagnose [OPTIONS] [SCENES]..." + t},
      {{"bundle", "a.ksb"}, 2, Stream::Err,
       "error: the following required arguments were not provided:\n  --output <OUTPUT>\n\nUsage: kavc bundle "
       "--output <OUTPUT> <MEMBERS>..." + t},
      {{"font-link", "--output-dir", "d", "--catalog", "c", "--materialize", "m"}, 2, Stream::Err,
       "error: the argument '--catalog <CATALOG>' cannot be used with '--materialize <MATERIALIZE>'\n\nUsage: kavc "
       "font-link --output-dir <OUTPUT_DIR> --catalog <CATALOG> [APPS]..." + t},
      {{"asset-info", "f.ttf", "--text", "hi"}, 2, Stream::Err,
       "error: the following required arguments were not provided:\n  --font-size <FONT_SIZE>\n\nUsage: kavc "
       "asset-info --text <TEXT> --font-size <FONT_SIZE> <SOURCE>" + t},
      {{"asset-info", "f.ttf", "--text", "hi", "--font-size", "256"}, 2, Stream::Err,
       "error: invalid value '256' for '--font-size <FONT_SIZE>': 256 is not in 1..=255\n\nUsage: kavc asset-info "
       "[OPTIONS] <SOURCE>" + t},
      {{"cards", "--list", "--brief"}, 2, Stream::Err,
       "error: the argument '--list' cannot be used with '--brief'\n\nUsage: kavc cards --list [WIDGET]..." + t},
      {{"svg-info", "a.svg", "--element"}, 2, Stream::Err,
       "error: a value is required for '--element <ELEMENT>' but none was supplied\n\nUsage: kavc svg-info "
       "[OPTIONS] <SOURCE>" + t},
      {{"oxa-convert", "in.oxa", "--max-fps", "65536"}, 2, Stream::Err,
       "error: invalid value '65536' for '--max-fps <MAX_FPS>': 65536 is not in 0..=65535\n\nUsage: kavc "
       "oxa-convert [OPTIONS] <INPUT>" + t},
      {{"oxa4-export", "in.gif"}, 2, Stream::Err,
       "error: the following required arguments were not provided:\n  --output <OUTPUT>\n\nUsage: kavc oxa4-export "
       "--output <OUTPUT> <INPUT>" + t},
      {{"i18n", "extrct"}, 2, Stream::Err,
       "error: unrecognized subcommand 'extrct'\n\n  tip: a similar subcommand exists: 'extract'\n\nUsage: kavc "
       "i18n [OPTIONS] <COMMAND>" + t},
      {{"i18n", "codegen", "--i18n", "cat.json"}, 2, Stream::Err,
       "error: the following required arguments were not provided:\n  --output <OUTPUT>\n\nUsage: kavc i18n codegen "
       "--i18n <I18N> --output <OUTPUT>" + t},
      {{"daemon", "--stdio"}, 2, Stream::Err,
       "error: unexpected argument '--stdio' found\n\nUsage: kavc daemon [OPTIONS]" + t},
      {{"compatibility", "x.json"}, 2, Stream::Err,
       "error: unexpected argument 'x.json' found\n\nUsage: kavc compatibility [OPTIONS]" + t},
  };
  for (const UsageCase& c : cases) check(c);
}

// Asking for help or the version is a success, so the status is 0 and the text goes to standard
// output. The version is a literal here, so raising it means editing both spellings below.
TEST(CliUsage, VersionAndHelpGoToStandardOutput) {
  check({{"-V"}, 0, Stream::Out, "kavc 0.13.0\n"});
  check({{"--version"}, 0, Stream::Out, "kavc 0.13.0\n"});
  // Kept in a variable because the other spellings of help, and the bare run at the end, are
  // compared with this same text.
  RunResult help = run_kavc({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Takes the text up to the first newline. Were there no newline, find would return npos and
  // substr the whole text, so the comparison would still be meaningful.
  EXPECT_EQ(help.out.substr(0, help.out.find('\n')), "MUB-KAV scene compiler for kelt microcontrollers");
  // The spaces after a name are part of the expectation. Names are padded to 15 characters, two
  // more than the longest, compatibility with 13, so authoring (9) gets six spaces. A longer
  // subcommand name would shift the column and break these strings.
  EXPECT_NE(help.out.find("\nUsage: kavc [OPTIONS] <COMMAND>\n\nCommands:\n  authoring      "), std::string::npos);
  // The two rows are searched as one string, which also proves that help directly follows daemon
  // in the list.
  EXPECT_NE(help.out.find("  daemon         Start stdio JSON-lines daemon for editor integration\n  help           "
                          "Print this message or the help of the given subcommand(s)\n"),
            std::string::npos);
  // The option and its description are matched together, with the description on its own line
  // indented by ten spaces.
  EXPECT_NE(help.out.find("      --encoding-cache-bytes <ENCODING_CACHE_BYTES>\n          Compiler encoding-cache "
                          "budget in bytes (default: 32 MiB; 0 disables retention)\n"),
            std::string::npos);
  // The short flag and the help subcommand must give the identical text, so it is enough to check
  // the content once, on the --help output.
  EXPECT_EQ(run_kavc({"-h"}).out, help.out);
  EXPECT_EQ(run_kavc({"help"}).out, help.out);

  // A bare kavc prints the same help, but as a usage error.
  RunResult bare = run_kavc({});
  // Having no arguments at all differs from having options but no subcommand: the table above
  // expects a short error with a list of subcommands for "--encoding-cache-bytes 0", while here
  // the whole help appears on standard error.
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, help.out);
}

// Checks three ways to the same help text: the subcommand with --help, with -h, and named after
// help. The first line has to be the subcommand's description.
TEST(CliUsage, EverySubcommandHasItsHelp) {
  // Holds the same names as the subcommand list in the usage-error table, except help itself.
  // Nothing compares the two, so a new subcommand has to be entered in both by hand.
  const std::pair<const char*, const char*> subcommands[] = {
      {"authoring", "Query source semantics or produce a component-detach candidate without writing files"},
      {"asset-info", "Inspect image, video or font metadata using the compiler decoders; --validate checks content"},
      {"features", "Explain link requirements and safe configuration candidates without writing files"},
      {"bundle-info", "Inspect final bundles and optionally check a declared release set"},
      {"assets", "Export preprocessed external images/animation frames and a typed header"},
      {"compatibility", "Report the compiler/runtime compatibility contract as JSON"},
      {"doctor", "Print compiler contract, sidecar commands, and optional scene inventory"},
      {"diagnose", "Emit structured diagnostics for scene files"},
      {"bundle", "Package existing KSB/KRB/KFB members into a KAVB bundle"},
      {"runtime-link", "Derive optional runtime link roots from final application/asset bundles"},
      {"font-link", "Externalize and materialize shared font catalog members"},
      {"pack", "Compile multiple scenes into a single KAVB bundle"},
      {"compile", "Compile one scene, or link multiple scenes through a shared resource registry"},
      {"build", "Compile a single scene to KSB + resources"},
      {"svg-info", "Inspect SVG compatibility, named parts, bounds and cache estimates"},
      {"schema", "Export widget schema"},
      {"analyze", "Analyze scene authoring constructs and their references"},
      {"docs", "Generate authoring reference documentation"},
      {"inventory", "Component/composite/tech-debt inventory report"},
      {"cards", "Compact widget cards for agent authoring"},
      {"api", "Compile scenes in-memory and print generated C API signatures (no CMake required)"},
      {"verify", "Verify an application compile context or standalone scenes/profile without writing artifacts"},
      {"bundle-diff",
       "Compare two compiled .kavb bundles for byte deltas, binding/callback breaks, and OTA compatibility"},
      {"image-audit",
       "Audit static images referenced by scenes across store/auto/lossless/size codecs on an MUB profile"},
      {"oxa-convert",
       "Statically transcode Classic OXA/OXB or OXA4 into native MUB-KAV animations (no runtime OXA decoder needed)"},
      {"oxa4-export", "Export an animation as a standalone OXA4 file for mub_kav_play_file()"},
      {"i18n", "Compile-time multi-language tools: extract, check, charset, and zero-alloc C header codegen"},
      {"migrate-scan", "Scan an LVGL C/C++ project for MUB-KAV migration readiness and emit skeleton scene JSONs"},
      {"daemon", "Start stdio JSON-lines daemon for editor integration"},
  };
  for (const auto& [name, about] : subcommands) {
    // Names the subcommand in any failure, since all rows share the checks below.
    SCOPED_TRACE(name);
    RunResult r = run_kavc({name, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Compares contents, not pointers, because the left side is a std::string even though about is
    // a const char*.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), about);
    // Matches only a prefix: "Usage: kavc bundle" would also be found in the help of bundle-info.
    // The comparison of the first line is what tells such commands apart.
    EXPECT_NE(r.out.find("\nUsage: kavc " + std::string(name)), std::string::npos);
    // The cache budget is a global option, so it has to be listed in the help of each subcommand
    // and not only at the top level.
    EXPECT_NE(r.out.find("--encoding-cache-bytes <ENCODING_CACHE_BYTES>"), std::string::npos);
    EXPECT_EQ(run_kavc({"help", name}).out, r.out);
    EXPECT_EQ(run_kavc({name, "-h"}).out, r.out);
  }
  // The subcommands of i18n get the same treatment one level down, where the usage line has to
  // carry both names, as in "kavc i18n extract".
  const std::pair<const char*, const char*> nested[] = {
      {"extract", "Extract $i18n:<key> references (and optionally static literal texts) from scene files"},
      {"check", "Audit catalog completeness, printf/brace placeholder parity, and pixel-width overflow"},
      {"charset", "Export sorted deduplicated UTF-8 charset covering selected locales (for font_charset_file)"},
      {"codegen", "Generate a zero-allocation, Flash-resident C99/C11 multi-language string table header"},
  };
  for (const auto& [name, about] : nested) {
    SCOPED_TRACE(name);
    RunResult r = run_kavc({"i18n", name, "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), about);
    EXPECT_NE(r.out.find("\nUsage: kavc i18n " + std::string(name)), std::string::npos);
    // Help for a nested command can be asked from the group or from the top level with the full
    // path; both have to reach the same text.
    EXPECT_EQ(run_kavc({"i18n", "help", name}).out, r.out);
    EXPECT_EQ(run_kavc({"help", "i18n", name}).out, r.out);
  }
}

// A command group without its subcommand behaves like a bare kavc: its help appears, but on
// standard error and with status 2.
TEST(CliUsage, BareI18nPrintsItsHelpAsAUsageError) {
  RunResult bare = run_kavc({"i18n"});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, run_kavc({"i18n", "--help"}).out);
  // Pins the first line as well, because the equality above would also hold if both runs printed
  // nothing.
  EXPECT_EQ(bare.err.substr(0, bare.err.find('\n')),
            "Compile-time multi-language tools: extract, check, charset, and zero-alloc C header codegen");
}

// Compares the group's help in full, so the order of its commands, their alignment and the options
// section are all fixed. The last case covers help about help, whose text has an arguments section
// but no options section.
TEST(CliUsage, HelpOfACommandGroupListsItsSubcommands) {
  const std::string i18n =
      "Compile-time multi-language tools: extract, check, charset, and zero-alloc C header codegen\n\n"
      "Usage: kavc i18n [OPTIONS] <COMMAND>\n\n"
      "Commands:\n"
      "  extract  Extract $i18n:<key> references (and optionally static literal texts) from scene files\n"
      "  check    Audit catalog completeness, printf/brace placeholder parity, and pixel-width overflow\n"
      "  charset  Export sorted deduplicated UTF-8 charset covering selected locales (for font_charset_file)\n"
      "  codegen  Generate a zero-allocation, Flash-resident C99/C11 multi-language string table header\n"
      "  help     Print this message or the help of the given subcommand(s)\n\n"
      "Options:\n"
      "      --encoding-cache-bytes <ENCODING_CACHE_BYTES>\n"
      "          Compiler encoding-cache budget in bytes (default: 32 MiB; 0 disables retention)\n"
      "  -h, --help\n          Print help\n";
  check({{"help", "i18n"}, 0, Stream::Out, i18n});
  check({{"i18n", "--help"}, 0, Stream::Out, i18n});
  check({{"help", "help"}, 0, Stream::Out,
         "Print this message or the help of the given subcommand(s)\n\nUsage: kavc help [COMMAND]...\n\n"
         "Arguments:\n  [COMMAND]...  Print help for the subcommand(s)\n"});
}

// The same target option can be described in one command's help and not in another's. Each row
// holds the option line and its description, so a match proves the pair, and a miss proves only
// that the described form is absent.
TEST(CliUsage, HelpShowsWhichTargetFlagsCarryTexts) {
  const std::string pack = run_kavc({"pack", "--help"}).out;
  const std::string compile = run_kavc({"compile", "--help"}).out;
  for (const char* row : {"      --psram\n          Target has PSRAM\n",
                          "      --hardware-jpeg\n          Target has hardware JPEG decoder\n",
                          "      --kba\n          Target has KBA acceleration\n",
                          "      --dma2d\n          Target has DMA2D acceleration\n",
                          "      --image-cache-bytes <IMAGE_CACHE_BYTES>\n          Image cache budget override "
                          "(bytes)\n"}) {
    SCOPED_TRACE(row);
    EXPECT_NE(pack.find(row), std::string::npos);
    // Does not say that compile lacks the option, only that it does not show it with this
    // description.
    EXPECT_EQ(compile.find(row), std::string::npos);
  }
  // Here the default directly follows the option line, so compile shows no description for the
  // pixel format.
  EXPECT_NE(compile.find("      --pixel-format <PIXEL_FORMAT>\n          [default: rgb565]\n"), std::string::npos);
  // These options do have their texts in compile, each ending with its default. Changing a default
  // in the program changes the row, for example "[default: 32]" for the list slots.
  for (const char* row : {"      --list-max-slots <LIST_MAX_SLOTS>\n          Target recycled-row slot capacity "
                          "[default: 32]\n",
                          "      --list-text-slots <LIST_TEXT_SLOTS>\n          Target dynamic-text slots per "
                          "recycled row [default: 4]\n",
                          "      --instance-states-per-slot <INSTANCE_STATES_PER_SLOT>\n          Target state "
                          "slots per template instance [default: 8]\n",
                          "      --max-dynamic-image-targets <MAX_DYNAMIC_IMAGE_TARGETS>\n          Target "
                          "simultaneous runtime image target limit [default: 32]\n",
                          "      --max-font-packs <MAX_FONT_PACKS>\n          Maximum distinct (font, size) "
                          "packs in a scene or linked bundle [default: 32]\n"}) {
    SCOPED_TRACE(row);
    // Prints the whole help on failure, since a failed search alone would not show how the actual
    // row differs.
    EXPECT_NE(compile.find(row), std::string::npos) << compile;
  }
  EXPECT_NE(compile.find("      --project-max-scenes <PROJECT_MAX_SCENES>\n          [default: 0]\n"),
            std::string::npos);
}

TEST(CliUsage, TheProjectLimitsAreListedInTheirFixedOrderByEveryCompilingCommand) {
  // The requirement counters' table makes these rows; help lists instance states before glyph
  // runs, as it always has.
  std::string block;
  // The order of this list is the expected order of the rows, because the block built from it is
  // searched for as a single string.
  for (const char* name : {"max-scenes", "max-lists", "list-max-slots", "list-text-slots", "text-slots",
                           "dynamic-image-slots", "component-instances", "stack-view-max-depth",
                           "instance-states-per-slot", "glyph-run-slots", "max-asset-anims"}) {
    // Derives the value name from the option name: max-scenes becomes PROJECT_max-scenes and then
    // PROJECT_MAX_SCENES. The underscore already in the prefix passes through toupper unchanged.
    std::string value = std::string("PROJECT_") + name;
    // The cast to unsigned char is required by toupper, whose behaviour is undefined for negative
    // values other than EOF.
    for (char& c : value) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    block += "      --project-" + std::string(name) + " <" + value + ">\n          [default: 0]\n";
  }
  for (const char* command : {"pack", "compile", "build", "verify"}) {
    SCOPED_TRACE(command);
    const RunResult help = run_kavc({"help", command});
    EXPECT_EQ(help.status, 0);
    // One search for the joined block requires the rows to be adjacent as well as ordered; a row
    // inserted between two of them fails here.
    EXPECT_NE(help.out.find(block), std::string::npos) << help.out;
    // No s.json is created by this test, so the bad number has to be reported while the arguments
    // are parsed, before the scene matters. Only the first line of the message is compared, as the
    // usage line after it names the command.
    const RunResult bad = run_kavc({command, "s.json", "--project-glyph-run-slots", "x"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("error: invalid value 'x' for '--project-glyph-run-slots <PROJECT_GLYPH_RUN_SLOTS>': "
                           "invalid digit found in string\n"),
              std::string::npos)
        << bad.err;
  }
}

TEST(CliUsage, AnAssetsOutputThatIsNoBundleFailsAsACommand) {
  // The arguments parse; the handler refuses the output (status 1), never as a usage error,
  // and writes nothing to stdout.
  check({{"assets", "m.json", "--output", "x"}, 1, Stream::Err, "Error: external asset output must end in .kavb\n"});
}

}  // namespace
}  // namespace kav::e2e
