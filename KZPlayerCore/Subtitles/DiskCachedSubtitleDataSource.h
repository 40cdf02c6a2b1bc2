#pragma once
// Remembers, per media file, the subtitle links obtained for it, so they can be offered again
// on later runs. Only links are stored: the property list "subtitle.plist" in the folder
// "sub-caches" of the temporary folder, a dictionary from media key to the subtitle URLs
// recorded for it, oldest first, without repeats.
//
// The media key is the SHA-256 digest (hex) of the media URL's absolute text, so media URLs
// with user info or tokens never reach the disk. The index is rewritten whole after each
// change through a temporary file renamed into place, so a crash never leaves a torn file.
//
// All file work and all access to the in-memory index run on one serial queue,
// "com.kzp.subtitles.cache", in the order issued: the initial load first. Completions run on
// that queue. `infos` is written by searchSubtitle(); one caller at a time lists subtitles.

#include "KZPlayerCore/Subtitles/SubtitleDataSource.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class DispatchQueue;

class DiskCachedSubtitleDataSource : public CacheSubtitleDataSource,
                                     public std::enable_shared_from_this<DiskCachedSubtitleDataSource> {
public:
    static std::shared_ptr<DiskCachedSubtitleDataSource> shared();
    // A cache over another index file (tests, and a restart made visible).
    static std::shared_ptr<DiskCachedSubtitleDataSource> make(std::string indexPath);

    // The subtitles found by the last searchSubtitle().
    std::vector<std::shared_ptr<SubtitleInfo>> infos;
    const std::string& srtCacheInfoPath() const { return srtCacheInfoPath_; }

    // Records the link; returns after the index file was rewritten, or at once when the link
    // was known already.
    void addCache(const URL& forMediaFileOf, const URL& downloadURL,
                  std::function<void()> completion) override;
    // Refills `infos` with a URLSubtitleInfo per link recorded for the media URL (strings
    // that are not URLs are skipped). Never fails.
    void searchSubtitle(const std::optional<URL>& fileURL, std::function<void()> completion);

    // The key a media URL is stored under.
    static std::string mediaKey(const URL& mediaURL);
    // Returns after everything queued so far (the initial load included) has run.
    void waitUntilIdle() const;

private:
    explicit DiskCachedSubtitleDataSource(std::string indexPath);
    void loadCache();
    void saveCache();

    std::string srtCacheInfoPath_;
    std::map<std::string, std::vector<std::string>> srtInfoCaches_;
    std::shared_ptr<DispatchQueue> queue_;
};
