#pragma once
// The temporary files this process has created and not yet renamed or removed, kept where a
// signal handler can find them: an interrupted run (SIGINT, SIGTERM, SIGHUP, SIGPIPE) removes
// them before it dies, as a failed write would. The record is a fixed table of slots read and
// written with lock-free atomics only, so the handler needs neither a lock nor an allocation.

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <memory>

namespace kav {

/// Temporaries tracked at once. A write beyond this still works; only its temporary would be
/// left behind by an interrupt.
inline constexpr std::size_t kTrackedTemporarySlots = 4096;

/// Holds one temporary's path in the table, from before the file is created until it has been
/// renamed or removed. Destroying it (or `release`) forgets the path.
class TrackedTemporary {
 public:
  TrackedTemporary() = default;
  /// Takes a free slot for `path`; none is taken when the table is full.
  explicit TrackedTemporary(const std::filesystem::path& path);
  TrackedTemporary(TrackedTemporary&& other) noexcept;
  TrackedTemporary& operator=(TrackedTemporary&& other) noexcept;
  TrackedTemporary(const TrackedTemporary&) = delete;
  TrackedTemporary& operator=(const TrackedTemporary&) = delete;
  ~TrackedTemporary();

  /// Whether the path found a slot.
  [[nodiscard]] bool tracked() const { return path_ != nullptr; }
  /// Forgets the path: call once the file has been renamed or removed.
  void release() noexcept;

 private:
  std::size_t slot_ = 0;
  std::unique_ptr<char[]> path_;  ///< the slot points here while it is tracked
};

/// Sets the process up for interrupted writes; once, at process start, before any thread.
/// SIGXFSZ is ignored, so that a write past the file-size limit fails with EFBIG like a full
/// disk and the writer removes its temporary. SIGINT, SIGTERM, SIGHUP and SIGPIPE, each
/// unless it is already ignored, remove the tracked temporaries and then end the process by
/// the same signal, so the exit status stays what a shell expects.
void remove_temporaries_on_interrupt();

/// Removes every tracked temporary. Async-signal-safe (atomics and unlink only): this is what
/// the handler runs. A removed slot stays taken until its holder releases it.
void remove_tracked_temporaries() noexcept;

/// How many temporaries are tracked and not yet removed.
[[nodiscard]] std::size_t tracked_temporary_count() noexcept;

/// Holds back, on the calling thread and for the guard's life, the interrupts that
/// remove_temporaries_on_interrupt handles. A short step that must finish whole (the renames
/// of a batch written all or none, or their undoing) runs to its end; an interrupt that came
/// meanwhile is taken when the guard ends.
class InterruptsDeferred {
 public:
  InterruptsDeferred();
  ~InterruptsDeferred();
  InterruptsDeferred(const InterruptsDeferred&) = delete;
  InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;

 private:
  sigset_t previous_{};
};

}  // namespace kav
