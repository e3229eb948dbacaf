#pragma once
// The one place that reaches the coroutine header, wherever the library keeps it.
#if __has_include(<coroutine>)
#include <coroutine>
namespace bl::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace bl::coro
#else
#include <experimental/coroutine>
namespace bl::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace bl::coro
#endif
