#pragma once
// MD5 texts (the form of MD5Helper: 32 upper-case hexadecimal digits) computed with a digest
// context of the call's own, so that the operators' worker tasks can hash what they read, wrote
// or produced without the shared hasher of MD5Helper, which is for the main thread. Any thread;
// every failure is thrown.
#include <cstdint>
#include <span>
#include <string>

namespace OrvelHybrid::TaskMD5 {

std::string OfBytes(std::span<const std::uint8_t> bytes);
// Hashes the whole file as a stream; throws std::system_error when it cannot be opened or read.
std::string OfFile(const std::string& path);

}  // namespace OrvelHybrid::TaskMD5
