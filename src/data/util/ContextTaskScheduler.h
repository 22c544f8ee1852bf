#pragma once
// A task scheduler bound to one main-thread context: the work of each task it starts is posted to
// the context and runs on the context's thread between frames, in posting order, never inline.
// The task (player::Task, as the worker pool's) delivers the work's result or failure.
//
// The scheduler holds its context weakly, so it never keeps an engine's context alive. A task
// whose context is already gone, or whose work the context drops unrun as it goes, ends faulted
// with an InvalidOperationError instead of never completing. StartNew may be called from any
// thread; the scheduler itself never changes.
#include <functional>
#include <memory>

#include "data/stream/DataErrors.h"
#include "player/MainThreadContext.h"
#include "player/WorkerPool.h"

namespace OrvelHot {

class ContextTaskScheduler {
 public:
  explicit ContextTaskScheduler(std::weak_ptr<player::MainThreadContext> context)
      : _context(std::move(context)) {}

  template <class T>
  std::shared_ptr<player::Task<T>> StartNew(std::function<T()> work) const {
    auto task = std::make_shared<player::Task<T>>();
    if (!work) {
      Fault(*task, ArgumentNullError("action"));
      return task;
    }
    auto posted = std::make_shared<PostedWork<T>>(task, std::move(work));
    if (!Post([posted] { posted->Run(); })) posted->Drop();
    return task;
  }

 private:
  template <class T, class E>
  static void Fault(player::Task<T>& task, const E& error) {
    task.Run([error]() -> T { throw error; });
  }

  // The work of one task while it waits in the context's queue. Destroyed unrun (the context went
  // with its queue), it faults its task.
  template <class T>
  class PostedWork {
   public:
    PostedWork(std::shared_ptr<player::Task<T>> task, std::function<T()> work)
        : _task(std::move(task)), _work(std::move(work)) {}
    PostedWork(const PostedWork&) = delete;
    PostedWork& operator=(const PostedWork&) = delete;
    ~PostedWork() { Drop(); }

    void Run() {
      if (auto task = std::move(_task)) task->Run(_work);
    }
    void Drop() {
      if (auto task = std::move(_task))
        Fault(*task, InvalidOperationError("The main thread's context is gone; the work did not run."));
    }

   private:
    std::shared_ptr<player::Task<T>> _task;
    std::function<T()> _work;
  };

  // False when the context is gone.
  bool Post(std::function<void()> job) const;

  std::weak_ptr<player::MainThreadContext> _context;
};

}  // namespace OrvelHot
