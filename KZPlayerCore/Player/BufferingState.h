#pragma once
// What the item's tracks hold at one buffering check, as reported to the engine. A value;
// only loadedTime changes after it is built (the item replaces it by the preload figure).

#include <cstdint>
#include <string>
#include <vector>

struct BufferingState {
    double maxLoadedTime = 0;
    double loadedTime = 0;
    double progress = 0;
    int64_t packetCount = 0;
    int64_t frameCount = 0;
    bool isEndOfFile = true;
    bool isPlayable = true;
    bool isFirstFrame = false;
    bool isSeek = false;

    std::string description() const;
};

// Part of the public surface only: nothing in the pipeline builds or reads one.
struct VideoAdaptationState {
    struct BitRateState {
        int64_t bitRate = 0;
        double time = 0;
    };
    std::vector<int64_t> bitRates;
    double duration = 0;
    float fps = 0;
    std::vector<BitRateState> bitRateStates;
    double currentPlaybackTime = 0;
    bool isPlayable = false;
    int loadedCount = 0;
};
