#include "platform/core/routine.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/core/block_pool.h"
#include "platform/core/log.h"
#include "platform/core/time.h"

namespace vigil {

#if defined(__wasm__) && !defined(__wasm_tail_call__)
void Routine::promise_type::FinalAwaiter::await_suspend(CoHandle h) noexcept {
  h.promise().scheduler->Finished(h.promise().slot).resume();
}
#else
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(CoHandle h) noexcept {
  return h.promise().scheduler->Finished(h.promise().slot);
}
#endif

namespace {
BlockPool& FramePool() {
  // Never destroyed: a routine owned by a static may be freed after it would be.
  static BlockPool* const pool = [] {
    auto* p = new BlockPool;
    // The first routines of each frame size started in play find a frame waiting.
    p->Prime(4, 1024);
    return p;
  }();
  return *pool;
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) { return FramePool().Allocate(size); }
void Routine::promise_type::operator delete(void* p) noexcept { FramePool().Free(p); }

// Rethrows to learn the exception's type. The exception goes no further than the log, so a parent
// awaiting this routine continues as if it had ended normally.
void Routine::promise_type::unhandled_exception() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("Routine stopped by an exception: ") + e.what());
  } catch (...) {
    Log::Error("Routine stopped by an exception");
  }
}

// Ownership of the child's frame passes to the scheduler here. Returning false makes the parent
// carry on immediately instead of suspending.
bool Routine::await_suspend(CoHandle parent) {
  CoHandle child = Release();
  return parent.promise().scheduler->StartChild(parent.promise().slot, child);
}

RoutineScheduler::~RoutineScheduler() { StopAll(); }

std::uint32_t RoutineScheduler::Allocate(Component* owner, Routine::CoHandle h, std::uint32_t parent) {
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(records_.size());
    records_.emplace_back();
    // Every slot can come back to the free list without growing it there.
    free_.reserve(records_.capacity());
  }
  Record& r = records_[slot];
  r.h = h;
  r.owner = owner;
  r.parent = parent;
  r.child = kNoRoutineSlot;
  r.wait = RoutineWait::None;
  r.used = true;
  r.finished = false;
  r.startingChild = false;
  r.killRequested = false;
  r.until = nullptr;
  r.op = nullptr;
  h.promise().scheduler = this;
  h.promise().slot = slot;
  return slot;
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
  Routine::CoHandle h = routine.Release();
  if (!h) return {};
  std::uint32_t slot = Allocate(owner, h, kNoRoutineSlot);
  // Taken before Resume, because a routine that never waits is already swept when Resume returns;
  // its handle must carry the old generation so that it reads as not running.
  RoutineHandle handle{slot, records_[slot].generation};
  Resume(slot);
  return handle;
}

bool RoutineScheduler::Executing(std::uint32_t slot) const {
  return std::find(executing_.begin(), executing_.end(), slot) != executing_.end();
}

void RoutineScheduler::Resume(std::uint32_t slot) {
  // The old wait is cleared before the body runs, since the body records its next wait during
  // resume() and clearing afterwards would erase it.
  records_[slot].wait = RoutineWait::None;
  records_[slot].until = nullptr;
  records_[slot].op = nullptr;
  Routine::CoHandle h = records_[slot].h;
  executing_.push_back(slot);
  h.resume();
  executing_.pop_back();
  // Only the outermost Resume sweeps; a nested one still has frames below it on the call stack
  // that must not be destroyed.
  if (executing_.empty()) SweepFinished();
}

bool RoutineScheduler::StartChild(std::uint32_t parentSlot, Routine::CoHandle child) {
  std::uint32_t c = Allocate(records_[parentSlot].owner, child, parentSlot);
  {
    Record& p = records_[parentSlot];
    p.wait = RoutineWait::Child;
    p.child = c;
    // While this is set, Finished does not resume the parent itself; the parent is still inside
    // its await and continues through the false returned below.
    p.startingChild = true;
  }
  executing_.push_back(c);
  child.resume();
  executing_.pop_back();
  Record& p = records_[parentSlot];
  p.startingChild = false;
  if (p.wait != RoutineWait::Child || p.child != c) {
    // The child finished without waiting: carry on without suspending.
    p.wait = RoutineWait::None;
    p.child = kNoRoutineSlot;
    return false;
  }
  return true;
}

std::coroutine_handle<> RoutineScheduler::Finished(std::uint32_t slot) noexcept {
  Record& r = records_[slot];
  r.finished = true;
  finishedSlots_.push_back(slot);
  std::uint32_t parent = r.parent;
  // The parent may have been stopped while this child ran, and its slot even reused, so the link
  // is checked from both sides before the parent is touched.
  if (parent != kNoRoutineSlot && records_[parent].used && records_[parent].child == slot &&
      records_[parent].wait == RoutineWait::Child) {
    Record& p = records_[parent];
    p.wait = RoutineWait::None;
    p.child = kNoRoutineSlot;
    if (!p.startingChild && !p.killRequested) {
      // Hand control straight to the waiting parent.
      if (!executing_.empty()) executing_.back() = parent;
      return p.h;
    }
  }
  return std::noop_coroutine();
}

void RoutineScheduler::SweepFinished() {
  while (!finishedSlots_.empty()) {
    std::uint32_t slot = finishedSlots_.back();
    finishedSlots_.pop_back();
    Record& r = records_[slot];
    if (!r.used) continue;
    r.h.destroy();
    r.h = {};
    r.used = false;
    r.until = nullptr;
    r.op = nullptr;
    ++r.generation;
    free_.push_back(slot);
  }
  // Kills deferred by Kill are carried out now that nothing executes, so they cannot be deferred
  // again.
  if (pendingKills_ > 0) {
    pendingKills_ = 0;
    for (std::uint32_t i = 0; i < records_.size(); ++i)
      if (records_[i].used && records_[i].killRequested && !records_[i].finished) Kill(i);
  }
}

void RoutineScheduler::Kill(std::uint32_t slot) {
  if (!records_[slot].used || records_[slot].finished) return;
  if (Executing(slot)) {
    // A routine can't be torn down while it runs; it goes when it next waits.
    if (!records_[slot].killRequested) ++pendingKills_;
    records_[slot].killRequested = true;
    return;
  }
  std::uint32_t child = records_[slot].child;
  // Innermost first. The nested call also detaches the child from this record, which is then
  // destroyed below.
  if (child != kNoRoutineSlot) Kill(child);
  Record& r = records_[slot];
  if (r.parent != kNoRoutineSlot && records_[r.parent].used && records_[r.parent].child == slot) {
    // Only reached when a nested routine is stopped on its own: the parent goes on next frame.
    Record& p = records_[r.parent];
    p.child = kNoRoutineSlot;
    p.wait = RoutineWait::Frame;
    // Stamped with the current frame, so Ready holds only once the frame counter has moved past
    // it.
    p.frame = time_.FrameCount();
  }
  Record& self = records_[slot];
  self.h.destroy();
  self.h = {};
  self.used = false;
  self.until = nullptr;
  self.op = nullptr;
  ++self.generation;
  free_.push_back(slot);
}

void RoutineScheduler::Stop(RoutineHandle handle) {
  if (!IsRunning(handle)) return;
  Kill(handle.slot);
}

void RoutineScheduler::StopAllOf(const Component* owner) {
  for (std::uint32_t i = 0; i < records_.size(); ++i) {
    const Record& r = records_[i];
    // Stopping a top-level routine takes its nested ones with it.
    if (r.used && !r.finished && r.owner == owner && r.parent == kNoRoutineSlot) Kill(i);
  }
}

void RoutineScheduler::StopAll() {
  for (std::uint32_t i = 0; i < records_.size(); ++i)
    if (records_[i].used && records_[i].parent == kNoRoutineSlot) Kill(i);
  // Second pass for nested routines that the first did not reach through a parent. Routines still
  // executing are only marked, and go in a later sweep.
  for (std::uint32_t i = 0; i < records_.size(); ++i)
    if (records_[i].used) Kill(i);
  if (executing_.empty()) SweepFinished();
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  if (handle.slot >= records_.size()) return false;
  const Record& r = records_[handle.slot];
  // A handle with generation 4 stops matching once its slot is swept to 5, even if another routine
  // now uses the slot. A requested kill counts as stopped at once.
  return r.used && !r.finished && !r.killRequested && r.generation == handle.generation;
}

std::size_t RoutineScheduler::RunningCount() const {
  return static_cast<std::size_t>(std::count_if(records_.begin(), records_.end(), [](const Record& r) {
    return r.used && !r.finished && !r.killRequested && r.parent == kNoRoutineSlot;
  }));
}

std::size_t RoutineScheduler::RunningCountOf(const Component* owner) const {
  return static_cast<std::size_t>(std::count_if(records_.begin(), records_.end(), [&](const Record& r) {
    return r.used && !r.finished && !r.killRequested && r.parent == kNoRoutineSlot && r.owner == owner;
  }));
}

void RoutineScheduler::SetWait(std::uint32_t slot, RoutineWait wait, double seconds) {
  Record& r = records_[slot];
  r.wait = wait;
  // Frame and step counts are stamped for every kind of wait, so that Ready and the physics pass
  // can demand progress beyond this moment.
  r.frame = time_.FrameCount();
  r.physicsSteps = completedPhysicsSteps_;
  if (wait == RoutineWait::Seconds) r.wake = time_.TimeSinceStart() + seconds;
  if (wait == RoutineWait::SecondsRealtime) r.wake = time_.UnscaledTime() + seconds;
}

void RoutineScheduler::SetWaitUntil(std::uint32_t slot, std::function<bool()> predicate) {
  SetWait(slot, RoutineWait::Until);
  records_[slot].until = std::move(predicate);
}

void RoutineScheduler::SetWaitAsync(std::uint32_t slot, const AsyncOperation* op) {
  SetWait(slot, RoutineWait::Async);
  records_[slot].op = op;
}

bool RoutineScheduler::Ready(const Record& r) const {
  switch (r.wait) {
    case RoutineWait::Frame:
      return time_.FrameCount() > r.frame;
    // The 1e-9 absorbs rounding in the sum: 0.1 + 0.2 in doubles lies just above 0.3, and without
    // it a clock reading 0.3 would wait another frame.
    case RoutineWait::Seconds:
      // A timed wait always spans at least one frame, even for 0 s.
      return time_.FrameCount() > r.frame && time_.FrameTime() + 1e-9 >= r.wake;
    case RoutineWait::SecondsRealtime:
      return time_.FrameCount() > r.frame && time_.UnscaledTime() + 1e-9 >= r.wake;
    case RoutineWait::Until:
      // Has no frame check, so a predicate that is already true resumes at the next pass. An empty
      // one never becomes ready.
      return r.until && r.until();
    case RoutineWait::Async:
      return !r.op || r.op->IsDone();
    default:
      // Child, physics-step and end-of-frame waits land here; they are resumed by Finished and by
      // their own passes.
      return false;
  }
}

void RoutineScheduler::ResumeFrameWaits() {
  // Size is fixed up front, so slots appended by resumed routines are not visited in this pass.
  const std::uint32_t n = static_cast<std::uint32_t>(records_.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    const Record& r = records_[i];
    if (r.used && !r.finished && !r.killRequested && Ready(r)) Resume(i);
  }
}

void RoutineScheduler::ResumePhysicsWaits(std::uint64_t completedSteps) {
  // Updated before resuming: a routine woken at step 7 that waits again is stamped 7 and needs
  // step 8.
  completedPhysicsSteps_ = completedSteps;
  const std::uint32_t n = static_cast<std::uint32_t>(records_.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    const Record& r = records_[i];
    if (r.used && !r.finished && !r.killRequested && r.wait == RoutineWait::PhysicsStep &&
        completedSteps > r.physicsSteps)
      Resume(i);
  }
}

void RoutineScheduler::ResumeEndOfFrameWaits() {
  // Only routines already waiting when the pass starts; a new end-of-frame wait is next frame's.
  pendingEndOfFrame_.clear();
  for (std::uint32_t i = 0; i < records_.size(); ++i) {
    const Record& r = records_[i];
    if (r.used && !r.finished && !r.killRequested && r.wait == RoutineWait::EndOfFrame)
      pendingEndOfFrame_.push_back({i, r.generation});
  }
  // A routine resumed earlier in this loop may stop a later one or cause its slot to be reused, so
  // generation and wait are checked again.
  for (const auto& [slot, gen] : pendingEndOfFrame_) {
    const Record& r = records_[slot];
    if (r.used && r.generation == gen && !r.finished && !r.killRequested && r.wait == RoutineWait::EndOfFrame)
      Resume(slot);
  }
}

}  // namespace vigil
