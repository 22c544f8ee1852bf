#pragma once
// Error reports: every failure the player sees is queued as a web form and sent, one form per
// half second, to "ssoCBundleError" of an SSO server that passed the probe, switching servers on
// connection and protocol errors. A form is kept until it has been delivered. The poster lives on
// a scene object of its own that survives scene changes. Once KeepQueueIn named a file, the queue
// is also kept there (ReportQueueFile): a report is stored when it is queued and removed when a
// server accepted it, and the reports an earlier run left are queued first. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "player/Routine.h"
#include "player/SceneComponent.h"
#include "player/net/WebForm.h"

namespace OrvelHybrid {

class ReportQueueFile;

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

  // Keeps the queue in the file at `path` from now on (the launcher names one in the persistent
  // data folder): the reports stored there by an earlier run are queued before any other, and the
  // reports queued so far are stored. The same path again changes nothing (the launcher scene may
  // start more than once in a process); an empty path keeps the queue in memory only.
  static void KeepQueueIn(const std::string& path);

  // How the device id is read for "d_id"; the launcher sets the identity rule. When it throws or
  // is unset, the report carries "" and is still queued.
  static void SetDeviceIdSource(std::function<std::string()> source);

  std::size_t QueuedForms() const { return _forms.size(); }

 protected:
  void OnDestroy() override;

 private:
  player::Routine Service();

  // A queued form and, when the queue is kept in a file, its entry there.
  struct Queued {
    player::WebForm form;
    std::optional<std::uint64_t> stored;
  };
  static std::unique_ptr<ReportQueueFile>& Store();

  static HybridErrorPoster* _instance;
  std::deque<Queued> _forms;
  bool _destroyOnFinish = false;
};

}  // namespace OrvelHybrid
