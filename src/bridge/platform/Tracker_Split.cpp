/*
 * Sends advertising conversions to one host class, handing the arguments over in the order the
 * methods take them.
 */
#include "bridge/platform/Tracker_Split.h"

#include "bridge/HostClasses.h"
#include "bridge/ExecutionAndroidApi.h"

// Stops the build if the name in the header and the one in HostClasses differ in any character.
static_assert(std::string_view(Tracker_Split::ADWORKS_JAVA_CLASS) ==
              OrvelHot::HostClasses::GoogleAdWordsTracker);

void Tracker_Split::PostAdwroksEventConversion(const std::string& convId, const std::string& eventlable,
                                               const std::string& eventVal, bool repeat) {
  // The flag travels as the integer 1 or 0, not as a boolean, so the host method must take a
  // number there.
  OrvelHot::AndroidApi::ExecutionAndroidApi(ADWORKS_JAVA_CLASS, OrvelHot::HostMethods::sendEventConversion,
                                            {convId, eventlable, eventVal, repeat ? 1 : 0});
}

void Tracker_Split::PostAdworkdsRemarketConversion(const std::string& convId, const std::string& extData) {
  OrvelHot::AndroidApi::ExecutionAndroidApi(ADWORKS_JAVA_CLASS, OrvelHot::HostMethods::sendRemarketConversion,
                                            {convId, extData});
}
