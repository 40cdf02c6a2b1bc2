// An item of an Emby, Jellyfin, fnOS or Plex server on the core engine: an episode completed
// with the server's full record, the version chosen, the stream asked for, the versions and
// external subtitles published, then the hand-over.

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/PlayLauncher/PlayStartSteps.h"
#include "Corvane_iOS/PlayLauncher/PlayerListItems.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <algorithm>

namespace {

// Turns a server item into a playable one in two stages and starts it. The calling thread is held
// while an episode's record is fetched, up to the provider's time-out, so resolveMediaServerItem
// must not be called on the main thread. Emby then answers with a stream through a callback, while
// the Plex branch builds its item at once. Both branches end in the same local handOver step,
// which moves to the main queue before it touches the options and calls launchWith2_0. An item
// that can't be made playable ends in an alert instead.
void showNotExistAlert() {
    DispatchQueue::main()->async([] {
        CXAlert::show(std::nullopt, localized("Player.Playback.Failed.NotExist"), CXAlertType::error, std::nullopt,
                      std::nullopt, std::nullopt, false, [] {}, [] {});
    });
}

} // namespace

// When both providers are given, emby wins at each branch and plex is not asked. With neither,
// nothing starts and no alert is shown.
void PlayLauncher::resolveMediaServerItem(std::weak_ptr<UIViewController> weakFrom, MediaServerItem item,
                                          std::optional<MediaServerMediaSource> source,
                                          std::shared_ptr<MediaServerFileProvider> emby,
                                          std::shared_ptr<PlexServerFileProvider> plex, IndexBox index,
                                          int lastIndex, std::vector<MediaServerItem> itemList) {
    if (!emby && !plex) return;
    if (item.type == MediaServerItemType::Episode) {
        std::optional<MediaServerItem> record;
        if (emby) {
            // The call ends by its own time-out; the wait only outlasts it.
            record = PlayStartSteps::waitForAnswer<MediaServerItem>(emby->requestTimeout() + 1, [&](auto completion) {
                emby->getItem(item.id, [completion](auto record, auto) { completion(std::move(record)); });
            });
            if (record) {
                // The record replaces the whole item, so the progress the caller passed in is
                // saved first and put back. Otherwise playback would take the position held in the
                // server's record.
                auto progress = item.progress;
                item = std::move(*record);
                item.progress = progress;
            }
        } else {
            record = PlayStartSteps::waitForAnswer<MediaServerItem>(
                plex->requestTimeout(), [&](auto completion) { plex->getItemMetadata(item.id, completion); });
            if (record) PlayStartSteps::takePlexRecord(item, *record);
        }
        // Without a record, because of a time-out or a failed request, the item and source go on
        // just as the caller gave them.
        if (record) PlayStartSteps::chooseServerSourceIfNone(item, source, lastIndex);
    }

    // Captures by value, since on the emby branch it runs from a callback after this method has
    // returned.
    auto handOver = [this, weakFrom, index, itemList, emby, plex](MediaServerItem item,
                                                                    std::optional<MediaServerMediaSource> source,
                                                                    PlayableMediaItem playable) {
        auto subtitles = PlayStartSteps::serverExternalSubtitles(item, source);
        DispatchQueue::main()->async([this, weakFrom, index, itemList, emby, plex, item = std::move(item),
                                      source = std::move(source), playable = std::move(playable),
                                      subtitles = std::move(subtitles)]() mutable {
            auto options = currentCXOptions.lock();
            // List and selection are written together, and only when the chosen id is among the
            // item's sources. With sources a and b and b chosen, publish later finds b at position
            // 1 and offers both versions.
            if (item.mediaSources.size() > 1) {
                auto sourceId = source ? source->id : std::nullopt;
                auto found = std::find_if(item.mediaSources.begin(), item.mediaSources.end(),
                                          [&](const MediaServerMediaSource& s) { return s.id == sourceId; });
                if (found != item.mediaSources.end() && options) {
                    options->mediaServerMediaSourceList = item.mediaSources;
                    options->selectedMediaServerMediaSource = *found;
                }
            }
            if (options) {
                // Copied here and moved into the launch further down, so this write has to come
                // first.
                options->mediaServerExternalSubtitleList = subtitles;
                options->mediaServerFileProvider = emby;
            }
            CoreLaunch launch(std::move(playable));
            launch.index = *index;
            for (auto& entry : itemList)
                launch.list.push_back(std::make_shared<MediaServerListItem>(entry));
            launch.mediaServerExternalSubtitleList = std::move(subtitles);
            launch.mediaServerFileProvider = emby;
            // The launch carries one server provider at most: plex is passed on only when there is
            // no emby.
            launch.plexServerFileProvider = emby ? nullptr : plex;
            launchWith2_0(weakFrom.lock(), std::move(launch));
        });
    };

    if (emby) {
        auto sourceId = source ? source->id : std::nullopt;
        auto container = source ? source->container : std::nullopt;
        emby->getPlaybackInfo(item.id, sourceId, container,
                              [emby, item, source, handOver](std::optional<std::string> session,
                                                             std::optional<URL> stream) {
                                  auto playable = PlayableMediaItem::fromMediaServerItem(
                                      item, emby->accessToken(), emby->escapedAuthorizationHeader(),
                                      source ? source->id : std::nullopt, stream, session);
                                  if (!playable) return showNotExistAlert();
                                  // Has to run before the hand-over, which moves the playable item
                                  // away.
                                  PlayStartSteps::keepTokenOnServer(*playable, *emby);
                                  handOver(item, source, std::move(*playable));
                              });
        return;
    }
    // No token, header, stream or session is passed here: the playable item is built from the item
    // and the source id alone.
    auto playable = PlayableMediaItem::fromMediaServerItem(item, std::nullopt, std::nullopt,
                                                           source ? source->id : std::nullopt, std::nullopt,
                                                           std::nullopt);
    if (!playable) return showNotExistAlert();
    handOver(item, source, std::move(*playable));
}
