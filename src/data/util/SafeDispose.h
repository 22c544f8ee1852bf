#pragma once
// Releases a resource without ever throwing: the release step of every data operator and of the
// build utilities (OrvelBuild::Util::SafeDispose).
//
// A "disposable" is one of:
// - a pointer-like handle (raw pointer, std::shared_ptr, std::unique_ptr, ...) to an object with
//   a Dispose() member: Dispose() is called on the object;
// - a callable taking no arguments (std::function, a lambda, a function pointer): it is called.
// A null handle or an empty std::function is "none": nothing happens, and the pre-dispose action
// is not run either. Otherwise the pre-dispose action runs first (when given and not empty), then
// the release; an exception from either is swallowed. The caller keeps ownership of the handle.
// Safe on any thread that may touch the resource.
#include <concepts>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace OrvelHot {

namespace safe_dispose_detail {

template <typename T>
concept Testable = requires(const T& t) {
  {static_cast<bool>(t)};
};

template <typename T>
concept PointerLike = Testable<T> && requires(T& t) {
  (*t).Dispose();
};

template <typename T>
struct IsStdFunction : std::false_type {};
template <typename R, typename... A>
struct IsStdFunction<std::function<R(A...)>> : std::true_type {};

// True when `value` stands for "none": a null pointer-like handle, an empty std::function or a
// null function pointer. Lambdas and other function objects are never none.
template <typename T>
bool IsNone(const T& value) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, std::nullptr_t>) {
    return true;
  } else if constexpr (std::is_pointer_v<D> || IsStdFunction<D>::value) {
    return value == nullptr;
  } else if constexpr (PointerLike<D>) {
    return !static_cast<bool>(value);
  } else {
    return false;
  }
}

}  // namespace safe_dispose_detail

template <typename D, typename Pre = std::nullptr_t>
requires(safe_dispose_detail::PointerLike<std::remove_cvref_t<D>> ||
         std::invocable<D&>) void SafeDispose(D&& disposable, Pre&& preDispose = nullptr) noexcept {
  if (safe_dispose_detail::IsNone(disposable)) return;
  if constexpr (!std::is_same_v<std::remove_cvref_t<Pre>, std::nullptr_t>) {
    static_assert(std::invocable<Pre&>, "the pre-dispose action takes no arguments");
    if (!safe_dispose_detail::IsNone(preDispose)) {
      try {
        std::invoke(preDispose);
      } catch (...) {
        // A failing pre-dispose step (abort, flush) must not keep the resource from its release.
      }
    }
  }
  try {
    if constexpr (safe_dispose_detail::PointerLike<std::remove_cvref_t<D>>) {
      (*disposable).Dispose();
    } else {
      std::invoke(disposable);
    }
  } catch (...) {
    // Releasing never throws to the caller.
  }
}

}  // namespace OrvelHot
