#pragma once
// The base of the screen-effect components: enabled with a camera, it registers its own
// RenderAction for that camera at its pass event (300 by default) and calls OnAddCamera; disabled,
// it removes the camera and calls OnRemoveCamera, and without a camera it does neither.
// Main thread only.
#include <memory>
#include <vector>

#include "effects/Components/CameraComponent.h"
#include "effects/RenderPass/ScreenEffect_RenderPass.h"

namespace player {
class SceneObject;
}

namespace OrvelHot {

class ActiveCommonRender_ScreenEffect : public CameraComponent {
 public:
  int passEvent = player::AfterRenderingOpaques;

  virtual void OnAddCamera() {}
  virtual void RenderAction(player::CommandBuffer& cmd, const player::RenderingData& renderingData,
                            ScreenEffect_RenderPass& renderPass) = 0;
  virtual void OnRemoveCamera() {}

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// Runs the materials of `mats` over the camera image, one after the other.
class ActiveCommonRender_SimpleScreen : public ActiveCommonRender_ScreenEffect {
 public:
  std::vector<player::MaterialPtr> mats;
  void RenderAction(player::CommandBuffer& cmd, const player::RenderingData& renderingData,
                    ScreenEffect_RenderPass& renderPass) override;
};

// Blurs the camera image: two passes of "mat_screenBlur.mat" per iteration at the image's size
// shifted right by `downSample` (clamped to 0..30; a size that shifts to 0 is 1).
class ActiveCommon_BlurScreen : public ActiveCommonRender_ScreenEffect {
 public:
  player::MaterialPtr blurMat;
  float blurRadius = 1.0f;
  int downSample = 1;
  int iteration = 3;

  void RenderAction(player::CommandBuffer& cmd, const player::RenderingData& renderingData,
                    ScreenEffect_RenderPass& renderPass) override;
  // The blur steps, shared with the focus-object component. Records nothing (and logs once) when
  // the material cannot be loaded or the targets are over the pixel budget.
  static void RecordBlur(player::CommandBuffer& cmd, const player::RenderingData& renderingData,
                         ScreenEffect_RenderPass& renderPass, player::MaterialPtr& blurMat, float blurRadius,
                         int downSample, int iteration);
};

// Blurs the image away from the focal distance with "mat_depthField.mat".
class ActiveCommon_DepthOfField : public ActiveCommonRender_ScreenEffect {
 public:
  player::MaterialPtr blurMat;
  player::MaterialPtr depthMat;
  int interator = 2;  // not read
  float blurSize = 0.1f;
  std::weak_ptr<player::SceneObject> focusTransform;
  float focalDistance = 10.0f;
  float aperture = 3.0f;

  // The distance to `focusTransform` when it is set, else `focalDistance`.
  float FocalDistance() const;
  void RenderAction(player::CommandBuffer& cmd, const player::RenderingData& renderingData,
                    ScreenEffect_RenderPass& renderPass) override;
};

// Blurs the image while `focusCam` draws `focusGo` sharp on top: on add, `focusGo` and its
// children move to the layer "FocusSp" and `focusCam` culls to it alone; on remove every object
// gets its own earlier layer back. An undefined "FocusSp" changes nothing (logged once).
class ActiveCommon_FocusObject : public ActiveCommonRender_ScreenEffect {
 public:
  player::MaterialPtr blurMat;
  float blurRadius = 0.0f;
  int iteration = 3;
  std::weak_ptr<player::SceneObject> focusGo;
  player::CameraHandle focusCam;
  int downSample = 1;
  int layer = 0;  // the layer `focusGo` had

  void OnAddCamera() override;
  void RenderAction(player::CommandBuffer& cmd, const player::RenderingData& renderingData,
                    ScreenEffect_RenderPass& renderPass) override;
  void OnRemoveCamera() override;

 private:
  std::vector<std::pair<std::weak_ptr<player::SceneObject>, int>> _savedLayers;
};

}  // namespace OrvelHot
