#pragma once
// The platform half of the script layer's payment manager: the store account's country. Main
// thread only.
#include <string>

class PaymentManager_Split {
 public:
  // The host's answer; a host error (player::HostError) reaches the caller.
  static std::string GetGoogleAccountCountry();
  static std::string GetAppStoreAccountCountry() { return ""; }
  static void CheckAppStore(bool /*openPayCheck*/) {}
};
