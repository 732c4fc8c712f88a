#pragma once

// A sequence of the tool as a C++20 coroutine: a function returning Task<T> that co_awaits what
// the tool's sequence runner gives it (a frame's reply, a pause, a channel exchange: Link.h) and
// other Tasks (its sub-sequences), and co_returns its result.
//
//   Task<bool> ReadGroups(Session& s, Slot slot) {
//     const FrameReply r = co_await s.Send(cmd::QueryGroups0To7(slot.address()));
//     if (r.stopped()) co_return false;
//     ...
//     co_return true;
//   }
//
// A Task is lazy: calling the function only makes it; it starts when it is awaited or when the
// runner starts it, and it resumes its awaiter when it ends (no stack grows over the steps of a
// long sequence: each resumption hands over directly). A Task owns its frame and destroys it with
// itself, so a sequence abandoned half-way (the window closed) is torn down with everything it
// awaited. An exception that escapes the body comes out of the co_await (or out of the runner for
// the outermost one).
//
// Parameters are copied into the coroutine's frame; a reference parameter must outlive the
// sequence (the Session does). Never make a lambda itself a coroutine that outlives its
// expression: the lambda object (and its captures) would be gone when the sequence resumes.

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace tool {

template <class T = void>
class [[nodiscard]] Task;

namespace detail {

struct TaskPromiseBase {
  // Resumed when the task ends; none for the outermost one, whose runner looks at done().
  std::coroutine_handle<> continuation;
  std::exception_ptr error;

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept {
      const std::coroutine_handle<> next = h.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

// What both kinds of task share: the handle, its ownership, the awaiting and the start.
template <class Promise>
class TaskHandle {
 public:
  using Handle = std::coroutine_handle<Promise>;

  TaskHandle() = default;
  explicit TaskHandle(Handle h) : handle_(h) {}
  TaskHandle(TaskHandle&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  TaskHandle& operator=(TaskHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;
  ~TaskHandle() { reset(); }

  // An empty task (default-made, or moved from) counts as done.
  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }

  // Awaiting a task starts it and suspends the awaiter until it ends.
  bool await_ready() const noexcept { return done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiter) noexcept {
    handle_.promise().continuation = awaiter;
    return handle_;
  }

  // For the runner: the outermost task is started by hand; it runs to its first wait.
  void start() {
    if (handle_ && !handle_.done()) handle_.resume();
  }
  // The exception that ended the task, thrown again (nothing when it ended normally).
  void rethrowIfFailed() const {
    if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
  }
  void reset() {
    if (handle_) std::exchange(handle_, {}).destroy();
  }

 protected:
  Handle handle_;
};

}  // namespace detail

template <class T>
struct TaskPromise : detail::TaskPromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U = T>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
};

template <>
struct TaskPromise<void> : detail::TaskPromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
};

template <class T>
class [[nodiscard]] Task : public detail::TaskHandle<TaskPromise<T>> {
 public:
  using promise_type = TaskPromise<T>;
  using detail::TaskHandle<promise_type>::TaskHandle;

  T await_resume() {
    this->rethrowIfFailed();
    return std::move(*this->handle_.promise().value);
  }
};

template <>
class [[nodiscard]] Task<void> : public detail::TaskHandle<TaskPromise<void>> {
 public:
  using promise_type = TaskPromise<void>;
  using detail::TaskHandle<promise_type>::TaskHandle;

  void await_resume() { rethrowIfFailed(); }
};

template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

}  // namespace tool
