/*
 * Asks the host for the shop country code on each call and returns its text unchanged.
 */
#include "bridge/platform/PaymentManager_Split.h"

#include "bridge/HostClasses.h"
#include "bridge/ExecutionAndroidApi.h"

std::string PaymentManager_Split::GetGoogleAccountCountry() {
  return OrvelHot::AndroidApi::ExecutionAndroidApi<std::string>(
      OrvelHot::HostClasses::GoogleBridge, OrvelHot::HostMethods::GetGoogleShopCountryCode);
}
