/*
 * Calls host functions by class and method name, and passes texts from the host to components of
 * scene objects. Registered classes sit in a locked map as immutable objects; Open shares one with
 * a handle, and calls run through that handle without the lock. In the other direction SendMessage
 * posts a task to the engine's main thread, where Deliver finds the object and its first receiver
 * with a handler.
 */
#include "player/host/HostBridge.h"

#include <exception>
#include <utility>

#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/Mutex.h"
#include "player/SceneObject.h"
#include "player/host/HostMessageReceiver.h"

namespace player {

namespace {

struct Registry {
  Mutex mutex;
  // Classes are immutable once published: a change makes a new copy, so a handle that holds the
  // old one keeps working and never races with the registry.
  std::map<std::string, std::shared_ptr<const HostClass>> classes GUARDED_BY(mutex);
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

std::atomic<int> g_openHandles{0};
std::atomic<std::uint64_t> g_handlesOpened{0};

}  // namespace

// Expects a class: Release lowers the open count only for a handle that holds one.
HostClassHandle::HostClassHandle(std::shared_ptr<const HostClass> hostClass) : _class(std::move(hostClass)) {
  ++g_openHandles;
  ++g_handlesOpened;
}

// The open count moves along with the class: other is left empty, so its destructor counts nothing
// down.
HostClassHandle::HostClassHandle(HostClassHandle&& other) noexcept : _class(std::move(other._class)) {}

HostClassHandle& HostClassHandle::operator=(HostClassHandle&& other) noexcept {
  if (this != &other) {
    // Gives up the class held so far, with its count, before taking over the other's.
    Release();
    _class = std::move(other._class);
  }
  return *this;
}

HostClassHandle::~HostClassHandle() {
  Release();
}

void HostClassHandle::Release() noexcept {
  // Makes a second release, or the release of a moved-from handle, do nothing; otherwise the count
  // would fall twice.
  if (!_class) return;
  _class.reset();
  --g_openHandles;
}

const std::string& HostClassHandle::ClassName() const {
  static const std::string released;
  return _class ? _class->name : released;
}

HostValue HostClassHandle::CallStatic(const std::string& methodName, std::span<const HostValue> args) const {
  if (!_class) throw HostError("host call " + methodName + " on a released class handle");
  // A method stored with an empty function is treated like a missing one.
  auto it = _class->methods.find(methodName);
  if (it == _class->methods.end() || !it->second) {
    throw HostError("host class " + _class->name + " has no static method " + methodName);
  }
  try {
    // Whatever the method throws leaves as a HostError naming class and method. Nested calls add
    // up: if A.f calls B.g through the bridge and that throws "boom", the inner call reports "B.g
    // threw: boom" and the outer one "A.f: B.g threw: boom".
    return it->second(args);
  } catch (const HostError& e) {
    throw HostError(_class->name + "." + methodName + ": " + e.what());
  } catch (const std::exception& e) {
    throw HostError(_class->name + "." + methodName + " threw: " + e.what());
  } catch (...) {
    throw HostError(_class->name + "." + methodName + " threw");
  }
}

void HostBridge::RegisterClass(HostClass hostClass) {
  Registry& r = GetRegistry();
  auto published = std::make_shared<const HostClass>(std::move(hostClass));
  MutexLock lock(r.mutex);
  // Replaces the whole class, including methods added by RegisterMethod; handles already open keep
  // calling the old one.
  r.classes[published->name] = std::move(published);
}

void HostBridge::RegisterMethod(const std::string& className, const std::string& methodName,
                                HostMethod method) {
  Registry& r = GetRegistry();
  // Held from reading the old class to storing its changed copy, so that two threads adding
  // methods to one class do not lose either.
  MutexLock lock(r.mutex);
  HostClass updated;
  updated.name = className;
  if (auto it = r.classes.find(className); it != r.classes.end()) updated = *it->second;
  updated.methods[methodName] = std::move(method);
  r.classes[className] = std::make_shared<const HostClass>(std::move(updated));
}

void HostBridge::UnregisterClass(const std::string& className) {
  Registry& r = GetRegistry();
  MutexLock lock(r.mutex);
  r.classes.erase(className);
}

void HostBridge::Reset() {
  Registry& r = GetRegistry();
  MutexLock lock(r.mutex);
  // Open handles keep their classes, and both handle counts stay as they are.
  r.classes.clear();
}

bool HostBridge::HasClass(const std::string& className) {
  Registry& r = GetRegistry();
  MutexLock lock(r.mutex);
  return r.classes.count(className) != 0;
}

bool HostBridge::HasMethod(const std::string& className, const std::string& methodName) {
  Registry& r = GetRegistry();
  MutexLock lock(r.mutex);
  auto it = r.classes.find(className);
  return it != r.classes.end() && it->second->methods.count(methodName) != 0;
}

HostClassHandle HostBridge::Open(const std::string& className) {
  std::shared_ptr<const HostClass> found;
  {
    Registry& r = GetRegistry();
    MutexLock lock(r.mutex);
    if (auto it = r.classes.find(className); it != r.classes.end()) found = it->second;
  }
  if (!found) throw HostError("no host class " + className);
  return HostClassHandle(std::move(found));
}

HostValue HostBridge::CallStatic(const std::string& className, const std::string& methodName,
                                 std::span<const HostValue> args) {
  // Each call opens a handle of its own and so raises HandlesOpened by one. The handle keeps the
  // class alive even if the method unregisters it.
  HostClassHandle handle = Open(className);
  return handle.CallStatic(methodName, args);
}

int HostBridge::OpenHandles() {
  return g_openHandles.load();
}

std::uint64_t HostBridge::HandlesOpened() {
  return g_handlesOpened.load();
}

void HostBridge::SendMessage(const std::string& objectName, const std::string& methodName,
                             const std::string& text) {
  if (!Engine::HasCurrent()) {
    EngineLog::Warning("host message " + methodName + " to " + objectName + " dropped: no engine is running");
    return;
  }
  // The task holds copies, as the caller's strings may be gone when it runs. The object is looked
  // up only then, not at sending.
  Engine::Current().MainThread().Post(
      [objectName, methodName, text] { HostBridge::Deliver(objectName, methodName, text); });
}

void HostBridge::Deliver(const std::string& objectName, const std::string& methodName,
                         const std::string& text) {
  SceneObject* object = Engine::HasCurrent() ? Engine::Current().Find(objectName) : nullptr;
  if (!object) {
    EngineLog::Warning("host message " + methodName + ": no active scene object named " + objectName);
    return;
  }
  // Collected first: a handler may add or remove components of its object.
  std::vector<HostMessageReceiver*> receivers;
  for (const auto& component : object->Components()) {
    if (auto* receiver = dynamic_cast<HostMessageReceiver*>(component.get())) receivers.push_back(receiver);
  }
  for (HostMessageReceiver* receiver : receivers) {
    if (!receiver->HasHandler(methodName)) continue;
    try {
      receiver->Receive(methodName, text);
    } catch (const std::exception& e) {
      EngineLog::Exception("host message " + methodName + " to " + objectName +
                           ": handler threw: " + e.what());
    }
    // The first receiver with a handler ends the search even if it threw, so a message is handled
    // at most once.
    return;
  }
  EngineLog::Warning("host message " + methodName + ": scene object " + objectName +
                     " has no receiver for it");
}

}  // namespace player
