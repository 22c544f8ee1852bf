#pragma once
// The camera asset kind is the render pipeline's camera component itself: one camera type for the
// pipeline, the camera manager's stacks and the UI cameras.
#include "player/render/Camera.h"
