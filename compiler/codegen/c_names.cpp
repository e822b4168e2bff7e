// The two mappings from authored names to C names, and the two ways authored
// text may appear in generated C otherwise: inside a string literal and
// inside a comment. Whatever the author wrote, the result can neither end the
// literal or comment early, form a trigraph, nor extend an escape.

#include "compiler/codegen/codegen.h"

#include "compiler/codegen/c_name_register.h"
#include "compiler/codegen/scene_header_detail.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

constexpr char kCodegenHexDigits[] = "0123456789abcdef";

void append_c_hex_escape(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kCodegenHexDigits[byte >> 4];
  out += kCodegenHexDigits[byte & 15];
}

}  // namespace

std::string to_upper_c_name(std::string_view name) { return upper_c_name(name); }

std::string_view codegen_detail::published_name(std::string_view name) {
  return name.starts_with("__") ? name.substr(2) : name;
}

std::string to_c_identifier(std::string_view name) {
  std::string out = c_identifier(name);
  if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(out.begin(), '_');
  return out;
}

std::string scene_c_prefix(std::string_view stem) { return "kav_" + to_c_identifier(stem); }

std::string object_c_prefix(std::string_view stem, std::string_view object) {
  return scene_c_prefix(stem) + "_" + to_c_identifier(object);
}

ActionCNames action_c_names(std::string_view stem, std::string_view action) {
  const std::string prefix = scene_c_prefix(stem);
  const std::string ident = to_c_identifier(action);
  const std::string upper = to_upper_c_name(action);
  return ActionCNames{.id_macro = "KAV_ACT_ID_" + upper,
                      .enumerator = "KAV_" + to_upper_c_name(stem) + "_ACTION_" + upper,
                      .event_test = prefix + "_event_is_" + ident,
                      .handler = prefix + "_on_" + ident,
                      .weak_handler = prefix + "_weak_event_handler_" + ident};
}

SceneActionCNames scene_action_c_names(std::string_view stem) {
  SceneActionCNames names;
  names.stem = std::string(stem);
  names.scene_macro = to_upper_c_name(stem);
  names.prefix = scene_c_prefix(stem);
  names.dispatcher = names.prefix + "_dispatch_call";
  names.handler_prefix_macro = "KAV_" + names.scene_macro + "_EVENT_HANDLER_PREFIX";
  return names;
}

std::string event_test_declaration(std::string_view event_test) {
  return "static inline bool " + std::string(event_test) + "(" + std::string(codegen_detail::kEventTestParameter) +
         ");";
}

std::string timeline_c_prefix(std::string_view stem, std::string_view timeline) {
  return scene_c_prefix(stem) + "_timeline_" + to_c_identifier(timeline);
}

std::string rig_c_prefix(std::string_view stem) { return scene_c_prefix(stem) + "_rig_"; }

std::string application_header_name(std::string_view symbol) { return std::string(symbol) + "_kav.h"; }

std::string quote_c_string(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '"') {
      out += "\\\"";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '?') {
      // "??/" and its kin are trigraphs in C99: a "?" beside another is escaped.
      const bool paired = (i > 0 && text[i - 1] == '?') || (i + 1 < text.size() && text[i + 1] == '?');
      out += paired ? "\\?" : "?";
    } else if (byte < 0x20 || byte > 0x7E) {
      // A hex escape runs over every following hex digit, so the literal is
      // closed and reopened after it.
      append_c_hex_escape(out, byte);
      out += "\" \"";
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += '"';
  // A trailing escape leaves an empty piece before the closing quote.
  for (std::size_t at = out.find(" \"\""); at != std::string::npos; at = out.find(" \"\"", at)) {
    out.erase(at, 3);
  }
  return out;
}

std::string comment_safe_c_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (byte < 0x20 || byte > 0x7E || byte == '\\') {
      // A backslash at the end of a line would splice the next one in.
      append_c_hex_escape(out, byte);
    } else if ((byte == '*' && next == '/') || (byte == '/' && next == '*')) {
      out += static_cast<char>(byte);
      out += ' ';
    } else if (byte == '?' && next == '?') {
      out += "? ";
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string c_name_collision_message(const CNameCollision& collision) {
  const auto side = [](const CNameClaim& claim) {
    std::string text = claim.owner;
    if (claim.scene) text += " in scene " + quote_name(claim.scene_stem);
    if (!claim.place.empty()) text += " at " + claim.place;
    return text;
  };
  const CNameClaim& earlier = collision.earlier;
  const bool one_owner = earlier.owner == collision.later.owner && earlier.scene == collision.later.scene;
  const std::string met = !one_owner              ? side(earlier)
                          : earlier.place.empty() ? std::string("the same name again")
                                                  : "the same name at " + earlier.place;
  return "generated C name " + collision.name + " of " + side(collision.later) + " collides with the one of " + met +
         "; rename one of them";
}

namespace codegen_detail {

const std::string& CNameRegister::claim(const std::string& name, const CNameOwner& owner,
                                        std::optional<std::string> value) {
  const auto [at, fresh] = index_.emplace(name, names_.size());
  if (fresh) {
    names_.push_back({name, owner.label, std::move(value), owner.source});
    return name;
  }
  const GeneratedCName& first = names_[at->second];
  // An identifier is defined once; a macro may be repeated with the same value, which C allows.
  if ((!value || first.value != value) && !error_) {
    collision_ = CNameCollision{name, CNameClaim{owner.label, owner.source, std::nullopt, {}, {}},
                                CNameClaim{first.owner, first.source, std::nullopt, {}, {}}};
    refuse(c_name_collision_message(*collision_));
  }
  return name;
}

void CNameRegister::refuse(std::string message) {
  if (!error_) error_ = Error{ErrorKind::InvalidInput, std::move(message), 0};
}

std::optional<HeaderRefusal> CNameRegister::refusal() const {
  if (!error_) return std::nullopt;
  return HeaderRefusal{*error_, collision_};
}

void CNameRegister::seed(std::span<const GeneratedCName> names) {
  for (const GeneratedCName& name : names)
    if (index_.emplace(name.name, names_.size()).second) names_.push_back(name);
}

}  // namespace codegen_detail
}  // namespace kav
