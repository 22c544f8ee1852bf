// hybrid-pack inspect [--config BUILD_CONFIG] FILE: prints the record held by a record file as
// JSON; with a build configuration the file is a stored-form (encrypted) one.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "PackError.h"
#include "StoredFormCipher.h"
#include "data/changelist/RecordJson.h"

namespace hybrid_pack {

namespace {

constexpr const char* kUsage =
    "usage: hybrid-pack inspect [--config BUILD_CONFIG] FILE\n"
    "\n"
    "Prints the record in FILE, a plain-form (not encrypted) record file such as a manifest or a\n"
    "change list, as JSON: {\"type\": class, \"assembly\": library, \"fields\": {...}}.\n"
    "With --config, FILE is in stored form (such as a CDN \"m\" or a package \"__orvm\") and is\n"
    "first decrypted with the configuration's \"dataKey\" and \"dataIV\".\n"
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

// The plain bytes of the record file: as read, or decrypted when a build configuration is given.
// On failure `error` holds the whole message.
std::optional<std::vector<std::uint8_t>> LoadPlainBytes(const std::string& path,
                                                        const std::optional<std::string>& config,
                                                        std::string& error) {
  auto bytes = ReadFile(path, error);
  if (!bytes) {
    error = "cannot open " + path + ": " + error;
    return std::nullopt;
  }
  if (!config) return bytes;
  try {
    return StoredFormCipher::FromBuildConfig(*config).Decrypt(*bytes, path);
  } catch (const PackError& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace

int InspectCommand(CommandArgs args) {
  std::optional<std::string> path;
  std::optional<std::string> config;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((arg == "--config" && i + 1 < args.size()) || arg.starts_with("--config=")) {
      if (config) {
        std::fprintf(stderr, "hybrid-pack inspect: --config is given more than once\n%s", kUsage);
        return 2;
      }
      config = arg == "--config" ? std::string(args[++i]) : std::string(arg.substr(9));
      continue;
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
  const auto bytes = LoadPlainBytes(*path, config, error);
  if (!bytes) {
    std::fprintf(stderr, "hybrid-pack inspect: %s\n", error.c_str());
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
