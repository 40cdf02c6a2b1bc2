// Where a partly watched item starts, and the preparation of an Emby, Jellyfin, fnOS or Plex
// item before it reaches that decision.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/PlayLauncher/PlayStartSteps.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/UIButton.h"

#include <algorithm>

// Nothing is loaded until the answer arrives, so the loading state set earlier stays on meanwhile.
// Every answer ends in a load or in closing the screen, provided the screen still exists.
void VideoPlayerVC::showResumeAlert(const PlayableMediaItem& item) {
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    // The prompt is presented over this screen: the launcher asks over what its presenter shows.
    PlayLauncher::shared().refinePlayableItemWithResumePlayType(
        presentingViewController(), item, [weak](std::optional<PlayableMediaItem> decided) {
            DispatchQueue::main()->async([weak, decided = std::move(decided)] {
                auto self = weak.lock();
                if (!self) return;
                // No item means that playback was given up, so the screen closes by the path of
                // its close button.
                if (!decided) {
                    auto sender = UIButton::make(UIButton::ButtonType::custom);
                    self->dismissAction(*sender);
                    return;
                }
                // The decided item is loaded, not the one passed in, because the answer may have
                // changed it.
                self->playerManager()->load(*decided);
            });
        });
}

// Fills the popover and resets the player on the calling queue, then leaves the slow part to
// prepareMediaServerItem on the global queue.
void VideoPlayerVC::playMediaServerItem(const MediaServerItem& item, const std::optional<MediaServerMediaSource>& source,
                                        const std::shared_ptr<MediaServerFileProvider>& mediaServerFileProvider,
                                        const std::shared_ptr<PlexServerFileProvider>& plexServerFileProvider,
                                        const std::vector<MediaServerItem>& itemList) {
    resetPlaylistPopover();
    auto popover = playlistPopoverVC();
    popover->mediaServerItemList = itemList;
    popover->selectedMediaServerItemId = item.id;
    startSequence(itemList.size());
    std::weak_ptr<VideoPlayerVC> weak = std::static_pointer_cast<VideoPlayerVC>(shared());
    // The capture copies the arguments, as the caller's references may not outlive this call. The
    // last source index is read now, since the background work must not read the screen's fields.
    DispatchQueue::global()->async([=, lastIndex = lastMediaServerMediaSourceIndex] {
        prepareMediaServerItem(item, source, mediaServerFileProvider, weak, itemList, plexServerFileProvider,
                               lastIndex);
    });
}

// Waits for server answers and so must stay off the main queue. Item and source are taken by value
// because the fetched record may rewrite them. When both providers are given, the first one is
// used.
void VideoPlayerVC::prepareMediaServerItem(MediaServerItem item, std::optional<MediaServerMediaSource> source,
                                           std::shared_ptr<MediaServerFileProvider> emby,
                                           std::weak_ptr<VideoPlayerVC> screen, std::vector<MediaServerItem> itemList,
                                           std::shared_ptr<PlexServerFileProvider> plex, int lastIndex) {
    // The preparation runs on a background queue, so the alert has to hop to the main one.
    auto notExist = [screen] {
        DispatchQueue::main()->async([screen] {
            if (!screen.expired()) showPlaybackNotExistAlert(screen);
        });
    };
    // Nothing could ever end the loading state otherwise.
    if (!emby && !plex) return notExist();
    // Only episodes have their full record fetched; other items, including those without a type,
    // go on as they were passed in.
    const bool isEpisode = item.type && rawValue(*item.type) == "Episode";

    // The subtitles are gathered before the hop, which keeps that work off the main queue. Both
    // server branches end here, so the screen is filled in one way.
    auto handOver = [screen, itemList, emby, plex](MediaServerItem item, std::optional<MediaServerMediaSource> source,
                                                   PlayableMediaItem playable) {
        auto subtitles = PlayStartSteps::serverExternalSubtitles(item, source);
        DispatchQueue::main()->async([=] {
            if (auto self = screen.lock())
                self->applyMediaServerItem(item, source, subtitles, emby, plex, itemList, playable);
        });
    };

    if (emby) {
        std::optional<double> introEnd;
        if (isEpisode) {
            // Each call ends by its own time-out; the waits only outlast them.
            auto record = PlayStartSteps::waitForAnswer<MediaServerItem>(emby->requestTimeout() + 1, [&](auto completion) {
                emby->getItem(item.id, [completion](auto record, auto) { completion(std::move(record)); });
            });
            // When no record comes in time, the item stays as it was passed in and no source is
            // chosen for it.
            if (record) {
                // The record replaces the whole item, so the progress known before is set aside
                // and put back; otherwise the resume question would work with the record's value.
                auto progress = item.progress;
                item = std::move(*record);
                item.progress = progress;
                // Runs on the full record, and leaves a source that the caller chose as it is. The
                // last index is a hint from the previous choice.
                PlayStartSteps::chooseServerSourceIfNone(item, source, lastIndex);
            }
            // A request time-out of 30 makes a wait of 31, so the request gives up first and its
            // completion still finds the wait in place.
            auto stamps = PlayStartSteps::waitForAnswer<JellyfinIntroTimestamps>(
                emby->requestTimeout() + 1, [&](auto completion) {
                    emby->getIntroTimestamps(item.id, [completion](auto stamps, auto) { completion(std::move(stamps)); });
                });
            // The stamps count only when they are marked valid and hold an end. Otherwise the
            // intro time stays empty and playback goes on without it.
            if (stamps && stamps->valid && stamps->introEnd) introEnd = stamps->introEnd;
        }
        auto sourceId = source ? source->id : std::nullopt;
        auto container = source ? source->container : std::nullopt;
        // The answer comes after this function has returned, so the callback holds its own copies
        // and keeps the provider alive until then.
        emby->getPlaybackInfo(
            item.id, sourceId, container,
            [screen, emby, item, source, introEnd, handOver, notExist](std::optional<std::string> session,
                                                                        std::optional<URL> stream) {
                if (screen.expired()) return;
                auto playable = PlayableMediaItem::fromMediaServerItem(
                    item, emby->accessToken(), emby->escapedAuthorizationHeader(),
                    source ? source->id : std::nullopt, stream, session);
                if (!playable) return notExist();
                PlayStartSteps::keepTokenOnServer(*playable, *emby);
                // Set before handOver, which takes the playable item by move; a later change would
                // not reach the screen.
                playable->introTime = introEnd;
                handOver(item, source, std::move(*playable));
            });
        return;
    }

    if (isEpisode) {
        auto record = PlayStartSteps::waitForAnswer<MediaServerItem>(
            plex->requestTimeout(), [&](auto completion) { plex->getItemMetadata(item.id, completion); });
        // The record is merged into the item here, not put in its place. A source is then chosen
        // even when no record came, unlike in the branch above.
        if (record) PlayStartSteps::takePlexRecord(item, std::move(*record));
        PlayStartSteps::chooseServerSourceIfNone(item, source, lastIndex);
    }
    // This branch has no token, stream address or session to pass. If no playable item can be made
    // from the rest, the alert ends the loading state.
    auto playable = PlayableMediaItem::fromMediaServerItem(item, std::nullopt, std::nullopt,
                                                           source ? source->id : std::nullopt, std::nullopt,
                                                           std::nullopt);
    if (!playable) return notExist();
    handOver(item, source, std::move(*playable));
}

// Runs on the main queue as the last step before the resume question; everything the manager needs
// is set before startLoading.
void VideoPlayerVC::applyMediaServerItem(const MediaServerItem& item,
                                         const std::optional<MediaServerMediaSource>& source,
                                         std::vector<MediaServerExternalUrl> subtitles,
                                         const std::shared_ptr<MediaServerFileProvider>& emby,
                                         const std::shared_ptr<PlexServerFileProvider>& plex,
                                         std::vector<MediaServerItem> itemList, const PlayableMediaItem& playable) {
    auto manager = playerManager();
    // A single source offers no choice, so the version list and buttons are left alone. The same
    // happens when the chosen id is not among the sources.
    if (item.mediaSources.size() > 1) {
        auto sourceId = source ? source->id : std::nullopt;
        auto found = std::find_if(item.mediaSources.begin(), item.mediaSources.end(),
                                  [&](const MediaServerMediaSource& s) { return s.id == sourceId; });
        if (found != item.mediaSources.end()) {
            manager->mediaServerMediaSourceList = item.mediaSources;
            manager->selectedMediaServerMediaSource = *found;
            const std::string title = found->name.value_or("und");
            versionBtn->setTitle(title, UIControlState::normal);
            castVersionBtn->setTitle(title, UIControlState::normal);
        }
    }
    manager->mediaServerExternalSubtitleList = std::move(subtitles);
    // Only the provider in use is written, in the same order of preference as during the
    // preparation.
    if (emby)
        manager->mediaServerFileProvider = emby;
    else
        manager->plexServerFileProvider = plex;
    manager->mediaServerItemList = std::move(itemList);
    startLoading(playable, true);
}
