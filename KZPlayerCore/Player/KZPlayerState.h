#pragma once
// The player layer's state. Its transitions belong to the layer.

#include <string>

enum class KZPlayerState { inited, preparing, readyToPlay, buffering, bufferingCompleted, paused, playFinished, error };

// "just inited" for inited; every other state reads as its own name.
std::string description(KZPlayerState state);
// buffering and bufferingCompleted.
bool isPlaying(KZPlayerState state);
// inited, preparing and buffering.
bool isInProgress(KZPlayerState state);
