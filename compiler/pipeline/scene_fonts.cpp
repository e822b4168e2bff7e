// The fonts one screen draws with. Every screen of a project carries the project's whole
// ordered font set (the bundle refuses screens whose fonts differ), so a screen's own share
// is read from what it draws: each glyph run of its pool names its font reference, and the
// reference names the font member by its identity.

#include <set>

#include "compiler/pipeline/pipeline.h"
#include "format/ksb.h"
#include "format/record.h"

namespace kav {

std::vector<const SceneFontMember*> scene_referenced_fonts(const CompiledScene& scene) {
  namespace run = ksb::glyph_run_header;
  const SceneIr& ir = scene.lowered;
  const std::span<const std::uint8_t> pool(ir.glyph_runs);
  const std::uint64_t glyph_size = ksb::glyph_run_glyph::structure.size;
  std::set<std::uint32_t> identities;
  // The pool is the runs end to end: a header, then its glyphs. Lowering wrote it whole; a
  // run cut short ends the walk rather than reading past it.
  for (std::uint64_t at = 0; at < pool.size();) {
    const std::optional<RecordView<run::Tag>> header = RecordView<run::Tag>::at(run::structure, pool, at);
    if (!header) break;
    const std::uint64_t reference = header->get(run::font_ref);
    if (reference < ir.res_refs.size() && ir.res_refs[reference].kind == ksb::resource_kind::font)
      identities.insert(ir.res_refs[reference].resource_id);
    at += run::structure.size + header->get(run::glyph_count) * glyph_size;
  }
  std::vector<const SceneFontMember*> fonts;
  for (const SceneFontMember& font : ir.font_members)
    if (identities.contains(font.identity)) fonts.push_back(&font);
  return fonts;
}

}  // namespace kav
