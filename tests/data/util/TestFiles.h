#pragma once
// Test helpers for the file utilities: a fresh temporary folder per test, whole-file read/write,
// and a named pipe that hands a scripted content to each reader that opens it (so a test can make
// the "same file" read differently from one open to the next, and count the opens).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testfiles {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    _path = std::filesystem::temp_directory_path() /
            ("hybrid-util-" + std::to_string(::getpid()) + "-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(_path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (_path / name).string(); }

 private:
  std::filesystem::path _path;
};

inline void Write(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// A FIFO at `path` served by a writer thread: the i-th open by a reader gets contents[i] (the last
// entry once the list is used up), followed by the end of the file. Readers must be threads of
// this process that open the pipe one after another.
class ScriptedPipe {
 public:
  ScriptedPipe(std::string path, std::vector<std::string> contents)
      : _path(std::move(path)), _contents(std::move(contents)) {
    // A reader that stops early must not kill the test program.
    ::signal(SIGPIPE, SIG_IGN);
    if (::mkfifo(_path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    _writer = std::thread([this] { Serve(); });
  }
  ~ScriptedPipe() {
    _stop = true;
    // The writer waits in open() for a reader; a reader of our own lets it return and see _stop.
    int fd = ::open(_path.c_str(), O_RDONLY | O_NONBLOCK);
    _writer.join();
    if (fd >= 0) ::close(fd);
  }
  ScriptedPipe(const ScriptedPipe&) = delete;
  ScriptedPipe& operator=(const ScriptedPipe&) = delete;

  // How many readers have been served so far.
  int Opens() const { return _opens.load(); }

 private:
  void Serve() {
    while (true) {
      int fd = ::open(_path.c_str(), O_WRONLY);
      if (fd < 0) return;
      if (_stop) {
        ::close(fd);
        return;
      }
      std::size_t i = std::min(static_cast<std::size_t>(_opens.load()), _contents.size() - 1);
      const std::string& content = _contents[i];
      ssize_t n = ::write(fd, content.data(), content.size());
      (void)n;
      // The reader cannot see the end of the file before this close, and its descriptor appears
      // once its open() has returned. Waiting for it to appear and then to go makes sure that the
      // next open of ours meets the next reader, not this one (which would read both contents).
      while (!_stop && !ReaderHoldsPipe(1)) std::this_thread::yield();
      ++_opens;  // Counted before the close that lets the reader see the end of the file.
      ::close(fd);
      while (!_stop && ReaderHoldsPipe(0)) std::this_thread::yield();
      if (_stop) return;
    }
  }

  // Whether more descriptors of this process than the writer's own `writerHolds` refer to the pipe.
  bool ReaderHoldsPipe(int writerHolds) const {
    struct stat pipeStat {};
    int holders = 0;
    if (::stat(_path.c_str(), &pipeStat) != 0) return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
      struct stat st {};
      if (::stat(entry.path().c_str(), &st) == 0 && st.st_dev == pipeStat.st_dev &&
          st.st_ino == pipeStat.st_ino) {
        ++holders;
      }
    }
    return holders > writerHolds;
  }

  std::string _path;
  std::vector<std::string> _contents;
  std::atomic<bool> _stop{false};
  std::atomic<int> _opens{0};
  std::thread _writer;
};

}  // namespace testfiles
