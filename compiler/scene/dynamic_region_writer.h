#pragma once
// The region's JSON form written straight into a JsonWriter, for documents that stream their
// records (the runtime API sidecar writes one per object); dynamic_region_json reads the same
// text back, so both forms come from this one writer.

namespace kav {

class JsonWriter;
struct DynamicRegion;

/// Writes the region as a JSON object at the writer's place: all thirteen keys, in byte order.
void write_dynamic_region(JsonWriter& writer, const DynamicRegion& region);

}  // namespace kav
