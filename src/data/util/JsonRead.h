#pragma once
// Reads JSON values into C++ fields with numbers checked. The reader's own conversion of a number
// to an integer field is a plain cast, and a double out of the target's range (1e300 into an int)
// or not finite makes that cast undefined; the answers of servers and the files of players are
// outside input, so every record field and array element read from them goes through here. A
// number the field cannot hold is refused with the reader's own nlohmann::json::out_of_range,
// which the callers treat like any other malformed input. Integers from a fractional number keep
// the reader's behaviour (the fraction is dropped). Everything that is not a number is read by the
// reader's own rules (a type that does not fit throws nlohmann::json::type_error).
// Stateless; safe on any thread.
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace OrvelHot {

template <class T, class Json>
void ReadJsonValue(const Json& json, T& out);

namespace jsonread {

template <class T>
inline constexpr bool kCheckedInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <class T, class Json>
T Integer(const Json& json) {
  using Limits = std::numeric_limits<T>;
  if (json.is_number_unsigned()) {
    const auto value = json.template get<std::uint64_t>();
    if (value <= static_cast<std::uint64_t>(Limits::max())) return static_cast<T>(value);
  } else if (json.is_number_integer()) {
    const auto value = json.template get<std::int64_t>();
    if (value >= static_cast<std::int64_t>(Limits::min()) &&
        (value < 0 || static_cast<std::uint64_t>(value) <= static_cast<std::uint64_t>(Limits::max())))
      return static_cast<T>(value);
  } else if (json.is_number_float()) {
    const double whole = std::trunc(json.template get<double>());
    // 2^digits is exact in a double; the range is [-2^digits, 2^digits) for signed types.
    const double bound = std::ldexp(1.0, Limits::digits);
    const double low = Limits::is_signed ? -bound : 0.0;
    if (std::isfinite(whole) && whole >= low && whole < bound) return static_cast<T>(whole);
  } else {
    return json.template get<T>();  // booleans as the reader converts them; other types throw
  }
  throw nlohmann::json::out_of_range::create(
      406,
      "number " + json.dump() + " is out of range for a " +
          std::to_string(Limits::digits + (Limits::is_signed ? 1 : 0)) + "-bit integer",
      &json);
}

template <class T, class Json>
T Floating(const Json& json) {
  if (!json.is_number()) return json.template get<T>();  // other types throw as the reader does
  const double number = json.template get<double>();
  if (std::isfinite(number) && std::fabs(number) > static_cast<double>(std::numeric_limits<T>::max()))
    throw nlohmann::json::out_of_range::create(
        406, "number " + json.dump() + " is out of range for its field", &json);
  return static_cast<T>(number);
}

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

}  // namespace jsonread

// `json` into `out`, numbers checked (also inside arrays read into a std::vector).
template <class T, class Json>
void ReadJsonValue(const Json& json, T& out) {
  if constexpr (jsonread::kCheckedInteger<T>) {
    out = jsonread::Integer<T>(json);
  } else if constexpr (std::is_floating_point_v<T>) {
    out = jsonread::Floating<T>(json);
  } else if constexpr (jsonread::IsVector<T>::value) {
    if (!json.is_array()) {
      json.get_to(out);  // throws the reader's type error
      return;
    }
    T items;
    items.reserve(json.size());
    for (const auto& element : json) {
      typename T::value_type item{};
      ReadJsonValue(element, item);
      items.push_back(std::move(item));
    }
    out = std::move(items);
  } else {
    json.get_to(out);
  }
}

// The member `name` of the object `json` into `out`; `fallback` when the member is absent. A
// `json` that is no object throws the reader's type error.
template <class T, class Json>
void ReadJsonField(const Json& json, const char* name, T& out, const T& fallback) {
  if (!json.is_object())
    throw nlohmann::json::type_error::create(
        302, std::string("type must be object, but is ") + json.type_name(), &json);
  const auto it = json.find(name);
  if (it == json.end()) {
    out = fallback;
  } else {
    ReadJsonValue(*it, out);
  }
}

}  // namespace OrvelHot
