/*
 * Pins the spelling of generated C names and the escaping of authored text through tables of input
 * and expected output. The first tests cover the two basic mappings, upper case for macros and
 * identifier form for functions; the later name tests check the prefixes and action names composed
 * from them. The last two cover authored text placed in string literals and in comments.
 */
#include <gtest/gtest.h>

#include "compiler/codegen/codegen.h"

namespace kav {
namespace {

TEST(GeneratedCNames, UpperNameMapsEveryCharacterToOneByte) {
  struct Case {
    std::string_view name;
    std::string_view want;
  };
  // Different names may meet in one result: "a b", "a_b" and "a-b" all give "A_B", so uniqueness
  // has to be checked elsewhere. Empty input stays empty and a leading digit stays bare, because
  // this form is meant to follow a prefix such as "KAV_ACT_ID_".
  const Case cases[] = {
      {"speed-gauge", "SPEED_GAUGE"}, {"Btn.2", "BTN_2"}, {"1st", "1ST"}, {"", ""},
      {"\xC3\xA9", "_"},  // one underscore for the two-byte character
      {"a b", "A_B"},     {"a_b", "A_B"}, {"a-b", "A_B"}, {"*/", "__"}, {"?\?/", "___"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "__"}, {"\xFF", "_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_upper_c_name(c.name), c.want);
  }
}

TEST(GeneratedCNames, IdentifierIsAlwaysAValidCIdentifier) {
  struct Case {
    std::string_view name;
    std::string_view want;
  };
  // Unlike the macro form, this one keeps the case and must stand alone, so a leading digit gains
  // an underscore and empty input becomes "_".
  const Case cases[] = {
      {"speed-gauge", "speed_gauge"}, {"MyChart", "MyChart"}, {"1st", "_1st"}, {"", "_"}, {"9", "_9"},
      {"\xE4\xB8\xAD\xE6\x96\x87", "__"}, {"_x", "_x"}, {"int", "int"}, {"a.b c", "a_b_c"},
      {"*/", "__"}, {"?\?/", "___"}, {"caf\xC3\xA9", "caf_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_c_identifier(c.name), c.want);
  }
}

TEST(GeneratedCNames, SceneAndObjectPrefixesTakeTheIdentifierForms) {
  struct Case {
    std::string_view stem, object;
    std::string_view scene_prefix, object_prefix;
  };
  // The underscore added before a digit comes on top of the joining one: "3d" becomes "_3d", and
  // "kav_" before it gives "kav__3d".
  const Case cases[] = {
      {"home", "title", "kav_home", "kav_home_title"},
      {"3d", "box", "kav__3d", "kav__3d_box"},  // a stem may begin with a digit
      {"main-menu", "go.back", "kav_main_menu", "kav_main_menu_go_back"},
      {"a", "1st", "kav_a", "kav_a__1st"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stem) + " " + std::string(c.object));
    EXPECT_EQ(scene_c_prefix(c.stem), c.scene_prefix);
    EXPECT_EQ(object_c_prefix(c.stem, c.object), c.object_prefix);
  }
}

// The names of an action's helpers, which the header, the cards and the runtime facts all read.
TEST(GeneratedCNames, ActionNamesTakeTheIdentifierAndMacroForms) {
  struct Case {
    std::string_view stem, action;
    std::string_view id_macro, enumerator, event_test, handler, weak_handler;
  };
  // The id macro holds only the action, so scenes sharing an action share that macro; the other
  // four names carry the stem as well. In the last row the macros keep "2ND" bare while the
  // function names take "_2nd", hence the double underscore.
  const Case cases[] = {
      {"main", "Back", "KAV_ACT_ID_BACK", "KAV_MAIN_ACTION_BACK", "kav_main_event_is_Back", "kav_main_on_Back",
       "kav_main_weak_event_handler_Back"},
      {"main-menu", "go-back", "KAV_ACT_ID_GO_BACK", "KAV_MAIN_MENU_ACTION_GO_BACK", "kav_main_menu_event_is_go_back",
       "kav_main_menu_on_go_back", "kav_main_menu_weak_event_handler_go_back"},
      {"1st", "2nd", "KAV_ACT_ID_2ND", "KAV_1ST_ACTION_2ND", "kav__1st_event_is__2nd", "kav__1st_on__2nd",
       "kav__1st_weak_event_handler__2nd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stem) + " " + std::string(c.action));
    const ActionCNames names = action_c_names(c.stem, c.action);
    EXPECT_EQ(names.id_macro, c.id_macro);
    EXPECT_EQ(names.enumerator, c.enumerator);
    EXPECT_EQ(names.event_test, c.event_test);
    EXPECT_EQ(names.handler, c.handler);
    EXPECT_EQ(names.weak_handler, c.weak_handler);
  }
  // The dispatcher builds on the identifier form of the stem, the handler prefix macro on the
  // upper-case form.
  const SceneActionCNames scene = scene_action_c_names("main-menu");
  EXPECT_EQ(scene.dispatcher, "kav_main_menu_dispatch_call");
  EXPECT_EQ(scene.handler_prefix_macro, "KAV_MAIN_MENU_EVENT_HANDLER_PREFIX");
  EXPECT_EQ(event_test_declaration("kav_main_event_is_Back"),
            "static inline bool kav_main_event_is_Back(const mub_kav_event_t *event);");
  EXPECT_EQ(timeline_c_prefix("3d", "fade in"), "kav__3d_timeline_fade_in");
  // The rig prefix ends in an underscore, ready for a name to be appended, whereas the scene and
  // object prefixes do not.
  EXPECT_EQ(rig_c_prefix("3d"), "kav__3d_rig_");
  EXPECT_EQ(application_header_name(kDefaultApplicationSymbol), "bundle_kav.h");
}

TEST(GeneratedCNames, QuotedStringsCannotBeExtendedOrSplit) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // Both question marks of a pair are escaped, but a lone one is left as it is. The literal is
  // split after each hex escape whatever follows, so "tab\there" is split too, although "h" is no
  // hex digit.
  const Case cases[] = {
      {"One", "\"One\""},
      {"", "\"\""},
      {"q\"x\\", "\"q\\\"x\\\\\""},
      // The hex escape closes its piece, so the "a" after it stays a letter.
      {"\xC3\xA9" "a", "\"\\xc3\" \"\\xa9\" \"a\""},
      {"caf\xC3\xA9", "\"caf\\xc3\" \"\\xa9\""},  // no empty piece at the end
      {"tab\there", "\"tab\\x09\" \"here\""},
      {"a?\?/b", "\"a\\?\\?/b\""},  // no trigraph
      {"why?", "\"why?\""},
      {"*/", "\"*/\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(quote_c_string(c.text), c.want);
  }
}

TEST(GeneratedCNames, CommentTextCannotEndOrNestAComment) {
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // Hex escapes are not split here, since no compiler reads them back: a newline followed by
  // "break" becomes "\x0abreak" and the comment stays on its line.
  const Case cases[] = {
      {"plain name", "plain name"}, {"a*/b", "a* /b"},  {"a/*b", "a/ *b"},
      {"?\?/", "? ?/"},              {"back\\", "back\\x5c"}, {"caf\xC3\xA9", "caf\\xc3\\xa9"},
      {"line\nbreak", "line\\x0abreak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(comment_safe_c_text(c.text), c.want);
  }
}

}  // namespace
}  // namespace kav
