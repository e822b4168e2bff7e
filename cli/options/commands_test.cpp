/*
 * Checks the path from a command line to a typed record: parse_line splits words, parse_args runs
 * the parser on the real command table, and commands_from_arg_matches turns the matches into one
 * alternative of the Commands variant. The first three tests go through that whole path and look
 * at variant order, defaults and explicit values. The last two build Matches by hand and skip the
 * parser, so they can show the mapping inputs that a normal parse would fill in or reject.
 */
#include "cli/options/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/options/command_table.h"
#include "cli/options/parser.h"

namespace kav::cli {
namespace {

// Failures are recorded with ADD_FAILURE because the fatal ASSERT macros need a function returning
// void. The caller then gets an empty Args and keeps running, so checks that follow may fail as
// well; the first message is the useful one.
Args parse_args(const std::vector<std::string>& args) {
  // The table is built on the first call and reused by later ones.
  static const CommandDef root = build_top_level_command();
  ParseOutcome outcome = parse_command_line(root, args);
  if (auto* exit = std::get_if<ParseExit>(&outcome)) {
    ADD_FAILURE() << exit->text;
    return Args{};
  }
  const Matches& m = std::get<Matches>(outcome);
  auto command = commands_from_arg_matches(m);
  if (!command) {
    ADD_FAILURE() << command.error().message;
    return Args{};
  }
  // The cache size is read from the root matches, not from the subcommand's record, which is why
  // it sits beside the command in Args.
  return Args{encoding_cache_bytes_from(m), std::move(*command)};
}

// Splits on whitespace only, with no quoting, so an argument can't contain a space. The program
// name is not part of the line: "docs -o out.md --check" gives four words, starting with the
// subcommand.
Args parse_line(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return parse_args(words);
}

TEST(CommandsFromArgMatches, VariantsFollowTheDispatchOrder) {
  // Each number is the zero-based position of the record in the Commands variant. Inserting an
  // alternative in the middle shifts the later ones and breaks the rows after it.
  const std::pair<const char*, std::size_t> cases[] = {
      {"authoring s.json", 0}, {"asset-info a.png", 1},   {"features b.kavb --tekopts t.json", 2},
      {"bundle-info b.kavb", 3}, {"assets m.json -o out", 4}, {"compatibility", 5}, {"doctor", 6},
      {"diagnose a.json", 7},  {"bundle -o b.kavb", 8},    {"runtime-link b --output o.S --report r.json", 9},
      {"font-link --output-dir d", 10}, {"pack", 11},     {"compile", 12},      {"build s.json", 13},
      {"svg-info a.svg", 14},  {"schema", 15},           {"analyze s.json", 16}, {"docs", 17},
      {"inventory", 18},       {"cards", 19},            {"api", 20},          {"verify", 21},
      {"bundle-diff a b", 22}, {"image-audit", 23},      {"oxa-convert a.oxa", 24},
      {"oxa4-export a.gif -o b.oxa4", 25}, {"i18n extract a.json", 26}, {"migrate-scan proj", 27}, {"daemon", 28},
  };
  for (const auto& [line, index] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(parse_line(line).command.index(), index);
  }
}

TEST(CommandsFromArgMatches, DefaultsComeFromTheOptionDefinitions) {
  // The Args stays in a named variable because std::get returns a reference into it; taking the
  // record from a temporary would leave p dangling.
  const Args pack = parse_line("pack a.json b.json --image-cache-bytes 65536");
  const auto& p = std::get<Pack>(pack.command);
  EXPECT_EQ(p.scenes, (std::vector<Path>{"a.json", "b.json"}));
  EXPECT_EQ(p.target.image_cache_bytes, 65536u);
  EXPECT_EQ(p.target.pixel_format, "rgb565");
  EXPECT_EQ(p.symbol, "bundle");
  EXPECT_EQ(p.slot_limits, (SlotLimitArgs{32, 4, 8, 32, 32}));
  EXPECT_EQ(p.project_limits, ProjectRequirementArgs{});
  EXPECT_EQ(p.resource_overrides, ResourceOverrideArgs{});
  EXPECT_FALSE(pack.encoding_cache_bytes.has_value());

  const Args c_args = parse_line("compile");
  const auto& c = std::get<Compile>(c_args.command);
  // Unlike pixel_format, this option has no default: leaving it out gives an empty optional, while
  // pack above got 65536 from its command line.
  EXPECT_FALSE(c.target.image_cache_bytes.has_value());
  EXPECT_TRUE(c.scenes.empty());

  const Args b_args = parse_line("build s.json");
  const auto& b = std::get<Build>(b_args.command);
  EXPECT_EQ(b.scene_id, 0);
  EXPECT_EQ(b.scene, Path("s.json"));

  const Args d_args = parse_line("diagnose a.json");
  const auto& d = std::get<Diagnose>(d_args.command);
  EXPECT_EQ(d.format, "json");
  EXPECT_FALSE(d.output.has_value());

  const Args rl_args = parse_line("runtime-link b -o o.S --report r.json");
  const auto& rl = std::get<RuntimeLink>(rl_args.command);
  EXPECT_EQ(rl.dynamic_features, "auto");
  EXPECT_EQ(rl.disabled_features, "none");

  const Args doctor_args = parse_line("doctor");
  const auto& doctor = std::get<Doctor>(doctor_args.command);
  EXPECT_FALSE(doctor.project || doctor.build || doctor.scene);

  const Args inventory = parse_line("inventory");
  EXPECT_EQ(std::get<Inventory>(inventory.command).format, "markdown");
  const Args assets = parse_line("assets m.json -o o");
  EXPECT_EQ(std::get<Assets>(assets.command).symbol, "assets");
}

TEST(CommandsFromArgMatches, ValuesArriveUnchangedAndInOrder) {
  // The inputs sit at the edges of number parsing: "0032" must be read as decimal 32 (octal would
  // give 26), and an explicit 0 must arrive as a value instead of counting as absent.
  const Args a = parse_line("pack --list-max-slots 0032 --font-codec a8_rle --bundle-max-bytes 0 --project-max-scenes 1");
  const auto& p = std::get<Pack>(a.command);
  EXPECT_EQ(p.slot_limits.list_max_slots, 32u);
  EXPECT_EQ(p.resource_overrides.font_codec, "a8_rle");
  EXPECT_EQ(p.resource_overrides.bundle_max_bytes, 0u);
  EXPECT_EQ(p.project_limits.scene_count, 1u);

  const Args cards_args = parse_line("cards button label --resolve-aliases");
  const auto& cards = std::get<Cards>(cards_args.command);
  EXPECT_EQ(cards.widget, (std::vector<std::string>{"button", "label"}));
  EXPECT_TRUE(cards.resolve_aliases);
  EXPECT_FALSE(cards.list || cards.guide || cards.brief);

  const Args api_args = parse_line("api a.json b.json --name x --name y");
  const auto& api = std::get<Api>(api_args.command);
  EXPECT_EQ(api.scenes, (std::vector<Path>{"a.json", "b.json"}));
  EXPECT_EQ(api.names, (std::vector<std::string>{"x", "y"}));

  // Commas split one occurrence and a repeated option appends to it, so "en,de" followed by "fr"
  // gives three locales in command-line order.
  const Args i18n_args = parse_line("i18n charset --i18n cat --locales en,de --locales fr");
  // i18n has subcommands of its own, so its record holds a second variant that needs its own
  // std::get.
  const auto& i18n = std::get<I18nArgs>(i18n_args.command);
  EXPECT_EQ(std::get<I18nCharset>(i18n.command).locales, (std::vector<std::string>{"en", "de", "fr"}));

  // A leading plus sign is accepted for unsigned numbers, here and for --budget-flash below.
  const Args authoring_args = parse_line("authoring s.json --detach +7");
  const auto& authoring = std::get<Authoring>(authoring_args.command);
  EXPECT_EQ(authoring.detach, 7u);

  const Args verify_args = parse_line("verify --budget-flash +4096");
  const auto& verify = std::get<VerifyArgs>(verify_args.command);
  EXPECT_EQ(verify.budget_flash, 4096u);

  const Args docs_args = parse_line("docs -o out.md --check");
  const auto& docs = std::get<Docs>(docs_args.command);
  EXPECT_EQ(docs.output, Path("out.md"));
  EXPECT_TRUE(docs.check);

  // The global option works on either side of the subcommand name, and 0 stays distinct from the
  // empty optional seen when it is omitted.
  EXPECT_EQ(parse_line("daemon --encoding-cache-bytes 0").encoding_cache_bytes, 0u);
  EXPECT_EQ(parse_line("--encoding-cache-bytes 0 compile").encoding_cache_bytes, 0u);
}

TEST(CommandsFromArgMatches, EverySubcommandOfTheTableFillsARecordOfItsOwn) {
  const CommandDef root = build_top_level_command();
  // Equal sizes plus distinct indices tie the table to the variant. This must hold before the
  // loop, hence ASSERT.
  ASSERT_EQ(root.subcommands.size(), std::variant_size_v<Commands>);
  std::set<std::size_t> filled;
  for (const CommandDef& sub : root.subcommands) {
    SCOPED_TRACE(sub.name);
    Matches matches;
    matches.subcommand_name = sub.name;
    matches.subcommand = std::make_unique<Matches>();
    auto got = commands_from_arg_matches(matches);
    // Without the parser's defaults a record may miss a required field, but its name is known.
    if (!got) {
      EXPECT_NE(got.error().kind, MappingError::Kind::InvalidSubcommand) << got.error().message;
      continue;
    }
    // insert reports false when the index is already present, which would mean that two subcommand
    // names fill the same record type.
    EXPECT_TRUE(filled.insert(got->index()).second);
  }
}

TEST(CommandsFromArgMatches, MissingSubcommandIsAMappingError) {
  Matches empty;
  auto got = commands_from_arg_matches(empty);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, MappingError::Kind::MissingSubcommand);
  EXPECT_EQ(got.error().message, "a subcommand is required but one was not provided");

  Matches unknown;
  unknown.subcommand_name = "frobnicate";
  unknown.subcommand = std::make_unique<Matches>();
  got = commands_from_arg_matches(unknown);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "the subcommand 'frobnicate' wasn't recognized");

  // A definition that lost a default would leave a required field without a value.
  Matches lost;
  // scene and pixel_format are supplied so that scene_id is the value reported missing. Through
  // the parser, "build s.json" gets scene_id 0 from its default.
  lost.subcommand_name = "build";
  lost.subcommand = std::make_unique<Matches>();
  lost.subcommand->args["scene"].values = {"s.json"};
  lost.subcommand->args["pixel_format"].values = {"rgb565"};
  got = commands_from_arg_matches(lost);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, MappingError::Kind::MissingRequiredArgument);
  EXPECT_EQ(got.error().message, "the following required argument was not provided: scene_id");
}

}  // namespace
}  // namespace kav::cli
