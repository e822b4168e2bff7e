// Lanczos-3 resampling of RGBA8 pictures. Channels are filtered as stored
// (straight alpha) with weights normalised to sum 1, so flat areas, and in
// particular an opaque alpha channel, come out exactly as they went in.
// Rows are produced one at a time, each from a vertically filtered source row,
// so the working memory is one source row of floats whatever the sizes. An
// update computes again only the outputs whose windows reach a changed source
// rectangle, each by the same sums in the same order, so it matches a whole
// resize to the byte.

#include "compiler/image/image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

#include "compiler/image/decoders.h"

namespace kav {
// Named rather than anonymous: CanvasResizer::State, declared in a header, holds a Windows.
namespace resize_detail {

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos3(double x) { return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0; }

/// The source samples and weights that make one output sample along an axis.
struct Taps {
  std::uint32_t first = 0;
  std::vector<float> weights;
};

// For every output position, the Lanczos window over the input positions.
// Shrinking widens the window by the ratio so that every input contributes.
std::vector<Taps> taps_for(std::uint32_t in, std::uint32_t out) {
  std::vector<Taps> all(out);
  const double ratio = static_cast<double>(in) / out;
  const double scale = std::max(ratio, 1.0);
  const double support = 3.0 * scale;
  for (std::uint32_t o = 0; o < out; ++o) {
    const double centre = (o + 0.5) * ratio;
    const auto left = static_cast<std::int64_t>(std::floor(centre - support));
    const auto right = static_cast<std::int64_t>(std::ceil(centre + support));
    const std::int64_t first = std::clamp<std::int64_t>(left, 0, in - 1);
    const std::int64_t last = std::clamp<std::int64_t>(right, 0, in - 1);
    std::vector<double> weights;
    double sum = 0.0;
    for (std::int64_t i = first; i <= last; ++i) {
      const double w = lanczos3((static_cast<double>(i) + 0.5 - centre) / scale);
      weights.push_back(w);
      sum += w;
    }
    Taps& t = all[o];
    t.first = static_cast<std::uint32_t>(first);
    for (double w : weights) t.weights.push_back(static_cast<float>(sum != 0.0 ? w / sum : 0.0));
  }
  return all;
}

/// The outputs [begin, end) along an axis whose taps reach an input of [first, first + count).
struct OutputRun {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// Windows only move forward with the output position, so the outputs that reach a run of
// inputs are one run too.
OutputRun reached(const std::vector<Taps>& taps, std::uint64_t first, std::uint64_t count) {
  OutputRun run{static_cast<std::uint32_t>(taps.size()), 0};
  for (std::uint32_t o = 0; o < taps.size(); ++o) {
    const std::uint64_t start = taps[o].first, stop = start + taps[o].weights.size();
    if (stop <= first || start >= first + count) continue;
    run.begin = std::min(run.begin, o);
    run.end = o + 1;
  }
  if (run.end == 0) run.begin = 0;
  return run;
}

std::uint8_t to_channel(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

/// One output sample's four channels from a vertically filtered row whose first sample is
/// source column `first_column`.
void horizontal(const float* line, std::size_t first_column, const Taps& h, std::uint8_t* dst) {
  float acc[4] = {0, 0, 0, 0};
  for (std::size_t k = 0; k < h.weights.size(); ++k) {
    const float* p = line + (std::size_t{h.first} + k - first_column) * 4;
    for (int c = 0; c < 4; ++c) acc[c] += h.weights[k] * p[c];
  }
  for (int c = 0; c < 4; ++c) dst[c] = to_channel(acc[c]);
}

/// Source columns [first, end) of a canvas with rows of `row_bytes` filtered vertically for
/// output row `v` into `line`.
void vertical(std::span<const std::uint8_t> canvas, std::size_t row_bytes, const Taps& v, std::size_t first,
              std::size_t end, float* line) {
  const std::size_t count = (end - first) * 4;
  std::fill_n(line, count, 0.0f);
  for (std::size_t k = 0; k < v.weights.size(); ++k) {
    const std::uint8_t* src = canvas.data() + (std::size_t{v.first} + k) * row_bytes + first * 4;
    const float w = v.weights[k];
    for (std::size_t i = 0; i < count; ++i) line[i] += w * src[i];
  }
}

/// The windows of both axes of one resize.
struct Windows {
  std::uint32_t canvas_w = 0, canvas_h = 0;
  std::vector<Taps> columns, rows;

  Windows(std::uint32_t in_w, std::uint32_t in_h, std::uint32_t out_w, std::uint32_t out_h)
      : canvas_w(in_w), canvas_h(in_h) {
    if (in_w == 0 || in_h == 0 || out_w == 0 || out_h == 0) return;
    columns = taps_for(in_w, out_w);
    rows = taps_for(in_h, out_h);
  }
  [[nodiscard]] bool empty() const { return columns.empty() || rows.empty(); }
  [[nodiscard]] std::size_t row_bytes() const { return std::size_t{canvas_w} * 4; }

  // Recomputes the outputs that `area` reaches from whole windows of the canvas, filtering
  // into `line` only the source columns those outputs read.
  void by_windows(std::span<const std::uint8_t> canvas, const CanvasRect& area, std::vector<float>& line,
                  DecodedImage& out) const {
    const OutputRun across = reached(columns, area.x, area.width);
    const OutputRun down = reached(rows, area.y, area.height);
    if (across.begin == across.end || down.begin == down.end) return;
    const std::size_t first_column = columns[across.begin].first;
    const Taps& last = columns[across.end - 1];
    const std::size_t end_column = last.first + last.weights.size();
    line.resize((end_column - first_column) * 4);
    for (std::uint32_t y = down.begin; y < down.end; ++y) {
      vertical(canvas, row_bytes(), rows[y], first_column, end_column, line.data());
      std::uint8_t* dst = out.samples.data() + std::size_t{y} * out.width * 4;
      for (std::uint32_t x = across.begin; x < across.end; ++x)
        horizontal(line.data(), first_column, columns[x], dst + std::size_t{x} * 4);
    }
  }

  // Refilters only the area's own columns of the kept rows (`lines`, canvas_w x 4 floats per
  // output row) that reach it, then recomputes the outputs it reaches from those rows.
  void by_kept_lines(std::span<const std::uint8_t> canvas, const CanvasRect& area, float* lines,
                     DecodedImage& out) const {
    const OutputRun across = reached(columns, area.x, area.width);
    const OutputRun down = reached(rows, area.y, area.height);
    const std::size_t first = std::min(area.x, canvas_w);
    const std::size_t end = std::min<std::uint64_t>(std::uint64_t{area.x} + area.width, canvas_w);
    for (std::uint32_t y = down.begin; y < down.end; ++y) {
      float* kept = lines + std::size_t{y} * canvas_w * 4;
      vertical(canvas, row_bytes(), rows[y], first, end, kept + first * 4);
      std::uint8_t* dst = out.samples.data() + std::size_t{y} * out.width * 4;
      for (std::uint32_t x = across.begin; x < across.end; ++x) horizontal(kept, 0, columns[x], dst + std::size_t{x} * 4);
    }
  }
};

}  // namespace resize_detail

using resize_detail::Windows;

// The windows, and while they fit the resizer's limit every output row's vertically filtered
// source row as of the last update.
struct CanvasResizer::State {
  Windows windows;
  std::vector<float> line;  ///< the one row a window recompute filters
  struct Free {
    void operator()(float* p) const { std::free(p); }
  };
  std::unique_ptr<float, Free> lines;  ///< out height x canvas_w x 4, zero pages until written
  bool lines_current = false;          ///< `lines` hold the canvas as of the last update
};

CanvasResizer::CanvasResizer(std::uint32_t canvas_w, std::uint32_t canvas_h, std::uint32_t width, std::uint32_t height,
                             std::uint64_t rows_limit)
    : state_(std::make_unique<State>(State{Windows(canvas_w, canvas_h, width, height), {}, {}, false})) {
  // Before the first update the canvas is clear, and the filtered rows of a clear canvas are
  // zero: the pages calloc hands out untouched.
  if (!state_->windows.empty() && std::uint64_t{height} * canvas_w * 4 * sizeof(float) <= rows_limit) {
    state_->lines.reset(static_cast<float*>(std::calloc(std::size_t{height} * canvas_w * 4, sizeof(float))));
    state_->lines_current = state_->lines != nullptr;
  }
}

CanvasResizer::~CanvasResizer() = default;
CanvasResizer::CanvasResizer(CanvasResizer&&) noexcept = default;
CanvasResizer& CanvasResizer::operator=(CanvasResizer&&) noexcept = default;

void CanvasResizer::update(std::span<const std::uint8_t> canvas, std::span<const CanvasRect> changed,
                           DecodedImage& out) {
  State& s = *state_;
  const Windows& w = s.windows;
  if (w.empty()) return;
  const CanvasRect all{0, 0, w.canvas_w, w.canvas_h};
  for (const CanvasRect& area : changed) {
    if (area.empty()) continue;
    const bool whole = area.x == 0 && area.y == 0 && area.width >= w.canvas_w && area.height >= w.canvas_h;
    if (s.lines && !whole && !s.lines_current) {
      // The kept rows fell behind while whole updates went by windows: bring them all up first.
      w.by_kept_lines(canvas, all, s.lines.get(), out);
      s.lines_current = true;
    }
    if (s.lines_current && !whole) {
      w.by_kept_lines(canvas, area, s.lines.get(), out);
      continue;
    }
    // A whole canvas costs the same either way; its rows are not kept.
    w.by_windows(canvas, area, s.line, out);
    s.lines_current = false;
  }
}

std::optional<ImageError> working_size_refusal(const std::filesystem::path& path, std::uint64_t width,
                                               std::uint64_t height) {
  // Sides past 2^32 are refused before they are multiplied.
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || width * height > kMaxWorkingPixels)
    return ImageError{ImageError::WorkingSize{path, width, height, kMaxWorkingPixels}};
  return std::nullopt;
}

DecodedImage resize_patch_lanczos3(const ScreenPatch& patch, std::uint32_t width, std::uint32_t height) {
  using resize_detail::OutputRun;
  using resize_detail::Taps;
  DecodedImage out;
  out.width = width;
  out.height = height;
  out.layout = ChannelLayout::Rgba;
  out.samples.assign(std::size_t{width} * height * 4, 0);
  const Windows windows(patch.width, patch.height, width, height);
  const CanvasRect& area = patch.area;
  if (windows.empty() || area.empty()) return out;
  // Outside these runs every window reads clear pixels only, and sums of zeros are zero.
  const OutputRun across = resize_detail::reached(windows.columns, area.x, area.width);
  const OutputRun down = resize_detail::reached(windows.rows, area.y, area.height);
  if (across.begin == across.end || down.begin == down.end) return out;
  const std::size_t first_column = windows.columns[across.begin].first;
  const Taps& last = windows.columns[across.end - 1];
  const std::size_t end_column = last.first + last.weights.size();
  const std::size_t from = std::max<std::size_t>(area.x, first_column);
  const std::size_t to = std::min<std::size_t>(std::size_t{area.x} + area.width, end_column);
  std::vector<float> line((end_column - first_column) * 4);
  for (std::uint32_t y = down.begin; y < down.end; ++y) {
    // The vertical sums of `vertical` over the patch's rows only, in the same order: the rows
    // left out add zeros, which change no sum.
    std::fill(line.begin(), line.end(), 0.0f);
    const Taps& v = windows.rows[y];
    float* into = line.data() + (from - first_column) * 4;
    const std::size_t count = from < to ? (to - from) * 4 : 0;
    for (std::size_t k = 0; k < v.weights.size(); ++k) {
      const std::size_t row = std::size_t{v.first} + k;
      if (row < area.y || row >= std::size_t{area.y} + area.height) continue;
      const std::uint8_t* src = patch.rgba.data() + ((row - area.y) * area.width + (from - area.x)) * 4;
      const float w = v.weights[k];
      for (std::size_t i = 0; i < count; ++i) into[i] += w * src[i];
    }
    std::uint8_t* dst = out.samples.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = across.begin; x < across.end; ++x)
      resize_detail::horizontal(line.data(), first_column, windows.columns[x], dst + std::size_t{x} * 4);
  }
  return out;
}

DecodedImage resize_lanczos3(const DecodedImage& rgba, std::uint32_t width, std::uint32_t height) {
  DecodedImage out;
  out.width = width;
  out.height = height;
  out.layout = ChannelLayout::Rgba;
  out.samples.assign(std::size_t{width} * height * 4, 0);
  std::vector<float> line;
  Windows(rgba.width, rgba.height, width, height).by_windows(rgba.samples, CanvasRect{0, 0, rgba.width, rgba.height},
                                                             line, out);
  return out;
}

}  // namespace kav
