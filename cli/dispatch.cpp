/*
 * Routes a parsed subcommand to the function that runs it. The variant is visited once, a
 * compile-time chain compares the held type with one record type after another, and the matching
 * handler takes the record by move. The images and the job count go only to the handlers that take
 * them as parameters.
 */
#include "cli/dispatch.h"

#include <type_traits>
#include <utility>

#include "cli/commands/handlers.h"

namespace kav::cli {

// The command is taken by value so that its record can be moved into the handler; images is only
// borrowed for the call.
CommandResult dispatch_command(Commands command, const ProductionImages& images, unsigned jobs) {
  // std::visit needs the same return type from every instantiation of the lambda, which the
  // explicit CommandResult fixes.
  return std::visit(
      [&images, jobs](auto&& args) -> CommandResult {
        using T = std::decay_t<decltype(args)>;
        // Visiting an rvalue makes args a reference such as Authoring&&, so the type must be
        // decayed before it can equal a record type. Each instantiation keeps just its own branch,
        // which lets handlers with unrelated parameter types share one chain. The named args is an
        // lvalue, hence the std::move in each call. The final else takes whatever type no test
        // above names, so a new command needs its own branch before it.
        if constexpr (std::is_same_v<T, Authoring>) return run_authoring_command(std::move(args), images);
        else if constexpr (std::is_same_v<T, AssetInfo>) return run_asset_info_command(std::move(args));
        else if constexpr (std::is_same_v<T, FeaturesArgs>) return run_features_command(std::move(args));
        else if constexpr (std::is_same_v<T, BundleInfoArgs>) return run_bundle_info_command(std::move(args));
        else if constexpr (std::is_same_v<T, Assets>) return run_assets_command(std::move(args), images);
        else if constexpr (std::is_same_v<T, Compatibility>) return run_compatibility_command(std::move(args));
        else if constexpr (std::is_same_v<T, Doctor>) return run_doctor_command(std::move(args));
        else if constexpr (std::is_same_v<T, Diagnose>) return run_diagnose_command(std::move(args), images, jobs);
        else if constexpr (std::is_same_v<T, Bundle>) return run_bundle_command(std::move(args), images);
        else if constexpr (std::is_same_v<T, RuntimeLink>) return run_runtime_link_command(std::move(args));
        else if constexpr (std::is_same_v<T, FontLink>) return run_font_link_command(std::move(args));
        else if constexpr (std::is_same_v<T, Pack>) return run_pack_command(std::move(args), images, jobs);
        else if constexpr (std::is_same_v<T, Compile>) return run_compile_command(std::move(args), images, jobs);
        else if constexpr (std::is_same_v<T, Build>) return run_build_command(std::move(args), images, jobs);
        else if constexpr (std::is_same_v<T, SvgInfo>) return run_svg_info_command(std::move(args));
        else if constexpr (std::is_same_v<T, Schema>) return run_schema_command(std::move(args));
        else if constexpr (std::is_same_v<T, Analyze>) return run_analyze_command(std::move(args));
        else if constexpr (std::is_same_v<T, Docs>) return run_docs_command(std::move(args));
        else if constexpr (std::is_same_v<T, Inventory>) return run_inventory_command(std::move(args));
        else if constexpr (std::is_same_v<T, Cards>) return run_cards_command(std::move(args));
        else if constexpr (std::is_same_v<T, Api>) return run_api_command(std::move(args), images, jobs);
        else if constexpr (std::is_same_v<T, VerifyArgs>) return run_verify_command(std::move(args), images, jobs);
        else if constexpr (std::is_same_v<T, BundleDiffArgs>) return run_bundle_diff_command(std::move(args));
        else if constexpr (std::is_same_v<T, ImageAuditArgs>) return run_image_audit_command(std::move(args), images);
        else if constexpr (std::is_same_v<T, OxaConvertArgs>) return run_oxa_convert_command(std::move(args), images);
        else if constexpr (std::is_same_v<T, Oxa4ExportArgs>) return run_oxa4_export_command(std::move(args));
        else if constexpr (std::is_same_v<T, I18nArgs>) return run_i18n_command(std::move(args));
        else if constexpr (std::is_same_v<T, MigrateScanArgs>) return run_migrate_scan_command(std::move(args));
        else return run_daemon_command(std::move(args), images, jobs);
      },
      std::move(command));
}

}  // namespace kav::cli
