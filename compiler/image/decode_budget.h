#pragma once
// The bytes of decoded pictures that one process holds at once. Each picture is bounded on
// its own (kDecodeByteLimit); a compile that runs several jobs shares one budget, so that more
// jobs never multiply that bound: a picture that does not fit waits until others are done.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kav {

class DecodeBudget {
 public:
  /// Bytes taken from a budget, given back when the lease ends.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) { other.budget_ = nullptr; }
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { release(); }

    [[nodiscard]] std::uint64_t bytes() const { return budget_ != nullptr ? bytes_ : 0; }

   private:
    friend class DecodeBudget;
    Lease(DecodeBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    void release();

    DecodeBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  explicit DecodeBudget(std::uint64_t bound) : bound_(bound) {}
  DecodeBudget(const DecodeBudget&) = delete;
  DecodeBudget& operator=(const DecodeBudget&) = delete;

  /// Takes `bytes` (at most the whole bound), waiting while other leases leave too little.
  /// A lease never waits when no other is held, so one picture always goes ahead.
  [[nodiscard]] Lease take(std::uint64_t bytes);

  /// The bytes that leases hold now.
  [[nodiscard]] std::uint64_t in_use() const;

 private:
  void give_back(std::uint64_t bytes);

  const std::uint64_t bound_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t used_ = 0;
};

}  // namespace kav
