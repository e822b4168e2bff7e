#pragma once
// The authoring schema: one JSON document that tells an editor or an authoring agent what
// this compiler accepts, every widget type with its fields and the scene-level constructs
// (styles, themes, components, templates, interactions, timelines, warp grids, rigs) with
// their keys, value sets and limits. It takes no input: only the widget cards come from the
// widget registry. Objects are value trees, written with their keys in byte order.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// The document's protocol and schema versions; "schema/get" accepts exactly these.
inline constexpr unsigned kAuthoringSchemaProtocolVersion = 1;
inline constexpr unsigned kAuthoringSchemaVersion = 2;

/// One member per registered widget type, in registry order: its schema card.
[[nodiscard]] nlohmann::json schema_widget_list();

/// The whole document: versions, the registry hash, capabilities, widgets and constructs.
[[nodiscard]] nlohmann::json build_authoring_schema();

}  // namespace kav
