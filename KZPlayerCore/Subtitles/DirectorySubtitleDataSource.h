#pragma once
// Finds the subtitle files lying in the same folder as a local media file. Every subtitle file
// of the folder belongs to every media file in it. The core never creates one itself: a caller
// awaits locateSubtitles() with the media URL and reads `infos`.
// One caller at a time; `infos` is read after a call has completed.

#include "KZPlayerCore/Subtitles/SubtitleDataSource.h"

#include <memory>
#include <vector>

class DirectorySubtitleDataSource : public FileURLSubtitleDataSource {
public:
    DirectorySubtitleDataSource() = default;

    // The result of the last completed call.
    std::vector<std::shared_ptr<SubtitleInfo>> infos;

    // Empties `infos`, then fills it with one URLSubtitleInfo per entry of the media file's
    // folder whose lower-cased extension is srt, ass, ssa or vtt, sorted by name (byte order,
    // stable). Remote media, no URL or an unreadable folder leave it empty. Runs on the calling
    // thread and then calls `completion`.
    void locateSubtitles(const std::optional<URL>& inDirectoryOf, std::function<void()> completion) override;

    static const std::vector<std::string>& supportedExtensions();
};
