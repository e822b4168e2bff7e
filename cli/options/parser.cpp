/*
 * Turns a list of arguments into nested matches, or into the text and status to exit with, using
 * one LevelParser per command level. The levels share one cursor: run() reads until it meets a
 * subcommand name, lets a child parser read the rest, and checks its own level after the child
 * succeeds. Options go through parse_long or parse_short to react(), which checks and records
 * values, while an option still waiting for its value sits in pending_. An engaged
 * std::optional<ParseExit> means stop, be it for an error, help or version, and is passed straight
 * up to parse_command_line, which lifts global options to the root after a full success.
 */
#include "cli/options/parser.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "cli/options/help.h"
#include "cli/options/suggest.h"
#include "cli/options/value_parsers.h"

namespace kav::cli {
namespace {

// The leading newlines belong to the constant, so callers append it directly after the usage line
// and still get a blank line in between.
constexpr std::string_view kTryHelp = "\n\nFor more information, try '--help'.\n";

// Makes raw argument bytes printable in an error text. Valid UTF-8 is returned as it is; otherwise
// ASCII is kept and the rest is replaced.
std::string lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  for (char c : bytes) {
    // The cast matters where char is signed, since bytes from 0x80 up would then be negative and
    // pass as ASCII. Replacement works byte by byte, so in an invalid string even an intact
    // two-byte character turns into two replacement marks.
    if (static_cast<unsigned char>(c) < 0x80)
      out += c;
    else
      out += "\xEF\xBF\xBD";
  }
  return out;
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Assembles one error text: message, suggestions, tips, usage and the help hint.
struct ErrorText {
  std::string message;
  std::string suggestion_kind;            // "subcommand", "argument", "value"
  std::vector<std::string> suggestions;  // quoted in the tip
  std::vector<std::string> tips;
  std::string usage;

  // Fixes the order of the sections whatever the order in which the fields were filled. Empty
  // fields leave no gap, and the result carries status 2 and is not meant for standard output.
  ParseExit finish() const {
    std::string out = "error: " + message;
    bool suggested = false;
    if (!suggestions.empty()) {
      out += "\n\n";
      suggested = true;
      if (suggestions.size() == 1) {
        out += "  tip: a similar " + suggestion_kind + " exists: '" + suggestions.front() + "'";
      } else {
        out += "  tip: some similar " + suggestion_kind + "s exist: ";
        for (std::size_t i = 0; i < suggestions.size(); ++i) {
          if (i != 0) out += ", ";
          out += "'" + suggestions[i] + "'";
        }
      }
    }
    if (!tips.empty()) {
      // Without a suggestion this newline forms the blank line before the first tip. After a
      // suggestion that blank line is already there, so further tips follow on the next line.
      if (!suggested) out += "\n";
      for (const auto& t : tips) out += "\n  tip: " + t;
    }
    if (!usage.empty()) out += "\n\n" + usage;
    out += kTryHelp;
    return ParseExit{2, false, out};
  }
};

// Decides whether the "use '-- ...'" tip makes sense: without a positional there is nothing that
// could receive the value after "--".
bool has_positionals(const CommandDef& cmd) {
  return std::any_of(cmd.args.begin(), cmd.args.end(), [](const ArgSpec* a) { return a->positional; });
}

std::vector<std::string> subcommand_names(const CommandDef& cmd) {
  std::vector<std::string> names;
  for (const CommandDef& c : cmd.subcommands) names.push_back(c.name);
  // "help" is handled by run() itself and does not come from the command's own list, so it is
  // added here for listings and for spelling suggestions.
  names.emplace_back("help");
  return names;
}

// Parses one command level. The argument list, the cursor and the Matches are held by reference
// and must outlive the parser. The cursor is shared with child parsers, so whatever a child
// consumes is consumed for the parent as well.
class LevelParser {
 public:
  LevelParser(const CommandDef& cmd, std::string bin, const std::vector<std::string>& args, std::size_t& cursor,
              Matches& matches)
      : cmd_(cmd), bin_(std::move(bin)), args_(args), cursor_(cursor), m_(matches) {}

  std::optional<ParseExit> run() {
    std::vector<const ArgSpec*> positionals;
    for (const ArgSpec* a : cmd_.args)
      if (a->positional) positionals.push_back(a);
    // Index of the positional that takes the next plain argument. It stays on a `multiple`
    // positional, which therefore absorbs the remaining plain arguments, and positionals declared
    // after it are not reached.
    std::size_t pos_index = 0;
    bool trailing = false;

    while (cursor_ < args_.size()) {
      // The cursor moves on before the argument is handled, so a child parser, help_subcommand()
      // and the search in unknown_long() all start at the following argument.
      const std::string& raw = args_[cursor_++];
      if (!trailing) {
        // Subcommand names are tested before a waiting option gets its value. In
        // "--encoding-cache-bytes daemon" the word daemon therefore selects the subcommand, and
        // the option is reported as lacking a value. Such a word can still be given as a value in
        // the attached form, "--encoding-cache-bytes=daemon".
        if (!cmd_.subcommands.empty()) {
          if (raw == "help") return help_subcommand();
          if (const CommandDef* sub = cmd_.find_subcommand(raw)) {
            if (auto e = resolve_pending()) return e;
            return enter_subcommand(*sub);
          }
        }
        // The separator is not accepted as a value: "-o -- x" fails for want of a value to -o.
        // Past this point pending_ is null, and the tests for subcommands and options are skipped,
        // including the one for a second "--".
        if (raw == "--") {
          if (auto e = resolve_pending()) return e;
          trailing = true;
          continue;
        }
        if (raw.size() > 2 && raw.starts_with("--")) {
          if (auto e = parse_long(std::string_view(raw).substr(2))) return e;
          continue;
        }
        // A lone "-" is too short for this test and goes on as an ordinary value. Something like
        // "-1" is read as a short flag, even when an option is waiting, so a negative value has to
        // be attached, as in "--name=-1".
        if (raw.size() > 1 && raw[0] == '-') {
          if (auto e = parse_short(std::string_view(raw).substr(1))) return e;
          continue;
        }
        if (pending_ != nullptr) {
          const ArgSpec* arg = pending_;
          // Cleared before react() so that the option is settled whether or not its value is
          // accepted.
          pending_ = nullptr;
          if (auto e = react(*arg, {raw})) return e;
          continue;
        }
      }
      if (pos_index < positionals.size()) {
        const ArgSpec* arg = positionals[pos_index];
        if (auto e = react(*arg, {raw})) return e;
        if (!arg->multiple) ++pos_index;
        continue;
      }
      return match_arg_error(raw);
    }
    // The arguments can run out while an option still waits for its value, as in "daemon
    // --encoding-cache-bytes". This has to be reported before validate(), which looks just at
    // recorded arguments and would not notice it.
    if (auto e = resolve_pending()) return e;
    return validate();
  }

 private:
  // The general usage line, built with no used arguments, for instance "kavc pack [OPTIONS]
  // [SCENES]...". Errors that concern a certain combination pass the used ids to render_usage
  // instead and get a line such as "kavc pack --psram [SCENES]...".
  std::string help_usage() const { return render_usage(cmd_, bin_, {}, declared_required(cmd_)); }

  // `present` holds group ids next to argument ids. The groups are dropped here and the order in
  // which the arguments were first given is kept.
  std::vector<std::string> used_args() const {
    std::vector<std::string> used;
    for (const std::string& id : m_.present)
      if (cmd_.find_arg(id) != nullptr) used.push_back(id);
    return used;
  }

  // Records that the argument was given on the command line. Its groups enter `present` after it
  // and once at most, so a group counts as given as soon as one member is. validate() relies on
  // this order when it picks the conflict to report.
  void mark_present(const ArgSpec& arg) {
    MatchedArg& slot = m_.args[std::string(arg.id)];
    if (!slot.from_command_line) {
      slot.values.clear();
      slot.from_command_line = true;
    }
    if (!contains(m_.present, arg.id)) m_.present.emplace_back(arg.id);
    for (const GroupDef& g : cmd_.groups)
      if (contains(g.members, arg.id) && !contains(m_.present, g.id)) m_.present.push_back(g.id);
  }

  // Every refused value is a usage error: the message, then the usage line and the help hint.
  ParseExit value_error(const ArgSpec& arg, std::string_view raw, const ValueError& error) const {
    ErrorText e;
    e.usage = help_usage();
    const std::string display = arg_display(arg);
    std::vector<std::string> choices;
    for (std::string_view c : split_ids(arg.choices, '|')) choices.emplace_back(c);
    // Shared by the two cases below that list the choices. An argument without a fixed set of
    // choices leaves the message unchanged.
    auto list_values = [&](std::string& msg) {
      if (choices.empty()) return;
      msg += "\n  [possible values: ";
      for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i != 0) msg += ", ";
        msg += choices[i];
      }
      msg += "]";
    };
    switch (error.kind) {
      case ValueError::Kind::EmptyValue:
        e.message = "a value is required for '" + display + "' but none was supplied";
        list_values(e.message);
        break;
      case ValueError::Kind::InvalidUtf8:
        e.message = "invalid UTF-8 was detected in one or more arguments";
        break;
      case ValueError::Kind::NotPossible: {
        e.message = "invalid value '" + lossy(raw) + "' for '" + display + "'";
        list_values(e.message);
        // Compares with the raw text, not the printable form, and offers at most one candidate,
        // the last of the returned list.
        auto similar = did_you_mean(raw, choices);
        if (!similar.empty()) {
          e.suggestion_kind = "value";
          e.suggestions = {similar.back()};
        }
        break;
      }
      case ValueError::Kind::Validation:
        e.message = "invalid value '" + lossy(raw) + "' for '" + display + "': " + error.reason;
        break;
    }
    return e.finish();
  }

  // Records one occurrence of `arg` with its raw values.
  std::optional<ParseExit> react(const ArgSpec& arg, std::vector<std::string> values) {
    // Help and version end the parse as soon as they are reached: errors in earlier arguments have
    // already been returned, later arguments are not read, and missing required arguments are not
    // reported.
    if (arg.id == "help") return ParseExit{0, true, render_help(cmd_, bin_)};
    if (arg.id == "version") return ParseExit{0, true, cmd_.name + " " + cmd_.version + "\n"};
    // The test is by id, so the short and the long spelling of one option count as a repeat. It
    // sees just this level's matches, so a global option may be given once before a subcommand and
    // once after it.
    if (!arg.multiple && m_.is_present(arg.id)) {
      ErrorText e;
      e.message = "the argument '" + arg_display(arg) + "' cannot be used multiple times";
      e.usage = help_usage();
      return e.finish();
    }
    std::vector<std::string> split;
    for (std::string& v : values) {
      if (arg.delimiter != 0) {
        std::size_t start = 0;
        // Cuts at each delimiter and keeps empty pieces for check_value to judge. "en,de" gives
        // "en" and "de"; "en," gives "en" and an empty piece, because start is then 3, the length
        // of the text, where substr still returns an empty string.
        while (true) {
          const std::size_t end = v.find(arg.delimiter, start);
          split.push_back(v.substr(start, end == std::string::npos ? std::string::npos : end - start));
          if (end == std::string::npos) break;
          start = end + 1;
        }
      } else {
        split.push_back(std::move(v));
      }
    }
    // All pieces are checked before the first is stored, so a bad piece at the end does not leave
    // the good ones behind.
    for (const std::string& v : split)
      if (auto error = check_value(arg, v)) return value_error(arg, v, *error);
    mark_present(arg);
    MatchedArg& slot = m_.args[std::string(arg.id)];
    // A flag stores the single text "true" by assignment, so a repeatable flag does not pile up
    // values. Other arguments append, which lets several occurrences add up.
    if (arg.kind == ValueKind::None)
      slot.values = {"true"};
    else
      for (auto& v : split) slot.values.push_back(std::move(v));
    return std::nullopt;
  }

  // Settles an option that waited for a value when something else came instead. Does nothing when
  // no option waits; otherwise it always returns an error. Call it before acting on a new option,
  // "--" or a subcommand, so that errors appear in command-line order.
  std::optional<ParseExit> resolve_pending() {
    if (pending_ == nullptr) return std::nullopt;
    const ArgSpec* arg = pending_;
    pending_ = nullptr;
    if (!arg->multiple && m_.is_present(arg->id)) return react(*arg, {});
    return value_error(*arg, "", ValueError{ValueError::Kind::EmptyValue, {}});
  }

  std::optional<ParseExit> parse_long(std::string_view body) {
    std::string_view name = body;
    std::optional<std::string> attached;
    // Splits at the first '=', so "--a=b=c" has the name "a" and the value "b=c". With "--a=" the
    // optional holds an empty string, which differs from having no attached value: it goes to
    // check_value instead of waiting for the next argument.
    if (const auto eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      attached = std::string(body.substr(eq + 1));
    }
    const ArgSpec* arg = nullptr;
    for (const ArgSpec* a : accepted_args(cmd_))
      if (!a->positional && a->long_name == name) arg = a;
    // An unknown flag takes precedence over an earlier option that lacks its value. The call to
    // resolve_pending() clears the waiting option, and its error is dropped on purpose.
    if (arg == nullptr) {
      (void)resolve_pending();
      return unknown_long(name);
    }
    if (auto e = resolve_pending()) return e;
    if (arg->kind == ValueKind::None) {
      if (attached) {
        ErrorText e;
        e.message = "unexpected value '" + lossy(*attached) + "' for '" + arg_display(*arg) +
                    "' found; no more were expected";
        // The flag has not been recorded yet, so it is added by hand to make the usage line show
        // it.
        auto used = used_args();
        used.emplace_back(arg->id);
        e.usage = render_usage(cmd_, bin_, used, declared_required(cmd_));
        return e.finish();
      }
      return react(*arg, {});
    }
    if (attached) return react(*arg, {*attached});
    // A second occurrence of a single-use option is refused at once, before it waits for a value.
    // "-o a -o" thus reports the repeat and not the missing value; react() gets to its repeat
    // check before it looks at the empty list.
    if (!arg->multiple && m_.is_present(arg->id)) return react(*arg, {});
    pending_ = arg;
    return std::nullopt;
  }

  // Reads a cluster from left to right. Flags are recorded one by one until an option that takes a
  // value claims the rest: if v is a flag and o takes a value, "-vofile" sets v and gives o the
  // value "file".
  std::optional<ParseExit> parse_short(std::string_view body) {
    for (std::size_t k = 0; k < body.size(); ++k) {
      const char c = body[k];
      const ArgSpec* arg = nullptr;
      for (const ArgSpec* a : accepted_args(cmd_))
        if (a->short_name != 0 && a->short_name == c) arg = a;
      if (arg == nullptr) {
        (void)resolve_pending();
        ErrorText e;
        // Report the whole character, not one byte of it.
        std::size_t len = 1;
        const auto b = static_cast<unsigned char>(c);
        // The lead byte tells the UTF-8 length: 0xC3, the first byte of "é", is at least 0xC0 but
        // below 0xE0, so len is 2. substr stops at the end of the body, so a cut-off character
        // yields fewer bytes, which lossy() then replaces.
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        const std::string flag = "-" + lossy(body.substr(k, len));
        e.message = "unexpected argument '" + flag + "' found";
        if (has_positionals(cmd_)) e.tips.push_back("to pass '" + flag + "' as a value, use '-- " + flag + "'");
        e.usage = help_usage();
        return e.finish();
      }
      if (auto e = resolve_pending()) return e;
      if (arg->kind == ValueKind::None) {
        if (auto e = react(*arg, {})) return e;
        continue;
      }
      std::string_view rest = body.substr(k + 1);
      if (rest.empty()) {
        if (!arg->multiple && m_.is_present(arg->id)) return react(*arg, {});
        pending_ = arg;
        return std::nullopt;
      }
      // One '=' is a separator and not part of the value: "-o=x" gives "x" and "-o==x" gives "=x".
      // "-o=" passes an empty value on and does not wait for the next argument.
      if (rest.front() == '=') rest.remove_prefix(1);
      return react(*arg, {std::string(rest)});
    }
    return std::nullopt;
  }

  // Looks for help in three steps: a similar flag of this level, then a similar flag of a
  // subcommand named later in the arguments, then the tip about "--". A step is tried when the
  // ones before it found nothing.
  ParseExit unknown_long(std::string_view name) {
    std::vector<std::string> longs;
    for (const ArgSpec* a : accepted_args(cmd_))
      if (!a->positional && !a->long_name.empty()) longs.emplace_back(a->long_name);
    auto similar = did_you_mean(lossy(name), longs);
    ErrorText e;
    e.message = "unexpected argument '--" + lossy(name) + "' found";
    std::vector<std::string> used = used_args();
    // Groups of the arguments given so far take part in the usage line too.
    for (const std::string& id : m_.present)
      if (cmd_.find_group(id) != nullptr && !contains(used, id)) used.push_back(id);
    bool suggested_sub = false;
    if (!similar.empty()) {
      const ArgSpec* suggested = cmd_.find_long(similar.back());
      // The suggested flag and its groups join the used ids, so the usage line shows the corrected
      // call. "build a.json --depfile d" gets "kavc build --profile <PROFILE> <SCENE>".
      if (suggested != nullptr && !contains(used, suggested->id)) {
        used.emplace_back(suggested->id);
        for (const GroupDef& g : cmd_.groups)
          if (contains(g.members, suggested->id) && !contains(used, g.id)) used.push_back(g.id);
      }
      e.suggestion_kind = "argument";
      e.suggestions = {"--" + similar.back()};
    } else {
      // A flag of a subcommand named later on the command line.
      std::optional<std::pair<std::size_t, std::string>> best;
      for (const CommandDef& sub : cmd_.subcommands) {
        std::vector<std::string> sub_longs;
        for (const ArgSpec* a : accepted_args(sub))
          if (!a->positional && !a->long_name.empty()) sub_longs.emplace_back(a->long_name);
        auto found = did_you_mean(lossy(name), sub_longs);
        if (found.empty()) continue;
        for (std::size_t k = cursor_; k < args_.size(); ++k) {
          if (args_[k] == sub.name) {
            // Distance from the argument after the unknown flag; the subcommand named soonest
            // wins. For "--psarm pack" the cursor is 1 and pack is at index 1, so its score is 0
            // and the tip reads "'pack --psram' exists".
            const std::size_t score = k - cursor_;
            if (!best || score < best->first) best = {score, "'" + sub.name + " --" + found.back() + "' exists"};
            break;
          }
        }
      }
      if (best) {
        e.tips.push_back(best->second);
        suggested_sub = true;
      }
    }
    const bool trailing_tip = similar.empty() && !suggested_sub && has_positionals(cmd_);
    if (trailing_tip) {
      const std::string flag = "--" + lossy(name);
      e.tips.insert(e.tips.begin(), "to pass '" + flag + "' as a value, use '-- " + flag + "'");
    }
    e.usage = render_usage(cmd_, bin_, used, declared_required(cmd_));
    return e.finish();
  }

  // Reached when a plain argument finds no free positional. A command with subcommands calls it an
  // unrecognized subcommand if the word resembles one or if there are no positionals at all;
  // otherwise it is an unexpected argument.
  ParseExit match_arg_error(const std::string& raw) {
    ErrorText e;
    e.usage = help_usage();
    const std::string shown = lossy(raw);
    if (!cmd_.subcommands.empty()) {
      auto similar = did_you_mean(shown, subcommand_names(cmd_));
      if (!similar.empty()) {
        e.message = "unrecognized subcommand '" + shown + "'";
        e.suggestion_kind = "subcommand";
        e.suggestions = similar;
        return e.finish();
      }
      if (!has_positionals(cmd_)) {
        e.message = "unrecognized subcommand '" + shown + "'";
        return e.finish();
      }
    }
    e.message = "unexpected argument '" + shown + "' found";
    return e.finish();
  }

  // The child reads all remaining arguments and checks itself first, so its errors win over those
  // of this level. This level is validated afterwards, when m_.subcommand is set and the checks
  // for a missing subcommand no longer apply.
  std::optional<ParseExit> enter_subcommand(const CommandDef& sub) {
    m_.subcommand_name = sub.name;
    m_.subcommand = std::make_unique<Matches>();
    LevelParser child(sub, bin_ + " " + sub.name, args_, cursor_, *m_.subcommand);
    if (auto e = child.run()) return e;
    return validate();
  }

  // Follows the words after "help" down the command tree and shows help for the last one,
  // extending the printed program name on the way. "help i18n codegen" ends with the name "kavc
  // i18n codegen". With no words it describes the current command.
  std::optional<ParseExit> help_subcommand() {
    const CommandDef* target = &cmd_;
    std::string bin = bin_;
    while (cursor_ < args_.size()) {
      const std::string& name = args_[cursor_++];
      // A further "help" describes the help command itself, but just where the target has
      // subcommands. Elsewhere it falls through to the lookup like any other name.
      if (name == "help" && !target->subcommands.empty()) {
        const std::string help_bin = bin + " help";
        return ParseExit{0, true,
                         "Print this message or the help of the given subcommand(s)\n\nUsage: " + help_bin +
                             " [COMMAND]...\n\nArguments:\n  [COMMAND]...  Print help for the subcommand(s)\n"};
      }
      const CommandDef* next = target->find_subcommand(name);
      if (next == nullptr) {
        ErrorText e;
        e.message = "unrecognized subcommand '" + lossy(name) + "'";
        e.usage = render_usage(*target, bin, {}, declared_required(*target));
        return e.finish();
      }
      target = next;
      bin += " " + next->name;
    }
    return ParseExit{0, true, render_help(*target, bin)};
  }

  // The conflicting ids of `id` among the present ones.
  std::vector<std::string> gather_conflicts(std::string_view id) const {
    // Conflicts of one argument as seen from its own side: those it declares and the other members
    // of groups that admit a single member. An id that is not an argument, such as a group's,
    // gives an empty list.
    auto direct = [&](std::string_view x) {
      std::vector<std::string> out;
      if (const ArgSpec* a = cmd_.find_arg(x)) {
        for (std::string_view c : split_ids(a->conflicts)) out.emplace_back(c);
        for (const GroupDef& g : cmd_.groups)
          if (!g.multiple && contains(g.members, x))
            for (const std::string& member : g.members)
              if (member != x) out.push_back(member);
      }
      return out;
    };
    const auto mine = direct(id);
    std::vector<std::string> out;
    for (const std::string& other : m_.present) {
      if (other == id) continue;
      // Checked from both sides, so it is enough that one of two arguments declares the conflict.
      if (contains(mine, other) || contains(direct(other), id)) out.push_back(other);
    }
    return out;
  }

  // Checks the level once its arguments are read, in a fixed order: missing subcommand, defaults,
  // conflicts, then requirements. Conflicts come before requirements, so a contradictory call is
  // not first asked for more arguments.
  std::optional<ParseExit> validate() {
    if (m_.subcommand == nullptr) {
      // Bare means that nothing was given explicitly at this level. "i18n" alone prints the help
      // with status 2, while "i18n --encoding-cache-bytes 0" has an entry in `present` and gets
      // the error about the missing subcommand below.
      if (cmd_.help_when_bare && m_.present.empty()) return ParseExit{2, false, render_help(cmd_, bin_)};
      if (cmd_.subcommand_required) {
        ErrorText e;
        e.message = "'" + bin_ + "' requires a subcommand but one was not provided\n  [subcommands: ";
        const auto names = subcommand_names(cmd_);
        for (std::size_t i = 0; i < names.size(); ++i) {
          if (i != 0) e.message += ", ";
          e.message += names[i];
        }
        e.message += "]";
        e.usage = help_usage();
        return e.finish();
      }
    }
    // Defaults are values the parser supplies; they never count as given.
    for (const ArgSpec* a : cmd_.args) {
      if (!a->has_default || m_.is_present(a->id)) continue;
      m_.args[std::string(a->id)].values = {std::string(a->default_value)};
    }
    // Conflicts, in the order the arguments were given.
    for (const std::string& id : m_.present) {
      const ArgSpec* arg = cmd_.find_arg(id);
      if (arg == nullptr) continue;
      const auto conflicts = gather_conflicts(id);
      if (conflicts.empty()) continue;
      ErrorText e;
      std::vector<std::string> shown;
      for (const std::string& c : conflicts)
        if (const ArgSpec* other = cmd_.find_arg(c)) {
          std::string text = arg_display(*other);
          if (!contains(shown, text)) shown.push_back(text);
        }
      e.message = "the argument '" + arg_display(*arg) + "' cannot be used with";
      if (shown.size() == 1) {
        e.message += " '" + shown.front() + "'";
      } else {
        e.message += ":";
        for (const auto& s : shown) e.message += "\n  " + s;
      }
      std::vector<std::string> used;
      // The usage line shows the call as it would look without the conflicting arguments. "compile
      // a.json --animation-deflate --disable-animation-deflate" keeps the scene and the first
      // flag. What the remaining arguments require is put in front of them.
      for (const std::string& u : used_args())
        if (!contains(conflicts, u)) used.push_back(u);
      std::vector<std::string> usage_ids;
      for (const std::string& u : used)
        if (const ArgSpec* a = cmd_.find_arg(u))
          for (std::string_view r : split_ids(a->requires_args))
            if (!contains(used, r) && !contains(conflicts, r)) usage_ids.emplace_back(r);
      usage_ids.insert(usage_ids.end(), used.begin(), used.end());
      e.usage = render_usage(cmd_, bin_, usage_ids, declared_required(cmd_));
      return e.finish();
    }
    // Requirements: declared ones, then those of the given arguments.
    const std::vector<std::string> declared = declared_required(cmd_);
    // `declared` stays untouched beside the growing list, because the waiver below applies to its
    // entries alone.
    std::vector<std::string> required = declared;
    for (const std::string& id : m_.present) {
      if (cmd_.find_arg(id) == nullptr) continue;
      for (const std::string& r : unroll_requires(cmd_, id))
        if (!contains(required, r)) required.push_back(r);
    }
    std::vector<std::string> missing;
    std::size_t highest_index = 0;
    for (const std::string& r : required) {
      if (m_.is_present(r)) continue;
      if (const ArgSpec* a = cmd_.find_arg(r)) {
        // A declared requirement is waived by a conflicting argument that was
        // given; one that a given argument brings along never is, so that an
        // option can never slip in through a relation of another.
        if (contains(declared, r) && !gather_conflicts(r).empty()) continue;
        missing.push_back(r);
        highest_index = std::max(highest_index, positional_index(cmd_, *a));
      } else if (const GroupDef* g = cmd_.find_group(r)) {
        // A required group is satisfied by one given member, and it is reported as a group, not
        // member by member.
        const bool any = std::any_of(g->members.begin(), g->members.end(),
                                     [&](const std::string& mbr) { return m_.is_present(mbr); });
        if (!any) missing.push_back(r);
      }
    }
    for (const ArgSpec* a : cmd_.args) {
      if (a->required_unless.empty() || m_.is_present(a->id)) continue;
      const auto others = split_ids(a->required_unless);
      // The argument becomes required when none of the listed alternatives was given. Defaults do
      // not help here, because is_present() looks at explicit arguments.
      const bool none = std::none_of(others.begin(), others.end(), [&](std::string_view o) { return m_.is_present(o); });
      if (none) {
        missing.emplace_back(a->id);
        highest_index = std::max(highest_index, positional_index(cmd_, *a));
      }
    }
    // Positionals are filled from left to right, so a missing one cannot be supplied while an
    // earlier one is absent. Those earlier ones are therefore listed too, even if they are
    // optional.
    for (const ArgSpec* a : cmd_.args)
      if (a->positional && !m_.is_present(a->id) && positional_index(cmd_, *a) < highest_index &&
          !contains(missing, a->id))
        missing.emplace_back(a->id);
    if (missing.empty()) return std::nullopt;

    // List what is missing: options, then groups, then positionals.
    const RequiredParts parts = collect_required_parts(cmd_, required, missing, m_.present);
    ErrorText e;
    e.message = "the following required arguments were not provided:";
    for (const auto& o : parts.options) e.message += "\n  " + o;
    for (const auto& g : parts.groups) e.message += "\n  " + g;
    for (const auto& p : parts.positionals)
      if (!p.empty()) e.message += "\n  " + p;
    std::vector<std::string> used = used_args();
    // The missing ids count as used for the usage line, which then shows a complete call: "build"
    // alone gets "kavc build <SCENE>".
    used.insert(used.end(), missing.begin(), missing.end());
    e.usage = render_usage(cmd_, bin_, used, required);
    return e.finish();
  }

  const CommandDef& cmd_;
  std::string bin_;
  const std::vector<std::string>& args_;
  std::size_t& cursor_;
  Matches& m_;
  // An option that was read without its value, or null. At most one can wait: before another is
  // set, resolve_pending() has run, and any error it gave has ended the parse.
  const ArgSpec* pending_ = nullptr;
};

// Moves the values of global arguments up to the root: the deepest given wins.
void propagate_globals(const CommandDef& root, Matches& matches) {
  for (const ArgSpec* a : root.args) {
    if (!a->global) continue;
    const MatchedArg* deepest = nullptr;
    // Walks from the root to the innermost subcommand and overwrites the result on the way, so the
    // last hit is the deepest. Defaults are passed over, or a default further down could hide a
    // value the user gave.
    for (Matches* level = &matches; level != nullptr; level = level->subcommand.get()) {
      auto it = level->args.find(a->id);
      if (it != level->args.end() && it->second.from_command_line) deepest = &it->second;
    }
    // operator[] may insert an entry here, but std::map keeps pointers to its elements valid, so
    // `deepest` still holds. The values are replaced, not merged, and the root's `present` is not
    // extended: a global given further down is found through values(), not is_present().
    if (deepest != nullptr && deepest != &matches.args[std::string(a->id)]) {
      MatchedArg copy = *deepest;
      matches.args[std::string(a->id)] = std::move(copy);
    }
  }
}

}  // namespace

// True for arguments and groups given explicitly at this level; a defaulted argument is not
// present although values() returns its default.
bool Matches::is_present(std::string_view id) const {
  return std::find(present.begin(), present.end(), id) != present.end();
}

const std::vector<std::string>* Matches::values(std::string_view id) const {
  auto it = args.find(id);
  if (it == args.end() || it->second.values.empty()) return nullptr;
  return &it->second.values;
}

ParseOutcome parse_command_line(const CommandDef& root, const std::vector<std::string>& args) {
  Matches matches;
  std::size_t cursor = 0;
  LevelParser parser(root, root.name, args, cursor, matches);
  if (auto exit = parser.run()) return std::move(*exit);
  propagate_globals(root, matches);
  // Matches holds a unique_ptr and cannot be copied; returning the local variable moves it into
  // the variant.
  return matches;
}

// For errors found outside the walk over the arguments. The text has no tips, and the usage line
// is the root's even if a subcommand was selected.
ParseExit usage_error(const CommandDef& root, std::string_view message) {
  std::string text = "error: " + std::string(message) + "\n\n" +
                     render_usage(root, root.name, {}, declared_required(root)) + std::string(kTryHelp);
  return ParseExit{2, false, text};
}

}  // namespace kav::cli
