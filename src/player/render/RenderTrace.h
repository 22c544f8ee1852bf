#pragma once
// What the pipeline did in one frame, camera by camera: the passes in queue order and in run
// order with their events, and every command list it ran (a copy of its commands). Kept for the
// last frame; tests read it and `hybrid-render --trace` prints it. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "player/render/CommandBuffer.h"

namespace player {

struct PassRecord {
  std::string name;
  int event = 0;
  // In the run order: the wall time of the pass's Configure and Execute.
  double milliseconds = 0;
  bool operator==(const PassRecord& o) const { return name == o.name && event == o.event; }
};

struct ListRecord {
  std::string name;
  std::vector<Command> commands;
};

struct CameraRecord {
  std::string camera;
  std::uint64_t id = 0;
  bool overlay = false;
  std::vector<PassRecord> queued;
  std::vector<PassRecord> run;
  std::vector<ListRecord> lists;
  // Lists with this name, in the order they ran.
  std::vector<const ListRecord*> ListsNamed(const std::string& name) const;
};

struct FrameTrace {
  std::vector<CameraRecord> cameras;
  const CameraRecord* Camera(const std::string& name) const;
  // Human-readable: one block per camera.
  std::string Text() const;
};

}  // namespace player
