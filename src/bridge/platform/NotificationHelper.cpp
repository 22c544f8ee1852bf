/*
 * Asks the host whether notifications are allowed; nothing is cached, so each call sees the
 * current answer.
 */
#include "bridge/platform/NotificationHelper.h"

#include "bridge/HostClasses.h"
#include "bridge/ExecutionAndroidApi.h"

bool NotificationHelper::IsNotificationOpen() {
  return OrvelHot::AndroidApi::ExecutionAndroidApi<bool>(OrvelHot::HostClasses::NotificationBridge,
                                                         OrvelHot::HostMethods::isNotificationOpen);
}
