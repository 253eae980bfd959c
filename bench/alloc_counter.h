#pragma once
// Counts heap allocations made through the global operator new, so a benchmark can show
// that a steady frame allocates nothing. Compiled into each benchmark executable.
#include <cstddef>
#include <cstdint>

namespace vigil::bench {

std::uint64_t AllocationCount();

// Called on every counted allocation while set (null: none). To find where a frame that
// should not allocate does: set it for that frame only, e.g. to print a backtrace.
using AllocationHook = void (*)(std::size_t size);
void SetAllocationHook(AllocationHook hook);

// Counts allocations between construction and `count()`.
class AllocationScope {
 public:
  AllocationScope() : start_(AllocationCount()) {}
  std::uint64_t count() const { return AllocationCount() - start_; }

 private:
  std::uint64_t start_;
};

}  // namespace vigil::bench
