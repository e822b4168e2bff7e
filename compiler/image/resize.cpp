// Lanczos-3 resampling of RGBA8 pictures. Channels are filtered as stored
// (straight alpha) with weights normalised to sum 1, so flat areas, and in
// particular an opaque alpha channel, come out exactly as they went in.
// Rows are produced one at a time, each from a vertically filtered source row,
// so the working memory is one source row of floats whatever the sizes.

#include "compiler/image/image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kav {
namespace {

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

std::uint8_t to_channel(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

}  // namespace

std::optional<ImageError> working_size_refusal(const std::filesystem::path& path, std::uint64_t width,
                                               std::uint64_t height) {
  // Sides past 2^32 are refused before they are multiplied.
  if (width > 0xFFFFFFFFu || height > 0xFFFFFFFFu || width * height > kMaxWorkingPixels)
    return ImageError{ImageError::WorkingSize{path, width, height, kMaxWorkingPixels}};
  return std::nullopt;
}

DecodedImage resize_lanczos3(const DecodedImage& rgba, std::uint32_t width, std::uint32_t height) {
  DecodedImage out;
  out.width = width;
  out.height = height;
  out.layout = ChannelLayout::Rgba;
  out.samples.assign(std::size_t{width} * height * 4, 0);
  if (width == 0 || height == 0 || rgba.width == 0 || rgba.height == 0) return out;
  const std::vector<Taps> columns = taps_for(rgba.width, width);
  const std::vector<Taps> rows = taps_for(rgba.height, height);
  std::vector<float> line(std::size_t{rgba.width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(line.begin(), line.end(), 0.0f);
    const Taps& v = rows[y];
    for (std::size_t k = 0; k < v.weights.size(); ++k) {
      const std::uint8_t* src = rgba.samples.data() + (std::size_t{v.first} + k) * rgba.width * 4;
      const float w = v.weights[k];
      for (std::size_t i = 0; i < line.size(); ++i) line[i] += w * src[i];
    }
    std::uint8_t* dst = out.samples.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps& h = columns[x];
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < h.weights.size(); ++k) {
        const float* p = line.data() + (std::size_t{h.first} + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += h.weights[k] * p[c];
      }
      for (int c = 0; c < 4; ++c) dst[x * 4 + c] = to_channel(acc[c]);
    }
  }
  return out;
}

}  // namespace kav
