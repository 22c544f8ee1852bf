#pragma once
// Defines the toolkit's widgets as component types of object descriptions (ComponentTypes), so
// that templates build them with their fields and bindings:
//
//   Label            text
//   Sprite           atlas, width, height
//   Button           event click
//   Collider
//   Grid             cellWidth, cellHeight, maxPerLine
//   Panel            depth, kind ("window", "toast", "overlay")
//   ProgressBar      value
//   TweenScale,      delay, duration, from, to ([x, y] or [x, y, z]); event finished;
//   TweenPosition    methods PlayForward, PlayReverse, ResetToBeginning
//   ScrollView       viewHeight; method ResetPosition
//   Table            rowHeight, spacing, scrollView (a reference)
//   OutsideClickMask event click
//
// Every type also takes "enabled" (see SceneDescription.h). Idempotent; main thread only.
namespace ui {

void RegisterUiComponentTypes();

}  // namespace ui
