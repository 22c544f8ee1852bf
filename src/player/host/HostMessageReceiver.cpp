/*
 * Keeps a map from method name to handler and runs the one that a message names. An empty handler
 * is never stored, so a handler found in the map can be called without a further check.
 */
#include "player/host/HostMessageReceiver.h"

#include <utility>

namespace player {

HostMessageReceiver::~HostMessageReceiver() = default;

void HostMessageReceiver::SetHandler(const std::string& methodName, Handler handler) {
  // Storing an empty function would make HasHandler answer true and Receive throw
  // std::bad_function_call.
  if (!handler) {
    _handlers.erase(methodName);
    return;
  }
  _handlers[methodName] = std::move(handler);
}

void HostMessageReceiver::RemoveHandler(const std::string& methodName) {
  _handlers.erase(methodName);
}

bool HostMessageReceiver::HasHandler(const std::string& methodName) const {
  return _handlers.count(methodName) != 0;
}

bool HostMessageReceiver::Receive(const std::string& methodName, const std::string& text) {
  auto it = _handlers.find(methodName);
  if (it == _handlers.end()) return false;
  // A copy: the handler may replace or remove itself while it runs.
  Handler handler = it->second;
  handler(text);
  return true;
}

}  // namespace player
