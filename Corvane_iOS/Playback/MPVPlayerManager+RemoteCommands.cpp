// The classic player's answers to the desktop's media keys and controls. The handlers hold the
// controller weakly and run on the main thread (the remote-command centre's callers send there).

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"

namespace {
using CommandStatus = MPRemoteCommandHandlerStatus;
// The step offered for both skip commands. The handlers seek by the interval that arrives with the
// event, not by this value.
constexpr double kSkipSeconds = 10;
} // namespace

// Every handler goes in through add, which keeps the command together with its target so that
// removeRemoteCommands can undo it. While targets are held a further call does nothing, so no key
// is answered twice.
void MPVPlayerManager::registerRemoteCommands() {
    if (!remoteCommandTargets_.empty()) return;
    auto& center = MPRemoteCommandCenter::shared();
    std::weak_ptr<MPVPlayerManager> weak = weak_from_this();
    auto add = [&](const std::shared_ptr<MPRemoteCommand>& command,
                   std::function<CommandStatus(MPVPlayerManager&, const MPRemoteCommandEvent&)> action) {
        // The shared entry check: when the player is gone or stopped, the command fails before its
        // action runs, so the actions need not test for it.
        auto target = command->addTarget([weak, action = std::move(action)](const MPRemoteCommandEvent& event) {
            auto self = weak.lock();
            if (!self || self->isVideoStopped) return CommandStatus::commandFailed;
            return action(*self, event);
        });
        remoteCommandTargets_.emplace_back(command, target);
    };
    add(center.playCommand, [](MPVPlayerManager& m, const MPRemoteCommandEvent&) {
        m.resume(true);
        return CommandStatus::success;
    });
    add(center.pauseCommand, [](MPVPlayerManager& m, const MPRemoteCommandEvent&) {
        m.pause(true);
        return CommandStatus::success;
    });
    add(center.togglePlayPauseCommand, [](MPVPlayerManager& m, const MPRemoteCommandEvent&) {
        // The engine is asked for its pause state at the moment of the key press, so the toggle
        // follows pauses made elsewhere.
        if (m.mpvManager->getFlag("pause")) m.resume(true);
        else m.pause(true);
        return CommandStatus::success;
    });
    add(center.stopCommand, [](MPVPlayerManager& m, const MPRemoteCommandEvent&) {
        // Closing is the screen's work; without a screen the command is reported as failed.
        auto screen = m.videoDelegate.lock();
        if (!screen) return CommandStatus::commandFailed;
        screen->closePlayerOnMain();
        return CommandStatus::success;
    });
    // Builds one handler per direction. The direction is captured by value because the handler
    // outlives this call.
    auto adjacent = [](bool next) {
        return [next](MPVPlayerManager& m, const MPRemoteCommandEvent&) {
            // Checked before the loading display appears, which would otherwise show with nothing
            // to load.
            if (!m.hasAdjacentItem(next)) return CommandStatus::noSuchContent;
            if (auto screen = m.videoDelegate.lock()) screen->showLoadingOnMain();
            m.playAdjacentItem(next);
            return CommandStatus::success;
        };
    };
    add(center.nextTrackCommand, adjacent(true));
    add(center.previousTrackCommand, adjacent(false));
    center.skipForwardCommand->setPreferredIntervals({kSkipSeconds});
    center.skipBackwardCommand->setPreferredIntervals({kSkipSeconds});
    // The sign turns the event's interval into a direction: 10 s backward becomes seekBy(-10).
    auto skip = [](double direction) {
        return [direction](MPVPlayerManager& m, const MPRemoteCommandEvent& event) {
            // Handlers receive the base event type; one of another kind carries no interval and
            // fails.
            auto interval = dynamic_cast<const MPSkipIntervalCommandEvent*>(&event);
            if (!interval) return CommandStatus::commandFailed;
            m.seekBy(direction * interval->interval);
            return CommandStatus::success;
        };
    };
    add(center.skipForwardCommand, skip(1));
    add(center.skipBackwardCommand, skip(-1));
    add(center.changePlaybackPositionCommand, [](MPVPlayerManager& m, const MPRemoteCommandEvent& event) {
        auto position = dynamic_cast<const MPChangePlaybackPositionCommandEvent*>(&event);
        if (!position) return CommandStatus::commandFailed;
        m.seekTo(position->positionTime, true);
        return CommandStatus::success;
    });
    center.changePlaybackRateCommand->setSupportedPlaybackRates({0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f});
    add(center.changePlaybackRateCommand, [](MPVPlayerManager& m, const MPRemoteCommandEvent& event) {
        auto rate = dynamic_cast<const MPChangePlaybackRateCommandEvent*>(&event);
        // The list of supported rates is only an offer to the system. Here any rate above zero is
        // accepted.
        if (!rate || rate->playbackRate <= 0) return CommandStatus::commandFailed;
        m.setPlaybackSpeed(rate->playbackRate, false);
        return CommandStatus::success;
    });
    // The engine may already be running: no pause change will tell it then.
    MPNowPlayingInfoCenter::defaultCenter().setPlaybackState(
        mpvManager->getFlag("pause") ? MPNowPlayingPlaybackState::paused : MPNowPlayingPlaybackState::playing);
}

// A player that holds no targets returns at once, so it cannot wipe the now-playing display that
// another player has filled. Calling it twice is harmless for the same reason.
void MPVPlayerManager::removeRemoteCommands() {
    if (remoteCommandTargets_.empty()) return;
    // The targets are needed to unregister, so the list is cleared only afterwards.
    for (auto& [command, target] : remoteCommandTargets_) command->removeTarget(target);
    remoteCommandTargets_.clear();
    // This player spoke for the app until now: nothing plays once it stopped.
    auto& nowPlaying = MPNowPlayingInfoCenter::defaultCenter();
    nowPlaying.setNowPlayingInfo(std::nullopt);
    nowPlaying.setPlaybackState(MPNowPlayingPlaybackState::unknown);
}
