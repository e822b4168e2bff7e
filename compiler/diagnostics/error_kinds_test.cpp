/*
 * Pins the exact wording of error messages, developer forms and cause lists, so a changed space,
 * quote or field name fails a test. The helper functions are checked first, then VideoError and
 * KmdError, which build on them, and last ImageError with a table of its alternatives. Two small
 * factories supply catalog errors for the wrapping tests: one without a cause and one with a
 * cause.
 */
#include "compiler/diagnostics/error_kinds.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "compiler/diagnostics/image_error.h"
#include "compiler/support/path.h"

namespace kav {
namespace {

// A catalog error with no underlying cause; the wrapping tests use it to show that a wrapper adds
// none of its own.
CatalogError unknown_field() {
  return CatalogError{CatalogError::UnknownField{"file_header", "crc"}};
}

// The counterpart with a cause: its text must come out of causes() however many wrappers surround
// it.
CatalogError yaml_error() { return CatalogError{CatalogError::Yaml{"bad indentation"}}; }

TEST(DeveloperForm, TuplesRecordsAndTexts) {
  // An empty field list must give the bare name, without "()".
  EXPECT_EQ(debug_tuple("InvalidAlphaMask", {}), "InvalidAlphaMask");
  EXPECT_EQ(debug_tuple("DuplicateResource", {"3"}), "DuplicateResource(3)");
  // The quotes around the first field come from debug_text, not from debug_tuple; the number 16
  // stays bare.
  EXPECT_EQ(debug_tuple("IntegerRange", {debug_text("field value"), "16"}),
            "IntegerRange(\"field value\", 16)");
  EXPECT_EQ(debug_record("UnsupportedCodec", {{"board", debug_text("kelt-s3")},
                                              {"codec", debug_text("jpeg")},
                                              {"resource_id", "7"}}),
            "UnsupportedCodec { board: \"kelt-s3\", codec: \"jpeg\", resource_id: 7 }");
  EXPECT_EQ(debug_text("a\"b\\c\n\t\r\x01"), "\"a\\\"b\\\\c\\n\\t\\r\\u{1}\"");
  // The single quote gains a backslash here because debug_path adds that escape on top of
  // quote_name's.
  EXPECT_EQ(debug_path("img/it's \"x\".png"), "\"img/it\\'s \\\"x\\\".png\"");
  // The literal is split before b because a hex escape takes every hex digit that follows, and
  // \xFEb would be read as one number. The lone C3 at the end starts a two-byte sequence that
  // never finishes, so it also shows as a raw byte.
  EXPECT_EQ(debug_path(std::string("a\xFF\xFE" "b\xC3")), "\"a\\xFF\\xFEb\\xC3\"");
}

TEST(DeveloperForm, IoErrors) {
  // With os_error 0 the kind's name comes from ErrorKind, and the message is quoted whole.
  EXPECT_EQ(debug_io_error(Error{ErrorKind::InvalidInput, "project path escapes its root", 0}),
            "Custom { kind: InvalidInput, error: \"project path escapes its root\" }");
  // ErrorKind::Io has no name of its own in the developer form and falls through to Other.
  EXPECT_EQ(debug_io_error(Error{ErrorKind::Io, "generated files exceed the output-byte budget", 0}),
            "Custom { kind: Other, error: \"generated files exceed the output-byte budget\" }");
  // The expected text is built from the platform's own errno value and message rather than fixed
  // strings. Cutting at " (os" mirrors the suffix that debug_io_error removes.
  const Error missing = error_from_errno(ENOENT);
  EXPECT_EQ(debug_io_error(missing), "Os { code: " + std::to_string(ENOENT) +
                                         ", kind: NotFound, message: \"" +
                                         missing.message.substr(0, missing.message.find(" (os")) +
                                         "\" }");
}

TEST(DeveloperForm, ReaderErrors) {
  // Quotes inside the description must be escaped, while the line and column stay plain numbers.
  EXPECT_EQ(debug_reader_error("tab in \"x\"", std::pair<std::uint64_t, std::uint64_t>{4, 2}),
            "Error(\"tab in \\\"x\\\"\", line: 4, column: 2)");
  EXPECT_EQ(debug_reader_error("more than one document", std::nullopt), "Error(\"more than one document\")");
  // The JSON reader shows its place even when it has none.
  EXPECT_EQ(debug_json_error(JsonError{"missing field `x`"}), "Error(\"missing field `x`\", line: 0, column: 0)");
  // Only the description, line and column reach the text; the last two initializers leave no trace
  // in it.
  EXPECT_EQ(debug_json_error(JsonError{"trailing comma", 1, 9, true, JsonErrorCategory::Syntax}),
            "Error(\"trailing comma\", line: 1, column: 9)");
}

TEST(VideoErrorForms, MessageAndRecordForm) {
  const VideoError error{"clips/intro.mp4", "ffprobe found no video stream"};
  EXPECT_EQ(error.message(), "video clips/intro.mp4: ffprobe found no video stream");
  EXPECT_EQ(error.developer_form(),
            "VideoError { path: \"clips/intro.mp4\", reason: \"ffprobe found no video stream\" }");
  // The reason is already part of message(), so listing it as a cause would repeat it.
  EXPECT_TRUE(error.causes().empty());
}

TEST(KmdErrorForms, WrappedErrorsAreTransparent) {
  // Two layers are built here, but the developer form names just the KmdError alternative and the
  // inner one: Binary(EmptyBundle).
  const KmdError empty{KmdError::Binary{BinaryError{BinaryError::EmptyBundle{}}}};
  EXPECT_EQ(empty.message(), "bundle requires at least one member");
  EXPECT_EQ(empty.developer_form(), "Binary(EmptyBundle)");
  EXPECT_TRUE(empty.causes().empty());

  const KmdError invalid{KmdError::Invalid{"component table is empty"}};
  EXPECT_EQ(invalid.message(), "component table is empty");
  EXPECT_EQ(invalid.developer_form(), "Invalid(\"component table is empty\")");
  EXPECT_TRUE(invalid.causes().empty());

  const KmdError format{KmdError::Format{unknown_field()}};
  // Comparing with a fresh catalog error checks that the text passes through unchanged without
  // pinning the catalog's own wording.
  EXPECT_EQ(format.message(), unknown_field().message());
  EXPECT_EQ(format.developer_form(),
            "Format(UnknownField { structure: \"file_header\", field: \"crc\" })");

  // A wrapped YAML failure keeps the YAML reader's error as its cause.
  const KmdError yaml{KmdError::Binary{BinaryError{BinaryError::Format{yaml_error()}}}};
  EXPECT_EQ(yaml.message(), yaml_error().message());
  EXPECT_EQ(yaml.causes(), (std::vector<std::string>{"bad indentation"}));
  // The same cause by the shorter route, where KmdError holds the catalog error directly.
  EXPECT_EQ(KmdError{KmdError::Format{yaml_error()}}.causes(),
            (std::vector<std::string>{"bad indentation"}));
}

TEST(ImageErrorForms, MessagesAndDeveloperForms) {
  using E = ImageError;
  // One row holds an error with both of its expected texts, so message and developer form are
  // checked side by side.
  struct Case {
    ImageError error;
    std::string message;
    std::string developer;
  };
  const Case cases[] = {
      {{E::DitherUnsupported{"the codec is lossy"}},
       "dither requires raster pixels at store_scale 1; the codec is lossy",
       "DitherUnsupported(\"the codec is lossy\")"},
      {{E::Video{VideoError{"a.mp4", "no stream"}}}, "video a.mp4: no stream",
       "Video(VideoError { path: \"a.mp4\", reason: \"no stream\" })"},
      {{E::Vector{"empty path", {}}}, "vector image: empty path", "Vector(\"empty path\")"},
      {{E::InvalidAlphaMask{}},
       "alpha_mask requires a static PNG with an alpha channel and the same pixel dimensions as "
       "the source image",
       "InvalidAlphaMask"},
      {{E::OpacityBakeUnsupported{"a.png", 128, "animated"}},
       "cannot bake opacity 128 into image a.png: animated",
       "OpacityBakeUnsupported { path: \"a.png\", opacity: 128, reason: \"animated\" }"},
      {{E::Io{"a.png", Error{ErrorKind::NotFound, "project file not found: /project/a.png", 0}}},
       "cannot read image a.png: project file not found: /project/a.png",
       "Io { path: \"a.png\", source: Custom { kind: NotFound, error: \"project file not found: "
       "/project/a.png\" } }"},
      {{E::Decode{"a.png", "bad CRC"}}, "cannot decode image a.png: bad CRC",
       "Decode { path: \"a.png\", source: \"bad CRC\" }"},
      {{E::ZeroSize{"a.png"}}, "a.png: zero target size", "ZeroSize { path: \"a.png\" }"},
      {{E::SizeRange{"a.png"}}, "a.png: target size exceeds u16", "SizeRange { path: \"a.png\" }"},
      {{E::AnimationBudget{"a.gif", 900, 512}},
       "animation a.gif needs 900 frame bytes, exceeding profile budget 512",
       "AnimationBudget { path: \"a.gif\", required: 900, budget: 512 }"},
      {{E::AnimationLimit{"a.gif", "too many frames"}},
       "animation a.gif exceeds the container limit: too many frames",
       "AnimationLimit { path: \"a.gif\", reason: \"too many frames\" }"},
      {{E::DuplicateResource{3}}, "duplicate image resource_id 3", "DuplicateResource(3)"},
      {{E::EmptyResourceList{}}, "resource list must not be empty", "EmptyResourceList"},
      {{E::ResourceReferenceLimit{}}, "scene resource references exceed the 65535-view limit",
       "ResourceReferenceLimit"},
      {{E::MalformedKrb{}}, "cannot merge KRB resources: malformed container", "MalformedKrb"},
      {{E::MergeConflict{9}}, "cannot merge KRB resources: conflicting resource_id 9",
       "MergeConflict(9)"},
      {{E::Format{unknown_field()}}, unknown_field().message(),
       "Format(UnknownField { structure: \"file_header\", field: \"crc\" })"},
      {{E::Binary{BinaryError{BinaryError::EmptyBundle{}}}}, "bundle requires at least one member",
       "Binary(EmptyBundle)"},
      {{E::UnsupportedCodec{"kelt-s3", "jpeg", 7}},
       "target kelt-s3 does not support codec jpeg (resource 7)",
       "UnsupportedCodec { board: \"kelt-s3\", codec: \"jpeg\", resource_id: 7 }"},
      {{E::InvalidCachePolicy{"stream", "rle"}}, "cache_policy stream is incompatible with codec rle",
       "InvalidCachePolicy { policy: \"stream\", codec: \"rle\" }"},
      {{E::AnimationCachePolicy{}},
       "compiled animations use a persistent frame buffer; cache_policy does not apply",
       "AnimationCachePolicy"},
      {{E::AnimationStoreScale{}}, "store_scale is not supported for compiled animations",
       "AnimationStoreScale"},
      {{E::AnimationDim{}},
       "pressed_dim requires a static image; supply pressed_image for animations", "AnimationDim"},
      {{E::OverlayStoreScale{}},
       "store_scale requires a compressed raster codec; the ARGB8888 overlay profile stores "
       "native pixels only",
       "OverlayStoreScale"},
      {{E::UnsupportedAlphaMode{"kelt-s3", "a4", 2}},
       "target kelt-s3 does not support alpha mode a4 (resource 2)",
       "UnsupportedAlphaMode { board: \"kelt-s3\", alpha_mode: \"a4\", resource_id: 2 }"},
      {{E::UnsupportedAnimationCodec{"kelt-s3", "jpeg", 4}},
       "animation frames are JPEG but target kelt-s3 does not support codec jpeg (resource 4)",
       "UnsupportedAnimationCodec { board: \"kelt-s3\", required: \"jpeg\", resource_id: 4 }"},
      {{E::WorkingSize{"a.png", 65535, 65535, 67108864}},
       "a.png: a working copy of 65535x65535 pixels exceeds the limit of 67108864 pixels",
       "WorkingSize { path: \"a.png\", width: 65535, height: 65535, limit: 67108864 }"},
  };
  // The table has one row for each of the 27 alternatives. The assertion looks at the variant, not
  // at the table: adding an alternative stops the build here, and the new row must be added along
  // with the new count.
  static_assert(std::variant_size_v<decltype(ImageError::detail)> == 27);
  for (const Case& c : cases) {
    // Puts the expected developer form into any failure output, which tells which row of the table
    // failed.
    SCOPED_TRACE(c.developer);
    EXPECT_EQ(c.error.message(), c.message);
    // The free function must give the same text as the member.
    EXPECT_EQ(fmt_image_error(c.error), c.message);
    EXPECT_EQ(c.error.developer_form(), c.developer);
  }
}

TEST(ImageErrorForms, SourcesOfIoAndDecodeAndTransparentWrappers) {
  using E = ImageError;
  // The extra parentheses are needed because the preprocessor splits macro arguments at commas
  // inside braces, though not at those inside parentheses.
  EXPECT_EQ((ImageError{E::Decode{"a.png", "bad CRC"}}.causes()),
            (std::vector<std::string>{"bad CRC"}));
  // The cause is the source's message alone, without the path that the image error puts before it.
  EXPECT_EQ((ImageError{E::Io{"a.png", Error{ErrorKind::NotFound, "gone", 0}}}.causes()),
            (std::vector<std::string>{"gone"}));
  // Format and Binary show the wrapped message, so only its own source follows.
  EXPECT_EQ(ImageError{E::Format{yaml_error()}}.causes(),
            (std::vector<std::string>{"bad indentation"}));
  // With no cause inside the catalog error, the wrapper must not offer the catalog message as one.
  EXPECT_TRUE(ImageError{E::Format{unknown_field()}}.causes().empty());
  // Here the cause has to cross two wrappers, BinaryError and CatalogError, before it reaches the
  // image error.
  EXPECT_EQ((ImageError{E::Binary{BinaryError{BinaryError::Format{yaml_error()}}}}.causes()),
            (std::vector<std::string>{"bad indentation"}));
  // The video error's text is already the whole message; the vector reason too.
  EXPECT_TRUE((ImageError{E::Video{VideoError{"a.mp4", "no stream"}}}.causes().empty()));
  EXPECT_TRUE((ImageError{E::Vector{"empty path", {}}}.causes().empty()));
  // Alternatives that wrap nothing have an empty list, with or without a reason or other fields.
  EXPECT_TRUE(ImageError{E::ZeroSize{"a.png"}}.causes().empty());
  EXPECT_TRUE((ImageError{E::UnsupportedCodec{"b", "c", 1}}.causes().empty()));
}

TEST(ImageErrorForms, ComparesByVariantAndFields) {
  using E = ImageError;
  EXPECT_EQ((ImageError{E::MergeConflict{1}}), (ImageError{E::MergeConflict{1}}));
  EXPECT_NE((ImageError{E::MergeConflict{1}}), (ImageError{E::MergeConflict{2}}));
  // Both sides carry the number 1 but hold different alternatives, and variants compare the held
  // alternative before its value.
  EXPECT_NE((ImageError{E::MergeConflict{1}}), (ImageError{E::DuplicateResource{1}}));
}

}  // namespace
}  // namespace kav
