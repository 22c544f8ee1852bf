#pragma once
// The platform half of the script layer's Lua helper: settings and vibration have no host call on
// this platform. Main thread only.
class LuaHelper_Split {
 public:
  static void JumpToNotificationSetting() {}
  static void SetVibrator(int /*Intensity*/, int /*millsSeconds*/, int /*amplitude*/) {}
};
