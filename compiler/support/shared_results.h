#pragma once
// Results that several scenes of one project compile work out alike: each is made once and
// handed out again. The compile owns one for its own length, so nothing outlives it and a
// changed file is read afresh by the next compile.

#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace kav {

class SharedResults {
 public:
  /// The value made under `key`, making it with `make` when none is there yet. A key is made
  /// once: scenes compiled at once that ask for it while it is being made wait for it (an
  /// exception from `make` reaches all of them). A key names the kind of value it holds
  /// first ("spinner:...") so two kinds never meet under one key.
  template <typename T, typename Make>
  [[nodiscard]] std::shared_ptr<const T> get_or_make(const std::string& key, Make&& make) {
    std::promise<std::shared_ptr<const void>> promise;
    std::shared_future<std::shared_ptr<const void>> value;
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
    return std::static_pointer_cast<const T>(value.get());
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_future<std::shared_ptr<const void>>> values_;
};

}  // namespace kav
