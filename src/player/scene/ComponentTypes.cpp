#include "player/scene/ComponentTypes.h"

#include "player/EngineLog.h"
#include "player/render/Camera.h"
#include "player/scene/ScriptHost.h"

namespace player {

std::map<std::string, ComponentTypes::TypeInfo>& ComponentTypes::Types() {
  static std::map<std::string, TypeInfo> types = [] {
    std::map<std::string, TypeInfo> builtIn;
    Builder<ScriptHost>(builtIn["ScriptHost"], Kind<ScriptHost>{});
    // UI cameras of dialog templates set their depth and culling mask.
    Builder<Camera>(builtIn["Camera"], Kind<Camera>{})
        .Setter("depth", &Camera::SetDepth)
        .Setter("cullingMask", &Camera::SetCullingMask);
    return builtIn;
  }();
  return types;
}

void ComponentTypes::Register(const std::string& type, Factory addTo) {
  TypeInfo info;
  info.add = [addTo](SceneObject& object) -> SceneComponent* {
    const std::size_t before = object.Components().size();
    addTo(object);
    return object.Components().size() > before ? object.Components().back().get() : nullptr;
  };
  Types()[type] = std::move(info);
}

bool ComponentTypes::Has(const std::string& type) {
  return Types().count(type) != 0;
}

SceneComponent* ComponentTypes::Add(const std::string& type, SceneObject& object) {
  const TypeInfo* info = Find(type);
  if (!info) {
    EngineLog::Warning("object " + object.Name() + " names the unknown component type " + type + "; skipped");
    return nullptr;
  }
  return info->add(object);
}

bool ComponentTypes::AddTo(const std::string& type, SceneObject& object) {
  return Add(type, object) != nullptr || Has(type);
}

const ComponentTypes::TypeInfo* ComponentTypes::Find(const std::string& type) {
  auto& types = Types();
  auto it = types.find(type);
  return it == types.end() ? nullptr : &it->second;
}

}  // namespace player
