#pragma once
// A fresh temporary directory, removed with everything in it when the object goes. Tests only.
#include <filesystem>
#include <string_view>

namespace testsupport {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return _path; }
  // Writes `content` to Path()/relative (making folders on the way) and returns the full path.
  std::filesystem::path Write(const std::filesystem::path& relative, std::string_view content) const;

 private:
  std::filesystem::path _path;
};

}  // namespace testsupport
