/*
 * Renders ImageError as a user message, a developer form and a list of causes. Two stateless
 * visitors, one for each text form, have an overload per alternative, and std::visit selects the
 * one that fits the value in detail. Wrapped errors are rendered by their own methods, and
 * escaping and layout of the developer form are left to the shared debug helpers. What a message
 * already shows decides what causes() may still add, so the two have to be changed together.
 */
#include "compiler/diagnostics/image_error.h"

#include <type_traits>

#include "compiler/support/path.h"

namespace kav {
namespace {

// Callers must pass values that fit in 32 bits, since a wider one would be reduced by the
// conversion to the parameter type.
std::string number(std::uint32_t value) { return std::to_string(value); }

// Has no catch-all overload: std::visit must be able to call the visitor for each alternative, so
// a new one does not compile until both visitors handle it. Paths go through display_path here and
// through debug_path in the developer form.
struct ImageErrorMessage {
  using E = ImageError;

  std::string operator()(const E::DitherUnsupported& e) const {
    // The reason continues the sentence after the semicolon, so it should read as a clause, such
    // as "the codec is lossy".
    return "dither requires raster pixels at store_scale 1; " + e.reason;
  }
  // No prefix is added because the video error's message already starts with "video" and the path;
  // the vector case below has to supply its own.
  std::string operator()(const E::Video& e) const { return e.error.message(); }
  std::string operator()(const E::Vector& e) const { return "vector image: " + e.message; }
  std::string operator()(const E::InvalidAlphaMask&) const {
    return "alpha_mask requires a static PNG with an alpha channel and the same pixel dimensions "
           "as the source image";
  }
  std::string operator()(const E::OpacityBakeUnsupported& e) const {
    // For opacity 128, path a.png and reason "animated" this gives "cannot bake opacity 128 into
    // image a.png: animated".
    return "cannot bake opacity " + number(e.opacity) + " into image " + display_path(e.path) +
           ": " + e.reason;
  }
  std::string operator()(const E::Io& e) const {
    // The shared lead constant supplies the words and the space before the path. Of the source
    // only the message is used; its kind and errno show up in the developer form.
    return std::string(kImageReadFailureLead) + display_path(e.path) + ": " + e.source.message;
  }
  std::string operator()(const E::Decode& e) const {
    return "cannot decode image " + display_path(e.path) + ": " + e.source;
  }
  std::string operator()(const E::ZeroSize& e) const {
    return display_path(e.path) + ": zero target size";
  }
  std::string operator()(const E::SizeRange& e) const {
    // The bound meant is 65535, the largest 16-bit value; the size that broke it is not part of
    // the text.
    return display_path(e.path) + ": target size exceeds u16";
  }
  std::string operator()(const E::WorkingSize& e) const {
    // A 65535x65535 image would need 4294836225 pixels, far above a limit of 67108864, which is
    // 8192 times 8192.
    return display_path(e.path) + ": a working copy of " + std::to_string(e.width) + "x" + std::to_string(e.height) +
           " pixels exceeds the limit of " + std::to_string(e.limit) + " pixels";
  }
  std::string operator()(const E::AnimationBudget& e) const {
    // The needed size comes first and the budget second: 900 against 512 reads "needs 900 frame
    // bytes, exceeding profile budget 512".
    return "animation " + display_path(e.path) + " needs " + number(e.required) +
           " frame bytes, exceeding profile budget " + number(e.budget);
  }
  std::string operator()(const E::AnimationLimit& e) const {
    return "animation " + display_path(e.path) + " exceeds the container limit: " + e.reason;
  }
  std::string operator()(const E::DuplicateResource& e) const {
    return "duplicate image resource_id " + number(e.resource_id);
  }
  std::string operator()(const E::EmptyResourceList&) const {
    return "resource list must not be empty";
  }
  std::string operator()(const E::ResourceReferenceLimit&) const {
    // The limit is written into the text and not read from a constant, so it has to be kept in
    // step with the check by hand.
    return "scene resource references exceed the 65535-view limit";
  }
  std::string operator()(const E::MalformedKrb&) const {
    return "cannot merge KRB resources: malformed container";
  }
  std::string operator()(const E::MergeConflict& e) const {
    return "cannot merge KRB resources: conflicting resource_id " + number(e.resource_id);
  }
  // Format and Binary return the inner message unchanged, which is why causes() must not list that
  // message again.
  std::string operator()(const E::Format& e) const { return e.error.message(); }
  std::string operator()(const E::Binary& e) const { return e.error.message(); }
  std::string operator()(const E::UnsupportedCodec& e) const {
    return "target " + e.board + " does not support codec " + e.codec + " (resource " +
           number(e.resource_id) + ")";
  }
  std::string operator()(const E::InvalidCachePolicy& e) const {
    return "cache_policy " + e.policy + " is incompatible with codec " + e.codec;
  }
  std::string operator()(const E::AnimationCachePolicy&) const {
    return "compiled animations use a persistent frame buffer; cache_policy does not apply";
  }
  std::string operator()(const E::AnimationStoreScale&) const {
    return "store_scale is not supported for compiled animations";
  }
  std::string operator()(const E::AnimationDim&) const {
    return "pressed_dim requires a static image; supply pressed_image for animations";
  }
  std::string operator()(const E::OverlayStoreScale&) const {
    return "store_scale requires a compressed raster codec; the ARGB8888 overlay profile stores "
           "native pixels only";
  }
  std::string operator()(const E::UnsupportedAlphaMode& e) const {
    return "target " + e.board + " does not support alpha mode " + e.alpha_mode + " (resource " +
           number(e.resource_id) + ")";
  }
  std::string operator()(const E::UnsupportedAnimationCodec& e) const {
    // JPEG is fixed wording while the codec name comes from the error, so this alternative suits
    // only animations whose frames are JPEG.
    return "animation frames are JPEG but target " + e.board + " does not support codec " +
           e.required + " (resource " + number(e.resource_id) + ")";
  }
};

// Alternative and field names are spelled out as strings, so renaming a member in the code does
// not change the output; the two must be edited together. Texts are quoted by debug_text, paths by
// debug_path, and numbers stay bare.
struct ImageErrorDeveloperForm {
  using E = ImageError;

  std::string operator()(const E::DitherUnsupported& e) const {
    return debug_tuple("DitherUnsupported", {debug_text(e.reason)});
  }
  std::string operator()(const E::Video& e) const {
    // Nests the inner record whole, giving Video(VideoError { path: "a.mp4", reason: "no stream"
    // }).
    return debug_tuple("Video", {e.error.developer_form()});
  }
  std::string operator()(const E::Vector& e) const {
    return debug_tuple("Vector", {debug_text(e.message)});
  }
  // An alternative without fields returns its bare name, the same result debug_tuple gives for an
  // empty list.
  std::string operator()(const E::InvalidAlphaMask&) const { return "InvalidAlphaMask"; }
  std::string operator()(const E::OpacityBakeUnsupported& e) const {
    return debug_record("OpacityBakeUnsupported", {{"path", debug_path(e.path)},
                                                   {"opacity", number(e.opacity)},
                                                   {"reason", debug_text(e.reason)}});
  }
  std::string operator()(const E::Io& e) const {
    // The source becomes a nested Os or Custom record, depending on whether it carries an errno.
    return debug_record("Io", {{"path", debug_path(e.path)}, {"source", debug_io_error(e.source)}});
  }
  std::string operator()(const E::Decode& e) const {
    // Unlike Io, the source here is plain text, so it is quoted instead of expanded into a record.
    return debug_record("Decode", {{"path", debug_path(e.path)}, {"source", debug_text(e.source)}});
  }
  std::string operator()(const E::ZeroSize& e) const {
    return debug_record("ZeroSize", {{"path", debug_path(e.path)}});
  }
  std::string operator()(const E::SizeRange& e) const {
    return debug_record("SizeRange", {{"path", debug_path(e.path)}});
  }
  std::string operator()(const E::WorkingSize& e) const {
    return debug_record("WorkingSize", {{"path", debug_path(e.path)},
                                        {"width", number(e.width)},
                                        {"height", number(e.height)},
                                        {"limit", number(e.limit)}});
  }
  std::string operator()(const E::AnimationBudget& e) const {
    return debug_record("AnimationBudget", {{"path", debug_path(e.path)},
                                            {"required", number(e.required)},
                                            {"budget", number(e.budget)}});
  }
  std::string operator()(const E::AnimationLimit& e) const {
    return debug_record("AnimationLimit",
                        {{"path", debug_path(e.path)}, {"reason", debug_text(e.reason)}});
  }
  std::string operator()(const E::DuplicateResource& e) const {
    return debug_tuple("DuplicateResource", {number(e.resource_id)});
  }
  std::string operator()(const E::EmptyResourceList&) const { return "EmptyResourceList"; }
  std::string operator()(const E::ResourceReferenceLimit&) const {
    return "ResourceReferenceLimit";
  }
  std::string operator()(const E::MalformedKrb&) const { return "MalformedKrb"; }
  std::string operator()(const E::MergeConflict& e) const {
    return debug_tuple("MergeConflict", {number(e.resource_id)});
  }
  std::string operator()(const E::Format& e) const {
    // The wrapper's name is kept here, although message() hides it: developers see which layer
    // held the catalog error.
    return debug_tuple("Format", {e.error.developer_form()});
  }
  std::string operator()(const E::Binary& e) const {
    return debug_tuple("Binary", {e.error.developer_form()});
  }
  std::string operator()(const E::UnsupportedCodec& e) const {
    return debug_record("UnsupportedCodec", {{"board", debug_text(e.board)},
                                             {"codec", debug_text(e.codec)},
                                             {"resource_id", number(e.resource_id)}});
  }
  std::string operator()(const E::InvalidCachePolicy& e) const {
    return debug_record("InvalidCachePolicy",
                        {{"policy", debug_text(e.policy)}, {"codec", debug_text(e.codec)}});
  }
  std::string operator()(const E::AnimationCachePolicy&) const { return "AnimationCachePolicy"; }
  std::string operator()(const E::AnimationStoreScale&) const { return "AnimationStoreScale"; }
  std::string operator()(const E::AnimationDim&) const { return "AnimationDim"; }
  std::string operator()(const E::OverlayStoreScale&) const { return "OverlayStoreScale"; }
  std::string operator()(const E::UnsupportedAlphaMode& e) const {
    return debug_record("UnsupportedAlphaMode", {{"board", debug_text(e.board)},
                                                 {"alpha_mode", debug_text(e.alpha_mode)},
                                                 {"resource_id", number(e.resource_id)}});
  }
  std::string operator()(const E::UnsupportedAnimationCodec& e) const {
    // The output field is called required, after the member, even though the user message calls
    // the same value a codec.
    return debug_record("UnsupportedAnimationCodec", {{"board", debug_text(e.board)},
                                                      {"required", debug_text(e.required)},
                                                      {"resource_id", number(e.resource_id)}});
  }
};

}  // namespace

// The visitor holds no data, so a temporary is enough for each call.
std::string ImageError::message() const { return std::visit(ImageErrorMessage{}, detail); }

std::string ImageError::developer_form() const { return std::visit(ImageErrorDeveloperForm{}, detail); }

std::vector<std::string> ImageError::causes() const {
  // Io and Decode show their source after their own text; Format and Binary
  // show the wrapped error's own message, so they are transparent and pass on
  // only its causes. Video already shows the video error's whole text and
  // Vector its reason: repeating them as a cause would print them twice.
  if (const auto* e = std::get_if<Io>(&detail)) return {e->source.message};
  // get_if yields null unless the variant holds exactly that type, so at most one of these
  // branches applies and their order does not matter.
  if (const auto* e = std::get_if<Decode>(&detail)) return {e->source};
  if (const auto* e = std::get_if<Format>(&detail)) return catalog_error_causes(e->error);
  // A Binary error that wraps a catalog error is followed one level further, so a YAML failure
  // inside it still surfaces as the cause.
  if (const auto* e = std::get_if<Binary>(&detail)) return binary_error_causes(e->error);
  // Reached by the alternatives whose message already says everything they know.
  return {};
}

std::string fmt_image_error(const ImageError& error) { return error.message(); }

}  // namespace kav
