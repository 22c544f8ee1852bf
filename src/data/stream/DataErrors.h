#pragma once
// The errors raised by the byte streams and by the patch applier. A caller that only needs to
// know "this data could not be processed" catches DataError; the subclasses tell why. Argument
// errors carry the name of the parameter at fault; their kind is Argument, the others' Data.
#include <stdexcept>
#include <string>
#include <utility>

#include "player/ProjectError.h"

namespace OrvelHot {

class DataError : public player::ErrorOf<std::runtime_error> {
 public:
  explicit DataError(const std::string& message, player::ErrorKind kind = player::ErrorKind::Data)
      : ErrorOf(kind, message) {}
};

// An argument that is unusable as given; ParamName() names it.
class ArgumentError : public DataError {
 public:
  ArgumentError(const std::string& message, std::string paramName)
      : DataError(message, player::ErrorKind::Argument), _paramName(std::move(paramName)) {}
  const std::string& ParamName() const { return _paramName; }

 private:
  std::string _paramName;
};

// A required argument (stream, buffer, function) was null or empty.
class ArgumentNullError : public ArgumentError {
 public:
  explicit ArgumentNullError(std::string paramName)
      : ArgumentError("Value cannot be null.", std::move(paramName)) {}
};

// An offset, count or position lies outside the range the argument allows.
class ArgumentOutOfRangeError : public ArgumentError {
 public:
  ArgumentOutOfRangeError(std::string paramName, const std::string& message)
      : ArgumentError(message, std::move(paramName)) {}
};

// The data or the object's state does not allow the operation ("Corrupt patch.").
class InvalidOperationError : public DataError {
 public:
  using DataError::DataError;
};

// The stream does not support the operation (reading a write-only stream, seeking a pipe).
class NotSupportedError : public DataError {
 public:
  using DataError::DataError;
};

// A stream ended before the bytes that had to be there.
class EndOfStreamError : public DataError {
 public:
  EndOfStreamError() : DataError("Unable to read beyond the end of the stream.") {}
  using DataError::DataError;
};

// The compressed data is damaged or the compressor library failed.
class DecompressorError : public DataError {
 public:
  using DataError::DataError;
};

// The operating system refused a file operation; the text names the path and the reason.
class IOError : public DataError {
 public:
  using DataError::DataError;
};

}  // namespace OrvelHot
