#include "player/render/RenderTrace.h"

#include <cstdio>

namespace player {

std::vector<const ListRecord*> CameraRecord::ListsNamed(const std::string& name) const {
  std::vector<const ListRecord*> found;
  for (const auto& list : lists)
    if (list.name == name) found.push_back(&list);
  return found;
}

const CameraRecord* FrameTrace::Camera(const std::string& name) const {
  for (const auto& c : cameras)
    if (c.camera == name) return &c;
  return nullptr;
}

std::string FrameTrace::Text() const {
  std::string text;
  for (const auto& c : cameras) {
    text +=
        "camera " + c.camera + " (id " + std::to_string(c.id) + (c.overlay ? ", overlay" : ", base") + ")\n";
    text += "  queue:";
    for (const auto& p : c.queued) text += " " + p.name + "@" + std::to_string(p.event) + ";";
    text += "\n  run:  ";
    for (const auto& p : c.run) {
      char ms[32];
      std::snprintf(ms, sizeof ms, " (%.2f ms)", p.milliseconds);
      text += " " + p.name + "@" + std::to_string(p.event) + ms + ";";
    }
    text += "\n";
    for (const auto& list : c.lists) {
      text += "  list \"" + list.name + "\"\n";
      for (const auto& command : list.commands) text += "    " + Describe(command) + "\n";
    }
  }
  return text;
}

}  // namespace player
