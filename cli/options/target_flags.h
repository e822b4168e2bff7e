#pragma once
// The target and encoding flags as a compiling subcommand receives them: the
// device a compile is for and the encodings switched on or off, as the one
// record every road asks its target with. The option tables declare its options.

#include "compiler/project/target_profile.h"

namespace kav::cli {

using TargetFlags = kav::TargetChoice;

}  // namespace kav::cli
