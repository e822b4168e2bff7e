// The two text forms and the causes of CompileContextError. The wrapping
// variants are transparent: the inner error's message and causes pass
// through unchanged, so a context whose catalog failed on YAML names the
// YAML reader's error as its cause.

#include <type_traits>

#include "compiler/context/context.h"
#include "compiler/diagnostics/error_kinds.h"

namespace kav {
namespace {

using E = CompileContextError;
using K = CompileContextErrorKind;

using D = decltype(E::detail);
// kind() casts the variant's index straight to the enum, so both lists must keep the same order:
// Format, for example, is the fourth in each, with value 3. Reordering or inserting in only one of
// them stops the build here.
static_assert(alternative_is<D, K::Io, E::Io> && alternative_is<D, K::Json, E::Json> &&
              alternative_is<D, K::Profile, E::Profile> && alternative_is<D, K::Format, E::Format> &&
              alternative_is<D, K::CompilerMismatch, E::CompilerMismatch> &&
              alternative_is<D, K::Invalid, E::Invalid>);

// Has one overload for each variant, so std::visit will not compile if a new alternative is added
// without its text.
struct ContextErrorMessage {
  std::string operator()(const E::Io& e) const { return e.error.message; }
  std::string operator()(const E::Json& e) const { return e.error.message(); }
  std::string operator()(const E::Profile& e) const { return e.error.message(); }
  std::string operator()(const E::Format& e) const { return e.error.message(); }
  std::string operator()(const E::CompilerMismatch& e) const {
    // The tests compare this sentence word for word. With the field "formats" it begins "compile
    // context formats differs from this compiler".
    return "compile context " + e.field +
           " differs from this compiler; use the compiler selected by the build, or rebuild with the "
           "intended toolchain";
  }
  std::string operator()(const E::Invalid& e) const { return e.text; }
};

// Wraps the inner error's developer form in the variant's name, so nesting stays visible here
// while message() shows only the inner text.
struct ContextErrorDeveloperForm {
  std::string operator()(const E::Io& e) const { return debug_tuple("Io", {debug_io_error(e.error)}); }
  std::string operator()(const E::Json& e) const { return debug_tuple("Json", {debug_json_error(e.error)}); }
  std::string operator()(const E::Profile& e) const { return debug_tuple("Profile", {e.error.developer_form()}); }
  std::string operator()(const E::Format& e) const { return debug_tuple("Format", {e.error.developer_form()}); }
  std::string operator()(const E::CompilerMismatch& e) const {
    return debug_tuple("CompilerMismatch", {debug_text(e.field)});
  }
  std::string operator()(const E::Invalid& e) const { return debug_tuple("Invalid", {debug_text(e.text)}); }
};

}  // namespace

std::string CompileContextError::message() const { return std::visit(ContextErrorMessage{}, detail); }

std::string CompileContextError::developer_form() const { return std::visit(ContextErrorDeveloperForm{}, detail); }

// Returns what lies beneath the wrapped error, not that error itself, whose text message() already
// gives. Io and Json wrap an error too but give an empty list, as do CompilerMismatch and Invalid.
std::vector<std::string> CompileContextError::causes() const {
  if (const auto* profile = std::get_if<Profile>(&detail)) return profile->error.causes();
  if (const auto* format = std::get_if<Format>(&detail)) return catalog_error_causes(format->error);
  return {};
}

}  // namespace kav
