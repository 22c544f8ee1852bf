#pragma once
// The bridge to the host classes that the app package carries: a registry of host classes by
// their full name, each with static methods, and the channel on which the host sends messages to
// named scene objects.
//
// A static call opens a class handle, calls the method and releases the handle, also when the
// method throws; a missing class or method, or a method that throws, reaches the caller as a
// HostError. The handles are counted so that their release can be checked.
//
// Who registers: the desktop program registers its default host at start, tests register their
// own classes. Registering, calling and counting are thread-safe (methods run on the calling
// thread, outside the registry's lock); SendMessage may be called from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "player/host/HostValue.h"

namespace player {

// A static method of a host class: the call's arguments in, the result (none for a void method)
// out. Throwing is how a host method reports its failure.
using HostMethod = std::function<HostValue(std::span<const HostValue> args)>;

struct HostClass {
  std::string name;
  std::map<std::string, HostMethod> methods;
};

// An open handle to one host class; released when it goes out of scope. Move-only; a moved-from
// handle holds nothing and releases nothing.
class HostClassHandle {
 public:
  HostClassHandle(HostClassHandle&& other) noexcept;
  HostClassHandle& operator=(HostClassHandle&& other) noexcept;
  HostClassHandle(const HostClassHandle&) = delete;
  HostClassHandle& operator=(const HostClassHandle&) = delete;
  ~HostClassHandle();

  const std::string& ClassName() const;
  // Calls the static method; throws HostError for a missing method or when the method throws.
  HostValue CallStatic(const std::string& methodName, std::span<const HostValue> args = {}) const;

 private:
  friend class HostBridge;
  explicit HostClassHandle(std::shared_ptr<const HostClass> hostClass);
  void Release() noexcept;

  std::shared_ptr<const HostClass> _class;
};

class HostBridge {
 public:
  // Adds or replaces the class of that name (a class holds every method registered under it).
  static void RegisterClass(HostClass hostClass);
  // Adds or replaces one method, creating its class when needed.
  static void RegisterMethod(const std::string& className, const std::string& methodName, HostMethod method);
  static void UnregisterClass(const std::string& className);
  // Forgets every class (tests). Open handles keep the class they were opened on.
  static void Reset();
  static bool HasClass(const std::string& className);
  static bool HasMethod(const std::string& className, const std::string& methodName);

  // Opens a handle to the class; throws HostError when no class of that name is registered.
  static HostClassHandle Open(const std::string& className);
  // Open, call, release: the one-call form.
  static HostValue CallStatic(const std::string& className, const std::string& methodName,
                              std::span<const HostValue> args = {});

  // Handles open right now, and handles opened since the process started.
  static int OpenHandles();
  static std::uint64_t HandlesOpened();

  // A message from the host to the active scene object `objectName`: from any thread, it is posted
  // to the current engine's main-thread context and delivered there in a later drain to the
  // handler `methodName` of a HostMessageReceiver on that object. No such object or handler, or
  // no engine running, is an engine-log warning. The engine must outlive the calling threads.
  static void SendMessage(const std::string& objectName, const std::string& methodName,
                          const std::string& text);

 private:
  static void Deliver(const std::string& objectName, const std::string& methodName, const std::string& text);
};

}  // namespace player
