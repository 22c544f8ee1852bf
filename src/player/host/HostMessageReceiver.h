#pragma once
// The scene component that takes the host's messages for its object: named handlers, each taking
// the message's one text. HostBridge::SendMessage delivers to the first receiver on the named
// object that has a handler of the message's method name. Components that answer the host may
// derive from it and register their handlers in their constructor or Awake. Main thread only.
#include <functional>
#include <map>
#include <string>

#include "player/SceneComponent.h"

namespace player {

class HostMessageReceiver : public SceneComponent {
 public:
  using Handler = std::function<void(const std::string& text)>;

  HostMessageReceiver() = default;
  ~HostMessageReceiver() override;

  // Adds or replaces the handler of `methodName`; an empty handler removes it.
  void SetHandler(const std::string& methodName, Handler handler);
  void RemoveHandler(const std::string& methodName);
  bool HasHandler(const std::string& methodName) const;
  // Calls the handler of `methodName` with `text`; false when there is none. What the handler
  // throws reaches the caller.
  bool Receive(const std::string& methodName, const std::string& text);

 private:
  std::map<std::string, Handler> _handlers;
};

}  // namespace player
