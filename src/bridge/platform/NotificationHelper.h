#pragma once
// Whether the player allows the game's notifications, as the host knows it. Main thread only.
class NotificationHelper {
 public:
  // The host's answer; a host error (player::HostError) reaches the caller.
  static bool IsNotificationOpen();
};
