/*
 * Looks up a command's arguments, groups and subcommands by linear scan, where the first match
 * wins and null means no match, and splits the id lists that argument rows carry.
 */
#include "cli/options/arg_table.h"

namespace kav::cli {

// Empty pieces are dropped, so "a||b" split at '|' gives "a" and "b", and an empty list gives
// nothing. The results are views into `list`, whose characters must outlive them.
std::vector<std::string_view> split_ids(std::string_view list, char separator) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(separator, start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) out.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

const ArgSpec* CommandDef::find_arg(std::string_view id) const {
  for (const ArgSpec* a : args)
    if (a->id == id) return a;
  return nullptr;
}

// Positional rows have an empty long name; skipping them keeps an empty `long_name` from matching
// one.
const ArgSpec* CommandDef::find_long(std::string_view long_name) const {
  for (const ArgSpec* a : args)
    if (!a->positional && a->long_name == long_name) return a;
  return nullptr;
}

// The pointer refers into `groups` itself, so adding a group afterwards may invalidate it. The
// same holds for find_subcommand and `subcommands`.
const GroupDef* CommandDef::find_group(std::string_view id) const {
  for (const GroupDef& g : groups)
    if (g.id == id) return &g;
  return nullptr;
}

const CommandDef* CommandDef::find_subcommand(std::string_view name) const {
  for (const CommandDef& c : subcommands)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace kav::cli
