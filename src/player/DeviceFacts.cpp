/*
 * Keeps one process-wide set of device facts, can build a fresh set from the system, and turns
 * language names into numbers. FromThisMachine only returns its result; it reaches Current() when
 * a caller passes it to Set. Whatever cannot be read keeps the default from DeviceInfo.
 */
#include "player/DeviceFacts.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

namespace player {

DeviceInfo& DeviceFacts::Current() {
  static DeviceInfo info;
  return info;
}

DeviceInfo DeviceFacts::FromThisMachine() {
  DeviceInfo info;
  utsname name{};
  if (uname(&name) == 0) {
    info.deviceModel = name.machine;
    info.operatingSystem = std::string(name.sysname) + " " + name.release;
    info.operatingSystemFamily = name.sysname;
  }
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  // sysconf gives -1 for an unknown value, and the size then stays 0. The product is taken in 64
  // bits: 4194304 pages of 4096 bytes are 16384 MiB.
  if (pages > 0 && pageSize > 0)
    info.systemMemorySize = static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
  // LANG=ar_EG.UTF-8 and the like name the language.
  static const std::map<std::string, std::string> kLanguages = {
      {"ar", "Arabic"},  {"de", "German"},     {"en", "English"},          {"es", "Spanish"},
      {"fa", "Persian"}, {"fr", "French"},     {"it", "Italian"},          {"ja", "Japanese"},
      {"ko", "Korean"},  {"pt", "Portuguese"}, {"ru", "Russian"},          {"th", "Thai"},
      {"tr", "Turkish"}, {"vi", "Vietnamese"}, {"zh", "ChineseSimplified"}};
  if (const char* lang = std::getenv("LANG")) {
    // Only the first two characters count, so "de_AT" finds German; "C" or an empty value finds
    // nothing and leaves English.
    auto it = kLanguages.find(std::string(lang).substr(0, 2));
    if (it != kLanguages.end()) info.systemLanguage = it->second;
  }
  return info;
}

int SystemLanguageNumber(std::string_view languageName) {
  // In the platform's order: a name's number is its position.
  static constexpr std::string_view kNames[] = {
      "Afrikaans",
      "Arabic",
      "Basque",
      "Belarusian",
      "Bulgarian",
      "Catalan",
      "Chinese",
      "Czech",
      "Danish",
      "Dutch",
      "English",
      "Estonian",
      "Faroese",
      "Finnish",
      "French",
      "German",
      "Greek",
      "Hebrew",
      "Hungarian",
      "Icelandic",
      "Indonesian",
      "Italian",
      "Japanese",
      "Korean",
      "Latvian",
      "Lithuanian",
      "Norwegian",
      "Polish",
      "Portuguese",
      "Romanian",
      "Russian",
      "SerboCroatian",
      "Slovak",
      "Slovenian",
      "Spanish",
      "Swedish",
      "Thai",
      "Turkish",
      "Ukrainian",
      "Vietnamese",
      "ChineseSimplified",
      "ChineseTraditional",
      "Unknown",
      "Hindi",
  };
  // The match is exact, including case. "Persian", which FromThisMachine can set, is not in the
  // table and so gives 42, the position of "Unknown".
  for (std::size_t i = 0; i < std::size(kNames); ++i)
    if (kNames[i] == languageName) return static_cast<int>(i);
  return 42;
}

int DeviceInfo::SystemLanguageNumber() const {
  return player::SystemLanguageNumber(systemLanguage);
}

}  // namespace player
