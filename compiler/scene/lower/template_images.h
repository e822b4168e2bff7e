#pragma once
// Pictures and progress bars inside templates. A template member is lowered once into
// template-local commands; every instance of the template then fills the member's slots. A
// picture therefore draws with one blit whose resource comes from a resource slot (each row
// may show its own icon), and a progress bar with one fill whose length comes from a value
// slot. What a template instance cannot carry (per-instance warps, morphs, rotations, tints,
// scaling) is refused with a finding that points at a named scene image instead.

#include <cstdint>
#include <vector>

namespace kav {

struct LoweringState;
struct TemplateRecord;

/// Lowers template member `index`, which carries an `image`: its blit, its resource slot
/// (defaulting to the picture's reference), its declared dynamic geometry and its events.
/// `over_box`: the template stage already drew the member's own box (shadow, fill, border,
/// outline) under the picture.
void lower_template_image_member(LoweringState& state, TemplateRecord& record, std::uint64_t index,
                                 bool over_box = false);

/// Lowers template member `index` as a progress bar: its background, its foreground fill with
/// a "<name>_VALUE" slot (defaulting to the bar's value as a percentage of its range), its
/// declared dynamic geometry and its events.
void lower_template_progress_member(LoweringState& state, TemplateRecord& record, std::uint64_t index);

}  // namespace kav
