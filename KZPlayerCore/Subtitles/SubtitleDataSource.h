#pragma once
// Sources of subtitles. A source is any shared object registered with the subtitle manager;
// what the manager does with it depends on which of these interfaces it implements. Sources are
// compared by object identity.

#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SubtitleInfo;
class URLSubtitleInfo;

using URLSubtitleInfos = std::vector<std::shared_ptr<URLSubtitleInfo>>;
using URLSubtitleInfosCompletion = std::function<void(Result<URLSubtitleInfos>)>;

// Marks an object as a subtitle source.
class SubtitleDataSource {
public:
    virtual ~SubtitleDataSource() = default;
};

// Delivers the subtitles of a media URL when registered: the manager fetches with its URL and
// offers the results. The completion may run on any thread.
class URLSubtitleDataSource : public virtual SubtitleDataSource {
public:
    virtual void searchSubtitle(const URL& fileURL, URLSubtitleInfosCompletion completion) = 0;
};

// Finds subtitles for a media file and keeps them in its own `infos`; only listed by the
// manager. The completion runs when `infos` holds the result.
class FileURLSubtitleDataSource : public virtual SubtitleDataSource {
public:
    virtual void locateSubtitles(const std::optional<URL>& inDirectoryOf,
                                 std::function<void()> completion) = 0;
};

// Remembers subtitle links per media file; only listed by the manager.
class CacheSubtitleDataSource : public virtual SubtitleDataSource {
public:
    virtual void addCache(const URL& forMediaFileOf, const URL& downloadURL,
                          std::function<void()> completion) = 0;
};

// An online search service, asked by the manager's searchSubInfo. `infos` holds the results
// of the last search as the manager stored them; the source never fills it itself. The
// completion may run on any thread.
class SubtitleAPIDataSource : public virtual SubtitleDataSource {
public:
    URLSubtitleInfos infos() const { return infos_; }
    void setInfos(URLSubtitleInfos infos) { infos_ = std::move(infos); }

    virtual void searchSubtitle(const std::optional<std::string>& query, std::optional<int> tmdbID,
                                const std::vector<std::string>& languages,
                                URLSubtitleInfosCompletion completion) = 0;

private:
    URLSubtitleInfos infos_;
};
