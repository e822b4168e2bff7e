#pragma once
// ImageError: the failure of the image, animation, vector and resource
// compilers, one value per failure, with the texts users see.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "compiler/diagnostics/error_kinds.h"

namespace kav {

/// How the message of a picture that cannot be read begins: "cannot read image <path>: <why>".
inline constexpr std::string_view kImageReadFailureLead = "cannot read image ";

struct ImageError {
  using Path = std::filesystem::path;
  // Variants, in declaration order; messages are in image_error.cpp.
  struct DitherUnsupported {
    std::string reason;
    bool operator==(const DitherUnsupported&) const = default;
  };
  struct Video {
    VideoError error;
    bool operator==(const Video&) const = default;
  };
  struct Vector {
    std::string message;
    Path path;  ///< the SVG file the message names, shown as the scene named it; empty when none
    bool operator==(const Vector&) const = default;
  };
  struct InvalidAlphaMask { bool operator==(const InvalidAlphaMask&) const = default; };
  struct OpacityBakeUnsupported {
    Path path;
    std::uint8_t opacity = 0;
    std::string reason;
    bool operator==(const OpacityBakeUnsupported&) const = default;
  };
  struct Io {
    Path path;
    Error source;
    bool operator==(const Io&) const = default;
  };
  struct Decode {
    Path path;
    std::string source;  ///< the image decoder's message
    bool operator==(const Decode&) const = default;
  };
  struct ZeroSize {
    Path path;
    bool operator==(const ZeroSize&) const = default;
  };
  struct SizeRange {
    Path path;
    bool operator==(const SizeRange&) const = default;
  };
  struct AnimationBudget {
    Path path;
    std::uint32_t required = 0;
    std::uint32_t budget = 0;
    bool operator==(const AnimationBudget&) const = default;
  };
  struct AnimationLimit {
    Path path;
    std::string reason;
    bool operator==(const AnimationLimit&) const = default;
  };
  struct DuplicateResource {
    std::uint32_t resource_id = 0;
    bool operator==(const DuplicateResource&) const = default;
  };
  struct EmptyResourceList { bool operator==(const EmptyResourceList&) const = default; };
  struct ResourceReferenceLimit { bool operator==(const ResourceReferenceLimit&) const = default; };
  struct MalformedKrb { bool operator==(const MalformedKrb&) const = default; };
  struct MergeConflict {
    std::uint32_t resource_id = 0;
    bool operator==(const MergeConflict&) const = default;
  };
  struct Format {
    CatalogError error;
    bool operator==(const Format&) const = default;
  };
  struct Binary {
    BinaryError error;
    bool operator==(const Binary&) const = default;
  };
  struct UnsupportedCodec {
    std::string board;
    std::string codec;
    std::uint32_t resource_id = 0;
    bool operator==(const UnsupportedCodec&) const = default;
  };
  struct InvalidCachePolicy {
    std::string policy;
    std::string codec;
    bool operator==(const InvalidCachePolicy&) const = default;
  };
  struct AnimationCachePolicy { bool operator==(const AnimationCachePolicy&) const = default; };
  struct AnimationStoreScale { bool operator==(const AnimationStoreScale&) const = default; };
  struct AnimationDim { bool operator==(const AnimationDim&) const = default; };
  struct OverlayStoreScale { bool operator==(const OverlayStoreScale&) const = default; };
  struct UnsupportedAlphaMode {
    std::string board;
    std::string alpha_mode;
    std::uint32_t resource_id = 0;
    bool operator==(const UnsupportedAlphaMode&) const = default;
  };
  struct UnsupportedAnimationCodec {
    std::string board;
    std::string required;
    std::uint32_t resource_id = 0;
    bool operator==(const UnsupportedAnimationCodec&) const = default;
  };
  /// A resized, fitted or rendered copy that would hold more than `limit` pixels.
  struct WorkingSize {
    Path path;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t limit = 0;
    bool operator==(const WorkingSize&) const = default;
  };

  std::variant<DitherUnsupported, Video, Vector, InvalidAlphaMask, OpacityBakeUnsupported, Io,
               Decode, ZeroSize, SizeRange, AnimationBudget, AnimationLimit, DuplicateResource,
               EmptyResourceList, ResourceReferenceLimit, MalformedKrb, MergeConflict, Format,
               Binary, UnsupportedCodec, InvalidCachePolicy, AnimationCachePolicy,
               AnimationStoreScale, AnimationDim, OverlayStoreScale, UnsupportedAlphaMode,
               UnsupportedAnimationCodec, WorkingSize>
      detail;

  /// The text users see (the same as fmt_image_error).
  [[nodiscard]] std::string message() const;
  [[nodiscard]] std::string developer_form() const;
  /// Io's and Decode's source; the wrapped error's own causes for Format and Binary.
  [[nodiscard]] std::vector<std::string> causes() const;
  friend bool operator==(const ImageError&, const ImageError&) = default;
};

template <typename T>
using ImageResult = std::expected<T, ImageError>;

/// The display text of an image error.
[[nodiscard]] std::string fmt_image_error(const ImageError& error);

}  // namespace kav
