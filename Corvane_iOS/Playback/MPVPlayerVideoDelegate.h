#pragma once
// What the classic player controller asks of its screen. The screen's implementations do their
// interface work on the main queue (they hop there themselves), so the controller may call them
// from the main thread or from the engine's queue.

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaTime.h"

#include <memory>
#include <optional>
#include <vector>

class FileObject;
class MediaServerFileProvider;
class PlexServerFileProvider;

class MPVPlayerVideoDelegate {
public:
    virtual ~MPVPlayerVideoDelegate() = default;
    virtual void playMediaItemOnMain(const MediaItem& mediaItem,
                                     const std::optional<CloudDriveMediaSource>& selectedCloudMediaSource) = 0;
    virtual void playFileObjectOnMain(const std::shared_ptr<FileObject>& fileObject,
                                      const std::vector<std::shared_ptr<FileObject>>& fileObjectList) = 0;
    virtual void playMediaServerItemOnMain(const MediaServerItem& item,
                                           const std::optional<MediaServerMediaSource>& mediaSource,
                                           const std::shared_ptr<MediaServerFileProvider>& mediaServerFileProvider,
                                           const std::shared_ptr<PlexServerFileProvider>& plexServerFileProvider,
                                           const std::vector<MediaServerItem>& itemList) = 0;
    virtual void updateVideoLayout() = 0;
    virtual void closePlayerOnMain() = 0;
    virtual void playbackStateDidChange(bool isPaused) = 0;
    virtual void showLoadingOnMain() = 0;
    virtual void hideLoadingOnMain() = 0;
    virtual void playbackSpeedDidChange(double speed) = 0;
    virtual void fileDidStart() = 0;
    virtual void videoDidLoad() = 0;
    virtual void playbackDidFail() = 0;
    virtual void subtitleTracksDidChange() = 0;
    virtual void playTimeDidUpdate(const MediaTime& current, const MediaTime& total, float progress) = 0;
    // A seek the stream cannot make (back past what is held of a stream that can only be read
    // on) was refused: the screen tells the user.
    virtual void seekWasRefused() {}
};

// Told when the engine reports a change of the track, subtitle or delay settings. Nothing
// registers one yet; the settings panel rebuilds its controls itself.
class PlaybackSettingDelegate {
public:
    virtual ~PlaybackSettingDelegate() = default;
    virtual void playbackSettingsDidChange() = 0;
};
