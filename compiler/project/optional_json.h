#pragma once
// An optional JSON value held by a record that is copied and compared as a
// whole. The value lives behind a pointer so that headers need only the
// forward declaration of nlohmann::json.

#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace kav {

/// Absent, or one owned JSON value; copies are deep.
class OptionalJson {
 public:
  OptionalJson() noexcept;
  explicit OptionalJson(nlohmann::json value);
  OptionalJson(const OptionalJson& other);
  OptionalJson(OptionalJson&& other) noexcept;
  OptionalJson& operator=(const OptionalJson& other);
  OptionalJson& operator=(OptionalJson&& other) noexcept;
  ~OptionalJson();

  [[nodiscard]] bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  /// The held value; only valid when has_value().
  const nlohmann::json& operator*() const noexcept { return *value_; }
  nlohmann::json& operator*() noexcept { return *value_; }
  const nlohmann::json* operator->() const noexcept { return value_.get(); }
  nlohmann::json* operator->() noexcept { return value_.get(); }
  /// Null when absent.
  [[nodiscard]] const nlohmann::json* get() const noexcept { return value_.get(); }

  void reset() noexcept;
  /// Replaces the held value (or fills an absent one).
  void emplace(nlohmann::json value);

  /// Deep equality; two absent values are equal.
  friend bool operator==(const OptionalJson& a, const OptionalJson& b);

 private:
  std::unique_ptr<nlohmann::json> value_;
};

}  // namespace kav
