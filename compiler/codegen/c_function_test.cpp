/*
 * Pins the three texts a CFunction yields: the definition that print_c_function appends line by
 * line, the bare prototype, and the declaration. One table holds each function with its expected
 * definition and prototype, while the expected declaration is derived from the prototype.
 */
#include <gtest/gtest.h>

#include "compiler/codegen/objects_header_writer.h"

namespace kav {
namespace {

// Every line gets its newline here, the last one too, so each expected text below ends in "\n".
std::string printed(const CFunction& function) {
  std::vector<std::string> lines;
  codegen_detail::print_c_function(function, lines);
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

TEST(CFunction, PrintsItsHeadAndBodyAndDeclaresItOnOneLine) {
  struct Case {
    const char* what;
    CFunction function;
    const char* text;
    const char* prototype;
  };
  // The initialisers are positional: name, head lines, body lines, then a flag that puts head and
  // body on one line. The body "return \"a{\";" shows that a brace inside a literal passes through
  // untouched.
  const Case cases[] = {
      {"head on one line",
       {"kav_s_box_reflow", {"mub_err_t kav_s_box_reflow(mub_kav_handle_t kav)"}, {"    return MUB_OK;"}},
       "static inline mub_err_t kav_s_box_reflow(mub_kav_handle_t kav)\n{\n    return MUB_OK;\n}\n",
       "mub_err_t kav_s_box_reflow(mub_kav_handle_t kav);"},
      // The parameters' indentation and line breaks fold into single spaces.
      {"head over lines",
       {"kav_s_t_set_text",
        {"mub_err_t kav_s_t_set_text(", "        mub_kav_handle_t kav,", "        const char *text)"},
        {"    (void)kav;", "    return MUB_OK;"}},
       "static inline mub_err_t kav_s_t_set_text(\n        mub_kav_handle_t kav,\n        const char *text)\n{\n"
       "    (void)kav;\n    return MUB_OK;\n}\n",
       "mub_err_t kav_s_t_set_text( mub_kav_handle_t kav, const char *text);"},
      {"one line",
       {"kav_s_b_get_effective_visible",
        {"mub_err_t kav_s_b_get_effective_visible(mub_kav_handle_t kav, bool *out_visible)"},
        {"return mub_kav_query_visibility(kav, &t, out_visible);"},
        true},
       "static inline mub_err_t kav_s_b_get_effective_visible(mub_kav_handle_t kav, bool *out_visible) "
       "{ return mub_kav_query_visibility(kav, &t, out_visible); }\n",
       "mub_err_t kav_s_b_get_effective_visible(mub_kav_handle_t kav, bool *out_visible);"},
      {"pointer result", {"kav_s_name", {"const char *", "kav_s_name(void)"}, {"    return \"a{\";"}},
       "static inline const char *\nkav_s_name(void)\n{\n    return \"a{\";\n}\n", "const char * kav_s_name(void);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printed(c.function), c.text);
    EXPECT_EQ(c.function.prototype(), c.prototype);
    // The declaration must fold a split head just as the prototype does, and differ only by the
    // storage words in front.
    EXPECT_EQ(c.function.declaration(), std::string("static inline ") + c.prototype);
  }
}

}  // namespace
}  // namespace kav
