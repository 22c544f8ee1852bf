#pragma once
// Facts about the device. The desktop player fills them from the machine; tests set them.
// Main thread only.
#include <string>
#include <string_view>

namespace player {

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2
};

struct DeviceInfo {
  std::string deviceModel = "desktop";
  std::string operatingSystem = "Linux";
  std::string operatingSystemFamily = "Linux";
  int systemMemorySize = 0;  // MiB
  int screenWidth = 1280;
  int screenHeight = 720;
  std::string systemLanguage = "English";  // a language name such as "English", "Arabic", "ChineseSimplified"
  NetworkReachability internetReachability = NetworkReachability::ReachableViaLocalAreaNetwork;

  // The system language's number in the platform's list of system languages (Afrikaans 0,
  // Arabic 1, ... English 10, ... ChineseSimplified 40, ChineseTraditional 41, Unknown 42,
  // Hindi 43); a name not in the list is Unknown.
  int SystemLanguageNumber() const;
};

// The number of a system-language name as above.
int SystemLanguageNumber(std::string_view languageName);

class DeviceFacts {
 public:
  static DeviceInfo& Current();
  static void Set(const DeviceInfo& info) { Current() = info; }
  // Reads model, system, memory and language from this machine.
  static DeviceInfo FromThisMachine();
};

}  // namespace player
