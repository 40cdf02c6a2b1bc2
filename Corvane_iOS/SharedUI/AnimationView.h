#pragma once
// Plays a looping picture animation from the app's resources: here a named image turned
// continuously. Stand-in for the vector-animation player (its animation files are not part of
// this tree yet); it keeps that player's surface: loop mode, play, stop, isAnimationPlaying.

#include "Platform/UIKit/UIImageView.h"

#include <string>

class AnimationView : public UIImageView {
public:
    enum class LoopMode { playOnce, loop };
    explicit AnimationView(const std::string& animationName);

    LoopMode loopMode = LoopMode::playOnce;
    void play();
    void stop();
    bool isAnimationPlaying() const;
    const std::string& animationName() const { return name_; }

private:
    std::string name_;
};
