// Every diagnostic code the compiler emits is declared once, in one area's
// codes table. A code typed as a string anywhere else in the sources, or an
// entry left out of its area's table, fails here; so does a code declared
// twice, in one table or across two, and an entry that does not say how a
// user mends it. The reference page of every code, docs/diagnostic-codes.md,
// is written from the tables here and must match them.

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/bundle/bundle_codes.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/codec/codec_codes.h"
#include "compiler/codegen/codegen_codes.h"
#include "compiler/daemon/daemon_codes.h"
#include "compiler/diagnostics/diagnostic_code.h"
#include "compiler/diagnostics/diagnostics.h"
#include "compiler/frontend/frontend_codes.h"
#include "compiler/i18n/i18n_codes.h"
#include "compiler/project/project_codes.h"
#include "compiler/scene/context/context_codes.h"
#include "compiler/scene/context/registry_codes.h"
#include "compiler/pipeline/pipeline_codes.h"
#include "compiler/pipeline/project_link_codes.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/template_codes.h"
#include "compiler/scene/passes/passes_codes.h"
#include "compiler/scene/rig/rig_codes.h"
#include "compiler/tools/tools_codes.h"
#include "compiler/vector/vector_codes.h"
#include "compiler/widget/widget_codes.h"
#include "compiler/widgets/data_widget_codes.h"
#include "compiler/widgets/image_codes.h"
#include "compiler/widgets/widget_codes.h"
#include "compiler/widgets/control_codes.h"

namespace kav {
namespace {

struct AreaTable {
  std::string_view area;
  std::string_view title;  ///< the heading of the area's section on the reference page
  DiagnosticCodeTable table;
};

const AreaTable kAreaTables[] = {
    {"checks", "Scene checks", kChecksCodes},
    {"project", "Scene and component files", kProjectCodes},
    {"frontend", "Styles, themes, components and composites", kFrontendCodes},
    {"scene/context", "Events and actions", kSceneContextCodes},
    {"scene/context registry", "Pictures, fonts and animations of a screen", kResourceRegistryCodes},
    {"scene/lower", "Lowering", lower_codes::kLowerCodes},
    {"scene/lower", "Templates, pictures and pages", lower_codes::kTemplateCodes},
    {"widget", "Templates and dynamic values", kWidgetCodes},
    {"widgets", "Labels, shapes and buttons", widget_codes::kWidgetCodes},
    {"widgets controls", "Controls", control_codes::kControlCodes},
    {"widgets data", "Lists, charts and effects", data_widget_codes::kDataWidgetCodes},
    {"widgets images", "Images", image_codes::kImageCodes},
    {"vector", "Vector drawings", kVectorCodes},
    {"scene/rig", "Rigs", kRigCodes},
    {"scene/passes", "Draw-list passes", passes_codes::kPassesCodes},
    {"codec", "Picture encoding", kCodecCodes},
    {"i18n", "Localisation", kI18nCodes},
    {"pipeline", "Screen and project compile", kPipelineCodes},
    {"pipeline project", "Linking a project", kProjectLinkCodes},
    {"codegen", "Generated C", kCodegenCodes},
    {"bundle", "Bundle tools", kBundleCodes},
    {"tools", "Image audit and layout check", tools_codes::kToolsCodes},
    {"daemon", "Editor daemon requests", kDaemonCodes},
};

/// A table cell's text: a "|" would end the cell.
std::string cell(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

/// The reference page of every code, one section per area in the order above, each
/// code with its severity, what it means and how to mend it.
std::string diagnostic_codes_page() {
  std::string page =
      "# Diagnostic codes\n"
      "\n"
      "<!-- Written from the codes tables (compiler/**/*_codes.h) by cli/diagnostic_codes_test.cpp:\n"
      "     do not edit by hand. After changing a table, rewrite it with\n"
      "     KAV_WRITE_DIAGNOSTIC_CODES_PAGE=1 build/cli/kavc_cli_tests "
      "--gtest_filter=DiagnosticCodes.ThePageListsEveryCode -->\n"
      "\n"
      "Every finding kavc reports is a JSON object: its `code` (one of those below), `severity`,\n"
      "a `message` that names the object or value at fault, where it was found (`file`, `screen`,\n"
      "the JSON `path` into the file, `objectIndex`, `property`, and `range`: zero-based line and\n"
      "character in the file as you wrote it) and `suggestions` (a title, and the replacement text\n"
      "when the fix is mechanical; `diagnose --fix` writes a finding's one replacement). A name\n"
      "that names nothing is offered the names near it: the one it most likely means with its\n"
      "replacement (a use's root, which bears the use's name, is meant by the name its definition\n"
      "gives it, by `<use>_<root>` and by a near misspelling of either: `u1_pannel` or `pannel` for\n"
      "the root `panel` of the use `u1` is offered `u1`), or, where several are meant alike (the\n"
      "member every use made from one name of its definition, two names equally near), each of\n"
      "them without one, since the choice is\n"
      "yours; `--fix` then leaves the finding and says why on a `kavc: not fixed` line. A\n"
      "finding that names another place, such as where a name given\n"
      "twice was given first, lists it in `related` (its `message`, `file`, `path` and `range`).\n"
      "Codes are stable: editors and scripts may match on them. An\n"
      "error stops the build of what it names; a warning or information does not. The severity\n"
      "below is the code's own; a few findings report theirs otherwise, and their message says\n"
      "why. In a code with `{}` the member or property named stands in its place, in capitals\n"
      "(`KAVC-RS-MISSING-OBJECT-TYPE`).\n";
  for (const AreaTable& area : kAreaTables) {
    page += "\n## " + std::string(area.title) + "\n\n";
    page += "| Code | Severity | What it means | How to mend it |\n|---|---|---|---|\n";
    for (const DiagnosticCode* entry : area.table)
      page += "| `" + std::string(entry->code) + "` | " + std::string(severity_text(entry->severity)) + " | " +
              cell(entry->summary) + " | " + cell(entry->remedy) + " |\n";
  }
  return page;
}

std::vector<const DiagnosticCode*> all_entries() {
  std::vector<const DiagnosticCode*> entries;
  for (const AreaTable& area : kAreaTables) entries.insert(entries.end(), area.table.begin(), area.table.end());
  return entries;
}

struct CodeLiteral {
  std::string place;  ///< "path:line"
  std::string text;
};

/// The string literals of one line of C++ that start with "KAVC-", outside
/// comments and character literals. Raw strings are read as plain ones: no
/// code is written in one.
void collect_code_literals(const std::string& line, const std::string& place,
                           std::vector<CodeLiteral>& out) {
  bool in_string = false;
  std::string literal;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!in_string) {
      if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') return;
      if (c == '\'') {
        // A digit separator (0xFFFF'FFFF), else a character literal such as '"' or '\''.
        if (i > 0 && std::isalnum(static_cast<unsigned char>(line[i - 1]))) continue;
        const bool escaped = i + 1 < line.size() && line[i + 1] == '\\';
        const std::size_t close = line.find('\'', i + (escaped ? 3 : 2));
        if (close == std::string::npos) return;
        i = close;
        continue;
      }
      if (c == '"') {
        in_string = true;
        literal.clear();
      }
      continue;
    }
    if (c == '\\' && i + 1 < line.size()) {
      literal += line[++i];
      continue;
    }
    if (c == '"') {
      in_string = false;
      if (literal.starts_with("KAVC-")) out.push_back({place, literal});
      continue;
    }
    literal += c;
  }
}

bool is_test_source(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return name.ends_with("_test.cpp") || name.find("_test_") != std::string::npos;
}

/// Code literals in the compiler's and the command line's sources (tests
/// left out), split by whether they sit in a codes header.
void scan_sources(std::vector<CodeLiteral>& in_tables, std::vector<CodeLiteral>& elsewhere) {
  const std::filesystem::path root = KAV_SOURCE_DIR;
  for (const char* folder : {"compiler", "cli"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      const std::filesystem::path& path = entry.path();
      const std::string extension = path.extension().string();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp") || is_test_source(path))
        continue;
      const std::string relative = std::filesystem::relative(path, root).string();
      const bool codes_header = path.filename().string().ends_with("_codes.h");
      std::ifstream in(path);
      std::size_t number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        collect_code_literals(line, relative + ":" + std::to_string(number),
                              codes_header ? in_tables : elsewhere);
      }
    }
  }
}

TEST(DiagnosticCodes, EachTableHoldsUniqueWellFormedCodes) {
  for (const AreaTable& area : kAreaTables) {
    SCOPED_TRACE(area.area);
    EXPECT_FALSE(area.table.empty());
    EXPECT_EQ(first_bad_code(area.table), "");
    for (const DiagnosticCode* entry : area.table) {
      SCOPED_TRACE(entry->code);
      EXPECT_FALSE(entry->summary.empty());
      EXPECT_FALSE(entry->remedy.empty()) << "say how a user mends it";
      // Upper-case letters, digits and hyphens, with at most one member slot.
      std::string_view rest = entry->code;
      if (const std::size_t slot = rest.find("{}"); slot != std::string_view::npos) {
        EXPECT_EQ(rest.find("{}", slot + 2), std::string_view::npos);
      }
      for (char c : rest)
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '{' || c == '}');
    }
  }
}

TEST(DiagnosticCodes, NoCodeIsDeclaredByTwoAreas) {
  const std::vector<const DiagnosticCode*> entries = all_entries();
  EXPECT_EQ(first_bad_code(entries), "");
}

TEST(DiagnosticCodes, NoCodeIsTypedOutsideTheTables) {
  std::vector<CodeLiteral> in_tables;
  std::vector<CodeLiteral> elsewhere;
  scan_sources(in_tables, elsewhere);
  for (const CodeLiteral& literal : elsewhere) {
    // The bare prefix is no code: first_bad_code checks every code starts with it.
    if (literal.text == "KAVC-") continue;
    ADD_FAILURE() << literal.place << ": \"" << literal.text
                  << "\" is typed as a string; declare it in its area's codes table and name the entry";
  }
  // The scan sees the tables themselves, so it is looking in the right place.
  EXPECT_GE(in_tables.size(), all_entries().size());
}

TEST(DiagnosticCodes, EveryEntryOfACodesHeaderIsInItsTable) {
  std::set<std::string_view> declared;
  for (const DiagnosticCode* entry : all_entries()) declared.insert(entry->code);
  std::vector<CodeLiteral> in_tables;
  std::vector<CodeLiteral> elsewhere;
  scan_sources(in_tables, elsewhere);
  for (const CodeLiteral& literal : in_tables)
    EXPECT_TRUE(declared.contains(literal.text))
        << literal.place << ": \"" << literal.text << "\" is missing from its area's table";
}

TEST(DiagnosticCodes, CodeLiteralsAreFoundOutsideCommentsOnly) {
  struct Case {
    std::string_view line;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {R"(  report(d, "KAVC-RS-X", "msg");)", {"KAVC-RS-X"}},
      {R"(  code = "KAVC-RS-" + upper;)", {"KAVC-RS-"}},
      {R"(  /// a "KAVC-RS-Y" finding)", {}},
      {R"(  f("a \" KAVC-RS-Z", '"', "KAVC-DAEMON-IO"); // "KAVC-RS-W")", {"KAVC-DAEMON-IO"}},
      {R"(  const char* env = "KAVC_IMAGE_CACHE_BYTES";)", {}},
      {R"(  if (c == '\'') x = 0xFFFF'FFFF; y("KAVC-RS-V");)", {"KAVC-RS-V"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<CodeLiteral> found;
    collect_code_literals(std::string(c.line), "x", found);
    std::vector<std::string> texts;
    for (const CodeLiteral& literal : found) texts.push_back(literal.text);
    EXPECT_EQ(texts, c.want);
  }
}

// The page users read is the tables' own text. When a table changed, run the test with
// KAV_WRITE_DIAGNOSTIC_CODES_PAGE=1 to write the page again, and commit it with the table.
TEST(DiagnosticCodes, ThePageListsEveryCode) {
  const std::filesystem::path page_path = std::filesystem::path(KAV_SOURCE_DIR) / "docs" / "diagnostic-codes.md";
  const std::string expected = diagnostic_codes_page();
  if (const char* write = std::getenv("KAV_WRITE_DIAGNOSTIC_CODES_PAGE"); write != nullptr && *write != '\0') {
    std::ofstream(page_path, std::ios::binary) << expected;
  }
  std::ifstream in(page_path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == expected)
      << page_path.string() << " does not match the codes tables; run this test with "
      << "KAV_WRITE_DIAGNOSTIC_CODES_PAGE=1 to write it again";
  for (const DiagnosticCode* entry : all_entries())
    EXPECT_NE(written.find("| `" + std::string(entry->code) + "` |"), std::string::npos) << entry->code;
}

}  // namespace
}  // namespace kav
