#pragma once
// MD5 texts of byte blocks (the form of MD5Helper: 32 upper-case hexadecimal digits) computed with
// a digest context of the call's own, so that the operators' worker tasks can hash what they read
// or produced without the shared hasher of MD5Helper, which is for the main thread. A file's hash
// is MD5Helper::File2MD5, which is safe on any thread. Any thread; every failure is thrown.
#include <cstdint>
#include <span>
#include <string>

namespace OrvelHybrid::TaskMD5 {

std::string OfBytes(std::span<const std::uint8_t> bytes);

}  // namespace OrvelHybrid::TaskMD5
