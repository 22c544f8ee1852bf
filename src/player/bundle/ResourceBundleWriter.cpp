#include "player/bundle/ResourceBundleWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace player {

ResourceBundleWriter& ResourceBundleWriter::Add(BundleAssetKind kind, const std::string& name,
                                                std::vector<std::uint8_t> payload) {
  if (name.empty()) throw std::invalid_argument("an asset needs a name");
  for (const auto& record : _records)
    if (record.name == name) throw std::invalid_argument("repeated asset name " + name);
  _records.push_back(
      BundleRecord{kind, name, std::make_shared<const std::vector<std::uint8_t>>(std::move(payload))});
  return *this;
}

ResourceBundleWriter& ResourceBundleWriter::AddTextAsset(const std::string& name,
                                                         std::vector<std::uint8_t> bytes) {
  return Add(BundleAssetKind::TextAsset, name, std::move(bytes));
}

ResourceBundleWriter& ResourceBundleWriter::AddTextAsset(const std::string& name, const std::string& text) {
  return Add(BundleAssetKind::TextAsset, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

ResourceBundleWriter& ResourceBundleWriter::AddScene(const std::string& name, const SceneDescription& scene) {
  const std::string json = scene.ToJson();
  return Add(BundleAssetKind::Scene, name, std::vector<std::uint8_t>(json.begin(), json.end()));
}

ResourceBundleWriter& ResourceBundleWriter::AddObjectTemplate(const std::string& name,
                                                              const ObjectDescription& object) {
  const std::string json = object.ToJson();
  return Add(BundleAssetKind::ObjectTemplate, name, std::vector<std::uint8_t>(json.begin(), json.end()));
}

std::vector<std::uint8_t> ResourceBundleWriter::ToBytes() const {
  return BundleFormat::Serialize(_records);
}

void ResourceBundleWriter::WriteToFile(const std::string& path) const {
  const std::vector<std::uint8_t> bytes = ToBytes();
  static std::atomic<unsigned> counter{0};
  const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + temp);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::system_error error(errno, std::generic_category(), "cannot write " + temp);
      ::close(fd);
      ::unlink(temp.c_str());
      throw error;
    }
    done += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  const int syncErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    std::system_error error(synced ? errno : syncErrno, std::generic_category(), "cannot finish " + temp);
    ::unlink(temp.c_str());
    throw error;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::system_error error(errno, std::generic_category(), "cannot rename " + temp + " to " + path);
    ::unlink(temp.c_str());
    throw error;
  }
}

}  // namespace player
