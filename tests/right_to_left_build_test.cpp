// Right-to-left text through the built kavc, pack and compile alike, with and without a
// localisation: a text the runtime shows (a dropdown's field, a bound label's first text) is
// drawn joined and in visual order as the same word in a static label is, and a right-to-left
// locale mirrors a text's own alignment, leaving a button's centred caption in the middle.
// The glyph runs are read back through the character maps of the font members.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e::right_to_left {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// "افتح" (open) as written and as drawn: alef, feh, teh, hah joined and reversed.
constexpr const char* kOpen = "\u0627\u0641\u062A\u062D";
const std::u32string kOpenDrawn = U"\uFEA2\uFE98\uFED3\uFE8D";
// "שלום" as drawn: the letters reversed.
constexpr const char* kShalom = "\u05E9\u05DC\u05D5\u05DD";
const std::u32string kShalomDrawn = U"\u05DD\u05D5\u05DC\u05E9";

// Both locales of the catalog the localised scenes name.
constexpr const char* kArabicCatalog = R"({"m":{"open":"افتح","close":"أغلق","save":"حفظ"}})";
constexpr const char* kEnglishCatalog = R"({"m":{"open":"Open","close":"Close","save":"Save"}})";

/// A road that compiles one scene: the command, and where it puts the scene's files.
struct Road {
  std::string command;
  std::vector<std::string> output;  ///< the arguments that name the output
  std::string folder;               ///< the scene's files, relative to the project
};

const std::vector<Road>& roads() {
  static const std::vector<Road> all{{"pack", {"-o", "out/app.kavb"}, "out/scene0"},
                                     {"compile", {"-o", "out"}, "out"}};
  return all;
}

/// What one road made of a scene: the run and the glyph runs of its member.
struct Compiled {
  RunResult run;
  ByteBuffer member;
  std::vector<DrawnRun> runs;
};

/// Compiles `objects` as the screen "s" (DejaVu Sans, 16 px) in `dir` on `road`, localised
/// for `locale` from the catalog folder "i18n" when one is given.
Compiled compile(const fs::path& dir, const Road& road, const std::string& objects, const std::string& locale = {}) {
  write_file(dir / "s.json", std::string(R"({"screen":"s","w":480,"h":320,"font":")") + kSans +
                                 R"(","default_font_size":16,"objects":[)" + objects + "]}");
  write_file(dir / "i18n" / "ar.json", kArabicCatalog);
  write_file(dir / "i18n" / "en.json", kEnglishCatalog);
  std::vector<std::string> args{road.command, "s.json"};
  args.insert(args.end(), road.output.begin(), road.output.end());
  if (!locale.empty()) args.insert(args.end(), {"--i18n", "i18n", "--locale", locale});
  RunOptions options;
  options.cwd = dir.string();
  Compiled out;
  out.run = run_kavc(args, options);
  if (out.run.status != 0) return out;
  out.member = read_bytes(dir / road.folder / "s.ksb");
  out.runs = drawn_runs(out.member, dir / road.folder);
  return out;
}

/// The texts of the glyph runs that lie inside the box (x1, y1, x2, y2).
std::vector<std::u32string> texts_inside(const std::vector<DrawnRun>& runs, std::vector<std::int64_t> box) {
  std::vector<std::u32string> texts;
  for (const DrawnRun& run : runs)
    if (run.box[0] >= box[0] && run.box[1] >= box[1] && run.box[2] <= box[2] && run.box[3] <= box[3])
      texts.push_back(run.text);
  return texts;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool holds(const ByteBuffer& member, const std::string& text) {
  const ByteBuffer bytes(text.begin(), text.end());
  return std::search(member.begin(), member.end(), bytes.begin(), bytes.end()) != member.end();
}

// The text the runtime shows first is drawn as the same word in a static label: its field (the
// dropdown's box less the arrow) and the reference label below it each hold one run of it.
// The member keeps the word only as drawn: the field's slot and the text each option row
// writes into it are what the runtime lays out again, glyph after glyph.
TEST(RightToLeftBuild, TextTheRuntimeShowsIsDrawnAsStaticTextIs) {
  struct Case {
    std::string name;
    std::string shown;    ///< the run-time text's object, at (20, 20) in a 160 x 32 box
    std::string written;  ///< the word as the reference label writes it
    std::string locale;   ///< empty: no localisation
    std::u32string drawn;
    std::string logical;  ///< the right-to-left word as written (after localisation), if any
  };
  const std::string open = kOpen;
  const std::string shalom = kShalom;
  const std::vector<Case> cases{
      {"a dropdown showing Arabic",
       R"({"type":"dropdown","x":20,"y":20,"w":160,"h":32,"options":[")" + open + R"(","Close"],"selected":0})", open,
       "", kOpenDrawn, open},
      {"a dropdown showing Hebrew",
       R"({"type":"dropdown","x":20,"y":20,"w":160,"h":32,"options":[")" + shalom + R"(","x"],"selected":0})", shalom,
       "", kShalomDrawn, shalom},
      {"a bound label", R"({"type":"label","x":20,"y":20,"w":160,"h":32,"text":")" + open +
                            R"(","bind":"status","font_charset":")" + open + R"("})",
       open, "", kOpenDrawn, open},
      {"a bound button's caption", R"({"type":"button","x":20,"y":20,"w":160,"h":32,"text":")" + open +
                                       R"(","bind":"status","font_charset":")" + open + R"(","bg_color":"#203040","fg_color":"#FFFFFF","callback":"pressed"})",
       open, "", kOpenDrawn, open},
      {"localised options in Arabic",
       R"({"type":"dropdown","x":20,"y":20,"w":160,"h":32,"options":["$i18n:m.open","$i18n:m.close"]})",
       "$i18n:m.open", "ar", kOpenDrawn, open},
      {"localised options in English",
       R"({"type":"dropdown","x":20,"y":20,"w":160,"h":32,"options":["$i18n:m.open","$i18n:m.close"]})",
       "$i18n:m.open", "en", U"Open", ""},
  };
  for (const Road& road : roads())
    for (const Case& c : cases) {
      SCOPED_TRACE(road.command + ": " + c.name);
      const kav::testing::TempDir temp;
      const std::string reference =
          R"({"type":"label","x":20,"y":240,"w":160,"h":32,"text_align":"center","text":")" + c.written + "\"}";
      const Compiled built = compile(temp.root(), road, c.shown + "," + reference, c.locale);
      ASSERT_EQ(built.run.status, 0) << built.run.err;
      EXPECT_EQ(texts_inside(built.runs, {20, 20, 180, 52}), std::vector<std::u32string>{c.drawn});
      EXPECT_EQ(texts_inside(built.runs, {20, 240, 180, 272}), std::vector<std::u32string>{c.drawn});
      if (!c.logical.empty()) {
        EXPECT_TRUE(holds(built.member, utf8(c.drawn)));
        EXPECT_FALSE(holds(built.member, c.logical));
      }
    }
}

// "مرحبا بكم في البيت" (welcome home) and "أهلا وسهلا يا صديقي" (welcome, my friend), each
// two lines in a box 90 px wide at 16 px, and each line on its own.
constexpr const char* kWelcomeHome = "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 \u0641\u064A "
                                     "\u0627\u0644\u0628\u064A\u062A";
constexpr const char* kWelcome = "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645";
constexpr const char* kHome = "\u0641\u064A \u0627\u0644\u0628\u064A\u062A";
constexpr const char* kWelcomeFriend = "\u0623\u0647\u0644\u0627 \u0648\u0633\u0647\u0644\u0627 "
                                       "\u064A\u0627 \u0635\u062F\u064A\u0642\u064A";
constexpr const char* kWelcomeAgain = "\u0623\u0647\u0644\u0627 \u0648\u0633\u0647\u0644\u0627 \u064A\u0627";
constexpr const char* kMyFriend = "\u0635\u062F\u064A\u0642\u064A";

// A text the device lays out again, wrapped, shows its lines in the order they were written,
// each drawn as the same words in a static label: the first text of a bound label, and the
// text a set_text action writes into it. The slot's text and the action's are read back from
// the member and laid out line by line as the device lays out a slot, in the label's box.
TEST(RightToLeftBuild, AWrappedTextTheDeviceLaysOutKeepsItsLinesInWrittenOrder) {
  const std::string bound = std::string(R"({"type":"label","x":20,"y":20,"w":90,"h":60,"text_wrap":true,"text":")") +
                            kWelcomeHome + R"(","bind":"greeting","font_charset":")" + kWelcomeFriend + "\"}";
  const std::string button = std::string(R"({"type":"button","x":200,"y":20,"w":100,"h":32,"text":"Hi",)") +
                             R"("bg_color":"#203040","fg_color":"#FFFFFF","events":[{"event":"click",)" +
                             R"("action":"set_text","target":"greeting","param":")" + kWelcomeFriend + "\"}]}";
  // Each line alone in a label wide enough for it, one below the other.
  std::string references;
  std::int64_t y = 100;
  for (const char* line : {kWelcome, kHome, kWelcomeAgain, kMyFriend}) {
    references += std::string(R"(,{"type":"label","x":20,"y":)") + std::to_string(y) +
                  R"(,"w":300,"h":24,"text":")" + line + "\"}";
    y += 40;
  }
  for (const Road& road : roads()) {
    SCOPED_TRACE(road.command);
    const kav::testing::TempDir temp;
    const Compiled built = compile(temp.root(), road, bound + "," + button + references);
    ASSERT_EQ(built.run.status, 0) << built.run.err;
    std::vector<std::u32string> drawn;
    for (std::int64_t top = 100; top < y; top += 40) {
      const std::vector<std::u32string> line = texts_inside(built.runs, {20, top, 320, top + 24});
      ASSERT_EQ(line.size(), 1u) << top;
      // A static line draws its spaces; a laid-out slot's line is read without them.
      std::u32string words = line[0];
      std::erase(words, U' ');
      drawn.push_back(words);
    }
    const std::vector<SlotTextRun> slots = slot_text_runs(built.member, temp.root() / road.folder);
    ASSERT_EQ(slots.size(), 1u);
    const SlotTextRun& slot = slots[0];
    EXPECT_EQ(slot.box, (std::vector<std::int64_t>{20, 20, 110, 80}));
    EXPECT_TRUE(slot.wrap);
    // The slot's first text, as the device lays it out, and the compiled run.
    EXPECT_EQ(slot.device_lines, (std::vector<std::u32string>{drawn[0], drawn[1]}));
    EXPECT_EQ(slot.drawn_lines, slot.device_lines);
    // The text the button writes into the slot.
    const std::vector<std::u32string> written = set_text_params(built.member);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(device_lines(slot, written[0]), (std::vector<std::u32string>{drawn[2], drawn[3]}));
  }
}

// A right-to-left locale mirrors the alignment a text has of its own and keeps one the scene
// writes: the ink of each text's run, from the left and the right edge of its box.
TEST(RightToLeftBuild, ARightToLeftLocaleMirrorsATextsOwnAlignment) {
  struct Case {
    std::string name;
    std::string object;  ///< at x 344, 120 px wide, with the text "$i18n:m.save"
    std::string locale;
    std::string placed;  ///< "centred", "right" or "left"
  };
  const std::string save = R"("x":344,"y":20,"w":120,"h":40,"text":"$i18n:m.save")";
  const std::vector<Case> cases{
      {"a button's caption in English", R"({"type":"button",)" + save + R"(,"bg_color":"#203040","fg_color":"#FFFFFF","callback":"pressed"})", "en", "centred"},
      {"a button's caption in Arabic", R"({"type":"button",)" + save + R"(,"bg_color":"#203040","fg_color":"#FFFFFF","callback":"pressed"})", "ar", "centred"},
      {"a bound button's caption in Arabic",
       R"({"type":"button",)" + save + R"(,"bg_color":"#203040","fg_color":"#FFFFFF","callback":"pressed","bind":"caption","font_charset":"حفظ"})", "ar",
       "centred"},
      {"a label in English", R"({"type":"label",)" + save + "}", "en", "left"},
      {"a label in Arabic", R"({"type":"label",)" + save + "}", "ar", "right"},
      {"a label the scene aligns left, in Arabic", R"({"type":"label",)" + save + R"(,"text_align":"left"})", "ar",
       "left"},
  };
  for (const Road& road : roads())
    for (const Case& c : cases) {
      SCOPED_TRACE(road.command + ": " + c.name);
      const kav::testing::TempDir temp;
      const Compiled built = compile(temp.root(), road, c.object, c.locale);
      ASSERT_EQ(built.run.status, 0) << built.run.err;
      ASSERT_EQ(built.runs.size(), 1u);
      const std::int64_t left = built.runs[0].box[0] - 344;
      const std::int64_t right = 464 - built.runs[0].box[2];
      SCOPED_TRACE("ink " + std::to_string(left) + " px from the left, " + std::to_string(right) + " from the right");
      const std::int64_t off = c.placed == "centred" ? std::abs(left - right) : c.placed == "left" ? left : right;
      EXPECT_LE(off, 2);
    }
}

}  // namespace
}  // namespace kav::e2e::right_to_left
