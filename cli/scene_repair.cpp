/*
 * Runs the build's repair step with two callbacks that report to standard error, one for repairs
 * written and one for repairs left undone. If the step stops, its error is converted by
 * plan_stop_error into the command's own; otherwise the repaired build is moved out to the caller.
 */
#include "cli/scene_repair.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "cli/compile_driver.h"

namespace kav::cli {
namespace {

void print_line(const std::string& line) { std::fwrite(line.data(), 1, line.size(), stderr); }

}  // namespace

std::expected<RepairedBuild, CommandError> fix_scenes(const ProjectPlanInputs& inputs) {
  const RepairTellers tell{
      .fixed =
          [](std::string_view scene, std::string_view description) {
            print_line("kavc: fixed " + std::string(scene) + ": " + std::string(description) + "\n");
          },
      .left =
          [](std::string_view file, std::string_view description, std::string_view reason) {
            // A repair without a file drops the name together with its leading space, giving
            // "kavc: not fixed: <description>: <reason>".
            print_line("kavc: not fixed" + (file.empty() ? std::string() : " " + std::string(file)) + ": " +
                       std::string(description) + ": " + std::string(reason) + "\n");
          },
  };
  auto repaired = repair_build(inputs, tell);
  if (!repaired) return std::unexpected(plan_stop_error(std::move(repaired.error())));
  return std::move(*repaired);
}

}  // namespace kav::cli
