#pragma once
// Drives the engine's web requests: one libcurl multi handle per Engine, stepped by a frame pump
// (once per frame, before component updates) and waited on by the engine's idle wait, which blocks
// on the transfers' sockets so a desktop frame loop wakes as soon as data arrives. Main thread only.
//
// Made on first use by WebRequest::Send() for the current engine and owned by that engine's pump
// registration; each request in flight also holds it, so a request released after its engine is
// gone still detaches cleanly. Transfers left when the engine goes away are never completed.
#include <curl/curl.h>

#include <map>
#include <memory>

namespace player {

class Engine;
class WebRequest;

class WebRequestPump {
 public:
  // The pump of Engine::Current(); registers it with that engine the first time.
  static std::shared_ptr<WebRequestPump> ForCurrentEngine();

  WebRequestPump();
  ~WebRequestPump();
  WebRequestPump(const WebRequestPump&) = delete;
  WebRequestPump& operator=(const WebRequestPump&) = delete;

  void Add(WebRequest& request, CURL* easy);
  // Takes a transfer out (done or not); unknown handles are ignored.
  void Remove(CURL* easy) noexcept;
  std::size_t ActiveTransfers() const { return _active.size(); }

  // Moves every transfer on and completes those that ended.
  void Pump();
  // Blocks up to `milliseconds` for socket activity of the transfers and moves them on; those that
  // ended are completed by the next Pump(). With no transfers it sleeps that long, except for the
  // 1 ms nudge of a test loop on virtual time, which only yields.
  void Wait(int milliseconds);

 private:
  CURLM* _multi = nullptr;
  std::map<CURL*, WebRequest*> _active;
};

}  // namespace player
