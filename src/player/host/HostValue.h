#pragma once
// The values that cross the bridge to the app's host classes: arguments of a static call and its
// result. A value is none (Java null, or no result), a text, a bool, an int or a byte array.
// Plain values; safe to copy between threads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "player/ProjectError.h"

namespace player {

using HostBytes = std::vector<std::uint8_t>;
using HostValue = std::variant<std::monostate, std::string, bool, int, HostBytes>;
using HostArgs = std::vector<HostValue>;

// A failure of a host call: the class or method does not exist, the method threw, or a value was
// not of the kind asked for. The message names the class and method; it never carries argument
// values.
class HostError : public ErrorOf<std::runtime_error> {
 public:
  explicit HostError(const std::string& message) : ErrorOf(ErrorKind::Host, message) {}
};

// "none", "text", "bool", "int" or "bytes".
const char* HostValueKind(const HostValue& value);

// The value as a T, for T one of std::string, bool, int, HostBytes, std::optional<std::string>
// and std::optional<HostBytes>. None reads as "" for std::string (the callers treat a null text
// and an empty one alike) and as an empty optional for the optional forms; any other mismatch
// throws HostError.
template <typename T>
T HostValueAs(const HostValue& value) {
  if constexpr (std::is_same_v<T, std::optional<std::string>> ||
                std::is_same_v<T, std::optional<HostBytes>>) {
    if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
    return HostValueAs<typename T::value_type>(value);
  } else {
    static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, int> ||
                      std::is_same_v<T, HostBytes>,
                  "a host value is a text, a bool, an int or a byte array");
    if constexpr (std::is_same_v<T, std::string>) {
      if (std::holds_alternative<std::monostate>(value)) return std::string();
    }
    if (const T* typed = std::get_if<T>(&value)) return *typed;
    throw HostError(std::string("host value is ") + HostValueKind(value) + ", not the kind asked for");
  }
}

// Argument `index` of a host method as a T (see HostValueAs); a missing argument throws HostError.
template <typename T>
T HostArg(std::span<const HostValue> args, std::size_t index) {
  if (index >= args.size()) {
    throw HostError("host method expects an argument at position " + std::to_string(index) + ", got " +
                    std::to_string(args.size()) + " arguments");
  }
  return HostValueAs<T>(args[index]);
}

}  // namespace player
