#pragma once
// Error reports: every failure the player sees is queued as a web form and sent, one form per
// half second, to "ssoCBundleError" of an SSO server that passed the probe, switching servers on
// connection and protocol errors. A form is kept until it has been delivered. The poster lives on
// a scene object of its own that survives scene changes. Main thread only.
#include <deque>
#include <functional>
#include <string>

#include "player/Routine.h"
#include "player/SceneComponent.h"
#include "player/net/WebForm.h"

namespace OrvelHybrid {

class HybridErrorPoster final : public player::SceneComponent {
 public:
  // The detail record sent as JSON in "e_t", members in this order.
  struct JsonObject {
    std::string d;  // UTC now, "yyyy-MM-dd HH-mm-ss-fff"
    std::string e;
    std::string x;
    std::string h;
    std::string s;  // "<operating system>@@<family>"
    int n = 0;      // network reachability
    float t = 0;    // real time since start
    std::string ToJson() const;
  };

  // The live poster, made (on a surviving object "HybridErrorPoster") when there is none.
  static HybridErrorPoster& Instance();
  static bool HasInstance() { return _instance != nullptr; }
  static player::WebForm FillinForm(int type, const std::string& userID, const std::string& error,
                                    const std::string& errorExtend);
  static void PostError(int type, const std::string& userID, const std::string& error,
                        const std::string& errorExtend);
  static void StartService();
  static void Finished();

  // How the device id is read for "d_id"; the launcher sets the identity rule. When it throws or
  // is unset, the report carries "" and is still queued.
  static void SetDeviceIdSource(std::function<std::string()> source);

  std::size_t QueuedForms() const { return _forms.size(); }

 protected:
  void OnDestroy() override;

 private:
  player::Routine Service();

  static HybridErrorPoster* _instance;
  std::deque<player::WebForm> _forms;
  bool _destroyOnFinish = false;
};

}  // namespace OrvelHybrid
