#pragma once
// One handler per subcommand, in dispatch order. Each takes its record (and, when it compiles
// images, the image compilers over the run's payload cache; when it compiles a project, the
// scenes compiled at once, read from KAVC_JOBS once per run) and returns success or the
// failure that ends the process: with status 1, or with the status of a failure it has told
// already (a list of findings, status 2). No handler ends the process itself.

#include "cli/command_error.h"
#include "cli/options/commands.h"

namespace kav {
class ProductionImages;
}  // namespace kav

namespace kav::cli {

CommandResult run_authoring_command(Authoring args, const ProductionImages& images);
CommandResult run_asset_info_command(AssetInfo args);
CommandResult run_features_command(FeaturesArgs args);
CommandResult run_bundle_info_command(BundleInfoArgs args);
CommandResult run_assets_command(Assets args, const ProductionImages& images);
CommandResult run_compatibility_command(Compatibility args);
CommandResult run_doctor_command(Doctor args);
CommandResult run_diagnose_command(Diagnose args, const ProductionImages& images, unsigned jobs);
CommandResult run_bundle_command(Bundle args, const ProductionImages& images);
CommandResult run_runtime_link_command(RuntimeLink args);
CommandResult run_font_link_command(FontLink args);
CommandResult run_pack_command(Pack args, const ProductionImages& images, unsigned jobs);
CommandResult run_compile_command(Compile args, const ProductionImages& images, unsigned jobs);
CommandResult run_build_command(Build args, const ProductionImages& images, unsigned jobs);
CommandResult run_svg_info_command(SvgInfo args);
CommandResult run_schema_command(Schema args);
CommandResult run_analyze_command(Analyze args);
CommandResult run_docs_command(Docs args);
CommandResult run_inventory_command(Inventory args);
CommandResult run_cards_command(Cards args);
CommandResult run_api_command(Api args, const ProductionImages& images, unsigned jobs);
CommandResult run_verify_command(VerifyArgs args, const ProductionImages& images, unsigned jobs);
CommandResult run_bundle_diff_command(BundleDiffArgs args);
CommandResult run_image_audit_command(ImageAuditArgs args, const ProductionImages& images);
CommandResult run_oxa_convert_command(OxaConvertArgs args, const ProductionImages& images);
CommandResult run_oxa4_export_command(Oxa4ExportArgs args);
CommandResult run_i18n_command(I18nArgs args);
CommandResult run_migrate_scan_command(MigrateScanArgs args);
CommandResult run_daemon_command(Daemon args, const ProductionImages& images, unsigned jobs);

/// The failure of a handler whose subsystem this build does not contain yet.
CommandResult not_available(std::string_view subcommand);

}  // namespace kav::cli
