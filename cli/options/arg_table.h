#pragma once
// The declarative option model: one row per argument, one definition per
// (sub)command. The parser, the help writer and the usage lines all read these
// rows; nothing about an option is typed anywhere else.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav::cli {

/// How a value is checked while the command line is parsed.
enum class ValueKind : std::uint8_t {
  None,          ///< a flag: takes no value
  Path,          ///< any non-empty operating-system string
  Text,          ///< valid UTF-8 text (possibly restricted to `choices`)
  Unsigned,      ///< decimal integer in [min, max]; parsed as signed 64-bit first
  Usize,         ///< unsigned integer of pointer width: "+" and digits only
  UsizeNonZero,  ///< as Usize, but 0 is refused
  SlotCount,     ///< unsigned 32-bit accepted only in 1..65535
};

/// One argument of a command. Relations name other argument ids, separated by
/// single spaces; `choices` lists the possible values separated by "|".
struct ArgSpec {
  std::string_view id;
  std::string_view long_name;   ///< empty for a positional argument
  std::string_view value_name;  ///< empty for a flag
  ValueKind kind = ValueKind::None;
  std::string_view help;
  std::string_view default_value;  ///< shown as "[default: ...]"; empty when none
  bool has_default = false;
  bool positional = false;
  bool multiple = false;  ///< positional list (one or more values) or repeatable option
  bool required = false;
  char short_name = 0;
  char delimiter = 0;  ///< a repeatable option whose values also split at this byte
  std::uint64_t min = 0;
  std::uint64_t max = 0;
  std::string_view choices;
  std::string_view conflicts;
  std::string_view requires_args;
  std::string_view required_unless;
  bool global = false;
};

/// A named set of arguments. Record groups admit any combination; a group that
/// is not `multiple` admits at most one of its members.
struct GroupDef {
  std::string id;
  std::vector<std::string> members;
  bool multiple = true;
};

/// A command or subcommand, assembled from argument tables.
struct CommandDef {
  std::string name;
  std::string about;
  std::string version;     ///< empty: no version flag
  std::string after_help;  ///< empty: none
  std::vector<const ArgSpec*> args;  ///< definition order, flattened groups included
  std::vector<GroupDef> groups;
  std::vector<CommandDef> subcommands;
  bool subcommand_required = false;
  bool help_when_bare = false;  ///< no arguments at all: print help as a usage error

  const ArgSpec* find_arg(std::string_view id) const;
  const ArgSpec* find_long(std::string_view long_name) const;
  const GroupDef* find_group(std::string_view id) const;
  const CommandDef* find_subcommand(std::string_view name) const;
};

/// Splits a space-separated relation list.
std::vector<std::string_view> split_ids(std::string_view list, char separator = ' ');

// Row builders keep the tables short and readable.
constexpr ArgSpec flag(std::string_view id, std::string_view long_name, std::string_view help = {}) {
  ArgSpec a;
  a.id = id;
  a.long_name = long_name;
  a.help = help;
  return a;
}

constexpr ArgSpec option(std::string_view id, std::string_view long_name, std::string_view value_name,
                         ValueKind kind, std::string_view help = {}) {
  ArgSpec a;
  a.id = id;
  a.long_name = long_name;
  a.value_name = value_name;
  a.kind = kind;
  a.help = help;
  return a;
}

constexpr ArgSpec positional(std::string_view id, std::string_view value_name, ValueKind kind,
                             std::string_view help = {}) {
  ArgSpec a;
  a.id = id;
  a.value_name = value_name;
  a.kind = kind;
  a.help = help;
  a.positional = true;
  return a;
}

constexpr ArgSpec with_default(ArgSpec a, std::string_view value) {
  a.default_value = value;
  a.has_default = true;
  return a;
}
constexpr ArgSpec with_range(ArgSpec a, std::uint64_t min, std::uint64_t max) {
  a.min = min;
  a.max = max;
  return a;
}
constexpr ArgSpec u32_option(std::string_view id, std::string_view long_name, std::string_view value_name,
                             std::string_view help = {}) {
  return with_range(option(id, long_name, value_name, ValueKind::Unsigned, help), 0, 4294967295u);
}
constexpr ArgSpec u16_option(std::string_view id, std::string_view long_name, std::string_view value_name,
                             std::string_view help = {}) {
  return with_range(option(id, long_name, value_name, ValueKind::Unsigned, help), 0, 65535);
}
constexpr ArgSpec required(ArgSpec a) {
  a.required = true;
  return a;
}
constexpr ArgSpec multiple(ArgSpec a) {
  a.multiple = true;
  return a;
}
constexpr ArgSpec short_o(ArgSpec a) {
  a.short_name = 'o';
  return a;
}
constexpr ArgSpec with_choices(ArgSpec a, std::string_view choices) {
  a.choices = choices;
  return a;
}
constexpr ArgSpec conflicts_with(ArgSpec a, std::string_view ids) {
  a.conflicts = ids;
  return a;
}
constexpr ArgSpec requires_ids(ArgSpec a, std::string_view ids) {
  a.requires_args = ids;
  return a;
}
constexpr ArgSpec required_unless_present(ArgSpec a, std::string_view id) {
  a.required_unless = id;
  return a;
}
constexpr ArgSpec with_delimiter(ArgSpec a, char delimiter) {
  a.delimiter = delimiter;
  return a;
}

}  // namespace kav::cli
