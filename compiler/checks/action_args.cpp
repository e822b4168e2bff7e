// Arguments of event actions: the colour rule of "set_color" and
// "set_bg_color" and the integer rule of every other action. The lowering of
// actions applies them again for the values it encodes and relies on the
// colour rule having refused every alpha channel at load time.

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/checks/checks_codes.h"
#include "compiler/checks/color.h"
#include "compiler/support/json.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

struct ActionRange {
  std::string_view action;
  std::int64_t minimum;
  std::int64_t maximum;
};

// clang-format off
inline constexpr std::array<ActionRange, 8> kActionRanges{{
    {"goto", 0, 65535}, {"set_page", 0, 65535}, {"stack_pop", 0, 65535},
    {"stack_push", 0, 65535}, {"drawer_open", 0, 65535}, {"drawer_close", 0, 65535},
    {"call", -2147483648LL, 4294967295LL}, {"add_value", -2147483648LL, 4294967295LL},
}};
// clang-format on
inline constexpr ActionRange kDefaultActionRange{"", 0, 4294967295LL};

const ActionRange& action_range(std::string_view action) {
  for (const ActionRange& row : kActionRanges)
    if (row.action == action) return row;
  return kDefaultActionRange;
}

}  // namespace

std::expected<ActionColorArg, Diagnostic> check_set_bg_color_arg(const nlohmann::json* value) {
  if (value == nullptr)
    return std::unexpected(make_diagnostic(
        kActionColorMissingCode, "set_bg_color requires arg (or the legacy value alias)"));
  if (const std::optional<std::uint64_t> non_negative = json_uint64(*value)) {
    const std::uint64_t v = *non_negative;
    if (v > 0xFFFFFFFFull)
      return std::unexpected(make_diagnostic(
          kActionColorRangeCode,
          "set_bg_color numeric arg must fit in an unsigned 32-bit integer"));
    return ActionColorArg{ActionColorArg::Form::Native, static_cast<std::uint32_t>(v), {}};
  }
  if (value->is_number_integer())
    return std::unexpected(make_diagnostic(kActionColorRangeCode,
                                            "set_bg_color numeric arg must be non-negative"));
  if (!value->is_string())
    return std::unexpected(make_diagnostic(
        kActionColorTypeCode,
        "set_bg_color arg must be a profile-native unsigned integer or a color string like #RRGGBB"));
  auto parsed = parse_color(*value, kPixelFormatRgb888);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const std::string& text = value->get_ref<const std::string&>();
  const std::size_t digits = text.starts_with('#') ? text.size() - 1 : text.size();
  // "#RRGGBBFF" is refused too: the action stores no alpha, opacity is separate.
  if (parsed->alpha != 255 || digits == 8)
    return std::unexpected(make_diagnostic(
        kActionColorAlphaCode,
        "set_bg_color does not accept an alpha channel; set opacity separately"));
  return ActionColorArg{ActionColorArg::Form::Text, 0, text};
}

std::expected<std::uint32_t, Diagnostic> check_action_arg(std::string_view action,
                                                         const nlohmann::json& value) {
  const ActionRange& range = action_range(action);
  std::optional<std::int64_t> v = json_int64(value);
  if (v && *v >= range.minimum && *v <= range.maximum) return static_cast<std::uint32_t>(*v);
  Diagnostic refused = make_diagnostic(kActionArgCode, std::string(action) + " argument must be an integer in " +
                                                           std::to_string(range.minimum) + "..=" +
                                                           std::to_string(range.maximum));
  // A text given as the argument of set_text is the text it was meant to set.
  if (action == "set_text" && value.is_string())
    refused = diagnostic_with_suggestion(
        std::move(refused), suggestion_hint("set_text takes its text in `param`: write \"param\": " +
                                            write_json(value, JsonStyle::Compact) + " instead"));
  return std::unexpected(std::move(refused));
}

}  // namespace kav
