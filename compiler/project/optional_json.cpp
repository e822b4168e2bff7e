/*
 * Implements the deep-copying optional JSON holder; the special members are defined here because
 * destroying the owned value needs the complete JSON type.
 */
#include "compiler/project/optional_json.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace kav {

OptionalJson::OptionalJson() noexcept = default;
OptionalJson::OptionalJson(nlohmann::json value)
    : value_(std::make_unique<nlohmann::json>(std::move(value))) {}
OptionalJson::OptionalJson(const OptionalJson& other)
    : value_(other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr) {}
OptionalJson::OptionalJson(OptionalJson&& other) noexcept = default;
OptionalJson& OptionalJson::operator=(const OptionalJson& other) {
  // The copy is built before the old value is released, so an exception while copying leaves this
  // object unchanged.
  if (this != &other) value_ = other.value_ ? std::make_unique<nlohmann::json>(*other.value_) : nullptr;
  return *this;
}
OptionalJson& OptionalJson::operator=(OptionalJson&& other) noexcept = default;
OptionalJson::~OptionalJson() = default;

void OptionalJson::reset() noexcept { value_.reset(); }

void OptionalJson::emplace(nlohmann::json value) {
  value_ = std::make_unique<nlohmann::json>(std::move(value));
}

bool operator==(const OptionalJson& a, const OptionalJson& b) {
  // Also guards the dereference below. A held JSON null is a value, so it differs from an absent
  // one.
  if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
  return *a.value_ == *b.value_;
}

}  // namespace kav
