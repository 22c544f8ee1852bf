#pragma once
// Small file primitives shared by the hash and file helpers: whole-file reads that go to the end
// of the stream (so files whose size is not known in advance, like pipes, read correctly), chunked
// visits for hashing, and a byte copy written through player::FileSystem. Failures throw
// std::system_error with the path in the text; files are closed before a failure leaves.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace OrvelHot::file_streams {

// Calls `visit` with consecutive pieces of the file's content, in order.
void VisitFile(const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& visit);

std::vector<std::uint8_t> ReadAll(const std::string& path);

// Copies the content of `from` to `to`, replacing `to` in one step (FileSystem::WriteAtomically).
// The source is opened before the target is touched, and copying a file onto itself is refused.
void Copy(const std::string& from, const std::string& to);

}  // namespace OrvelHot::file_streams
