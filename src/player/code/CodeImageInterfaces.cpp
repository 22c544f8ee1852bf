/*
 * Keeps a process-wide map from interface name to table pointer, with one mutex guarding every
 * access.
 */
#include "player/code/CodeImageInterfaces.h"

#include <map>

#include "player/Mutex.h"

namespace player {

namespace {
struct Registry {
  Mutex mutex;
  std::map<std::string, const void*> tables GUARDED_BY(mutex);
};
Registry& GetRegistry() {
  static Registry registry;
  return registry;
}
}  // namespace

void CodeImageInterfaces::Register(const std::string& name, const void* table) {
  Registry& r = GetRegistry();
  MutexLock lock(r.mutex);
  r.tables[name] = table;
}

// The lock covers only the lookup; the caller uses the returned pointer after it is released.
const void* CodeImageInterfaces::Find(const std::string& name) {
  Registry& r = GetRegistry();
  MutexLock lock(r.mutex);
  auto it = r.tables.find(name);
  return it == r.tables.end() ? nullptr : it->second;
}

// Sorted by name, as std::map iterates, not in registration order.
std::vector<std::string> CodeImageInterfaces::Names() {
  Registry& r = GetRegistry();
  MutexLock lock(r.mutex);
  std::vector<std::string> names;
  for (const auto& [name, table] : r.tables) names.push_back(name);
  return names;
}

}  // namespace player
