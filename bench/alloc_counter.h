#pragma once
// Counts heap allocations made through the global operator new, so a benchmark can show
// that a steady frame allocates nothing. Compiled into each benchmark executable.
#include <cstdint>

namespace vigil::bench {

std::uint64_t AllocationCount();

// Counts allocations between construction and `count()`.
class AllocationScope {
 public:
  AllocationScope() : start_(AllocationCount()) {}
  std::uint64_t count() const { return AllocationCount() - start_; }

 private:
  std::uint64_t start_;
};

}  // namespace vigil::bench
