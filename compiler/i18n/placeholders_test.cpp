/*
 * Checks which pieces of a text i18n_placeholders reports, in sorted order with repeats kept, and
 * that unclosed braces do not make it slow.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/i18n/i18n.h"

namespace kav {
namespace {

using List = std::vector<std::string>;

TEST(I18nPlaceholders, FindsPrintfAndBracePlaceholdersSorted) {
  struct Case {
    std::string text;
    List want;
  };
  // Expected lists are in byte order, so "%-08.3lf" precedes "%1$s". "50% off" yields "% o"
  // because a space counts as a printf flag and "o" as a conversion.
  const Case cases[] = {
      {"Hello {name}, you have %d messages", {"%d", "{name}"}},
      {"{name}: %d Nachrichten", {"%d", "{name}"}},
      {"{user}: %d Nachrichten", {"%d", "{user}"}},
      {"100%", {}},
      {"50% off", {"% o"}},
      {"{{literal}}", {}},
      {"{} and {a b}", {}},
      {"%%d", {}},
      {"%1$s and %-08.3lf", {"%-08.3lf", "%1$s"}},
      {"%5.2f%%", {"%5.2f"}},
      {"%-08", {}},               // flags run to the end
      {"%k then %s", {"%s"}},     // "k" is no conversion: skipped, scanning goes on
      {"{a.b:c_d} {x", {"{a.b:c_d}"}},
      {"{é}", {}},
      {"{a{b}", {"{b}"}},         // the first brace holds another "{": no placeholder
      {"%s %s %d", {"%d", "%s", "%s"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(i18n_placeholders(c.text), c.want);
  }
}

TEST(I18nPlaceholders, UnclosedBracesStayLinear) {
  std::string text;
  // Were the closing brace searched for anew at each "{", 200000 searches would each run to the
  // end of the text.
  for (int i = 0; i < 200000; ++i) text += "{a";
  text += "}";
  EXPECT_EQ(i18n_placeholders(text), List{"{a}"});
}

}  // namespace
}  // namespace kav
