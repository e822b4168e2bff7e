/*
 * Checks that inspection nodes lead back to the objects the author wrote. The first test calls the
 * index lookup directly on hand-made nodes, good and malformed. The second runs a whole scene
 * compile with an inspection sink that discards what it is told, which is enough to make lowering
 * build nodes, then repeats it without the sink and expects none.
 */
#include "compiler/pipeline/node_sources.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

TEST(SceneInspection, NodesNameTheirAuthoredObjectOrNull) {
  // The cases in order: a plain match, a stale source_index of 99 that must be overwritten, an
  // object that was not authored, an index past the three sources, a negative index, an index
  // written as a string, and no index at all. The last five must get an explicit null, not a
  // missing key.
  std::vector<nlohmann::json> nodes = kav::testing::objects_of(R"([
    {"node_index":0,"z":1},
    {"node_index":1,"source_index":99},
    {"node_index":2},
    {"node_index":7},
    {"node_index":-1},
    {"node_index":"1"},
    {"z":3}])");
  const std::vector<ObjectSource> sources{{true, 4}, {true, 0}, {false, 0}};
  set_inspection_source_indexes(nodes, sources);
  const std::vector<nlohmann::json> expected = kav::testing::objects_of(R"([
    {"node_index":0,"z":1,"source_index":4},
    {"node_index":1,"source_index":0},
    {"node_index":2,"source_index":null},
    {"node_index":7,"source_index":null},
    {"node_index":-1,"source_index":null},
    {"node_index":"1","source_index":null},
    {"z":3,"source_index":null}])");
  EXPECT_EQ(nodes, expected);
}

}  // namespace
}  // namespace kav

#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"

namespace kav {
namespace {

/// A record that keeps nothing: the compile only needs to know that one was given.
class QuietInspection final : public InspectionSink {
 public:
  void record_component_source(std::string_view, std::string_view, const std::filesystem::path&,
                               const nlohmann::json&) override {}
  void inspect_styles_components(const nlohmann::json&, const nlohmann::json&) override {}
  std::size_t node_count() const override { return 0; }
  void set_declared_values(std::size_t, nlohmann::json) override {}
  void set_authored_geometry(nlohmann::json) override {}
  void record_layout_paths(std::uint32_t, std::span<const std::string_view>) override {}
  void inspect_layout_provenance(const nlohmann::json&, const nlohmann::json&) override {}
  void set_object_offset(std::uint64_t) override {}
  std::optional<nlohmann::json> finish(std::uint32_t) override { return std::nullopt; }
};

TEST(SceneInspection, ACompileWithARecordCarriesNodesThatNameTheirSources) {
  const SceneServices& base = pipeline_test::services_without_passes(PixelFormat::Rgb888);
  QuietInspection record;
  // The record holds references, which cannot be assigned anew, so a second one is built from the
  // base services with the sink added. The sink is held by pointer and has to outlive the compile.
  const SceneServices services{base.catalog, base.widgets, base.profile, base.passes, base.slot_limits,
                               base.rigs,    base.rig_images, base.lowering, base.reads, &record};
  const std::string text = R"({"screen":"main","w":64,"h":48,"objects":[
    {"type":"rect","x":1,"y":2,"w":10,"h":10,"bg_color":"#FF0000"},
    {"type":"rect","hidden":true,"w":10,"h":10,"bg_color":"#00FF00"},
    {"type":"rect","x":20,"w":5,"h":5,"bg_color":"#0000FF"}]})";
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene =
      compile_scene(SceneSource{text, std::nullopt, std::nullopt}, {}, services, diagnostics);
  ASSERT_TRUE(scene.has_value()) << (diagnostics.empty() ? "" : diagnostics[0].message);
  // The hidden second object yields no node, yet the numbering is not closed up: the remaining
  // nodes keep indexes 0 and 2.
  ASSERT_EQ(scene->lowered.inspection_nodes.size(), 2u);
  EXPECT_EQ(scene->lowered.inspection_nodes[0]["node_index"], 0);
  EXPECT_EQ(scene->lowered.inspection_nodes[0]["source_index"], 0);
  EXPECT_EQ(scene->lowered.inspection_nodes[1]["node_index"], 2);
  EXPECT_EQ(scene->lowered.inspection_nodes[1]["source_index"], 2);
  EXPECT_EQ(scene->lowered.inspection_nodes[1]["visibility"]["x1"], 20);

  // Without a record no node is built.
  diagnostics.clear();
  // The default settings matter here too: authoring_geometry is false, and setting it would ask
  // for nodes even without a record.
  const std::optional<CompiledScene> plain = compile_scene(SceneSource{text, std::nullopt, std::nullopt}, {}, base,
                                                           diagnostics);
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(plain->lowered.inspection_nodes.empty());
}

}  // namespace
}  // namespace kav
