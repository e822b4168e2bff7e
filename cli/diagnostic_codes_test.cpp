// Every diagnostic code the compiler emits is declared once, in one area's
// codes table. A code typed as a string anywhere else in the sources, or an
// entry left out of its area's table, fails here; so does a code declared
// twice, in one table or across two.

#include <cctype>
#include <filesystem>
#include <fstream>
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
  DiagnosticCodeTable table;
};

const AreaTable kAreaTables[] = {
    {"bundle", kBundleCodes},
    {"checks", kChecksCodes},
    {"codec", kCodecCodes},
    {"codegen", kCodegenCodes},
    {"daemon", kDaemonCodes},
    {"frontend", kFrontendCodes},
    {"i18n", kI18nCodes},
    {"pipeline", kPipelineCodes},
    {"pipeline project", kProjectLinkCodes},
    {"project", kProjectCodes},
    {"scene/context", kSceneContextCodes},
    {"scene/context registry", kResourceRegistryCodes},
    {"scene/lower", lower_codes::kLowerCodes},
    {"scene/lower", lower_codes::kTemplateCodes},
    {"scene/passes", passes_codes::kPassesCodes},
    {"scene/rig", kRigCodes},
    {"tools", tools_codes::kToolsCodes},
    {"vector", kVectorCodes},
    {"widget", kWidgetCodes},
    {"widgets", widget_codes::kWidgetCodes},
    {"widgets controls", control_codes::kControlCodes},
    {"widgets data", data_widget_codes::kDataWidgetCodes},
    {"widgets images", image_codes::kImageCodes},
};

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

}  // namespace
}  // namespace kav
