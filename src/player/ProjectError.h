#pragma once
// The one base of the project's exceptions. Every family of errors that our code throws (cipher,
// data and streams, configuration, host calls, code images, scene descriptions, missing
// arguments, the Lua state) is a ProjectError with its message and a kind, so a caller that only
// needs "this failed, and why" catches ProjectError and reads Kind(). Each family also keeps its
// standard base (std::runtime_error, std::invalid_argument, std::logic_error), so catching that,
// or std::exception, goes on working. Any thread.
//
// A family is declared on ErrorOf:
//   class CryptoError : public player::ErrorOf<std::runtime_error> {
//    public:
//     explicit CryptoError(const std::string& message) : ErrorOf(player::ErrorKind::Crypto, message) {}
//   };
#include <string>

namespace player {

enum class ErrorKind {
  Argument,       // an argument missing or unusable as given
  Configuration,  // the build configuration, or a value configured from it, is missing or wrong
  Crypto,         // a cipher refused its key, vector or input
  Data,           // bytes that cannot be processed: streams, patches, compressed data, files
  Content,        // a scene or object description that cannot be read or built
  CodeImage,      // a code image that cannot be loaded
  Host,           // a call of a host class failed
  Script,         // the Lua state cannot serve the call (off the main thread, closed, not started)
};

class ProjectError {
 public:
  virtual ~ProjectError() = default;
  ErrorKind Kind() const noexcept { return _kind; }
  // The message (the same text as std::exception::what() of the error).
  virtual const char* what() const noexcept = 0;

 protected:
  explicit ProjectError(ErrorKind kind) noexcept : _kind(kind) {}
  ProjectError(const ProjectError&) noexcept = default;
  ProjectError& operator=(const ProjectError&) noexcept = default;

 private:
  ErrorKind _kind;
};

// A ProjectError that is also the standard exception StandardError (one std::exception base).
template <class StandardError>
class ErrorOf : public StandardError, public ProjectError {
 public:
  ErrorOf(ErrorKind kind, const std::string& message) : StandardError(message), ProjectError(kind) {}
  const char* what() const noexcept override { return StandardError::what(); }
};

}  // namespace player
