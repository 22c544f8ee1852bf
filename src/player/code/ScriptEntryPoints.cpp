/*
 * Keeps callable script members by image, class and member name and runs them for base code.
 * Registrations, from C++ or through the C table, end in Store. A ScriptClass holds only names:
 * each call looks the member up, checks its shape and runs a copy of it. A test start also gets a
 * numbered sink, and Deliver uses that number to bring results back to the caller. Members and
 * sinks share one mutex, which is released before a member or a result handler is called.
 */
#include "player/code/ScriptEntryPoints.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <tuple>
#include <variant>

#include "player/BuildConfiguration.h"
#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/Mutex.h"
#include "player/code/CodeImageInterfaces.h"

namespace player {

namespace {

using Member =
    std::variant<ScriptEntryPoints::TextListGetter, ScriptEntryPoints::TestStart, ScriptEntryPoints::Action>;
using Key = std::tuple<std::string, std::string, std::string>;  // image, class, member

// Where the results of one started test go while it is the member's latest.
struct Sink {
  ScriptClass::ResultFunction result;
  // Indexes from 0 to count - 1 are accepted: with 3 texts, 2 is delivered and 3 is dropped.
  int count = 0;
};

struct Registry {
  Mutex mutex;
  std::map<Key, Member> members GUARDED_BY(mutex);
  // Holds at most one sink per test member, since StartTest erases the previous one. A sink stays
  // after its last result, until the next start or Clear.
  std::map<std::uint64_t, Sink> sinks GUARDED_BY(mutex);
  std::map<Key, std::uint64_t> latestSink GUARDED_BY(mutex);  // per test member: its latest start's sink
  // Ids are not reused, not even after Clear, so a late result with an old id finds no sink.
  std::uint64_t nextSink GUARDED_BY(mutex) = 1;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

// Gives a copy, so that the member can run without the lock and may be registered anew, even by
// itself, during the call.
std::optional<Member> FindMember(const Key& key) {
  Registry& r = GetRegistry();
  MutexLock lock(r.mutex);
  auto it = r.members.find(key);
  if (it == r.members.end()) return std::nullopt;
  return it->second;
}

void ShapeError(const Key& key, const char* wanted) {
  EngineLog::Error("script entry point " + std::get<1>(key) + "." + std::get<2>(key) + " of " +
                   std::get<0>(key) + " is not " + wanted);
}

// Any thread: hands a result to the sink if it is still the latest of its member.
void Deliver(std::uint64_t sink, int index, bool success) {
  // Copied out under the lock but called after it, because the handler may start another test,
  // which takes the same lock. A result already past the check can therefore still arrive just
  // after a newer start.
  ScriptClass::ResultFunction result;
  {
    Registry& r = GetRegistry();
    MutexLock lock(r.mutex);
    auto it = r.sinks.find(sink);
    if (it == r.sinks.end() || index < 0 || index >= it->second.count) return;
    result = it->second.result;
  }
  try {
    result(index, success);
  } catch (...) {
    EngineLog::Exception("script test result handler threw: " + ExceptionText(std::current_exception()));
  }
}

// The result function a test start is handed: delivers to the sink while it is current.
struct SinkFunction {
  // RegisterTestStartC takes this id back out to use as the C token, so StartTest must pass this
  // very type, not a wrapper around it.
  std::uint64_t id;
  void operator()(int index, bool success) const { Deliver(id, index, success); }
};

// The three shapes share one key space, so registering an action replaces a getter of the same
// name. Sinks are not touched: a test already running keeps delivering after its member is
// replaced.
bool Store(const std::string& image, const std::string& cls, const std::string& member, Member entry,
           bool filled) {
  if (image.empty() || cls.empty() || member.empty() || !filled) {
    EngineLog::Warning("hybrid.script: refused the entry point \"" + cls + "." + member + "\" of \"" + image +
                       "\" (an empty name or no function)");
    return false;
  }
  Registry& r = GetRegistry();
  MutexLock lock(r.mutex);
  r.members[Key{image, cls, member}] = std::move(entry);
  return true;
}

// ---- the C table ----

std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

void AddToList(void* list, const char* text) {
  static_cast<std::vector<std::string>*>(list)->push_back(Text(text));
}

// Undoes the cast made in RegisterTestStartC: the token is the sink's id and is not used as a
// pointer.
void OnCResult(void* token, int index, int success) {
  Deliver(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(token)), index, success != 0);
}

int RegisterTextListC(const char* image, const char* cls, const char* member, HybridTextListGetter fn,
                      void* user) {
  ScriptEntryPoints::TextListGetter getter;
  if (fn) {
    getter = [fn, user]() -> ScriptClass::TextList {
      std::vector<std::string> list;
      // On 0 the entries already added are dropped. A nonzero return without entries gives an
      // empty list, which is not the same as none.
      if (fn(user, &AddToList, &list) == 0) return std::nullopt;
      return list;
    };
  }
  return ScriptEntryPoints::RegisterTextList(Text(image), Text(cls), Text(member), std::move(getter)) ? 0
                                                                                                      : -1;
}

int RegisterTestStartC(const char* image, const char* cls, const char* member, HybridTestStart fn,
                       void* user) {
  ScriptEntryPoints::TestStart start;
  if (fn) {
    start = [fn, user](const std::vector<std::string>& texts, ScriptClass::ResultFunction result) {
      // The C side reports through OnCResult, with the sink's id as its token.
      const auto* sink = result.target<SinkFunction>();
      // target gives a null pointer unless the function holds a SinkFunction directly; without one
      // there is no id to hand over, and fn is not called.
      if (!sink) return;
      std::vector<const char*> pointers;
      pointers.reserve(texts.size());
      for (const auto& text : texts) pointers.push_back(text.c_str());
      fn(user, pointers.data(), static_cast<int>(pointers.size()), &OnCResult,
         reinterpret_cast<void*>(static_cast<std::uintptr_t>(sink->id)));
    };
  }
  return ScriptEntryPoints::RegisterTestStart(Text(image), Text(cls), Text(member), std::move(start)) ? 0
                                                                                                      : -1;
}

int RegisterActionC(const char* image, const char* cls, const char* member, HybridEntryAction fn,
                    void* user) {
  ScriptEntryPoints::Action action;
  if (fn) action = [fn, user] { fn(user); };
  return ScriptEntryPoints::RegisterAction(Text(image), Text(cls), Text(member), std::move(action)) ? 0 : -1;
}

int ReadBuildTextC(const char* key, char* buffer, size_t size) {
  try {
    std::optional<std::string> text = ScriptEntryPoints::BuildText(Text(key));
    if (!text) return -1;
    if (buffer && size > 0) {
      // With size 4 and the text "hello", 3 bytes and a NUL are copied and 5 is returned, so a
      // result of size or more tells the caller that the text was cut.
      const std::size_t n = std::min(size - 1, text->size());
      std::memcpy(buffer, text->data(), n);
      buffer[n] = '\0';
    }
    return static_cast<int>(text->size());
  } catch (...) {
    return -1;
  }
}

// The initializers go by position, so their order must match the fields of HybridScriptApi.
const HybridScriptApi kTable = {
    HYBRID_SCRIPT_API_VERSION, sizeof(HybridScriptApi), &RegisterTextListC,
    &RegisterTestStartC,       &RegisterActionC,        &ReadBuildTextC,
};

}  // namespace

bool ScriptClass::HasMember(const std::string& member) const {
  return FindMember(Key{_image, _name, member}).has_value();
}

ScriptClass::TextList ScriptClass::GetTextList(const std::string& member) const {
  const Key key{_image, _name, member};
  std::optional<Member> found = FindMember(key);
  if (!found) return std::nullopt;
  auto* getter = std::get_if<ScriptEntryPoints::TextListGetter>(&*found);
  if (!getter) {
    ShapeError(key, "a text-list getter");
    return std::nullopt;
  }
  return (*getter)();
}

bool ScriptClass::StartTest(const std::string& member, const std::vector<std::string>& texts,
                            ResultFunction result) const {
  const Key key{_image, _name, member};
  std::optional<Member> found = FindMember(key);
  if (!found) return false;
  auto* start = std::get_if<ScriptEntryPoints::TestStart>(&*found);
  if (!start) {
    ShapeError(key, "a test start");
    return false;
  }
  // A new sink for this start; the member's previous one stops delivering.
  std::uint64_t id;
  {
    // Old sink out and new sink in are one locked step. If the first start had id 1 and this one
    // gets 2, results with token 1 find nothing from here on.
    Registry& r = GetRegistry();
    MutexLock lock(r.mutex);
    id = r.nextSink++;
    auto previous = r.latestSink.find(key);
    if (previous != r.latestSink.end()) r.sinks.erase(previous->second);
    r.latestSink[key] = id;
    // Stored before the start runs, since the test may report results from within that call. The
    // lock is released by then, as Deliver needs it.
    r.sinks[id] = Sink{std::move(result), static_cast<int>(texts.size())};
  }
  (*start)(texts, SinkFunction{id});
  return true;
}

bool ScriptClass::RunAction(const std::string& member) const {
  const Key key{_image, _name, member};
  std::optional<Member> found = FindMember(key);
  if (!found) return false;
  auto* action = std::get_if<ScriptEntryPoints::Action>(&*found);
  if (!action) {
    ShapeError(key, "an action");
    return false;
  }
  (*action)();
  return true;
}

const HybridScriptApi& ScriptEntryPoints::Table() {
  return kTable;
}

void ScriptEntryPoints::Register() {
  CodeImageInterfaces::Register(HYBRID_SCRIPT_INTERFACE, &kTable);
}

bool ScriptEntryPoints::RegisterTextList(const std::string& image, const std::string& cls,
                                         const std::string& member, TextListGetter getter) {
  // Read before the move, which leaves getter in an unspecified state.
  const bool filled = static_cast<bool>(getter);
  return Store(image, cls, member, std::move(getter), filled);
}

bool ScriptEntryPoints::RegisterTestStart(const std::string& image, const std::string& cls,
                                          const std::string& member, TestStart start) {
  const bool filled = static_cast<bool>(start);
  return Store(image, cls, member, std::move(start), filled);
}

bool ScriptEntryPoints::RegisterAction(const std::string& image, const std::string& cls,
                                       const std::string& member, Action action) {
  const bool filled = static_cast<bool>(action);
  return Store(image, cls, member, std::move(action), filled);
}

std::shared_ptr<const ScriptClass> ScriptEntryPoints::FindClass(const std::string& image,
                                                                const std::string& cls) {
  if (image.empty() || cls.empty()) return nullptr;
  Registry& r = GetRegistry();
  MutexLock lock(r.mutex);
  // Keys sort by image, class and member, so this lands on the class's first member if it has one.
  // With only Game, Net, Start registered, a search for class Ne lands there as well, hence the
  // comparison of both names.
  auto it = r.members.lower_bound(Key{image, cls, ""});
  if (it == r.members.end() || std::get<0>(it->first) != image || std::get<1>(it->first) != cls)
    return nullptr;
  return std::make_shared<const ScriptClass>(image, cls);
}

void ScriptEntryPoints::Clear() {
  Registry& r = GetRegistry();
  MutexLock lock(r.mutex);
  r.members.clear();
  r.sinks.clear();
  r.latestSink.clear();
}

std::optional<std::string> ScriptEntryPoints::BuildText(const std::string& key) {
  // ReadBuildTextC goes through here too, so secret keys are held back from images and C++ callers
  // alike.
  if (key.empty() || !BuildConfiguration::Loaded() || BuildConfiguration::IsSecretKey(key))
    return std::nullopt;
  const nlohmann::json& json = BuildConfiguration::Json();
  auto it = json.find(key);
  if (it == json.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (!it->is_array()) return std::nullopt;
  std::string text;
  for (const auto& entry : *it) {
    // One entry that is not a string rejects the whole list. The list "a", "b" gives "a\nb\n"; an
    // empty list gives an empty text, not none.
    if (!entry.is_string()) return std::nullopt;
    text += entry.get<std::string>();
    text += '\n';
  }
  return text;
}

}  // namespace player
