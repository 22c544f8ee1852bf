/*
 * Turns a bundle file into parsed assets in two stages: ReadFile() loads and checks the bytes,
 * then Decode() splits them with BundleFormat::Parse() and parses each description. A failure at
 * either stage returns no contents at all, so a caller does not see a partly decoded bundle.
 */
#include "player/bundle/BundleContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace player {

namespace {

std::optional<BundleContents> Refuse(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return std::nullopt;
}

// Closes the descriptor on every way out.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::optional<BundleContents> BundleContents::Decode(std::span<const std::uint8_t> bytes, std::string* why) {
  auto records = BundleFormat::Parse(bytes, why);
  if (!records) return std::nullopt;
  BundleContents contents;
  contents.entries.reserve(records->size());
  for (auto& record : *records) {
    Entry entry;
    entry.kind = record.kind;
    entry.name = record.name;
    // Parse() sets a payload on each record it returns, an empty vector for length 0, so this
    // dereference needs no null test.
    const auto& payload = *record.payload;
    const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    try {
      switch (record.kind) {
        case BundleAssetKind::TextAsset:
          // Shares the record's buffer instead of copying it.
          entry.bytes = record.payload;
          break;
        case BundleAssetKind::Scene:
          entry.scene = std::make_shared<const SceneDescription>(SceneDescription::FromJson(text));
          break;
        case BundleAssetKind::ObjectTemplate:
          entry.object = std::make_shared<const ObjectDescription>(ObjectDescription::FromJson(text));
          break;
      }
    } catch (const SceneDescriptionError& e) {
      return Refuse(why, "asset " + record.name + ": " + e.what());
    }
    contents.entries.push_back(std::move(entry));
  }
  return contents;
}

std::optional<BundleContents> BundleContents::ReadFile(const std::string& path, std::uint32_t crc,
                                                       std::uint64_t offset, std::string* why) {
  FileCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return Refuse(why, std::string("cannot open: ") + std::strerror(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return Refuse(why, "not a regular file");
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (offset > size) return Refuse(why, "offset past the end of the file");
  // The offset test above must come first: it keeps this unsigned subtraction from wrapping round
  // to a huge size.
  if (size - offset > kMaxFileBytes) return Refuse(why, "file too large");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size - offset));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pread may deliver fewer bytes than asked, so each pass continues where the last one ended:
    // with offset 100 and 40 bytes done, it reads from 140. An interrupted call is simply
    // repeated.
    ssize_t n = ::pread(file.fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Refuse(why, std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) return Refuse(why, "the file shrank while it was read");
    done += static_cast<std::size_t>(n);
  }
  // The checksum covers only the bytes from the offset on, and is compared before they are parsed.
  if (crc != 0 && BundleFormat::Crc32(bytes) != crc) return Refuse(why, "CRC-32 differs");
  return Decode(bytes, why);
}

}  // namespace player
