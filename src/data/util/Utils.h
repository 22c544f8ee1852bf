#pragma once
// Small shared helpers of the base library for the script layer and the launcher: file hashes in
// the hexadecimal and Base64 forms, file copy and save, byte comparison, version texts, typed reads
// from argument lists and swaps. Stateless; safe on any thread (each hash call makes its own
// hasher).
#include <any>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace OrvelHot {

class Utils {
 public:
  // MD5 of the file's content in the 32-digit upper-case hexadecimal form; none on any failure.
  static std::optional<std::string> GetMd5(const std::string& path);
  // MD5 of the bytes in standard Base64 (24 characters ending in "=="); none on any failure.
  static std::optional<std::string> GetMd5AsBase64(std::span<const std::uint8_t> bytes);
  // Copies the file, overwriting the target: 1; on any failure the failure text goes to
  // Logger::Log and the result is -12.
  static int CopyFile(const std::string& source, const std::string& target);
  // Writes all bytes as the file's whole content, replacing an existing file in one step
  // (FileSystem::WriteAtomically); failures are thrown (std::system_error) after the file is
  // closed. The pointer form does nothing for a null array.
  static void SaveByteArray(std::span<const std::uint8_t> bytes, const std::string& fileName);
  static void SaveByteArray(const std::vector<std::uint8_t>* bytes, const std::string& fileName);
  // Same length and the same bytes.
  static bool IsSame(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

  // The numbers of a dotted version text ("1.10.3" -> 1, 10, 3): each part is a 32-bit signed
  // decimal with optional white space around it and an optional sign. None for an empty text or
  // when any part (also an empty one, as in "1..2") does not parse.
  static std::optional<std::vector<int>> GetVersionSegments(std::string_view versionStr);
  static bool IsVersion(std::string_view versionStr) { return GetVersionSegments(versionStr).has_value(); }
  // Version 1 is not lower than version 2, comparing the common positions numerically; equal
  // common positions count as larger or equal whatever the lengths. An unreadable version is
  // logged with Logger::LogException and gives false.
  static bool IsLargerOrEqual(std::string_view versionStr1, std::string_view versionStr2);

  // The element at `index` as a T when the array exists and the index is below its length;
  // otherwise `defaultValue`. A negative index into an existing array throws std::out_of_range; an
  // element of another type throws std::bad_any_cast.
  template <typename T>
  static T Fetch(const std::vector<std::any>* array, int index, T defaultValue) {
    if (array == nullptr) return defaultValue;
    if (index < 0) throw std::out_of_range("Fetch: negative index " + std::to_string(index));
    if (static_cast<std::size_t>(index) >= array->size()) return defaultValue;
    return std::any_cast<T>((*array)[static_cast<std::size_t>(index)]);
  }
  template <typename T>
  static T Fetch(const std::vector<std::any>& array, int index, T defaultValue) {
    return Fetch<T>(&array, index, std::move(defaultValue));
  }

  template <typename T>
  static void Swap(T& a, T& b) {
    using std::swap;
    swap(a, b);
  }
  // Exchanges two elements; an index outside the array throws std::out_of_range.
  template <typename T>
  static void Swap(std::span<T> array, int i, int j) {
    if (i < 0 || j < 0 || static_cast<std::size_t>(i) >= array.size() ||
        static_cast<std::size_t>(j) >= array.size()) {
      throw std::out_of_range("Swap: index outside the array");
    }
    using std::swap;
    swap(array[static_cast<std::size_t>(i)], array[static_cast<std::size_t>(j)]);
  }
  template <typename T>
  static void Swap(std::vector<T>& array, int i, int j) {
    Swap(std::span<T>(array), i, j);
  }
};

}  // namespace OrvelHot
