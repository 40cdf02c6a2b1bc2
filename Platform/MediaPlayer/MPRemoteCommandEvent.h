#pragma once
// What a remote control (lock screen, headset, desktop media keys) sends with a command. Each
// command sends events of its own class; handlers check the class they expect.

#include "Platform/MediaPlayer/MPNowPlayingInfoLanguageOption.h"

#include <memory>

class MPRemoteCommand;

enum class MPRemoteCommandHandlerStatus : long {
    success = 0,
    noSuchContent = 100,
    noActionableNowPlayingItem = 110,
    deviceNotFound = 120,
    commandFailed = 200,
};

enum class MPRepeatType : long { off = 0, one = 1, all = 2 };
enum class MPShuffleType : long { off = 0, items = 1, collections = 2 };
enum class MPChangeLanguageOptionSetting : long { none = 0, nowPlayingItemOnly = 1, permanent = 2 };

class MPRemoteCommandEvent {
public:
    virtual ~MPRemoteCommandEvent() = default;
    // The command that delivered the event; set on delivery.
    std::weak_ptr<MPRemoteCommand> command;
    // Seconds of the process clock when it was sent; set on delivery.
    double timestamp = 0;
};

class MPSkipIntervalCommandEvent : public MPRemoteCommandEvent {
public:
    explicit MPSkipIntervalCommandEvent(double interval = 0) : interval(interval) {}
    double interval;
};

class MPChangePlaybackPositionCommandEvent : public MPRemoteCommandEvent {
public:
    explicit MPChangePlaybackPositionCommandEvent(double positionTime = 0) : positionTime(positionTime) {}
    double positionTime;
};

class MPChangePlaybackRateCommandEvent : public MPRemoteCommandEvent {
public:
    explicit MPChangePlaybackRateCommandEvent(float playbackRate = 1) : playbackRate(playbackRate) {}
    float playbackRate;
};

class MPChangeRepeatModeCommandEvent : public MPRemoteCommandEvent {
public:
    explicit MPChangeRepeatModeCommandEvent(MPRepeatType repeatType = MPRepeatType::off)
        : repeatType(repeatType) {}
    MPRepeatType repeatType;
    bool preservesRepeatMode = false;
};

class MPChangeShuffleModeCommandEvent : public MPRemoteCommandEvent {
public:
    explicit MPChangeShuffleModeCommandEvent(MPShuffleType shuffleType = MPShuffleType::off)
        : shuffleType(shuffleType) {}
    MPShuffleType shuffleType;
    bool preservesShuffleMode = false;
};

class MPChangeLanguageOptionCommandEvent : public MPRemoteCommandEvent {
public:
    explicit MPChangeLanguageOptionCommandEvent(
        MPNowPlayingInfoLanguageOption languageOption,
        MPChangeLanguageOptionSetting setting = MPChangeLanguageOptionSetting::none)
        : languageOption(std::move(languageOption)), setting(setting) {}
    MPNowPlayingInfoLanguageOption languageOption;
    MPChangeLanguageOptionSetting setting;
};
