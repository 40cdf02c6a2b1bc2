#pragma once
// What the app says is playing: a dictionary of the keys below, or none. A desktop shows no
// lock screen; the store keeps what it was told, and the desktop's media controls (MPRISBridge)
// read it and hear of every write. Thread-safe; every read gives a copy.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

using MPNowPlayingInfo = std::map<std::string, std::any>;

// Keys and the types stored under them.
inline constexpr const char* MPMediaItemPropertyPlaybackDuration =
    "MPMediaItemPropertyPlaybackDuration";                                            // double
inline constexpr const char* MPMediaItemPropertyTitle = "MPMediaItemPropertyTitle";   // std::string
inline constexpr const char* MPMediaItemPropertyArtist = "MPMediaItemPropertyArtist"; // std::string
inline constexpr const char* MPMediaItemPropertyArtwork = "MPMediaItemPropertyArtwork";
inline constexpr const char* MPNowPlayingInfoPropertyElapsedPlaybackTime =
    "MPNowPlayingInfoPropertyElapsedPlaybackTime"; // double
inline constexpr const char* MPNowPlayingInfoPropertyPlaybackRate = "MPNowPlayingInfoPropertyPlaybackRate";
inline constexpr const char* MPNowPlayingInfoPropertyPlaybackProgress =
    "MPNowPlayingInfoPropertyPlaybackProgress"; // float, 0..1
// std::vector<MPNowPlayingInfoLanguageOptionGroup>
inline constexpr const char* MPNowPlayingInfoPropertyAvailableLanguageOptions =
    "MPNowPlayingInfoPropertyAvailableLanguageOptions";
// std::vector<MPNowPlayingInfoLanguageOption>
inline constexpr const char* MPNowPlayingInfoPropertyCurrentLanguageOptions =
    "MPNowPlayingInfoPropertyCurrentLanguageOptions";

// Whether the app plays, told by the player itself, so the desktop need not guess it from the
// elapsed time.
enum class MPNowPlayingPlaybackState { unknown, playing, paused, stopped, interrupted };

class MPNowPlayingInfoCenter {
public:
    static MPNowPlayingInfoCenter& defaultCenter();

    std::optional<MPNowPlayingInfo> nowPlayingInfo() const;
    void setNowPlayingInfo(std::optional<MPNowPlayingInfo> info);
    // Kept apart from the dictionary: a player that writes a new dictionary keeps its state.
    MPNowPlayingPlaybackState playbackState() const;
    void setPlaybackState(MPNowPlayingPlaybackState state);
    // How many times the dictionary was written (tests tell "unchanged" from "written again").
    uint64_t writeCount() const;

    // `observer` runs after every write (of the dictionary or of a changed state), on the writing thread and outside the store's lock
    // (it may read the store). The token removes it; removal waits for no running call.
    uint64_t addObserver(std::function<void()> observer);
    void removeObserver(uint64_t token);

    MPNowPlayingInfoCenter() = default;
    MPNowPlayingInfoCenter(const MPNowPlayingInfoCenter&) = delete;
    MPNowPlayingInfoCenter& operator=(const MPNowPlayingInfoCenter&) = delete;

private:
    void notify(std::unique_lock<std::mutex>& lock);
    mutable std::mutex mutex_;
    std::optional<MPNowPlayingInfo> info_;
    MPNowPlayingPlaybackState state_ = MPNowPlayingPlaybackState::unknown;
    uint64_t writes_ = 0;
    std::map<uint64_t, std::function<void()>> observers_;
    uint64_t nextObserver_ = 1;
};
