#pragma once
// The lowering of each widget family, as the dispatcher table names them (private to
// compiler/widgets).

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "compiler/scene/lower/widget_lowering.h"

namespace kav {

/// A builder of the shared steps: the object (without its bind members when scene lowering
/// binds them itself), its absolute position and its size; the tables are the input's.
using WidgetBuilder = void (*)(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w,
                               std::int64_t h, const WidgetLoweringInput& input);
/// A lowering that runs its own steps.
using OwnWidgetLowering = void (*)(const WidgetLoweringInput& input);

// shapes.cpp
void build_shape_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                        const WidgetLoweringInput& input);

// progress.cpp
void build_progress_widget(const nlohmann::json& object, std::int64_t x, std::int64_t y, std::int64_t w,
                           std::int64_t h, const WidgetLoweringInput& input);

// content.cpp: the image and text parts every simple widget may carry.
void lower_image_object(const WidgetLoweringInput& input);
void lower_object_text(const WidgetLoweringInput& input, bool color_bind);
void lower_registry_object(const WidgetLoweringInput& input);

}  // namespace kav
