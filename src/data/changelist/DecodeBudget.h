#pragma once
// The memory that one decoding step may take, counted in bytes as the step makes its values.
// A stream's size does not bound what decodes from it: one text may be referred to from
// thousands of places, runs of nulls expand, every small record becomes a node. The reader, the
// typed record reads and the JSON rendering therefore each count what they make against a
// budget and stop with an error once it is spent, so that any input is refused or accepted with
// memory bounded by a small multiple of its size. A plain value for one step on one thread.
#include <cstddef>
#include <string>

namespace ChangeList {

class DecodeBudget {
 public:
  // A fixed allowance, so that small streams never run short, plus so much per input byte: the
  // graph and the records of ordinary streams take a few times their size, their indented JSON
  // form about twelve times.
  static constexpr std::size_t kAllowance = std::size_t{1} << 20;
  static constexpr std::size_t kBytesPerInputByte = 12;
  static constexpr std::size_t kJsonBytesPerInputByte = 20;

  explicit DecodeBudget(std::size_t limit) : _limit(limit), _left(limit) {}
  // The budget for one step over `inputSize` bytes of stream.
  static DecodeBudget ForInput(std::size_t inputSize) {
    return DecodeBudget(kAllowance + kBytesPerInputByte * inputSize);
  }
  // The budget for the JSON form of a stream of `inputSize` bytes.
  static DecodeBudget ForJson(std::size_t inputSize) {
    return DecodeBudget(kAllowance + kJsonBytesPerInputByte * inputSize);
  }

  // Counts `bytes` against the budget; false (and nothing counted) when they do not fit.
  bool Take(std::size_t bytes) {
    if (bytes > _left) return false;
    _left -= bytes;
    return true;
  }
  // Take for `count` values of `size` bytes each, without overflow.
  bool Take(std::size_t count, std::size_t size) { return count <= _left / size && Take(count * size); }

  std::size_t Limit() const { return _limit; }
  // The error of a step that ran out: "<what> would take more than N bytes".
  std::string Exceeded(const std::string& what) const {
    return what + " would take more than " + std::to_string(_limit) + " bytes";
  }

 private:
  std::size_t _limit;
  std::size_t _left;
};

}  // namespace ChangeList
