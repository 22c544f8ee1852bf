#pragma once
// What a file call of player::FileSystem gives back instead of throwing: success, or the errno of
// the failure with a text that names the call, the path and the system's reason, for example
// "cannot rename /data/.m.tmp-12-3 to /data/m: No space left on device". FileValue<T> adds the
// value of a call that makes one. Plain values: any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace player {

class FileResult {
 public:
  // Success.
  FileResult() = default;

  // The one place an errno becomes a result: `what` names the call and its path ("cannot write
  // /a/b"), the system's text for `error` follows. An `error` of 0 (a call that failed without
  // saying why) is recorded as EIO.
  static FileResult FromErrno(int error, std::string_view what);

  bool Ok() const noexcept { return _errno == 0; }
  explicit operator bool() const noexcept { return Ok(); }
  // 0 on success.
  int Errno() const noexcept { return _errno; }
  // "" on success.
  const std::string& Error() const noexcept { return _error; }
  // The call and its path without the system's reason (for std::system_error, which adds it).
  std::string What() const { return _error.substr(0, _whatLength); }

 private:
  int _errno = 0;
  std::string _error;
  std::size_t _whatLength = 0;
};

template <typename T>
class FileValue {
 public:
  FileValue(T value) : _value(std::move(value)) {}  // NOLINT: a value converts, as a result does
  // A FileValue without a value is a failure: a success given here is recorded as EIO.
  FileValue(FileResult failure)  // NOLINT
      : _result(failure.Ok() ? FileResult::FromErrno(0, "no value") : std::move(failure)) {}

  bool Ok() const noexcept { return _value.has_value(); }
  explicit operator bool() const noexcept { return Ok(); }
  const FileResult& Result() const noexcept { return _result; }
  int Errno() const noexcept { return _result.Errno(); }
  const std::string& Error() const noexcept { return _result.Error(); }
  // Only when Ok().
  T& Value() { return *_value; }
  const T& Value() const { return *_value; }

 private:
  std::optional<T> _value;
  FileResult _result;
};

}  // namespace player
