#pragma once
// The frame loop and the scene it drives. One Engine is current per process (tests make one per
// test); platform services reach it through Engine::Current(). Main thread only, except Post().
//
// One frame, in order: the clock moves on; posted main-thread work runs; frame pumps run (web
// requests, scene loads); Start reaches new components; Update of every active component;
// routines are stepped; the render step draws the cameras (when a pipeline is attached); objects
// destroyed during the frame are torn down.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/Clock.h"
#include "player/MainThreadContext.h"
#include "player/SceneObject.h"

namespace player {

class Engine {
 public:
  // The engine uses `clock` for all real time; a ManualClock gives virtual time for tests.
  explicit Engine(std::shared_ptr<Clock> clock);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static bool HasCurrent();

  Clock& GetClock() const { return *_clock; }
  // For work on other threads that must read the clock after the engine is gone.
  std::shared_ptr<Clock> ClockPtr() const { return _clock; }
  float RealtimeSinceStartup() const { return _clock->RealtimeSinceStartup(); }
  float DeltaTime() const { return _deltaTime; }
  // The frame's real time span, whatever the time scale (a pausing dialog sets scale 0).
  float UnscaledDeltaTime() const { return _unscaledDeltaTime; }
  // Game time: the frames' time spans scaled by the time scale, summed; it stands still at scale 0.
  // Routines wait on it with WaitForGameSeconds.
  double GameTime() const { return _gameTime; }
  float TimeScale() const { return _timeScale; }
  void SetTimeScale(float scale) { _timeScale = scale; }
  std::uint64_t FrameCount() const { return _frameCount; }
  MainThreadContext& MainThread() { return *_mainThread; }
  // For code that posts from other threads and must not outlive the context: hold it weakly.
  std::shared_ptr<MainThreadContext> MainThreadPtr() const { return _mainThread; }

  // Scene objects.
  std::shared_ptr<SceneObject> CreateObject(const std::string& name, SceneObject* parent = nullptr);
  // The first active object with this name, searching root objects and their children.
  SceneObject* Find(const std::string& name) const;
  // Marks the object (and all below it) for destruction at the end of this (or, between frames,
  // the next) frame.
  void Destroy(SceneObject* object);
  // Keeps a root object when the scene is replaced.
  void DontDestroyOnLoad(SceneObject* object);
  bool SurvivesSceneLoad(const SceneObject* object) const;
  const std::vector<std::shared_ptr<SceneObject>>& RootObjects() const { return _roots; }
  // Destroys every root object that is not marked to survive (single-mode scene load).
  void DestroySceneObjects();

  // Object templates: named factories; Instantiate names the copy after the template + "(Clone)".
  // A factory that throws leaves no copy: the copy is destroyed, then the exception goes on.
  using TemplateFactory = std::function<void(SceneObject&)>;
  void RegisterTemplate(const std::string& name, TemplateFactory build);
  bool HasTemplate(const std::string& name) const;
  std::shared_ptr<SceneObject> Instantiate(const std::string& templateName, SceneObject* parent = nullptr);
  // The same with a factory at hand (a template asset, a built-in resource).
  std::shared_ptr<SceneObject> Instantiate(const std::string& templateName, const TemplateFactory& build,
                                           SceneObject* parent = nullptr);

  // Work run once per frame before component updates (web requests, loaders). Returns an id.
  int AddFramePump(std::function<void()> pump);
  void RemoveFramePump(int id);
  // Called when the loop is idle between frames on a real clock; a pump may block up to the given
  // milliseconds waiting for its own events (the web requests use it to wait on their sockets).
  void SetIdleWait(std::function<void(int)> wait) { _idleWait = std::move(wait); }
  // Gives the idle wait up to `ms` milliseconds (or yields when there is none).
  void Idle(int ms);

  // Runs one frame; `step` is the frame time a manual clock moves on by.
  void RunFrame(double step = 1.0 / 60.0);
  void RunFrames(int count, double step = 1.0 / 60.0);
  // Runs frames until `done` holds or `maxSeconds` of clock time have passed. Returns done().
  bool RunUntil(const std::function<bool()>& done, double maxSeconds, double step = 1.0 / 60.0);
  // Real-time loop for the desktop: runs frames at `fps` until `done` holds.
  void RunRealtime(const std::function<bool()>& done, int fps = 60);

  // The frame's render step (a render pipeline sets it; empty: nothing draws). It runs inside the
  // lifecycle boundary.
  void SetRenderStep(std::function<void()> render) { _render = std::move(render); }

 private:
  friend class SceneObject;
  void Register(const std::shared_ptr<SceneObject>& object);
  void Unregister(SceneObject* object);
  void NoteNewComponent(SceneComponent* component);
  void ForgetComponent(SceneComponent* component);

  std::shared_ptr<Clock> _clock;
  std::shared_ptr<MainThreadContext> _mainThread = std::make_shared<MainThreadContext>();
  float _deltaTime = 0;
  float _unscaledDeltaTime = 0;
  double _gameTime = 0;
  float _timeScale = 1;
  double _lastFrameTime = 0;
  std::uint64_t _frameCount = 0;
  std::vector<std::shared_ptr<SceneObject>> _roots;
  std::vector<SceneObject*> _survivors;
  std::vector<SceneObject*> _pendingDestroy;
  std::vector<SceneComponent*> _components;  // every live component, in creation order
  std::map<std::string, TemplateFactory> _templates;
  std::vector<std::pair<int, std::function<void()>>> _pumps;
  int _nextPumpId = 1;
  std::function<void(int)> _idleWait;
  std::function<void()> _render;
  bool _inFrame = false;
};

}  // namespace player
