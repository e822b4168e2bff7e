// `kavc i18n` end to end: every subcommand on a two-locale catalog (English
// and Arabic), with the files it writes and the statuses it ends with.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

// Runs kavc as a separate program through run_kavc and checks its exit status, stdout, stderr and
// written files against literal text. A shared fixture catalog and two scenes feed the extract,
// check, charset and codegen subcommands; tests that need other input write it into their own
// temporary folder, so they don't lean on each other's files. Results go to stdout or to the -o
// file, while errors and the "wrote" summaries go to stderr. Status 0 means success, 1 bad input
// or a failed audit, and 2 a refused command line. The codegen tests also compile and run the
// generated header, so they need a working cc.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string catalog() { return fixture_path("i18n/catalog"); }
std::string home() { return fixture_path("i18n/scenes/home.json"); }
std::string about() { return fixture_path("i18n/scenes/about.json"); }

// Without -o the catalog goes to stdout and stderr stays empty. Keys from both scenes land in one
// sorted bucket, and a key that has no text is kept with an empty string instead of being dropped.
TEST(I18nExtract, PrintsTheBaseLocaleBucketWhenNothingIsWritten) {
  RunResult r = run_kavc({"i18n", "extract", home(), about()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, R"({
  "en": {
    "about.version": "Version",
    "button.save": "",
    "home.greeting": "Hello",
    "home.title": ""
  }
}
)");
  // A literal has no key of its own, so it gets one from its position: home.objects[2] is the
  // entry at index 2, counted from zero. --locale changes the bucket's name, not the texts, which
  // is why "Hello" appears under "ar".
  RunResult literals = run_kavc({"i18n", "extract", home(), "--include-literals", "--locale", "ar"});
  EXPECT_EQ(literals.status, 0) << literals.err;
  EXPECT_EQ(literals.out, R"({
  "ar": {
    "home.greeting": "Hello",
    "home.objects[2]": "Save",
    "home.title": ""
  }
}
)");
}

// Merging must add what is missing and leave the rest alone, so that a second run over its own
// output changes nothing. The target doubles as the -o file to prove exactly that.
TEST(I18nExtract, MergesIntoAnExistingCatalogAndIsStableOnARerun) {
  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  const std::string target = dir + "/out/app.json";
  // The title is nested here, while the scenes refer to it as home.title. The merge has to see
  // both spellings as one key and keep "Settings".
  write_file(target, R"({"_meta": {"fallback_locale": "en"}, "ar": {"x": "y"}, "en": {"home": {"title": "Settings"}}})");
  const std::vector<std::string> args{"i18n", "extract", home(), about(), "--merge", target, "-o", target};
  RunResult first = run_kavc(args);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "");
  // Four references are found, but home.title is already present in nested form, so 4 - 1 = 3 keys
  // are new. They are added as flat dotted keys beside the nested object, not folded into it.
  EXPECT_EQ(first.err, "kavc i18n extract: wrote " + target + " (4 extracted refs, 3 new keys in 'en')\n");
  const std::string merged = read_file(target);
  EXPECT_EQ(merged, R"({
  "_meta": {
    "fallback_locale": "en"
  },
  "ar": {
    "x": "y"
  },
  "en": {
    "about.version": "Version",
    "button.save": "",
    "home": {
      "title": "Settings"
    },
    "home.greeting": "Hello"
  }
}
)");
  // The same command now finds its four keys in place, so the count of new keys is 0 and the file
  // must match the first result byte for byte.
  RunResult second = run_kavc(args);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err, "kavc i18n extract: wrote " + target + " (4 extracted refs, 0 new keys in 'en')\n");
  EXPECT_EQ(read_file(target), merged);

  // A merge target that does not exist yet starts from an empty catalog.
  RunResult fresh = run_kavc({"i18n", "extract", about(), "--merge", dir + "/none.json", "-o", dir + "/new/cat.json"});
  // Neither none.json nor the folder "new" exists beforehand, so this also shows that kavc creates
  // the output folder.
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(read_file(dir + "/new/cat.json"), "{\n  \"en\": {\n    \"about.version\": \"Version\",\n"
                                              "    \"button.save\": \"\"\n  }\n}\n");
}

// Each case breaks one thing in an otherwise valid extract command. The command must end with
// status 1 and must not create the output file, since a half-made catalog could be taken for a
// good one.
TEST(I18nExtract, RefusesBadMergeTargetsAndLeavesNoOutput) {
  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  write_file(dir + "/broken.json", "{\"en\": ");
  write_file(dir + "/array.json", "[]");
  // An existing catalog without locales is an error, unlike a merge target that doesn't exist,
  // which counts as an empty catalog.
  write_file(dir + "/empty.json", "{}");
  write_file(dir + "/bucket.json", R"({"en": "text"})");
  std::filesystem::create_directories(dir + "/folder");
  // A FIFO is no catalog: the file gate refuses it rather than wait on it.
  ASSERT_EQ(::mkfifo((dir + "/pipe.json").c_str(), 0600), 0);
  // The extra arguments are appended to a working extract command; err is the beginning of the
  // expected message.
  struct Case {
    std::vector<std::string> extra;
    std::string err;
  };
  const Case cases[] = {
      {{"--merge", dir + "/broken.json"},
       "Error: invalid JSON in " + dir + "/broken.json\n\nCaused by:\n    EOF while parsing a value at line 1 column 7\n"},
      {{"--merge", dir + "/array.json"}, "Error: " + dir + "/array.json root must be a JSON object\n"},
      {{"--merge", dir + "/empty.json"}, "Error: i18n catalog " + dir + "/empty.json defines no locales\n"},
      {{"--merge", dir + "/bucket.json"}, "Error: locale 'en' entry must be a JSON object\n"},
      {{"--locale", "../x"}, "Error: invalid locale code \"../x\"; a locale code must be usable as a file name\n"},
      {{"--merge", dir + "/folder"}, "Error: cannot read merge target " + dir + "/folder\n"},
      {{"--merge", dir + "/pipe.json"}, "Error: cannot read merge target " + dir + "/pipe.json\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args{"i18n", "extract", home(), "-o", dir + "/out.json"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = run_kavc(args);
    EXPECT_EQ(r.status, 1);
    // Just the start is compared, so a message may go on with further detail, such as the system's
    // reason for a failed read.
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.json"));
  }
  // The same broken file given as a scene is reported in one line, without the "Caused by" block
  // that the merge target gets.
  RunResult bad_scene = run_kavc({"i18n", "extract", dir + "/broken.json"});
  EXPECT_EQ(bad_scene.status, 1);
  EXPECT_EQ(bad_scene.err,
            "Error: invalid JSON in " + dir + "/broken.json: EOF while parsing a value at line 1 column 7\n");
}

// The report goes to stdout on failure too, and stderr carries just the closing error, so a script
// can keep the two apart.
TEST(I18nCheck, PassesACompleteCatalogAndFailsWithItsReportPrinted) {
  RunResult pass = run_kavc({"i18n", "check", "--i18n", catalog()});
  EXPECT_EQ(pass.status, 0) << pass.err;
  EXPECT_EQ(pass.out, "i18n check (PASS): 2 locales [ar, en], fallback='en', 3 catalog keys, 0 scene keys\n");
  EXPECT_EQ(pass.err, "");

  // Adding the scenes brings in four keys. Three are in the catalog; about.version is in neither
  // locale, so it is listed once for each.
  RunResult fail = run_kavc({"i18n", "check", "--i18n", catalog(), home(), about()});
  EXPECT_EQ(fail.status, 1);
  EXPECT_EQ(fail.out,
            "i18n check (FAIL): 2 locales [ar, en], fallback='en', 3 catalog keys, 4 scene keys\n"
            "  MISSING [ar] (1): about.version\n"
            "  MISSING [en] (1): about.version\n");
  EXPECT_EQ(fail.err, "Error: i18n audit failed\n");
}

// A translation must use the same placeholders as the fallback text, or formatting it at run time
// would go wrong.
TEST(I18nCheck, JsonReportAndPlaceholderMismatches) {
  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  // Both faults are in ar: x is absent, and n has other placeholders than en. The reported lists
  // are sorted rather than in text order, so "{count} ... %s" comes out as %s, then {count}.
  write_file(dir + "/cat.json", R"({"en": {"n": "%d of {total}", "x": "X"}, "ar": {"n": "{count} \"من\" %s"}})");
  RunResult text = run_kavc({"i18n", "check", "--i18n", dir + "/cat.json", "--fallback", "en"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out,
            "i18n check (FAIL): 2 locales [ar, en], fallback='en', 2 catalog keys, 0 scene keys\n"
            "  MISSING [ar] (1): x\n"
            "  PLACEHOLDER MISMATCH [ar] 'n': expected [\"%d\", \"{total}\"], got [\"%s\", \"{count}\"]\n");

  // No --fallback is given here and the catalog names none, yet the report still settles on en.
  // The whole document is compared, so a new report field means updating this text.
  RunResult json = run_kavc({"i18n", "check", "--i18n", dir + "/cat.json", "--format", "json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, "Error: i18n audit failed\n");
  EXPECT_EQ(json.out, R"({
  "fallback_locale": "en",
  "locales": [
    "ar",
    "en"
  ],
  "missing_keys": {
    "ar": [
      "x"
    ]
  },
  "ok": false,
  "overflow_warnings": [],
  "passed": false,
  "placeholder_mismatches": [
    {
      "actual": [
        "%s",
        "{count}"
      ],
      "expected": [
        "%d",
        "{total}"
      ],
      "key": "n",
      "locale": "ar"
    }
  ],
  "scene_keys": 0,
  "strict_overflow": false,
  "total_keys": 2,
  "unused_keys": []
}
)");
  // An unknown fallback leaves nothing to compare against, so the command stops before it prints a
  // report.
  RunResult no_fallback = run_kavc({"i18n", "check", "--i18n", dir + "/cat.json", "--fallback", "fr"});
  EXPECT_EQ(no_fallback.status, 1);
  EXPECT_EQ(no_fallback.err, "Error: fallback locale 'fr' not found in catalog\n");
  EXPECT_EQ(no_fallback.out, "");

  // An unknown format is a usage error with status 2, distinct from the 1 of a failed audit.
  EXPECT_EQ(run_kavc({"i18n", "check", "--i18n", dir + "/cat.json", "--format", "xml"}).status, 2);
}

// Overflow is a warning by default and a failure under --strict-overflow, so the same input is run
// both ways.
TEST(I18nCheck, MeasuresTranslationsAgainstTheirBoxesWithTheRealFont) {
  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  write_file(dir + "/cat.json", R"({"en": {"t": "A rather long title", "u": "Ok"}, "ar": {"t": "عنوان", "u": "حسنا"}})");
  // The widths are chosen to split the outcome: the long English title can't fit in 60 pixels,
  // while both short texts for u fit easily in 200. The font path is spliced into the scene, so
  // this test needs that font installed.
  write_file(dir + "/s.json", R"({"font": ")" + kDejaVu + R"(", "objects": [
      {"name": "title", "text": "$i18n:t", "w": 60}, {"name": "ok", "text": "$i18n:u", "w": 200}]})");
  RunResult loose = run_kavc({"i18n", "check", "--i18n", dir + "/cat.json", dir + "/s.json", "--format", "json"});
  EXPECT_EQ(loose.status, 0) << loose.err << loose.out;
  const auto report = loose.out;
  EXPECT_NE(report.find("\"passed\": true"), std::string::npos) << report;
  // The measured width itself is left out of the comparison; only its presence is checked, so the
  // test isn't tied to exact font metrics.
  EXPECT_NE(report.find("\"locale\": \"en\",\n      \"measured_px\": "), std::string::npos) << report;
  EXPECT_NE(report.find("\"text\": \"A rather long title\""), std::string::npos) << report;
  // The second object fits in both locales, so its key must not appear among the warnings.
  EXPECT_EQ(report.find("\"key\": \"u\""), std::string::npos) << report;

  RunResult strict = run_kavc({"i18n", "check", "--i18n", dir + "/cat.json", dir + "/s.json", "--strict-overflow"});
  EXPECT_EQ(strict.status, 1);
  EXPECT_TRUE(strict.out.starts_with("i18n check (FAIL): 2 locales [ar, en], fallback='en', 2 catalog keys, 2 scene keys\n"
                                     "  OVERFLOW [en] s.json::title ('t'): "))
      << strict.out;
  EXPECT_NE(strict.out.find(" -> \"A rather long title\"\n"), std::string::npos) << strict.out;
  EXPECT_EQ(strict.err, "Error: i18n audit failed\n");
}

TEST(I18nCharset, PrintsOrWritesTheSortedCharacters) {
  RunResult en = run_kavc({"i18n", "charset", "--i18n", catalog(), "--locales", "en"});
  EXPECT_EQ(en.status, 0) << en.err;
  // Characters are sorted by code point and listed once each; the leading space is part of the set
  // and the newline is not.
  EXPECT_EQ(en.out, " %,HSadeghilmnostuvy{}\n");
  EXPECT_EQ(en.err, "");

  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  RunResult all = run_kavc({"i18n", "charset", "--i18n", catalog(), "-o", dir + "/chars/all.txt"});
  EXPECT_EQ(all.status, 0) << all.err;
  // The file gets no trailing newline, because a font tool would read it as one more character.
  // The 39 code points are the 22 of the English set plus 17 from the Arabic texts.
  EXPECT_EQ(read_file(dir + "/chars/all.txt"), " %,HSadeghilmnostuvy{}،إئابتحدرسظعفكلمي");
  EXPECT_EQ(all.err, "kavc i18n charset: wrote " + dir + "/chars/all.txt (39 unique codepoints)\n");

  // --locales takes comma lists and may be repeated. Of the two unknown names, the first one given
  // is reported.
  RunResult unknown = run_kavc({"i18n", "charset", "--i18n", catalog(), "--locales", "ar,xx", "--locales", "yy"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "Error: locale 'xx' not found in catalog\n");

  RunResult missing = run_kavc({"i18n", "charset", "--i18n", dir + "/none.json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("Error: cannot read i18n catalog " + dir + "/none.json: ")) << missing.err;
}

// Text checks alone wouldn't show that the header is valid C, so a small program includes it, is
// built with warnings as errors, and prints what the lookups return.
TEST(I18nCodegen, WritesAHeaderThatCompilesAsC99) {
  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  const std::string header = dir + "/gen/kav_i18n.h";
  RunResult r = run_kavc({"i18n", "codegen", "--i18n", catalog(), "-o", header});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kavc i18n codegen: wrote " + header + " (2 locales, 3 keys, pre_shape_rtl=false)\n");
  const std::string text = read_file(header);
  // Locales and keys are numbered from 0 in sorted order, so ar comes before en and home.title is
  // third with value 2. The true, false pair follows the same locale order and marks ar as
  // right-to-left.
  EXPECT_NE(text.find("    KAV_I18N_LOCALE_AR = 0,\n    KAV_I18N_LOCALE_EN = 1,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    KAV_I18N_KEY_HOME_TITLE = 2,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    true,\n    false,\n"), std::string::npos) << text;

  // The program also tries bad input: locale 9 falls back to the English "Settings", a NULL code
  // gives en, and key 77 gives an empty string, which leaves nothing after the last bar.
  write_file(dir + "/main.c",
             "#include \"gen/kav_i18n.h\"\n"
             "#include <stdio.h>\n"
             "int main(void) {\n"
             "  kav_i18n_locale_t ar = kav_i18n_locale_from_code(\"ar\");\n"
             "  printf(\"%s|%s|%s|%d|%s\\n\", kav_i18n_str(ar, KAV_I18N_KEY_BUTTON_SAVE),\n"
             "         kav_i18n_str((kav_i18n_locale_t)9, KAV_I18N_KEY_HOME_TITLE),\n"
             "         kav_i18n_locale_code(kav_i18n_locale_from_code(NULL)), kav_i18n_is_rtl(ar),\n"
             "         kav_i18n_str(ar, (kav_i18n_key_t)77));\n"
             "  return 0;\n"
             "}\n");
  // Compiler messages go to cc.log so that a failed build can show them in the assertion.
  const std::string compile = "cc -std=c99 -Wall -Wextra -Werror -o " + dir + "/main " + dir + "/main.c 2>" + dir +
                              "/cc.log";
  ASSERT_EQ(std::system(compile.c_str()), 0) << read_file(dir + "/cc.log");
  const std::string run = dir + "/main > " + dir + "/run.txt";
  ASSERT_EQ(std::system(run.c_str()), 0);
  EXPECT_EQ(read_file(dir + "/run.txt"), "حفظ|Settings|en|1|\n");

  // A hyphen can't be part of a C identifier, so the prefix is refused before a header is written.
  RunResult bad_prefix = run_kavc({"i18n", "codegen", "--i18n", catalog(), "-o", dir + "/x.h", "--prefix", "my-app"});
  EXPECT_EQ(bad_prefix.status, 1);
  EXPECT_EQ(bad_prefix.err, "Error: invalid C prefix 'my-app'\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/x.h"));
  EXPECT_EQ(run_kavc({"i18n", "codegen", "--i18n", catalog()}).status, 2);
}

// Pre-shaping stores right-to-left texts as joined glyph forms in display order, for a device that
// draws characters simply from left to right.
TEST(I18nCodegen, PreShapesArabicIntoVisualOrderForTheDevice) {
  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  // The fixture's Arabic greeting still holds {name} and %d: it cannot be stored shaped.
  RunResult refused = run_kavc({"i18n", "codegen", "--i18n", catalog(), "-o", dir + "/x.h", "--pre-shape-rtl"});
  // Reordering would scramble the placeholders, so the whole command fails instead of skipping
  // that one text.
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Error: cannot pre-shape RTL translation ar/home.greeting containing formatting syntax; generate logical "
            "strings, format first, then apply BiDi\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/x.h"));

  // The raw strings here need the json delimiter, because the )" in "OK (1)" would end a plain
  // one. The "_meta" entries count neither as a locale nor as a key.
  write_file(dir + "/cat.json", R"json({"_meta": {"fallback_locale": "en"},
      "ar": {"_meta": {"name": "عربي"}, "hello": "مرحبا", "ok": "OK (1)"},
      "en": {"hello": "Hello", "ok": "OK"}})json");
  const std::string header = dir + "/gen/app.h";
  RunResult r = run_kavc({"i18n", "codegen", "--i18n", dir + "/cat.json", "-o", header, "--prefix", "app",
                          "--fallback", "ar", "--pre-shape-rtl"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "kavc i18n codegen: wrote " + header + " (2 locales, 2 keys, pre_shape_rtl=true)\n");
  // In "OK (1)" the closing bracket takes the line's right-to-left direction: it moves to the left
  // end and is mirrored, giving "(OK (1". The locale's display name is shaped like a translation.
  // The unknown code "xx" yields ar, so --fallback wins over the catalog's own en.
  write_file(dir + "/main.c",
             "#include \"gen/app.h\"\n"
             "#include <stdio.h>\n"
             "int main(void) {\n"
             "  printf(\"%s|%s|%s|%s|%s\\n\", app_str(APP_LOCALE_AR, APP_KEY_HELLO), app_str(APP_LOCALE_AR, APP_KEY_OK),\n"
             "         app_locale_name(APP_LOCALE_AR), app_str(APP_LOCALE_EN, APP_KEY_OK),\n"
             "         app_locale_code(app_locale_from_code(\"xx\")));\n"
             "  return 0;\n"
             "}\n");
  const std::string compile = "cc -std=c11 -Wall -Wextra -Werror -o " + dir + "/main " + dir + "/main.c 2>" + dir +
                              "/cc.log";
  ASSERT_EQ(std::system(compile.c_str()), 0) << read_file(dir + "/cc.log");
  ASSERT_EQ(std::system((dir + "/main > " + dir + "/run.txt").c_str()), 0);
  // Joined presentation forms, last letter first; the Latin run keeps its
  // order inside the right-to-left line; an unknown code reads the fallback.
  EXPECT_EQ(read_file(dir + "/run.txt"),
            "\uFE8E\uFE92\uFEA3\uFEAE\uFEE3|(OK (1|\uFEF2\uFE91\uFEAE\uFECB|OK|ar\n");
}

// A device that shapes text itself needs the joined glyphs in its font, not just the letters found
// in the catalog.
TEST(I18nCharset, ExpandsArabicFormsForRuntimeShaping) {
  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  write_file(dir + "/cat.json", R"json({"ar": {"hello": "مرحبا", "ok": "OK (1)"}, "en": {"hello": "Hello"}})json");
  // The set has 6 ASCII characters, 5 base letters and 16 forms, 27 in all. Alef and reh have two
  // forms each, as they don't join to the next letter; beh, hah and meem have four.
  const std::string forms =
      " ()1KO\u0627\u0628\u062D\u0631\u0645\uFE8D\uFE8E\uFE8F\uFE90\uFE91\uFE92\uFEA1\uFEA2\uFEA3\uFEA4\uFEAD\uFEAE"
      "\uFEE1\uFEE2\uFEE3\uFEE4";
  RunResult printed = run_kavc({"i18n", "charset", "--i18n", dir + "/cat.json", "--locales", "ar",
                                "--expand-arabic-forms"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, forms + "\n");
  // The next run names ar twice, and the count must stay at 27.
  const std::string output = dir + "/out/ar.txt";
  RunResult written = run_kavc({"i18n", "charset", "--i18n", dir + "/cat.json", "--locales", "ar,ar",
                                "--expand-arabic-forms", "-o", output});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.err, "kavc i18n charset: wrote " + output + " (27 unique codepoints)\n");
  EXPECT_EQ(read_file(output), forms);
  // Without the flag just the 11 catalog characters remain. The letters of "Hello" are missing
  // because en wasn't selected.
  RunResult plain = run_kavc({"i18n", "charset", "--i18n", dir + "/cat.json", "--locales", "ar"});
  EXPECT_EQ(plain.out, " ()1KO\u0627\u0628\u062D\u0631\u0645\n");
}

}  // namespace
}  // namespace kav::e2e
