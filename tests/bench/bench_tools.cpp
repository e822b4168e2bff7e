// Cases for the project tools: the migration scan of a generated LVGL project (source files
// of a few kilobytes each, in nested folders, as an application of many screens has them),
// and one source file with a single very long line full of calls that never close, the shape
// that would make a per-occurrence search go quadratic. Both should grow with the bytes read.

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/tools/tools.h"
#include "tests/bench/bench.h"

namespace kav::bench {
namespace {

/// The scan commits through the atomic commit; these runs ask it to write nothing.
const MigrateScanWrite commit_scan = [](std::span<const AtomicFile> files) { return commit_files_atomic(files, 1); };

/// One screen's source: objects created and configured, callbacks, comments and a timer.
std::string screen_source(std::size_t index) {
  const std::string n = std::to_string(index);
  std::string text = "/* Screen " + n + " of the generated project. lv_label_create in a comment. */\n"
                     "#include \"lvgl.h\"\n\nLV_IMG_DECLARE(img_icon_" + n + ");\n\n"
                     "static void on_click_" + n + "(lv_event_t *e) { lv_scr_load(next_screen()); }\n\n"
                     "lv_obj_t *screen_" + n + "(void) {\n"
                     "  lv_obj_t *scr = lv_obj_create(NULL);\n"
                     "  lv_obj_set_style_bg_color(scr, lv_color_hex(0x102030), 0);\n";
  for (int i = 0; i < 12; ++i) {
    const std::string v = "item" + std::to_string(i);
    text += "  lv_obj_t *" + v + " = lv_btn_create(scr);  // row " + std::to_string(i) + "\n"
            "  lv_obj_set_pos(" + v + ", 10, " + std::to_string(i * 20) + ");\n"
            "  lv_obj_set_size(" + v + ", 120, 18);\n"
            "  lv_obj_add_event_cb(" + v + ", on_click_" + n + ", LV_EVENT_CLICKED, NULL);\n"
            "  lv_obj_t *" + v + "_text = lv_label_create(" + v + ");\n"
            "  lv_label_set_text(" + v + "_text, \"Entry " + std::to_string(i) + "\");\n";
  }
  text += "  lv_timer_create(tick, 500, NULL);\n  return scr;\n}\n";
  return text;
}

BenchRun scan_generated_project(std::size_t files) {
  const std::filesystem::path root = std::filesystem::path(bench_temp_dir()) / "app";
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < files; ++i) {
    const std::filesystem::path path =
        root / ("module" + std::to_string(i % 40)) / ("screen_" + std::to_string(i) + ".c");
    std::filesystem::create_directories(path.parent_path());
    const std::string text = screen_source(i);
    std::ofstream(path, std::ios::binary) << text;
    bytes += text.size();
  }
  MigrateScanRequest request;
  request.input = root;
  request.format = "json";
  return {bytes, [request] {
            const auto report = run_migrate_scan(request, commit_scan);
            return report ? std::to_string(report->size()) + " report bytes" : "failed: " + report.error().message;
          }};
}

BenchRun scan_long_unclosed_line(std::size_t kilobytes) {
  std::string line;
  while (line.size() < kilobytes * 1024) line += "lv_obj_set_pos(o, lv_obj_set_pos(\"(\", ";
  const std::filesystem::path path = std::filesystem::path(bench_temp_dir()) / "long.c";
  std::ofstream(path, std::ios::binary) << "lv_obj_t *o = lv_btn_create(scr);\n" << line << "\n";
  MigrateScanRequest request;
  request.input = path;
  return {line.size(), [request] {
            const auto report = run_migrate_scan(request, commit_scan);
            return report ? std::string("scanned") : "failed: " + report.error().message;
          }};
}

}  // namespace

std::vector<BenchCase> tools_bench_cases() {
  return {
      {"migrate-scan-project", "files", {500, 1'000, 2'000}, scan_generated_project, "file"},
      {"migrate-scan-long-line", "KB", {256, 1'024, 4'096}, scan_long_unclosed_line, "KB"},
  };
}

}  // namespace kav::bench
