#pragma once
// Lets an animator learn which layer properties a block of view animations touched, so that it
// can stop them where they are. Main thread only.

#include <memory>
#include <string>
#include <utility>
#include <vector>

class CALayer;

namespace AnimationRecording {
using Touched = std::vector<std::pair<std::weak_ptr<CALayer>, std::string>>;
// While set, every animation that UIView::animate adds is listed here. Pass nullptr to stop.
void setRecorder(Touched* touched);
} // namespace AnimationRecording
