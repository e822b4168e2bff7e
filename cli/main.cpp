// The kavc process entry.
#include "cli/cli_main.h"

int main(int argc, char** argv) { return kav::cli::report_main_error(argc, argv); }
