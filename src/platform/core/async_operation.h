#pragma once
// Something that completes later (a web request, a timer of another system). Routines can
// `co_await` one; the scheduler polls IsDone() once per frame, never blocking.
namespace vigil {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool IsDone() const = 0;
};

}  // namespace vigil
