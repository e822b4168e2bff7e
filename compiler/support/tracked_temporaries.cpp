#include "compiler/support/tracked_temporaries.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace kav {
namespace {

// A slot's life: a writer takes a free slot (Filling), stores its path and publishes it
// (Live); the writer frees it again once its file is renamed or removed. The handler claims
// only Live slots (Removing), unlinks the path and marks it Removed; the writer then frees
// it, waiting out a handler that runs on another thread so the path stays valid until the
// handler is done with it.
enum class TemporarySlotState : int { Free, Filling, Live, Removing, Removed };

struct TemporarySlot {
  std::atomic<TemporarySlotState> state{TemporarySlotState::Free};
  std::atomic<const char*> path{nullptr};
};
static_assert(std::atomic<TemporarySlotState>::is_always_lock_free && std::atomic<const char*>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// Process-wide by nature: the handler has no other way to find the temporaries. Constant
// initialised, so the table exists before any constructor runs.
constinit std::array<TemporarySlot, kTrackedTemporarySlots> g_temporary_slots{};
// Where the next search for a free slot starts, so that taking a slot rarely meets a taken one.
constinit std::atomic<std::size_t> g_next_temporary_slot{0};

constexpr std::array kInterruptSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void remove_temporaries_and_end(int signal_number) {
  remove_tracked_temporaries();
  // The signal stays blocked until the handler returns; with the default action back, the
  // raised copy then ends the process as the first one would have.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

TrackedTemporary::TrackedTemporary(const std::filesystem::path& path) {
  const std::string& text = path.native();
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  const std::size_t start = g_next_temporary_slot.fetch_add(1, std::memory_order_relaxed);
  for (std::size_t i = 0; i < kTrackedTemporarySlots; ++i) {
    const std::size_t index = (start + i) % kTrackedTemporarySlots;
    TemporarySlot& slot = g_temporary_slots[index];
    TemporarySlotState expected = TemporarySlotState::Free;
    if (!slot.state.compare_exchange_strong(expected, TemporarySlotState::Filling, std::memory_order_acquire)) continue;
    slot.path.store(copy.get(), std::memory_order_relaxed);
    slot.state.store(TemporarySlotState::Live, std::memory_order_release);
    slot_ = index;
    path_ = std::move(copy);
    return;
  }
}

TrackedTemporary::TrackedTemporary(TrackedTemporary&& other) noexcept
    : slot_(other.slot_), path_(std::move(other.path_)) {}

TrackedTemporary& TrackedTemporary::operator=(TrackedTemporary&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = other.slot_;
    path_ = std::move(other.path_);
  }
  return *this;
}

TrackedTemporary::~TrackedTemporary() { release(); }

void TrackedTemporary::release() noexcept {
  if (!path_) return;
  TemporarySlot& slot = g_temporary_slots[slot_];
  TemporarySlotState expected = TemporarySlotState::Live;
  if (!slot.state.compare_exchange_strong(expected, TemporarySlotState::Free, std::memory_order_acq_rel)) {
    // The handler has claimed the slot; while it unlinks, the path must stay where it is.
    while (slot.state.load(std::memory_order_acquire) == TemporarySlotState::Removing) {
    }
    slot.state.store(TemporarySlotState::Free, std::memory_order_release);
  }
  path_.reset();
}

void remove_temporaries_on_interrupt() {
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_end;
  // One clean-up at a time: the other interrupts wait until this one has ended the process.
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kInterruptSignals) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : kInterruptSignals) {
    struct sigaction previous {};
    // A signal the caller ignores (nohup, a background job, a daemon's SIGPIPE) stays ignored.
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

void remove_tracked_temporaries() noexcept {
  const int saved_errno = errno;
  for (TemporarySlot& slot : g_temporary_slots) {
    TemporarySlotState expected = TemporarySlotState::Live;
    if (!slot.state.compare_exchange_strong(expected, TemporarySlotState::Removing, std::memory_order_acquire)) continue;
    ::unlink(slot.path.load(std::memory_order_relaxed));
    slot.state.store(TemporarySlotState::Removed, std::memory_order_release);
  }
  errno = saved_errno;
}

InterruptsDeferred::InterruptsDeferred() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal_number : kInterruptSignals) sigaddset(&held, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

InterruptsDeferred::~InterruptsDeferred() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

std::size_t tracked_temporary_count() noexcept {
  std::size_t count = 0;
  for (const TemporarySlot& slot : g_temporary_slots)
    if (slot.state.load(std::memory_order_acquire) == TemporarySlotState::Live) ++count;
  return count;
}

}  // namespace kav
