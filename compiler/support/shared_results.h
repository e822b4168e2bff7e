#pragma once
// Results that several scenes of one project compile work out alike: each is made once and
// handed out again. The compile owns one for its own length, so nothing outlives it and a
// changed file is read afresh by the next compile.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace kav {

class SharedResults {
 public:
  /// The value made under `key`, making it with `make` when none is there yet. Scenes
  /// compiled at once may make one key twice; the first value kept is what everyone gets,
  /// which is only sound because `make` gives equal values for equal keys. A key names the
  /// kind of value it holds first ("spinner:...") so two kinds never meet under one key.
  template <typename T, typename Make>
  [[nodiscard]] std::shared_ptr<const T> get_or_make(const std::string& key, Make&& make) {
    {
      const std::lock_guard lock(mutex_);
      if (const auto found = values_.find(key); found != values_.end())
        return std::static_pointer_cast<const T>(found->second);
    }
    std::shared_ptr<const T> made = std::make_shared<const T>(std::forward<Make>(make)());
    const std::lock_guard lock(mutex_);
    const auto [at, inserted] = values_.emplace(key, made);
    return inserted ? made : std::static_pointer_cast<const T>(at->second);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const void>> values_;
};

}  // namespace kav
