#include "bridge/ExecutionAndroidApi.h"

namespace OrvelHot {

void AndroidApi::ExecutionAndroidApi(const std::string& javaClassName, const std::string& methodName,
                                     const player::HostArgs& args) {
  // The handle is released when it leaves this scope, also while an exception passes through.
  player::HostClassHandle handle = player::HostBridge::Open(javaClassName);
  handle.CallStatic(methodName, args);
}

}  // namespace OrvelHot
