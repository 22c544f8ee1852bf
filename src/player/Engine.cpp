/*
 * Drives the scene frame by frame and owns its root objects; children are owned by their parents.
 * Components, survivors and pending destructions are held as plain pointers, so they must be taken
 * out of these lists before the objects are freed. RunFrame does all the work of a frame, and the
 * other Run methods repeat it until a count, a condition or a time limit is met. Destruction is
 * only queued during a frame and carried out at its end, so objects stay valid while the passes
 * run.
 */
#include "player/Engine.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <openssl/crypto.h>

#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"

namespace player {

namespace {
Engine* g_current = nullptr;

// Searches depth first: a root's whole subtree comes before the next root. An inactive object
// hides everything below it.
SceneObject* FindIn(const std::vector<std::shared_ptr<SceneObject>>& objects, const std::string& name) {
  for (const auto& object : objects) {
    if (object->IsDestroyed() || !object->ActiveSelf()) continue;
    if (object->Name() == name) return object.get();
    if (SceneObject* found = FindIn(object->Children(), name)) return found;
  }
  return nullptr;
}
}  // namespace

Engine::Engine(std::shared_ptr<Clock> clock) : _clock(std::move(clock)) {
  if (!_clock) throw std::invalid_argument("clock");
  // OpenSSL reads its configuration on its first call. Made there by a worker thread that later
  // ends, the error state it keeps for that thread is never freed; the engine is made on the main
  // thread before any worker runs.
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  // The first frame's time span is measured from here.
  _lastFrameTime = _clock->RealtimeSeconds();
  g_current = this;
}

Engine::~Engine() {
  // The copy keeps the loop valid and the objects alive if teardown changes _roots. The engine is
  // still current meanwhile, so teardown code can reach it.
  auto roots = _roots;
  for (auto& root : roots) root->DestroyNow();
  _roots.clear();
  // A newer engine may have become current; it must stay so.
  if (g_current == this) g_current = nullptr;
}

Engine& Engine::Current() {
  if (!g_current) throw std::logic_error("no engine is running");
  return *g_current;
}

bool Engine::HasCurrent() {
  return g_current != nullptr;
}

std::shared_ptr<SceneObject> Engine::CreateObject(const std::string& name, SceneObject* parent) {
  auto object = std::make_shared<SceneObject>(*this, name);
  if (parent) {
    object->_parent = parent;
    parent->_children.push_back(object);
  } else {
    Register(object);
  }
  return object;
}

SceneObject* Engine::Find(const std::string& name) const {
  return FindIn(_roots, name);
}

// Null, destroyed and already queued objects are ignored. Until the end of the frame the object
// remains in the scene and Find can still return it.
void Engine::Destroy(SceneObject* object) {
  if (!object || object->IsDestroyed()) return;
  if (std::find(_pendingDestroy.begin(), _pendingDestroy.end(), object) == _pendingDestroy.end())
    _pendingDestroy.push_back(object);
}

// Climbs to the root first, because DestroySceneObjects checks only roots against the survivors.
void Engine::DontDestroyOnLoad(SceneObject* object) {
  if (!object) return;
  while (object->Parent()) object = object->Parent();
  if (!SurvivesSceneLoad(object)) _survivors.push_back(object);
}

bool Engine::SurvivesSceneLoad(const SceneObject* object) const {
  return std::find(_survivors.begin(), _survivors.end(), object) != _survivors.end();
}

void Engine::DestroySceneObjects() {
  for (const auto& root : _roots)
    if (!SurvivesSceneLoad(root.get())) Destroy(root.get());
}

void Engine::RegisterTemplate(const std::string& name, TemplateFactory build) {
  _templates[name] = std::move(build);
}

bool Engine::HasTemplate(const std::string& name) const {
  return _templates.count(name) != 0;
}

std::shared_ptr<SceneObject> Engine::Instantiate(const std::string& templateName, SceneObject* parent) {
  auto it = _templates.find(templateName);
  if (it == _templates.end()) throw std::invalid_argument("no object template named " + templateName);
  const TemplateFactory build = it->second;  // the factory may register templates
  return Instantiate(templateName, build, parent);
}

std::shared_ptr<SceneObject> Engine::Instantiate(const std::string& templateName,
                                                 const TemplateFactory& build, SceneObject* parent) {
  auto object = CreateObject(templateName + "(Clone)", parent);
  try {
    if (build) build(*object);
  } catch (...) {
    // The copy is already in the scene, so it is switched off to keep Find from returning it
    // before the queued destruction runs.
    object->SetActive(false);
    Destroy(object.get());
    throw;
  }
  return object;
}

int Engine::AddFramePump(std::function<void()> pump) {
  int id = _nextPumpId++;
  _pumps.emplace_back(id, std::move(pump));
  return id;
}

// A pump removed by another pump still runs in the current frame, since RunFrame works from a
// copy.
void Engine::RemoveFramePump(int id) {
  std::erase_if(_pumps, [id](const auto& entry) { return entry.first == id; });
}

void Engine::Register(const std::shared_ptr<SceneObject>& object) {
  _roots.push_back(object);
}

void Engine::Unregister(SceneObject* object) {
  std::erase_if(_roots, [object](const auto& root) { return root.get() == object; });
  std::erase(_survivors, object);
}

void Engine::NoteNewComponent(SceneComponent* component) {
  _components.push_back(component);
}

void Engine::ForgetComponent(SceneComponent* component) {
  std::erase(_components, component);
}

void Engine::RunFrame(double step) {
  // A nested call does nothing: neither the clock nor the frame count moves.
  if (_inFrame) return;
  _inFrame = true;
  _clock->BeginFrame(step);
  double now = _clock->RealtimeSeconds();
  _unscaledDeltaTime = static_cast<float>(now - _lastFrameTime);
  _deltaTime = _unscaledDeltaTime * _timeScale;
  // Summed in double from the clock rather than from the float _deltaTime, so rounding does not
  // build up. A span of 0.02 s at scale 0.5 adds 0.01.
  _gameTime += (now - _lastFrameTime) * _timeScale;
  _lastFrameTime = now;
  ++_frameCount;

  _mainThread->Drain();
  // A pump may add or remove pumps; run the ones of this frame from a copy.
  const auto pumps = _pumps;
  for (const auto& pump : pumps) pump.second();

  // Components added during a pass join in the next one.
  const std::size_t count = _components.size();
  // Indexes are used because a component may add others and reallocate the vector; the second
  // bound covers removals that shrink it below count.
  for (std::size_t i = 0; i < count && i < _components.size(); ++i) {
    SceneComponent* c = _components[i];
    if (!c->_started && c->IsActiveAndEnabled()) {
      // Set before the call, so a Start that fails is not tried again.
      c->_started = true;
      CallGuarded("Start", [c] { c->Start(); });
    }
  }
  for (std::size_t i = 0; i < count && i < _components.size(); ++i) {
    SceneComponent* c = _components[i];
    if (c->_started && c->IsActiveAndEnabled()) CallGuarded("Update", [c] { c->Update(); });
  }
  for (std::size_t i = 0; i < count && i < _components.size(); ++i) {
    SceneComponent* c = _components[i];
    // Routines depend on the object being active, not on IsActiveAndEnabled as Update does.
    if (!c->_destroyed && c->_object->ActiveInHierarchy()) c->StepRoutines();
  }

  if (_render) CallGuarded("Render", _render);

  // End of frame: tear down what was destroyed (teardown may destroy more).
  while (!_pendingDestroy.empty()) {
    // Moving the list out lets teardown queue more objects without disturbing this loop; the outer
    // loop then takes them in the same frame.
    auto batch = std::move(_pendingDestroy);
    _pendingDestroy.clear();
    for (SceneObject* object : batch) {
      if (object->IsDestroyed()) continue;
      // Unlinking below may drop the last owner while the object is still in use.
      std::shared_ptr<SceneObject> keep = object->shared_from_this();
      object->DestroyNow();
      if (SceneObject* parent = object->Parent()) {
        std::erase(parent->_children, keep);
      } else {
        Unregister(object);
      }
    }
  }
  _inFrame = false;
}

void Engine::Idle(int ms) {
  if (_idleWait) {
    _idleWait(ms);
  } else {
    std::this_thread::yield();
  }
}

void Engine::RunFrames(int count, double step) {
  for (int i = 0; i < count; ++i) RunFrame(step);
}

// Tests done before the first frame, so no frame runs if it already holds. With maxSeconds 1 and
// step 0.25, a manual clock starting at 0 allows four frames.
bool Engine::RunUntil(const std::function<bool()>& done, double maxSeconds, double step) {
  const double end = _clock->RealtimeSeconds() + maxSeconds;
  while (!done()) {
    if (_clock->RealtimeSeconds() >= end) return done();
    RunFrame(step);
    // Real work (sockets, worker tasks) needs real time to progress even on a virtual clock.
    if (_idleWait) {
      _idleWait(1);
    } else {
      std::this_thread::yield();
    }
  }
  return true;
}

void Engine::RunRealtime(const std::function<bool()>& done, int fps) {
  // At 60 fps a frame is 16666 microseconds; a rate below 1 counts as 1, which also avoids
  // dividing by zero.
  const auto frame = std::chrono::microseconds(1000000 / std::max(1, fps));
  while (!done()) {
    auto start = std::chrono::steady_clock::now();
    RunFrame();
    // Measured from this frame's own start, so time lost in a long frame is not made up by shorter
    // ones.
    const auto next = start + frame;
    // The idle wait takes whole milliseconds; the rest of the frame is slept, so that frames are
    // as long as the rate says also when it is a millisecond or less.
    for (auto now = std::chrono::steady_clock::now(); now < next; now = std::chrono::steady_clock::now()) {
      const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      if (leftMs >= 1 && _idleWait) {
        _idleWait(static_cast<int>(leftMs));
      } else {
        std::this_thread::sleep_until(next);
      }
    }
  }
}

}  // namespace player
