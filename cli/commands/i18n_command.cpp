// `kavc i18n`: the localisation tools. `extract` gathers the "$i18n:" texts
// of scene files into catalog JSON, `check` audits a catalog and fails when
// the audit does, `charset` lists the characters a set of locales needs and
// `codegen` writes the C string-table header. Command output goes to standard
// output, summaries of written files to standard error.

#include <cstdio>
#include <memory>
#include <type_traits>
#include <variant>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/commands/handlers.h"
#include "cli/output.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/i18n/i18n.h"
#include "compiler/i18n/localization.h"
#include "compiler/support/json.h"
#include "compiler/support/path.h"
#include "compiler/support/text.h"

namespace kav::cli {
namespace {

using nlohmann::json;

void print_error_line(std::string_view line) {
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::vector<std::string> quoted;
  for (const std::string& item : items) quoted.push_back(quote_name(item));
  return "[" + join(quoted, ", ") + "]";
}

std::expected<I18nCatalog, CommandError> load_catalog(const std::filesystem::path& path) {
  auto catalog = load_i18n_catalog(FileReads(), path);
  if (!catalog) return std::unexpected(CommandError{std::move(catalog.error().error.message), {}});
  return std::move(*catalog);
}

/// The catalog as named and, when it is a directory, each locale file in it: what an output
/// must not replace.
std::vector<std::filesystem::path> catalog_files(const std::filesystem::path& catalog) {
  Localization named;
  named.catalog = catalog;
  auto files = i18n_catalog_paths(FileReads(), named);
  return files ? std::move(*files) : std::vector<std::filesystem::path>{catalog};
}

CommandResult run_extract(const I18nExtract& args) {
  // The bucket name becomes a locale of the catalog written here, so it must
  // be one the catalog loader accepts.
  if (!is_valid_locale_code(args.locale))
    return command_error("invalid locale code " + quote_name(args.locale) +
                         "; a locale code must be usable as a file name");
  auto references = extract_i18n_scene_references(args.scenes, args.include_literals);
  if (!references) return command_error(references.error());
  // The catalog being updated in place is read once, through the reads, by the merge itself.
  auto merged = merge_extracted_references(FileReads(), args.merge, args.locale, *references);
  if (!merged) return std::unexpected(CommandError{std::move(merged.error().message), std::move(merged.error().causes)});
  const std::string& text = merged->text;
  // The merge target is not among the inputs: updating a catalog in place is what it is for.
  if (auto apart = check_output_apart(FileReads(), args.output, args.scenes); !apart) return apart;
  if (auto written = write_output(args.output, text); !written) return written;
  if (args.output)
    print_error_line("kavc i18n extract: wrote " + display_path(*args.output) + " (" +
                     std::to_string(references->size()) + " extracted refs, " + std::to_string(merged->new_keys) +
                     " new keys in '" + args.locale + "')");
  return {};
}

std::string check_text(const I18nAuditReport& report, bool passed) {
  std::string out = "i18n check (" + std::string(passed ? "PASS" : "FAIL") + "): " +
                    std::to_string(report.locales.size()) + " locales [" + join(report.locales, ", ") +
                    "], fallback='" + report.fallback_locale + "', " + std::to_string(report.total_keys) +
                    " catalog keys, " + std::to_string(report.scene_keys) + " scene keys\n";
  for (const auto& [locale, keys] : report.missing_keys)
    out += "  MISSING [" + locale + "] (" + std::to_string(keys.size()) + "): " + join(keys, ", ") + "\n";
  for (const I18nPlaceholderMismatch& m : report.placeholder_mismatches)
    out += "  PLACEHOLDER MISMATCH [" + m.locale + "] '" + m.key + "': expected " + quoted_list(m.expected) +
           ", got " + quoted_list(m.actual) + "\n";
  if (!report.unused_keys.empty())
    out += "  UNUSED (" + std::to_string(report.unused_keys.size()) + "): " + join(report.unused_keys, ", ") + "\n";
  for (const I18nOverflowWarning& w : report.overflow_warnings)
    out += "  OVERFLOW [" + w.locale + "] " + w.scene + "::" + w.object + " ('" + w.key +
           "'): " + std::to_string(w.measured_px) + "px > " + std::to_string(w.box_width_px) + "px (+" +
           std::to_string(w.overflow_px) + "px) -> " + quote_name(w.text) + "\n";
  return out;
}

CommandResult run_check(const I18nCheck& args) {
  auto catalog = load_catalog(args.i18n);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  // The run starts here: the fonts the scenes name are read from the disk as it is.
  const std::unique_ptr<I18nTextMeasure> measure = make_font_pack_measure(FileReads());
  auto report = audit_i18n_catalog(*catalog, args.scenes, args.fallback, *measure);
  if (!report) return command_error(report.error());
  const bool passed = report->ok && (!args.strict_overflow || report->overflow_warnings.empty());
  std::string text;
  if (args.format == "json") {
    json value = i18n_audit_report_json(*report);
    value["strict_overflow"] = args.strict_overflow;
    value["passed"] = passed;
    text = write_json(value, JsonStyle::Pretty) + "\n";
  } else {
    text = check_text(*report, passed);
  }
  if (auto written = write_output(std::nullopt, text); !written) return written;
  if (!passed) return command_error("i18n audit failed");
  return {};
}

CommandResult run_charset(const I18nCharset& args) {
  auto catalog = load_catalog(args.i18n);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  auto charset = i18n_catalog_charset(*catalog, args.locales, args.expand_arabic_forms);
  if (!charset) return command_error(charset.error());
  if (!args.output) return write_output(std::nullopt, *charset + "\n");
  if (auto apart = check_output_apart(FileReads(), args.output, catalog_files(args.i18n)); !apart) return apart;
  if (auto written = write_output(args.output, *charset); !written) return written;
  print_error_line("kavc i18n charset: wrote " + display_path(*args.output) + " (" +
                   std::to_string(count_scalars(*charset)) + " unique codepoints)");
  return {};
}

CommandResult run_codegen(const I18nCodegen& args) {
  auto catalog = load_catalog(args.i18n);
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  auto header = generate_i18n_c_header(*catalog, args.prefix, args.fallback, args.pre_shape_rtl);
  if (!header) return command_error(header.error());
  if (auto apart = check_output_apart(FileReads(), args.output, catalog_files(args.i18n)); !apart) return apart;
  if (auto written = write_output(args.output, *header); !written) return written;
  print_error_line("kavc i18n codegen: wrote " + display_path(args.output) + " (" +
                   std::to_string(catalog->locales.size()) + " locales, " +
                   std::to_string(i18n_catalog_all_keys(*catalog).size()) + " keys, pre_shape_rtl=" +
                   (args.pre_shape_rtl ? "true" : "false") + ")");
  return {};
}

}  // namespace

CommandResult run_i18n_command(I18nArgs args) {
  return std::visit(
      [](const auto& command) -> CommandResult {
        using T = std::decay_t<decltype(command)>;
        if constexpr (std::is_same_v<T, I18nExtract>) return run_extract(command);
        else if constexpr (std::is_same_v<T, I18nCheck>) return run_check(command);
        else if constexpr (std::is_same_v<T, I18nCharset>) return run_charset(command);
        else return run_codegen(command);
      },
      args.command);
}

}  // namespace kav::cli
