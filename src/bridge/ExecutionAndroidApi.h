#pragma once
// Static calls of the app package's host classes for the script layer and the base library
// (the classes and their methods are listed in bridge/HostClasses.h). Each call opens a handle to
// the class, calls the static method with the arguments and releases the handle; a failure (no
// such class or method, or the method threw) is thrown as player::HostError after the handle is
// released. Each call is written to Logger by class and method. Called from the main thread.
#include <string>

#include "player/host/HostBridge.h"
#include "player/host/HostValue.h"

namespace OrvelHot {

class AndroidApi {
 public:
  // "host call <class>.<method>" through Logger (seen only while its switch is on); argument
  // values are never written, they may be the player's texts.
  static void LogCall(const std::string& javaClassName, const std::string& methodName);

  // A method whose result is not used.
  static void ExecutionAndroidApi(const std::string& javaClassName, const std::string& methodName,
                                  const player::HostArgs& args = {});

  // The method's result as a T: std::string, bool, int, player::HostBytes, or the optional text or
  // bytes where null must stay apart from empty. A result of another kind is a HostError.
  template <typename T>
  static T ExecutionAndroidApi(const std::string& javaClassName, const std::string& methodName,
                               const player::HostArgs& args = {}) {
    LogCall(javaClassName, methodName);
    player::HostClassHandle handle = player::HostBridge::Open(javaClassName);
    player::HostValue result = handle.CallStatic(methodName, args);
    return player::HostValueAs<T>(result);
  }
};

}  // namespace OrvelHot
