#pragma once
// Facts about the device. The desktop player fills them from the machine; tests set them.
// Main thread only.
#include <string>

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
};

class DeviceFacts {
 public:
  static DeviceInfo& Current();
  static void Set(const DeviceInfo& info) { Current() = info; }
  // Reads model, system, memory and language from this machine.
  static DeviceInfo FromThisMachine();
};

}  // namespace player
