#include "bridge/ExecutionAndroidApi.h"

#include "data/util/Logger.h"

namespace OrvelHot {

void AndroidApi::LogCall(const std::string& javaClassName, const std::string& methodName) {
  if (Logger::Available()) Logger::Log("host call " + javaClassName + "." + methodName);
}

void AndroidApi::ExecutionAndroidApi(const std::string& javaClassName, const std::string& methodName,
                                     const player::HostArgs& args) {
  LogCall(javaClassName, methodName);
  // The handle is released when it leaves this scope, also while an exception passes through.
  player::HostClassHandle handle = player::HostBridge::Open(javaClassName);
  handle.CallStatic(methodName, args);
}

}  // namespace OrvelHot
