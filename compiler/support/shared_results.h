#pragma once
// Results that several scenes of one project compile work out alike: each is made once under
// its key and handed out again. The compile owns the store for its own length, so nothing
// outlives it and a changed file is read afresh by the next compile.

#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <utility>

namespace kav {

/// Values of one type, each made once under its key.
template <typename T>
class SharedValues {
 public:
  /// The value made under `key`, making it with `make` when none is there yet. A key is made
  /// once: scenes compiled at once that ask for it while it is being made wait for it (an
  /// exception from `make` reaches all of them).
  template <typename Make>
  [[nodiscard]] std::shared_ptr<const T> get_or_make(const std::string& key, Make&& make) {
    std::promise<std::shared_ptr<const T>> promise;
    std::shared_future<std::shared_ptr<const T>> value;
    bool maker = false;
    {
      const std::lock_guard lock(mutex_);
      const auto [at, inserted] = values_.try_emplace(key);
      if (inserted) {
        at->second = promise.get_future().share();
        maker = true;
      }
      value = at->second;
    }
    if (maker) {
      try {
        promise.set_value(std::make_shared<const T>(std::forward<Make>(make)()));
      } catch (...) {
        promise.set_exception(std::current_exception());
      }
    }
    return value.get();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_future<std::shared_ptr<const T>>> values_;
};

/// The results one compile shares between its scenes: one map of values for each kind. A kind
/// is a tag type that names the type of its values (`struct Renders { using Value = ...; };`);
/// each area declares its own kinds beside the code that makes them, and a kind's map is found
/// by the kind's type, so no two kinds ever share a map or a key.
class SharedResults {
 public:
  template <typename Kind>
  [[nodiscard]] SharedValues<typename Kind::Value>& values() {
    using Map = Held<typename Kind::Value>;
    const std::lock_guard lock(mutex_);
    std::unique_ptr<HeldBase>& held = maps_[std::type_index(typeid(Kind))];
    if (!held) held = std::make_unique<Map>();
    // The map under a kind's type was made above for that kind's value type.
    return static_cast<Map&>(*held).values;
  }

 private:
  struct HeldBase {
    virtual ~HeldBase() = default;
  };
  template <typename T>
  struct Held final : HeldBase {
    SharedValues<T> values;
  };
  std::mutex mutex_;
  std::map<std::type_index, std::unique_ptr<HeldBase>> maps_;
};

}  // namespace kav
