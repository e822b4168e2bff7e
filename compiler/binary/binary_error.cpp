/*
 * Turns the binary area's writer and reader errors into text and into the general kav::Error.
 * message() gives the readable sentence and developer_form() the variant name with its fields;
 * to_error() pairs message() with an ErrorKind chosen from the variant. Both text forms of
 * BinaryError pick their branch at compile time, so a new alternative without a branch stops the
 * build. to_error() tests the alternatives at run time instead, so a new one there takes the
 * InvalidInput default until it is listed.
 */
#include "compiler/binary/binary.h"

#include <cstdio>
#include <string>
#include <type_traits>

#include "compiler/support/text.h"

namespace kav {
namespace {

// Texts in developer forms are quoted like every other developer form.
std::string debug_quote(std::string_view text) { return quote_name(text); }

// Pads with zeros to at least `digits` lower-case digits and leaves the 0x prefix to the caller:
// hex(0x2A, 4) gives "002a". A 32-bit value needs at most eight digits, so the widths 4 and 8 used
// here fit the buffer with its terminator.
std::string hex(std::uint32_t value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", digits, value);
  return buf;
}

// Keeps the order of the vector: ids 7 and 9 give "[7, 9]", and an empty vector gives "[]".
std::string id_list(const std::vector<std::uint32_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(ids[i]);
  }
  out += "]";
  return out;
}

}  // namespace

std::string BinaryError::message() const {
  // The visitor states its return type because some branches return literals and others
  // std::string; std::visit needs one common type for all alternatives.
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Format>) {
          return e.error.message();
        } else if constexpr (std::is_same_v<T, IntegerRange>) {
          // `what` is a string_view, so it is copied into a string before the pieces are joined.
          // `bits` is a uint8_t, but to_string prints it as a number: 16 gives "must fit in 16
          // bits".
          return std::string(e.what) + " must fit in " + std::to_string(e.bits) + " bits";
        } else if constexpr (std::is_same_v<T, DuplicateSection>) {
          // Four digits cover the 16-bit section type: type 18 reads 0x0012 here, but plain 18 in
          // the developer form.
          return "section data must be uniquely typed; duplicate section 0x" +
                 hex(e.section_type, 4);
        } else if constexpr (std::is_same_v<T, InvalidAlignment>) {
          return "section alignment must be a power of two and at least 4";
        } else if constexpr (std::is_same_v<T, AlignmentTooLarge>) {
          // An alignment of 131072 is reported together with the limit, 65536, so the caller sees
          // both numbers.
          return "section alignment " + std::to_string(e.alignment) + " exceeds the largest supported alignment " +
                 std::to_string(kMaxSectionAlignment);
        } else if constexpr (std::is_same_v<T, ContainerTooLarge>) {
          return "container size exceeds u32";
        } else if constexpr (std::is_same_v<T, EmptyBundle>) {
          return "bundle requires at least one member";
        } else if constexpr (std::is_same_v<T, MemberTooSmall>) {
          return e.name + ": too small for a container header";
        } else if constexpr (std::is_same_v<T, UnknownMemberMagic>) {
          return e.name + ": unknown container magic 0x" + hex(e.magic, 8);
        } else if constexpr (std::is_same_v<T, Requirements>) {
          return "invalid requirements member: " + e.message;
        } else if constexpr (std::is_same_v<T, DuplicateBundleMember>) {
          return "duplicate bundle member kind=" + std::to_string(e.kind) +
                 " id=" + std::to_string(e.id);
        } else if constexpr (std::is_same_v<T, MixedProfiles>) {
          return "members target different profiles: " + id_list(e.profile_ids);
        } else if constexpr (std::is_same_v<T, InvalidNameHashCount>) {
          return "bundle name hash count does not match member count";
        } else if constexpr (std::is_same_v<T, MemberKindMismatch>) {
          return e.name + ": container magic 0x" + hex(e.magic, 8) +
                 " does not match member kind " + std::to_string(e.kind);
        } else {
          // The last branch proves that only FieldOutsideBuffer is left. Without the assertion, a
          // new alternative that happens to have a `field` member could be described with this
          // text.
          static_assert(std::is_same_v<T, FieldOutsideBuffer>);
          return "field " + e.field + " lies outside the buffer";
        }
      },
      detail);
}

// Alternatives without fields give just their name. Numbers are decimal, magics and section types
// included, and texts go through debug_quote so that names stay distinct from the surrounding
// syntax.
std::string BinaryError::developer_form() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, Format>) {
          // The catalog error is nested in its own developer form, not its message, so its variant
          // stays visible inside the parentheses.
          return "Format(" + e.error.developer_form() + ")";
        } else if constexpr (std::is_same_v<T, IntegerRange>) {
          return "IntegerRange(" + debug_quote(e.what) + ", " + std::to_string(e.bits) + ")";
        } else if constexpr (std::is_same_v<T, DuplicateSection>) {
          return "DuplicateSection(" + std::to_string(e.section_type) + ")";
        } else if constexpr (std::is_same_v<T, InvalidAlignment>) {
          return "InvalidAlignment";
        } else if constexpr (std::is_same_v<T, AlignmentTooLarge>) {
          return "AlignmentTooLarge(" + std::to_string(e.alignment) + ")";
        } else if constexpr (std::is_same_v<T, ContainerTooLarge>) {
          return "ContainerTooLarge";
        } else if constexpr (std::is_same_v<T, EmptyBundle>) {
          return "EmptyBundle";
        } else if constexpr (std::is_same_v<T, MemberTooSmall>) {
          return "MemberTooSmall(" + debug_quote(e.name) + ")";
        } else if constexpr (std::is_same_v<T, UnknownMemberMagic>) {
          return "UnknownMemberMagic(" + debug_quote(e.name) + ", " + std::to_string(e.magic) +
                 ")";
        } else if constexpr (std::is_same_v<T, Requirements>) {
          return "Requirements(" + debug_quote(e.message) + ")";
        } else if constexpr (std::is_same_v<T, DuplicateBundleMember>) {
          return "DuplicateBundleMember { kind: " + std::to_string(e.kind) +
                 ", id: " + std::to_string(e.id) + " }";
        } else if constexpr (std::is_same_v<T, MixedProfiles>) {
          return "MixedProfiles(" + id_list(e.profile_ids) + ")";
        } else if constexpr (std::is_same_v<T, InvalidNameHashCount>) {
          return "InvalidNameHashCount";
        } else if constexpr (std::is_same_v<T, MemberKindMismatch>) {
          return "MemberKindMismatch { name: " + debug_quote(e.name) +
                 ", kind: " + std::to_string(e.kind) + ", magic: " + std::to_string(e.magic) +
                 " }";
        } else {
          // Same guard as in message(): a new alternative needs a branch of its own above this
          // one.
          static_assert(std::is_same_v<T, FieldOutsideBuffer>);
          return "FieldOutsideBuffer(" + debug_quote(e.field) + ")";
        }
      },
      detail);
}

std::string BundleReadError::message() const {
  if (const auto* format = std::get_if<Format>(&detail)) return format->error.message();
  // The variant has two alternatives, so once Format is ruled out, Invalid is the one held and its
  // text is returned unchanged.
  return std::get<Invalid>(detail).text;
}

std::string BundleReadError::developer_form() const {
  if (const auto* format = std::get_if<Format>(&detail))
    return "Format(" + format->error.developer_form() + ")";
  return "Invalid(" + debug_quote(std::get<Invalid>(detail).text) + ")";
}

// The starting kind, InvalidInput, remains for what the caller asked for: duplicate sections or
// members, an alignment that is not a power of two or is below 4, an empty bundle, mixed profiles,
// a wrong name hash count and a refused requirements member.
Error to_error(const BinaryError& error) {
  ErrorKind kind = ErrorKind::InvalidInput;
  if (std::holds_alternative<BinaryError::Format>(error.detail) ||
      std::holds_alternative<BinaryError::FieldOutsideBuffer>(error.detail)) {
    // A failed catalog lookup or a field outside its buffer points to the program itself, not to
    // the data it was given.
    kind = ErrorKind::Internal;
  } else if (std::holds_alternative<BinaryError::IntegerRange>(error.detail) ||
             std::holds_alternative<BinaryError::ContainerTooLarge>(error.detail) ||
             std::holds_alternative<BinaryError::AlignmentTooLarge>(error.detail)) {
    // These three are sizes or values beyond a fixed limit: a field's width, a 32-bit container
    // size or kMaxSectionAlignment.
    kind = ErrorKind::OutOfRange;
  } else if (std::holds_alternative<BinaryError::MemberTooSmall>(error.detail) ||
             std::holds_alternative<BinaryError::UnknownMemberMagic>(error.detail) ||
             std::holds_alternative<BinaryError::MemberKindMismatch>(error.detail)) {
    // Here the bytes of a member are at fault: too short for a header, or a magic that is unknown
    // or contradicts the stated kind.
    kind = ErrorKind::InvalidData;
  }
  return Error{kind, error.message(), 0};
}

// Readers have just two outcomes: a catalog lookup failure is Internal, and any other refusal
// means that the bytes read were not well formed.
Error to_error(const BundleReadError& error) {
  const ErrorKind kind = std::holds_alternative<BundleReadError::Format>(error.detail)
                             ? ErrorKind::Internal
                             : ErrorKind::InvalidData;
  return Error{kind, error.message(), 0};
}

}  // namespace kav
