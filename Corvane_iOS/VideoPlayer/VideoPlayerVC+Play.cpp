// The classic screen's play entry points: until the start paths land they record their call
// (with whether the screen was on display) for the launch and its tests.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"

#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/OpenWithParams.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"

void VideoPlayerVC::record(std::string call) {
    playCalls.push_back({std::move(call), isVisible() && !isBeingPresented()});
    LaunchStandInLog::record(playCalls.back().call);
}

void VideoPlayerVC::playFileObject(const URLPlayRequest& request) {
    lastURLPlayRequest = std::make_shared<URLPlayRequest>(request);
    record("playFileObject " + request.url.absoluteString());
}

void VideoPlayerVC::playMediaItem(const MediaItem& mediaItem, const std::vector<PlaylistPlayableMediaItem>&,
                                  const std::optional<CloudDriveMediaSource>&) {
    record("playMediaItem " + mediaItem.id.uuidString());
}

void VideoPlayerVC::playDisplayMediaItem(const DisplayMediaItem& item, const std::vector<PlaylistPlayableMediaItem>&) {
    record("playDisplayMediaItem " + item.mediaItemID.uuidString());
}

void VideoPlayerVC::playMediaServerItem(const MediaServerItem& item, const std::optional<MediaServerMediaSource>&,
                                        const std::shared_ptr<MediaServerFileProvider>&,
                                        const std::shared_ptr<PlexServerFileProvider>&,
                                        const std::vector<MediaServerItem>&) {
    record("playMediaServerItem " + item.id);
}
