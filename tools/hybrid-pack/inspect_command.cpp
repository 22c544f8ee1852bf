// hybrid-pack inspect [--config BUILD_CONFIG] FILE: prints the record held by a record file as
// JSON; with a build configuration the file is a stored-form (encrypted) one.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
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
    "first decrypted with the configuration's \"dataKey\" and \"dataIV\". FILE is read up to\n"
    "64 MiB, more than any record file holds; a larger one is refused.\n"
    "Exit status: 0 printed, 1 the file cannot be read as a record, 2 bad usage.\n";

// Record files are small (manifests, change lists); a larger input is refused before it is
// read whole, whatever kind of file it is (a device such as /dev/zero has no end at all).
constexpr std::size_t kMaxInputBytes = 64 * 1024 * 1024;

std::vector<std::uint8_t> ReadBounded(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw PackError("cannot open " + path + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[64 * 1024];
  std::size_t n = 0;
  bool tooLarge = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (n > kMaxInputBytes - bytes.size()) {
      tooLarge = true;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (tooLarge)
    throw PackError(path + " is larger than " + std::to_string(kMaxInputBytes >> 20) +
                    " MiB, more than any record file");
  if (failed) throw PackError("cannot read " + path + ": read error");
  return bytes;
}

int Inspect(CommandArgs args) {
  std::optional<std::string> path;
  std::optional<std::string> config;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if ((arg == "--config" && i + 1 < args.size()) || arg.starts_with("--config=")) {
      if (config) throw UsageError("--config is given more than once");
      config = arg == "--config" ? std::string(args[++i]) : std::string(arg.substr(9));
      continue;
    }
    if (arg.starts_with("-") || path) throw UsageError("unexpected argument '" + std::string(arg) + "'");
    path = std::string(arg);
  }
  if (!path) throw UsageError("no record file given");
  std::vector<std::uint8_t> bytes = ReadBounded(*path);
  // With a build configuration the file is in stored form: decrypted first.
  if (config) bytes = StoredFormCipher::FromBuildConfig(*config).Decrypt(bytes, *path);
  std::string error;
  const auto json = ChangeList::RecordJson::FromBytes(bytes, error);
  if (!json) throw PackError(*path + " is not a readable record file: " + error);
  std::fputs(json->c_str(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

}  // namespace

int InspectCommand(CommandArgs args) {
  return RunCommand("inspect", kUsage, &Inspect, args);
}

}  // namespace hybrid_pack
