/*
 * Turns a state into text and sorts states into two groups, as plain functions with no state of
 * their own. The groups overlap: buffering is both playing and in progress, so neither answer is
 * the opposite of the other.
 */
#include "KZPlayerCore/Player/KZPlayerState.h"

std::string description(KZPlayerState state) {
    switch (state) {
    case KZPlayerState::inited: return "just inited";
    case KZPlayerState::preparing: return "preparing";
    case KZPlayerState::readyToPlay: return "readyToPlay";
    case KZPlayerState::buffering: return "buffering";
    case KZPlayerState::bufferingCompleted: return "bufferingCompleted";
    case KZPlayerState::paused: return "paused";
    case KZPlayerState::playFinished: return "playFinished";
    case KZPlayerState::error: return "error";
    }
    return "error";
}

bool isPlaying(KZPlayerState state) {
    return state == KZPlayerState::buffering || state == KZPlayerState::bufferingCompleted;
}

bool isInProgress(KZPlayerState state) {
    return state == KZPlayerState::inited || state == KZPlayerState::preparing || state == KZPlayerState::buffering;
}
