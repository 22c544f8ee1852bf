#pragma once
// Whether the full download keeps what arrived and resumes: "resumeFullDownload" of the build
// configuration, true or false (false when absent). With it, the full download writes the data to
// a partial file as it comes and a later attempt, or the next start, asks the CDN only for the rest
// (data/operators/HybridResumableWebDataReader.h); without it, each attempt downloads the whole
// data into memory as it always did. Main thread, once the build configuration is loaded.
#include <string>
#include <vector>

namespace OrvelHybrid {

class ResumeSetting {
 public:
  static constexpr const char* kSetting = "resumeFullDownload";

  static bool Enabled();
  // A line when the setting is there but not true or false; empty otherwise.
  static std::vector<std::string> Problems();
};

}  // namespace OrvelHybrid
