// hybrid-pack inspect FILE: prints the record held by a plain-form file as JSON.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "data/changelist/RecordJson.h"

namespace hybrid_pack {

namespace {

constexpr const char* kUsage =
    "usage: hybrid-pack inspect FILE\n"
    "\n"
    "Prints the record in FILE, a plain-form (not encrypted) record file such as a manifest or a\n"
    "change list, as JSON: {\"type\": class, \"assembly\": library, \"fields\": {...}}.\n"
    "Exit status: 0 printed, 1 the file cannot be read as a record, 2 bad usage.\n";

std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[64 * 1024];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "read error";
    return std::nullopt;
  }
  return bytes;
}

// The plain bytes of the record file. Stored-form (encrypted) files will be decrypted here once
// inspect takes a build configuration (--config BUILD_CONFIG); today only plain files are read.
std::optional<std::vector<std::uint8_t>> LoadPlainBytes(const std::string& path, std::string& error) {
  return ReadFile(path, error);
}

}  // namespace

int InspectCommand(CommandArgs args) {
  std::optional<std::string> path;
  for (const auto arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg.starts_with("-") || path) {
      std::fprintf(stderr, "hybrid-pack inspect: unexpected argument '%.*s'\n%s",
                   static_cast<int>(arg.size()), arg.data(), kUsage);
      return 2;
    }
    path = std::string(arg);
  }
  if (!path) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string error;
  const auto bytes = LoadPlainBytes(*path, error);
  if (!bytes) {
    std::fprintf(stderr, "hybrid-pack inspect: cannot open %s: %s\n", path->c_str(), error.c_str());
    return 1;
  }
  const auto json = ChangeList::RecordJson::FromBytes(*bytes, error);
  if (!json) {
    std::fprintf(stderr, "hybrid-pack inspect: %s is not a readable record file: %s\n", path->c_str(),
                 error.c_str());
    return 1;
  }
  std::fputs(json->c_str(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace hybrid_pack
