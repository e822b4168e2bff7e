// The services of other areas that the front end calls. They are installed once at start
// (before any compile thread runs) and only read afterwards.

#include "compiler/frontend/frontend.h"

namespace kav {
namespace {

FrontEndHooks& hook_storage() {
  static FrontEndHooks hooks;
  return hooks;
}

}  // namespace

void install_front_end_hooks(const FrontEndHooks& hooks) { hook_storage() = hooks; }

const FrontEndHooks& front_end_hooks() { return hook_storage(); }

}  // namespace kav
