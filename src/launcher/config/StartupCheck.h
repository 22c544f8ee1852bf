#pragma once
// The one check of the configuration a start depends on, made before the launcher scene starts:
// the build configuration, the runtime data asset (its hybrid ID by the content tool's rule) and
// the launcher's text table for the device's language. A start on a configuration the launcher
// cannot use would otherwise hang at its first step, write the local pair outside the data
// folder, or show placeholder texts; with the check it does not begin. The desktop player prints
// the problems and stops (status 2); the launcher component writes them to the engine log and
// does not start.
//
// Each problem is one line naming the key it is about; secret values (keys, vectors, the support
// tenant's values) are never part of a line. Main thread, once the build configuration, the build
// resources, the application folders and the device facts are set up.
#include <string>
#include <vector>

namespace OrvelHybrid {

class StartupCheck {
 public:
  // Every problem found, in the order: build configuration, runtime data, text table. Empty when
  // the launcher can start.
  static std::vector<std::string> Problems();

  static std::vector<std::string> BuildConfigurationProblems();
  static std::vector<std::string> RuntimeDataProblems();
  static std::vector<std::string> TextTableProblems();

  // The most bytes of a "caFile" that are read to find its certificates.
  static constexpr std::size_t kMaxCaFileBytes = std::size_t{4} << 20;
};

}  // namespace OrvelHybrid
