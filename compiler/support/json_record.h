#pragma once
// Declarative strict record readers over JSON values or JSON text.
//
// Declare each record once, as a table of keys bound to struct members, and
// read it from a parsed value (keys in byte order, no positions) or from
// text (document order, duplicate keys caught, " at line L column C"):
//
//   struct Track {
//     std::string target;
//     std::optional<Interpolation> interpolation;
//     std::optional<std::array<double, 4>> bezier;
//     std::optional<nlohmann::json> value;
//   };
//   struct Clip {
//     std::uint32_t duration_ms = 0;   // defaults are the member initialisers
//     bool auto_play = false;
//     std::vector<Track> tracks;
//   };
//
//   inline constexpr std::array<std::string_view, 2> kInterpolationNames{"step", "linear"};
//   JsonResult<void> read_json_field(JsonIn& in, Interpolation& out) {
//     return read_json_enum(in, out, kInterpolationNames);
//   }
//   JsonResult<void> read_json_field(JsonIn& in, Track& out) {
//     static const JsonRecord<Track> record = JsonRecord<Track>("struct Track")
//         .required("target", &Track::target)
//         .optional("interpolation", &Track::interpolation)
//         .optional("bezier", &Track::bezier)
//         .optional("value", &Track::value);
//     return read_json_record(in, out, record);
//   }
//   JsonResult<void> read_json_field(JsonIn& in, Clip& out) {
//     static const JsonRecord<Clip> record = JsonRecord<Clip>("struct Clip")
//         .defaulted("duration_ms", &Clip::duration_ms)
//         .defaulted("auto_play", &Clip::auto_play)
//         .required("tracks", &Clip::tracks);
//     return read_json_record(in, out, record);
//   }
//
//   JsonResult<Clip> clip = read_json_as<Clip>(value);        // from a value tree
//   JsonResult<Clip> again = read_json_text_as<Clip>(text);   // from text
//   if (!clip) report(clip.error().message());
//
// The reading rules: a record is an object, or (unless object_form_only) an
// array of its fields in declared order. Object keys are examined one by
// one; an unlisted key fails at once (unless skip_unknown_keys or
// other_keys), a field filled twice fails, and the first failure ends the
// read. Required fields are tested after the last key, in declared order.
// In array form a missing position is allowed only for defaulted fields;
// optional fields are then given as null. A std::optional member reads
// null as empty; any other member type fails on null.
//
// read_json_field overloads exist for std::string, bool, the fixed-width
// integers, double, float, nlohmann::json, std::filesystem::path,
// std::optional, std::vector, std::array and std::map<std::string, T>; a record type gets one by
// declaring `read_json_field(JsonIn&, T&)` in namespace kav as above. A
// one-of choice is a read_json_field that calls JsonIn::read_one_of.
//
// On failure the output object may be partly written; throw it away.

#include <array>
#include <cassert>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "compiler/support/json_in.h"

namespace kav {

inline JsonResult<void> read_json_field(JsonIn& in, std::string& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, bool& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, std::int8_t& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, std::int16_t& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, std::int32_t& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, std::int64_t& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, std::uint8_t& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, std::uint16_t& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, std::uint32_t& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, std::uint64_t& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, double& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, float& out) { return in.read(out); }
inline JsonResult<void> read_json_field(JsonIn& in, nlohmann::json& out) { return in.read(out); }

/// A path written as a JSON string ("a string" in type failures), taken as it is.
inline JsonResult<void> read_json_field(JsonIn& in, std::filesystem::path& out) {
  std::string text;
  if (auto read = in.read(text); !read) return read;
  out = std::filesystem::path(std::move(text));
  return {};
}

template <typename T>
JsonResult<void> read_json_field(JsonIn& in, std::optional<T>& out) {
  auto is_null = in.read_null();
  if (!is_null) return std::unexpected(std::move(is_null.error()));
  if (*is_null) {
    out.reset();
    return {};
  }
  T value{};
  if (auto read = read_json_field(in, value); !read) return read;
  out = std::move(value);
  return {};
}

template <typename T>
JsonResult<void> read_json_field(JsonIn& in, std::vector<T>& out) {
  out.clear();
  return in.read_sequence([&out](JsonIn& element) -> JsonResult<void> {
    T value{};
    if (auto read = read_json_field(element, value); !read) return read;
    out.push_back(std::move(value));
    return {};
  });
}

template <typename T, std::size_t N>
JsonResult<void> read_json_field(JsonIn& in, std::array<T, N>& out) {
  return in.read_array(N, [&out](std::size_t index, JsonIn& element) { return read_json_field(element, out[index]); });
}

template <typename T>
JsonResult<void> read_json_field(JsonIn& in, std::map<std::string, T>& out) {
  out.clear();
  return in.read_map([&out](const std::string& key, JsonIn& element) -> JsonResult<void> {
    T value{};
    if (auto read = read_json_field(element, value); !read) return read;
    out.insert_or_assign(key, std::move(value));
    return {};
  });
}

/// Reads a unit enumeration whose enumerators follow `names` in order.
template <typename E>
  requires std::is_enum_v<E>
JsonResult<void> read_json_enum(JsonIn& in, E& out, std::span<const std::string_view> names) {
  auto index = in.read_enum(names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<E>(*index);
  return {};
}

/// Stores an unlisted key's value in a map of extra members (used by other_keys).
JsonResult<void> read_json_extra(JsonIn& in, const std::string& key, std::map<std::string, nlohmann::json>& extra);

/// The declaration of a record type T: its keys bound to members of T.
template <typename T>
class JsonRecord {
 public:
  /// `expected` names the record in type failures, e.g. "struct Clip".
  explicit JsonRecord(std::string expected) { decl_.expected = std::move(expected); }

  template <typename M>
  JsonRecord& required(std::string name, M T::*member) {
    return add(std::move(name), JsonPresence::Required, member, default_reader<M>());
  }
  template <typename M, typename Reader>
  JsonRecord& required(std::string name, M T::*member, Reader reader) {
    return add(std::move(name), JsonPresence::Required, member, std::move(reader));
  }
  template <typename M>
  JsonRecord& optional(std::string name, M T::*member) {
    return add(std::move(name), JsonPresence::Optional, member, default_reader<M>());
  }
  template <typename M, typename Reader>
  JsonRecord& optional(std::string name, M T::*member, Reader reader) {
    return add(std::move(name), JsonPresence::Optional, member, std::move(reader));
  }
  template <typename M>
  JsonRecord& defaulted(std::string name, M T::*member) {
    return add(std::move(name), JsonPresence::Defaulted, member, default_reader<M>());
  }
  template <typename M, typename Reader>
  JsonRecord& defaulted(std::string name, M T::*member, Reader reader) {
    return add(std::move(name), JsonPresence::Defaulted, member, std::move(reader));
  }
  /// Another key for the field declared last ("min" for "min_deg").
  JsonRecord& alias(std::string name) {
    assert(!decl_.fields.empty() && "an alias follows the field it names");
    decl_.fields.back().aliases.push_back(std::move(name));
    return *this;
  }
  /// Unlisted keys are skipped (their values still must be well-formed).
  JsonRecord& skip_unknown_keys() {
    decl_.skip_unknown = true;
    return *this;
  }
  /// Unlisted keys are kept in `member`, a later one replacing an earlier.
  JsonRecord& other_keys(std::map<std::string, nlohmann::json> T::*member) {
    decl_.other_key = [member](void* record, const std::string& key, JsonIn& in) {
      return read_json_extra(in, key, static_cast<T*>(record)->*member);
    };
    return *this;
  }
  /// Refuses the array form: a sequence is a type failure.
  JsonRecord& object_form_only() {
    decl_.array_form = false;
    return *this;
  }

  [[nodiscard]] const JsonRecordDecl& decl() const { return decl_; }

 private:
  template <typename M>
  static auto default_reader() {
    return [](JsonIn& in, M& field) { return read_json_field(in, field); };
  }
  template <typename M, typename Reader>
  JsonRecord& add(std::string name, JsonPresence presence, M T::*member, Reader reader) {
    decl_.fields.push_back(JsonRecordDecl::Field{
        std::move(name), {}, presence,
        [member, reader = std::move(reader)](void* record, JsonIn& in) -> JsonResult<void> {
          return reader(in, static_cast<T*>(record)->*member);
        }});
    return *this;
  }

  JsonRecordDecl decl_;
};

template <typename T>
JsonResult<void> read_json_record(JsonIn& in, T& out, const JsonRecord<T>& record) {
  return in.read_record(record.decl(), &out);
}

/// Reads a T (anything with a read_json_field) from a value tree.
template <typename T>
JsonResult<T> read_json_as(const nlohmann::json& value) {
  T out{};
  JsonIn in(value);
  if (auto read = read_json_field(in, out); !read) return std::unexpected(std::move(read.error()));
  return out;
}

/// Reads a T from a whole JSON text (only white space may follow it).
template <typename T>
JsonResult<T> read_json_text_as(std::string_view text) {
  T out{};
  auto read = read_json_text(text, [&out](JsonIn& in) { return read_json_field(in, out); });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

}  // namespace kav
