#pragma once
// Routines: C++20 coroutines owned by the component that started them. A routine runs at
// once until its first wait; the frame loop resumes it when the wait is over. Waits:
//   co_await NextFrame();              resumes in the routine phase of the next frame
//   co_await WaitForSeconds(s);        scaled game time; stands still at time scale 0
//   co_await WaitForSecondsRealtime(s);
//   co_await WaitForEndOfFrame();      after rendering of this frame
//   co_await WaitForPhysicsStep();     after the next physics step and its callbacks
//   co_await WaitUntil(predicate);     checked once per frame in the routine phase (see below
//                                      for predicates that own memory)
//   co_await WaitFor(operation);       an AsyncOperation, polled once per frame (keep it alive)
//   co_await OtherRoutine();           nested: runs it now, resumes when it finishes
// A timed wait counts from the frame it is awaited in and ends in the first frame at or after
// its time, so waits in a row each add up to a frame. A timetable counts from its start
// instead: wait for (start + at - now), as the cutscene does.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/async_operation.h"

namespace vigil {

class Component;
class RoutineScheduler;
class Time;

inline constexpr std::uint32_t kNoRoutineSlot = 0xffffffffu;

class [[nodiscard]] Routine {
 public:
  struct promise_type;
  using CoHandle = std::coroutine_handle<promise_type>;

  struct promise_type {
    RoutineScheduler* scheduler = nullptr;
    std::uint32_t slot = kNoRoutineSlot;

    Routine get_return_object() noexcept { return Routine(CoHandle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
#if defined(__wasm__) && !defined(__wasm_tail_call__)
      // Handing over needs a tail call, which wasm builds without that feature cannot make:
      // the next routine is resumed from here instead, one frame deeper.
      void await_suspend(CoHandle h) noexcept;
#else
      std::coroutine_handle<> await_suspend(CoHandle h) noexcept;
#endif
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
    // Frames come from a pool: a routine started in play (a rope throw, a gust of wind) takes
    // the frame a finished one gave back instead of allocating.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
  };

  Routine(Routine&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (h_) h_.destroy();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  // Awaiting a routine runs it nested inside the awaiting one.
  bool await_ready() const noexcept { return !h_; }
  bool await_suspend(CoHandle parent);
  void await_resume() const noexcept {}

  CoHandle Release() { return std::exchange(h_, {}); }

 private:
  explicit Routine(CoHandle h) : h_(h) {}
  CoHandle h_;
};

// Identifies a started routine; stale once it has finished or been stopped.
struct RoutineHandle {
  std::uint32_t slot = kNoRoutineSlot;
  std::uint32_t generation = 0;
  explicit operator bool() const { return slot != kNoRoutineSlot; }
  bool operator==(const RoutineHandle&) const = default;
};

enum class RoutineWait : std::uint8_t {
  None,
  Frame,
  Seconds,
  SecondsRealtime,
  EndOfFrame,
  PhysicsStep,
  Child,
  Until,
  Async,
};

class RoutineScheduler {
 public:
  explicit RoutineScheduler(const Time& time) : time_(time) {}
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  RoutineHandle Start(Component* owner, Routine routine);
  void Stop(RoutineHandle handle);
  void StopAllOf(const Component* owner);
  void StopAll();
  bool IsRunning(RoutineHandle handle) const;
  std::size_t RunningCount() const;
  std::size_t RunningCountOf(const Component* owner) const;

  // Called by the frame loop.
  void ResumeFrameWaits();  // frame, seconds, realtime, until, async
  void ResumePhysicsWaits(std::uint64_t completedSteps);
  void ResumeEndOfFrameWaits();

  // Used by the awaitables.
  void SetWait(std::uint32_t slot, RoutineWait wait, double seconds = 0.0);
  void SetWaitUntil(std::uint32_t slot, std::function<bool()> predicate);
  void SetWaitAsync(std::uint32_t slot, const AsyncOperation* op);
  bool StartChild(std::uint32_t parentSlot, Routine::CoHandle child);
  std::coroutine_handle<> Finished(std::uint32_t slot) noexcept;

 private:
  struct Record {
    Routine::CoHandle h;
    Component* owner = nullptr;
    std::uint32_t generation = 1;
    std::uint32_t parent = kNoRoutineSlot;
    std::uint32_t child = kNoRoutineSlot;
    RoutineWait wait = RoutineWait::None;
    bool used = false;
    bool finished = false;
    bool startingChild = false;
    bool killRequested = false;
    double wake = 0.0;
    std::uint64_t frame = 0;
    std::uint64_t physicsSteps = 0;
    std::function<bool()> until;
    const AsyncOperation* op = nullptr;
  };

  std::uint32_t Allocate(Component* owner, Routine::CoHandle h, std::uint32_t parent);
  void Resume(std::uint32_t slot);
  void Kill(std::uint32_t slot);
  void SweepFinished();
  bool Ready(const Record& r) const;
  bool Executing(std::uint32_t slot) const;

  const Time& time_;
  std::vector<Record> records_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> finishedSlots_;
  std::vector<std::uint32_t> executing_;  // routines on the call stack right now
  std::vector<RoutineHandle> pendingEndOfFrame_;
  std::uint64_t completedPhysicsSteps_ = 0;
  int pendingKills_ = 0;
};

namespace detail {
template <RoutineWait W>
struct SimpleWait {
  double seconds = 0.0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::CoHandle h) const { h.promise().scheduler->SetWait(h.promise().slot, W, seconds); }
  void await_resume() const noexcept {}
};
}  // namespace detail

inline detail::SimpleWait<RoutineWait::Frame> NextFrame() { return {}; }
inline detail::SimpleWait<RoutineWait::Seconds> WaitForSeconds(double seconds) { return {seconds}; }
inline detail::SimpleWait<RoutineWait::SecondsRealtime> WaitForSecondsRealtime(double seconds) { return {seconds}; }
inline detail::SimpleWait<RoutineWait::EndOfFrame> WaitForEndOfFrame() { return {}; }
inline detail::SimpleWait<RoutineWait::PhysicsStep> WaitForPhysicsStep() { return {}; }

namespace detail {
// g++ 12 copies a closure (or any aggregate) made inside a co_await expression bit for bit
// and destroys both copies. A predicate made there may therefore own nothing: capture by
// reference, or make a predicate that captures a std::vector, a Handle, a string... in its
// own statement and pass it by name, as in
//   auto ready = [list, target] { ... };
//   co_await WaitUntil(ready);
// The guard can go once the build no longer supports g++ 12.
template <class F>
concept InlineSafePredicate = std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>>;
}  // namespace detail

// For the same reason the awaiter owns nothing its destructor would free: the predicate
// lives on the heap, the scheduler takes it over on suspending, and await_resume frees it
// when it was true at once.
class WaitUntil {
 public:
  template <class F>
  requires std::is_constructible_v<std::function<bool()>, F &&>&& detail::InlineSafePredicate<F> explicit WaitUntil(
      F&& predicate)
      : predicate_(new std::function<bool()>(std::forward<F>(predicate))) {}
  WaitUntil(const WaitUntil&) = delete;
  WaitUntil& operator=(const WaitUntil&) = delete;
  WaitUntil(WaitUntil&& other) noexcept : predicate_(std::exchange(other.predicate_, nullptr)) {}
  WaitUntil& operator=(WaitUntil&&) = delete;

  bool await_ready() {
    try {
      return *predicate_ && (*predicate_)();
    } catch (...) {
      await_resume();  // the routine will not get to it
      throw;
    }
  }
  void await_suspend(Routine::CoHandle h) {
    std::unique_ptr<std::function<bool()>> owned(std::exchange(predicate_, nullptr));
    h.promise().scheduler->SetWaitUntil(h.promise().slot, std::move(*owned));
  }
  void await_resume() noexcept { delete std::exchange(predicate_, nullptr); }

 private:
  std::function<bool()>* predicate_;
};
static_assert(std::is_trivially_destructible_v<WaitUntil>);

// The operation must outlive the wait: keep it in a local of the routine. A temporary
// shared_ptr would be gone before the first poll, so it does not compile. (The awaiter holds
// no owning pointer on purpose: g++ 12 can destroy co_await temporaries twice; an owning
// awaiter is fine once the build no longer supports g++ 12.)
struct WaitFor {
  const AsyncOperation* op;
  explicit WaitFor(const AsyncOperation& operation) : op(&operation) {}
  template <class T>
  explicit WaitFor(const std::shared_ptr<T>& operation) : op(operation.get()) {}
  template <class T>
  explicit WaitFor(std::shared_ptr<T>&& operation) = delete;
  bool await_ready() const { return !op || op->IsDone(); }
  void await_suspend(Routine::CoHandle h) const { h.promise().scheduler->SetWaitAsync(h.promise().slot, op); }
  void await_resume() const noexcept {}
};

}  // namespace vigil
