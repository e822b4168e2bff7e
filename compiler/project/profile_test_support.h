#pragma once
// Prints a profile error in test failure messages as developers read it.

#include <ostream>

#include "compiler/project/profile.h"

namespace kav {

inline void PrintTo(const ProfileError& error, std::ostream* out) { *out << error.developer_form(); }

}  // namespace kav
