#pragma once
// The callback types of dialogs, bridges and service wrappers: Callback<> takes nothing,
// Callback<T> takes one T; both give nothing back. An empty one is "no callback". C++ cannot
// give one name both to a type and to a template, so the no-argument form is written Callback<>.
// Plain values; call them on the thread the owner names (the main thread for all callers here).
#include <functional>

namespace OrvelHot {

namespace detail {
template <class T>
struct CallbackSignature {
  using type = std::function<void(T)>;
};
template <>
struct CallbackSignature<void> {
  using type = std::function<void()>;
};
}  // namespace detail

template <class T = void>
using Callback = typename detail::CallbackSignature<T>::type;

}  // namespace OrvelHot
