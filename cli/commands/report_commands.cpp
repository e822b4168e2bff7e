// Inspection and authoring commands: authoring, asset-info, compatibility, doctor,
// svg-info, schema, analyze, docs, inventory, cards and api.
// Each handler reports that its subsystem is missing until that subsystem lands.
#include "cli/commands/handlers.h"

namespace kav::cli {

CommandResult run_authoring_command(Authoring /*args*/) { return not_available("authoring"); }

CommandResult run_asset_info_command(AssetInfo /*args*/) { return not_available("asset-info"); }

CommandResult run_compatibility_command(Compatibility /*args*/) { return not_available("compatibility"); }

CommandResult run_doctor_command(Doctor /*args*/) { return not_available("doctor"); }

CommandResult run_svg_info_command(SvgInfo /*args*/) { return not_available("svg-info"); }

CommandResult run_schema_command(Schema /*args*/) { return not_available("schema"); }

CommandResult run_analyze_command(Analyze /*args*/) { return not_available("analyze"); }

CommandResult run_docs_command(Docs /*args*/) { return not_available("docs"); }

CommandResult run_inventory_command(Inventory /*args*/) { return not_available("inventory"); }

CommandResult run_cards_command(Cards /*args*/) { return not_available("cards"); }

CommandResult run_api_command(Api /*args*/) { return not_available("api"); }

}  // namespace kav::cli
