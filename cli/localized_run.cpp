/*
 * Prints a batch of localisation warnings to standard error as one block of text.
 */
#include "cli/localized_run.h"

#include <cstdio>
#include <string>

#include "compiler/i18n/localization.h"

namespace kav::cli {

void print_localization_warnings(std::span<const Diagnostic> warnings) {
  const std::string text = format_localization_warnings(warnings);
  // Pending standard output goes out first, so the two streams keep their order on a shared
  // terminal.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kav::cli
