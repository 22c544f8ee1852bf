#pragma once
// Runs an operator's Operation() to its end on an engine with a manual clock. Every frame also
// lets a millisecond of real time pass, so worker tasks (file writes, cipher passes) keep pace with
// the virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "data/operators/HybridDataOperator.h"
#include "player/Engine.h"

inline void RunOperatorToEnd(player::Engine& engine, OrvelHybrid::HybridDataOperator& op,
                             double step = 0.01) {
  player::Routine routine = op.Operation();
  engine.RunUntil(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return !routine.Step();
      },
      600, step);
  ASSERT_TRUE(routine.Done());
}
