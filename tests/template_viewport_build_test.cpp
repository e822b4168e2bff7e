// A scene whose templates a list, a grid and a message list recycle, packed end to end by the
// built kavc: the templates header, the application header that re-exports it and the build
// manifest tell each template's viewport and rows alike, as the component member the runtime
// reads does, and the generated C compiles against the runtime's headers.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "compiler/binary/binary.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/kmd.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kViewportFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A template's figures as an output prints them; a figure the output leaves out is absent.
struct TemplateFigures {
  std::map<std::string, std::string> values;  ///< by the header's macro suffix ("VIEWPORT_W", ...)
};

const char* const kFigureKeys[] = {"W",          "H",          "VIEWPORT_X",    "VIEWPORT_Y", "VIEWPORT_W",
                                   "VIEWPORT_H", "MAX_INSTANCES", "TEXT_SLOT", "ROW_HEIGHT", "ITEM_COUNT"};

/// The figures of every template of a templates header, by the template's C name ("SONG_ROW"):
/// the templates are those its descriptors name.
std::map<std::string, TemplateFigures> header_figures(const std::string& header) {
  static const std::regex descriptor(R"(    \.id = KAV_TEMPLATE_([A-Z0-9_]+),\n)");
  std::map<std::string, TemplateFigures> out;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), descriptor); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    TemplateFigures& f = out[name];
    for (const char* key : kFigureKeys) {
      const std::string define = "#define KAV_TEMPLATE_" + name + "_" + key + " ";
      const std::size_t at = header.find(define);
      if (at == std::string::npos) continue;
      const std::size_t from = at + define.size();
      f.values[key] = header.substr(from, header.find('\n', from) - from);
    }
  }
  return out;
}

/// The same figures as the build manifest's "## Templates" lines tell them, by the template's
/// C name (the names here are ASCII identifiers: upper-cased, leading underscores dropped).
std::map<std::string, TemplateFigures> manifest_figures(const std::string& manifest) {
  static const std::regex line(
      R"(- `([A-Za-z0-9_]+)` \(id=[0-9]+\): ([0-9]+)x([0-9]+) px, viewport \((-?[0-9]+), (-?[0-9]+), ([0-9]+), ([0-9]+)\), max_instances=([0-9]+), row_height=([0-9]+), item_count=([0-9]+), text_slot=([0-9]+|none)\n)");
  std::map<std::string, TemplateFigures> out;
  for (auto it = std::sregex_iterator(manifest.begin(), manifest.end(), line); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    std::string name = std::string(m[1]).substr(std::string(m[1]).find_first_not_of('_'));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    TemplateFigures& f = out[name];
    for (std::size_t k = 0; k < 7; ++k) f.values[kFigureKeys[k]] = m[k + 2];
    // The header tells a template's rows only when it is a row, and its text slot when it has one.
    if (m[9] != "0") {
      f.values["ROW_HEIGHT"] = m[9];
      f.values["ITEM_COUNT"] = m[10];
      if (m[11] != "none") f.values["TEXT_SLOT"] = m[11];
    }
  }
  return out;
}

constexpr const char* kRecycledScene = R"([
    {"type":"list","name":"songs","x":10,"y":20,"w":200,"h":120,"item_height":40,"row_template":"song_row",
     "item_count":12},
    {"type":"rect","template":"song_row","name":"row","w":200,"h":40,"bg_color":"#202020","max_instances":6},
    {"type":"label","parent":1,"name":"title","x":8,"y":8,"w":180,"h":24,"text":"Song","fg_color":"#FFFFFF",
     "font_charset":"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
    {"type":"grid","name":"apps","x":12,"y":150,"w":300,"h":80,"cell_template":"app_cell","column_count":3,
     "column_gap":6,"row_gap":4,"item_count":9},
    {"type":"rect","template":"app_cell","name":"cell","w":96,"h":36,"bg_color":"#303030","max_instances":12},
    {"type":"label","parent":4,"name":"caption","y":16,"w":96,"h":20,"text":"App","fg_color":"#FFFFFF",
     "text_align":"center","font_charset":"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"},
    {"type":"message_list","name":"chat","x":220,"y":0,"w":100,"h":140,"font_charset":"abc"}])";

TEST(TemplateViewports, TheHeadersAndTheManifestTellEveryTemplateAsTheComponentMemberDoes) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "main.json", R"({"screen":"main","w":320,"h":240,"font":")" + kViewportFont +
                                    R"(","objects":)" + kRecycledScene + "}");
  const fs::path out = dir / "out";
  const RunResult r = run_kavc({"pack", (dir / "main.json").string(), "--deployable", "-o", (out / "app.kavb").string(),
                                "--gen-dir", (out / "gen").string(), "--api-header", (out / "app.h").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path scene_dir = out / "gen" / "scene0";
  const std::string templates_header = read_file(scene_dir / "main_templates.h");
  const std::map<std::string, TemplateFigures> header = header_figures(templates_header);
  const std::map<std::string, TemplateFigures> manifest = manifest_figures(read_file(scene_dir / "main.manifest.md"));

  // Every template, the message list's generated row among them, is told once in each.
  ASSERT_EQ(header.size(), 3u) << templates_header;
  ASSERT_EQ(manifest.size(), header.size());
  for (const auto& [name, figures] : header) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(manifest.contains(name));
    EXPECT_EQ(manifest.at(name).values, figures.values);
  }

  // The grid's cells show through the grid's own box, one cell high a row, and their text is
  // the cell's first text slot; the list's rows through the list's box.
  EXPECT_EQ(header.at("APP_CELL").values,
            (std::map<std::string, std::string>{{"W", "96"}, {"H", "36"}, {"VIEWPORT_X", "12"},
                                                {"VIEWPORT_Y", "150"}, {"VIEWPORT_W", "300"}, {"VIEWPORT_H", "80"},
                                                {"MAX_INSTANCES", "12"}, {"TEXT_SLOT", "1"}, {"ROW_HEIGHT", "36"},
                                                {"ITEM_COUNT", "9"}}));
  EXPECT_EQ(header.at("SONG_ROW").values,
            (std::map<std::string, std::string>{{"W", "200"}, {"H", "40"}, {"VIEWPORT_X", "10"},
                                                {"VIEWPORT_Y", "20"}, {"VIEWPORT_W", "200"}, {"VIEWPORT_H", "120"},
                                                {"MAX_INSTANCES", "6"}, {"TEXT_SLOT", "1"}, {"ROW_HEIGHT", "40"},
                                                {"ITEM_COUNT", "12"}}));

  // The runtime's own grid record holds the very figures the headers tell.
  const ByteBuffer kmd = read_bytes(scene_dir / "main.kmd");
  auto sections = parse_section_directory(format_catalog().kmd, kmd);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  ASSERT_TRUE(sections->contains(kmd::section::grid_configs.type_code));
  const auto grids = records_of(sections->at(kmd::section::grid_configs.type_code).bytes, kmd::grid_config::structure);
  ASSERT_EQ(grids.size(), 1u);
  const auto list = *RecordView<kmd::list_config::Tag>::at(kmd::list_config::structure,
                                                           grids[0].get_bytes(kmd::grid_config::list), 0);
  const std::map<std::string, std::string>& cell = header.at("APP_CELL").values;
  EXPECT_EQ(std::to_string(static_cast<std::int16_t>(list.get(kmd::list_config::x))), cell.at("VIEWPORT_X"));
  EXPECT_EQ(std::to_string(static_cast<std::int16_t>(list.get(kmd::list_config::y))), cell.at("VIEWPORT_Y"));
  EXPECT_EQ(std::to_string(list.get(kmd::list_config::width)), cell.at("VIEWPORT_W"));
  EXPECT_EQ(std::to_string(list.get(kmd::list_config::height)), cell.at("VIEWPORT_H"));
  EXPECT_EQ(std::to_string(list.get(kmd::list_config::row_height)), cell.at("ROW_HEIGHT"));
  EXPECT_EQ(std::to_string(grids[0].get(kmd::grid_config::text_slot)), cell.at("TEXT_SLOT"));

  // The application header re-exports the same figures under the scene's name.
  const std::string app = read_file(out / "app.h");
  for (const auto& [name, figures] : header)
    for (const auto& [key, value] : figures.values) {
      SCOPED_TRACE(name + "_" + key);
      EXPECT_NE(app.find("#define KAV_MAIN_TEMPLATE_" + name + "_" + key + " " + value + "\n"), std::string::npos);
    }

  // C built against the runtime's headers reads the figures as the compiler wrote them, from
  // the scene's templates header and from the application header alike.
  const RunResult scene_c = compile_generated_c(dir / "scene_c", out / "gen",
                                                "#include \"scene0/main_templates.h\"\n"
                                                "typedef char grid_viewport[(KAV_TEMPLATE_APP_CELL_VIEWPORT_X == 12 &&\n"
                                                "    KAV_TEMPLATE_APP_CELL_VIEWPORT_Y == 150 &&\n"
                                                "    KAV_TEMPLATE_APP_CELL_VIEWPORT_W == 300 &&\n"
                                                "    KAV_TEMPLATE_APP_CELL_VIEWPORT_H == 80 &&\n"
                                                "    KAV_TEMPLATE_APP_CELL_ROW_HEIGHT == KAV_TEMPLATE_APP_CELL_H &&\n"
                                                "    KAV_TEMPLATE_SONG_ROW_VIEWPORT_H == 120) ? 1 : -1];\n"
                                                "int use(void) { return (int)sizeof(grid_viewport); }\n");
  EXPECT_EQ(scene_c.status, 0) << scene_c.err;
  const RunResult app_c = compile_generated_c(dir / "app_c", out / "gen",
                                              "#define KAV_BUNDLE_ENABLE_RAW_IDS\n"
                                              "#include \"../app.h\"\n"
                                              "typedef char grid_viewport[(KAV_MAIN_TEMPLATE_APP_CELL_VIEWPORT_W == 300 &&\n"
                                              "    KAV_MAIN_TEMPLATE_APP_CELL_VIEWPORT_H == 80) ? 1 : -1];\n"
                                              "int use(void) { return (int)sizeof(grid_viewport); }\n");
  EXPECT_EQ(app_c.status, 0) << app_c.err;
}

}  // namespace
}  // namespace kav::e2e
