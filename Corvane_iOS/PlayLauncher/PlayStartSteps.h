#pragma once
// Steps both players take on the way from a library or server item to a playable one: the
// other files of the same title, the drive source to open, the server version and its
// external subtitles, and a bounded wait for one server answer.

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Corvane_iOS/SharedUI/CXAlertType.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace PlayStartSteps {

// Fills the item's versions from the library when it has none: the files of the same movie, or
// of the same show, season and episode, when there are two or more. Reads the library.
void findLibraryVersions(MediaItem& item);

// Baidu's warning about its drive, shown once per installation ("isRemindBaiduDrive"); the start
// does not wait for it.
void showBaiduWarningOnce(CXAlertType type);

// The drive kind of a source type that has play sources (Aliyun, Baidu, 123, 115).
std::optional<CloudDriveMediaSourceDrive> cloudDriveOf(const std::optional<FileSourceProviderType>& type);

struct CloudSourceChoice {
    CloudDriveMediaSource original;
    CloudDriveMediaSource chosen;
};
// The original file as a source (at `resolved`), then the choice: the first source that needs no
// outside-app membership when "defaultCloudDrivePlaybackType" is 0, else the original; an asked
// source overrides when it is the original or is in the list.
CloudSourceChoice chooseCloudSource(const URL& resolved, CloudDriveMediaSourceDrive drive,
                                    const std::vector<CloudDriveMediaSource>& sources,
                                    const std::optional<CloudDriveMediaSource>& asked);

// The version at `lastIndex` of the item's versions (the first when out of range), when none
// is chosen yet.
void chooseServerSourceIfNone(const MediaServerItem& item, std::optional<MediaServerMediaSource>& source,
                              int lastIndex);
// What a Plex episode's metadata adds to the listed item: its intro and credit times, versions
// and per-version subtitles; the rest stays as listed.
void takePlexRecord(MediaServerItem& item, MediaServerItem record);
// The chosen version's external subtitles; empty without a version id or an entry.
std::vector<MediaServerExternalUrl> serverExternalSubtitles(const MediaServerItem& item,
                                                            const std::optional<MediaServerMediaSource>& source);

// A stream on another host than the server's plays without the server's token and identity.
void keepTokenOnServer(PlayableMediaItem& playable, const MediaServerFileProvider& server);

// Asks once and waits for the answer until `timeout` seconds of the shared clock have passed; a
// request that never answers counts as no answer, and an answer after the wait is dropped.
template <class T>
std::optional<T> waitForAnswer(double timeout, const std::function<void(std::function<void(std::optional<T>)>)>& ask) {
    struct Answer {
        std::mutex mutex;
        bool abandoned = false;
        std::optional<T> value;
        DispatchSemaphore done{0};
    };
    auto answer = std::make_shared<Answer>();
    ask([answer](std::optional<T> value) {
        {
            std::lock_guard lock(answer->mutex);
            if (!answer->abandoned) answer->value = std::move(value);
        }
        answer->done.signal();
    });
    waitOnClock(answer->done, timeout);
    std::lock_guard lock(answer->mutex);
    answer->abandoned = true;
    return std::move(answer->value);
}

} // namespace PlayStartSteps
