#pragma once
// Help pages and usage lines generated from the option model.

#include <string>
#include <string_view>
#include <vector>

#include "cli/options/arg_table.h"

namespace kav::cli {

/// Every argument the parser accepts on `cmd`, in lookup order: its own
/// (the global ones propagated into them), then help and, with a version, version.
std::vector<const ArgSpec*> accepted_args(const CommandDef& cmd);

/// An argument as messages show it: "--output <OUTPUT>", "--psram", "<SCENE>", "[SCENES]...".
std::string arg_display(const ArgSpec& arg);
/// The same with the required-ness forced (usage lines render required positionals as "<X>").
std::string arg_display_as(const ArgSpec& arg, bool required);

/// 1-based position of a positional argument among `cmd`'s positionals; 0 when not positional.
std::size_t positional_index(const CommandDef& cmd, const ArgSpec& arg);

/// The full help page of `cmd`, ending with one line feed. `bin_name` is the
/// command path shown in the usage line ("kavc", "kavc i18n extract").
std::string render_help(const CommandDef& cmd, std::string_view bin_name);

/// "Usage: ..." for `cmd`. With no `used` ids it is the help form (with
/// "[OPTIONS]"); otherwise the form that names the used arguments.
/// `required_ids` is the set of required ids the checks have gathered.
std::string render_usage(const CommandDef& cmd, std::string_view bin_name, const std::vector<std::string>& used,
                         const std::vector<std::string>& required_ids);

/// The ids of the arguments that `cmd` declares required, in definition order.
std::vector<std::string> declared_required(const CommandDef& cmd);

/// Ids that `id` requires, followed transitively through arguments that require more.
std::vector<std::string> unroll_requires(const CommandDef& cmd, std::string_view id);

/// "<--a <A>|--b <B>>": a group as usage lines show it.
std::string format_group(const CommandDef& cmd, const GroupDef& group);

/// What a usage line or a list of missing arguments names, as each shows it.
struct RequiredParts {
  std::vector<std::string> options;        ///< option displays, first occurrence order, no repeats
  std::vector<std::string> groups;         ///< group displays, no repeats
  std::vector<std::string> positionals;    ///< indexed by 1-based position; empty where none is named
  std::vector<std::string> group_members;  ///< ids of the listed groups' members (shown inside the group)
};

/// Sorts `required_ids` (each after the ids it requires) and then `more_ids`
/// into options, groups and positionals. Ids in `given`, and groups with a
/// member in `given`, are left out.
RequiredParts collect_required_parts(const CommandDef& cmd, const std::vector<std::string>& required_ids,
                                     const std::vector<std::string>& more_ids, const std::vector<std::string>& given);

}  // namespace kav::cli
