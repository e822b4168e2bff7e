/*
 * Turns a CommandDef into text: full help pages, usage lines and the short argument displays used
 * in messages. render_help joins the about text, the line from render_usage, the command rows and
 * up to two argument sections laid out by write_arg_rows. render_usage takes the names it must
 * show from collect_required_parts, which follows requirements through unroll_requires. Rows,
 * usage lines and groups build on the same display helpers, so brackets and value names agree
 * between them. No function keeps state between calls.
 */
#include "cli/options/help.h"

#include <algorithm>
#include <utility>

#include "compiler/support/text.h"

namespace kav::cli {
namespace {

constexpr std::size_t kTermWidth = 100;  // the help is never wrapped; this only picks the layout
constexpr std::string_view kTab = "  ";
// Written after kTab, so a help text on its own line starts after 2 + 8 = 10 spaces.
constexpr std::string_view kNextLineIndent = "        ";

// accepted_args hands out pointers to this constant and to kVersionArg; they stay valid because
// both live as long as the program.
constexpr ArgSpec kHelpArg = [] {
  ArgSpec a = flag("help", "help", "Print help");
  a.short_name = 'h';
  return a;
}();
constexpr ArgSpec kVersionArg = [] {
  ArgSpec a = flag("version", "version", "Print version");
  a.short_name = 'V';
  return a;
}();

// Square brackets and the trailing dots apply to positionals only. An optional repeated SCENES
// gives "[SCENES]...", while an option's value keeps angle brackets even when the option itself is
// optional or repeatable.
std::string render_value_names(const ArgSpec& arg, bool required) {
  std::string out;
  if (arg.positional && !required)
    out = "[" + std::string(arg.value_name) + "]";
  else
    out = "<" + std::string(arg.value_name) + ">";
  if (arg.positional && arg.multiple) out += "...";
  return out;
}

// Flags take no value, so they show no default. A default containing a space, tab or line feed is
// put in quotes to keep its extent visible.
std::string spec_values(const ArgSpec& arg) {
  std::vector<std::string> parts;
  if (arg.kind != ValueKind::None && arg.has_default) {
    std::string v(arg.default_value);
    if (v.find_first_of(" \t\n") != std::string::npos) v = "\"" + v + "\"";
    parts.push_back("[default: " + v + "]");
  }
  if (!arg.choices.empty()) {
    std::string list;
    for (std::string_view c : split_ids(arg.choices, '|')) {
      if (!list.empty()) list += ", ";
      list += c;
    }
    parts.push_back("[possible values: " + list + "]");
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += " ";
    out += p;
  }
  return out;
}

bool list_contains(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

void trim_end(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.pop_back();
}

// One section of argument rows, laid out as the parser's help always is.
void write_arg_rows(std::string& out, const std::vector<const ArgSpec*>& args, bool positional) {
  std::size_t longest = 2;
  for (const ArgSpec* a : args) longest = std::max(longest, count_scalars(arg_display(*a)));
  // Columns used before the help text: the longest display, a tab on each side, and for options 4
  // more for "-h, " or the blanks in its place. A 45-column option gives 45 + 4 + 4 = 53.
  const std::size_t taken = longest + kTab.size() * 2 + (positional ? 0 : 4);
  bool next_line = false;
  for (const ArgSpec* a : args) {
    const std::size_t width = count_scalars(a->help) + count_scalars(spec_values(*a));
    // One row is enough to move the help texts of the whole section to their own lines. It must
    // start past column 40 and be too long for the rest: with 53 taken, a 79-column text exceeds
    // the remaining 47. The first test keeps the unsigned subtraction from wrapping.
    if (kTermWidth >= taken && static_cast<double>(taken) / static_cast<double>(kTermWidth) > 0.40 &&
        width > kTermWidth - taken)
      next_line = true;
  }
  bool first = true;
  for (const ArgSpec* a : args) {
    if (!first) out += "\n";
    first = false;
    out += kTab;
    if (!positional) {
      if (a->short_name != 0) {
        out += '-';
        out += a->short_name;
        if (!a->long_name.empty()) out += ", ";
      } else {
        // Fills the place of "-h, " so that long names line up with and without a short name.
        out += "    ";
      }
      if (!a->long_name.empty()) out += "--" + std::string(a->long_name);
      if (a->kind != ValueKind::None) out += " " + render_value_names(*a, a->required);
    } else {
      out += render_value_names(*a, a->required);
    }
    if (next_line) {
      out += "\n";
      out += kTab;
      out += kNextLineIndent;
    } else {
      // longest covers this row too, so the padding is at least two spaces and the subtraction
      // can't wrap.
      const std::size_t self_len = count_scalars(arg_display(*a));
      out += std::string(longest + kTab.size() - self_len, ' ');
    }
    std::string help(a->help);
    const std::string spec = spec_values(*a);
    if (!spec.empty()) {
      if (!help.empty()) help += " ";
      help += spec;
    }
    out += help;
  }
}

// Orders options that share a display order. Short names compare without regard to case, with
// lower case first: 'h' gives "h0" and 'V' gives "v1". Options without a short name compare by
// long name.
std::string option_sort_key(const ArgSpec& a) {
  if (a.short_name != 0) {
    std::string key(1, to_ascii_lower(a.short_name));
    key += (a.short_name >= 'a' && a.short_name <= 'z') ? '0' : '1';
    return key;
  }
  return std::string(a.long_name);
}

}  // namespace

std::vector<const ArgSpec*> accepted_args(const CommandDef& cmd) {
  std::vector<const ArgSpec*> out = cmd.args;
  out.push_back(&kHelpArg);
  if (!cmd.version.empty()) out.push_back(&kVersionArg);
  return out;
}

std::string arg_display_as(const ArgSpec& arg, bool required) {
  if (arg.positional) return render_value_names(arg, required);
  std::string out;
  if (!arg.long_name.empty())
    out = "--" + std::string(arg.long_name);
  else
    out = std::string("-") + arg.short_name;
  if (arg.kind != ValueKind::None) out += " " + render_value_names(arg, required);
  return out;
}

std::string arg_display(const ArgSpec& arg) { return arg_display_as(arg, arg.required); }

std::size_t positional_index(const CommandDef& cmd, const ArgSpec& arg) {
  std::size_t index = 0;
  for (const ArgSpec* a : cmd.args) {
    if (!a->positional) continue;
    // Counting before comparing makes the result 1-based, which leaves 0 free for "not found".
    // Comparing ids as well as addresses lets a copy of the ArgSpec match.
    ++index;
    if (a == &arg || a->id == arg.id) return index;
  }
  return 0;
}

std::vector<std::string> declared_required(const CommandDef& cmd) {
  std::vector<std::string> out;
  for (const ArgSpec* a : cmd.args)
    if (a->required) out.emplace_back(a->id);
  return out;
}

std::vector<std::string> unroll_requires(const CommandDef& cmd, std::string_view id) {
  // Stops circular requirements from looping: if a requires b and b requires a, the second visit
  // to a is skipped and the result is b, a.
  std::vector<std::string> processed;
  std::vector<std::string> pending{std::string(id)};
  std::vector<std::string> out;
  while (!pending.empty()) {
    std::string current = std::move(pending.back());
    pending.pop_back();
    if (std::find(processed.begin(), processed.end(), current) != processed.end()) continue;
    processed.push_back(current);
    const ArgSpec* arg = cmd.find_arg(current);
    if (arg == nullptr) continue;
    for (std::string_view r : split_ids(arg->requires_args)) {
      const ArgSpec* req = cmd.find_arg(r);
      // Only arguments with requirements of their own need another visit. The id is added to the
      // result even when it names no argument, since it may name a group; repeats are left for
      // collect_required_parts to drop.
      if (req != nullptr && !req->requires_args.empty()) pending.emplace_back(r);
      out.emplace_back(r);
    }
  }
  return out;
}

std::string format_group(const CommandDef& cmd, const GroupDef& group) {
  std::string out = "<";
  bool first = true;
  for (const std::string& member : group.members) {
    const ArgSpec* a = cmd.find_arg(member);
    if (a == nullptr) continue;
    if (!first) out += "|";
    first = false;
    // A positional appears as its bare value name because the group already supplies the angle
    // brackets.
    out += a->positional ? std::string(a->value_name) : arg_display(*a);
  }
  return out + ">";
}

RequiredParts collect_required_parts(const CommandDef& cmd, const std::vector<std::string>& required_ids,
                                     const std::vector<std::string>& more_ids, const std::vector<std::string>& given) {
  std::vector<std::string> ids;
  for (const std::string& r : required_ids) {
    for (auto& u : unroll_requires(cmd, r)) ids.push_back(std::move(u));
    ids.push_back(r);
  }
  ids.insert(ids.end(), more_ids.begin(), more_ids.end());

  RequiredParts parts;
  // Groups first: their members are shown inside the group, not on their own.
  for (const std::string& id : ids) {
    const GroupDef* g = cmd.find_group(id);
    if (g == nullptr) continue;
    // One given member satisfies the group, so neither the group nor its member list is recorded.
    if (std::any_of(g->members.begin(), g->members.end(), [&](const std::string& m) { return list_contains(given, m); }))
      continue;
    std::string text = format_group(cmd, *g);
    if (!list_contains(parts.groups, text)) parts.groups.push_back(std::move(text));
    parts.group_members.insert(parts.group_members.end(), g->members.begin(), g->members.end());
  }
  for (const std::string& id : ids) {
    const ArgSpec* a = cmd.find_arg(id);
    // Group ids also pass through here and are skipped, as find_arg returns null for an id that is
    // no argument.
    if (a == nullptr || list_contains(parts.group_members, id) || list_contains(given, id)) continue;
    // Whatever reaches this point is needed, so it is shown as "<X>" even if its definition makes
    // it optional.
    std::string text = arg_display_as(*a, true);
    if (a->positional) {
      const std::size_t index = positional_index(cmd, *a);
      // Slot 0 stays empty because positions start at 1; the second positional needs a vector of
      // size 3.
      if (parts.positionals.size() < index + 1) parts.positionals.resize(index + 1);
      parts.positionals[index] = std::move(text);
    } else if (!list_contains(parts.options, text)) {
      parts.options.push_back(std::move(text));
    }
  }
  return parts;
}

std::string render_usage(const CommandDef& cmd, std::string_view bin_name, const std::vector<std::string>& used,
                         const std::vector<std::string>& required_ids) {
  std::string out = "Usage: ";
  out += bin_name;
  out += " ";
  // Only the command's own args count here, so the built-in help flag alone doesn't produce
  // "[OPTIONS]".
  if (used.empty()) {
    for (const ArgSpec* a : cmd.args) {
      if (!a->positional && !a->required) {
        out += "[OPTIONS] ";
        break;
      }
    }
  }
  RequiredParts parts = collect_required_parts(cmd, required_ids, used, {});
  std::vector<std::string>& positionals = parts.positionals;
  // Adds the positionals that nothing required or used, in their optional form. Slots already
  // filled keep their "<X>" text, and group members are left to their group.
  for (const ArgSpec* a : cmd.args) {
    if (!a->positional || list_contains(parts.group_members, a->id)) continue;
    const std::size_t index = positional_index(cmd, *a);
    if (positionals.size() < index + 1) positionals.resize(index + 1);
    if (positionals[index].empty()) positionals[index] = arg_display_as(*a, false);
  }
  for (const auto& o : parts.options) out += o + " ";
  for (const auto& g : parts.groups) out += g + " ";
  for (const auto& p : positionals)
    if (!p.empty()) out += p + " ";
  if (!cmd.subcommands.empty()) out += cmd.subcommand_required ? "<COMMAND>" : "[COMMAND]";
  // Each part ends with a space, so a command without subcommands would otherwise leave one at the
  // end of the line.
  trim_end(out);
  return out;
}

std::string render_help(const CommandDef& cmd, std::string_view bin_name) {
  std::string out;
  if (!cmd.about.empty()) out += cmd.about + "\n";
  out += "\n";
  out += render_usage(cmd, bin_name, {}, declared_required(cmd));
  out += "\n\n";

  bool first = true;
  if (!cmd.subcommands.empty()) {
    first = false;
    out += "Commands:\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const CommandDef& sub : cmd.subcommands) rows.emplace_back(sub.name, sub.about);
    rows.emplace_back("help", "Print this message or the help of the given subcommand(s)");
    std::size_t longest = 2;
    for (const auto& [name, about] : rows) longest = std::max(longest, count_scalars(name));
    // Command rows have no short-name column, so the extra 4 is missing. Names must reach 37
    // columns (37 + 4 = 41) before descriptions can move to their own lines.
    const std::size_t taken = longest + kTab.size() * 2;
    bool next_line = false;
    for (const auto& [name, about] : rows)
      if (static_cast<double>(taken) / static_cast<double>(kTermWidth) > 0.40 &&
          count_scalars(about) > kTermWidth - taken)
        next_line = true;
    bool first_row = true;
    for (const auto& [name, about] : rows) {
      if (!first_row) out += "\n";
      first_row = false;
      out += kTab;
      out += name;
      if (next_line) {
        out += "\n";
        out += kTab;
        out += kNextLineIndent;
      } else {
        out += std::string(longest + kTab.size() - count_scalars(name), ' ');
      }
      out += about;
    }
  }

  std::vector<const ArgSpec*> positionals;
  std::vector<std::pair<std::pair<std::size_t, std::string>, const ArgSpec*>> options;
  std::size_t order = 0;
  for (const ArgSpec* a : cmd.args) {
    if (a->positional) {
      positionals.push_back(a);
      continue;
    }
    // Global options share order 0 with the command's first own option, and the sort key decides
    // between them: "encoding-cache-bytes" comes before "expect". Later own options keep their
    // definition order.
    const std::size_t display_order = a->global ? 0 : order++;
    options.push_back({{display_order, option_sort_key(*a)}, a});
  }
  // The high order puts help and version behind the command's own options; between the two, "h0"
  // sorts before "v1".
  options.push_back({{999, option_sort_key(kHelpArg)}, &kHelpArg});
  if (!cmd.version.empty()) options.push_back({{999, option_sort_key(kVersionArg)}, &kVersionArg});
  std::stable_sort(options.begin(), options.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });

  if (!positionals.empty()) {
    if (!first) out += "\n\n";
    first = false;
    out += "Arguments:\n";
    // Arguments and options are laid out by separate calls, so one section can keep help on the
    // same line while the other moves it below.
    write_arg_rows(out, positionals, true);
  }
  if (!options.empty()) {
    if (!first) out += "\n\n";
    first = false;
    out += "Options:\n";
    std::vector<const ArgSpec*> sorted;
    for (const auto& o : options) sorted.push_back(o.second);
    write_arg_rows(out, sorted, false);
  }
  if (!cmd.after_help.empty()) {
    out += "\n\n";
    out += cmd.after_help;
  }
  // Only the end of the page is trimmed. A row with an empty help text inside the page keeps its
  // trailing spaces.
  trim_end(out);
  out += "\n";
  return out;
}

}  // namespace kav::cli
