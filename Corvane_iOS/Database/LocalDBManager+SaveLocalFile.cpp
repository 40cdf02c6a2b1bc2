// A file opened from a local URL, or finished by a download, joins the library.

#include "ArdoFileProvider/Local/LocalFileObject.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/FileNameMatching.h"
#include "Corvane_iOS/App/Launch/ScrapperStandIn.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Playback/FFmpegThumbnailManager.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <filesystem>

// Stores one local file that belongs to no source, off the caller's thread. A file already in the
// library is handed back as stored; otherwise its details are read, its name is analysed and
// looked up as a show or a film, and the item is saved with whatever match came back. The
// completion receives an empty optional when the look-up fails or the file cannot be opened.
void LocalDBManager::saveMediaItem(const URL& localFileURL, double progress, LocalFileCompletion completion) {
    DispatchQueue::global()->async([this, localFileURL, progress, completion = std::move(completion)] {
        std::string path = localFileURL.path();
        auto stored = fetchMediaItemAtPath(std::nullopt, path);
        // A failed look-up stores nothing: the file may well be in the library already.
        if (!stored) return completion(std::nullopt);
        if (*stored) return completion(**stored);

        // Only the reading uses the relocated URL; the item is stored under the original path,
        // which the look-up above searches by.
        URL fileURL = CXUtils::relocatedDownloadURL(localFileURL);
        auto file = LocalFileObject::make(fileURL);
        if (!file) return completion(std::nullopt);

        VideoFileObject video;
        video.isLocalFile = true;
        video.name = file->name();
        video.path = file->path();
        video.realPath = file->path();
        video.fileSize = file->size();
        video.creationDate = file->creationDate();
        video.modifiedDate = file->modifiedDate();
        VideoMetaData probe;
        probe.path = video.path;
        // "Heat.1995.mkv" gives the name "Heat.1995" and the extension "mkv", with the dot removed
        // below.
        probe.name = std::filesystem::path(video.name).stem().string();
        probe.ext = std::filesystem::path(video.name).extension().string();
        if (!probe.ext.empty()) probe.ext.erase(0, 1);
        // A negative size is not passed on, so the probe keeps its default.
        if (video.fileSize >= 0) probe.fileSize = video.fileSize;
        FFmpegThumbnailManager::shared().generateThumbnail(localFileURL, path, std::nullopt, -1, std::nullopt,
                                                           std::nullopt);

        auto analysis = basicFileNameAnalysis(probe.name);
        analysis.filePath = video.realPath;
        // Everything is captured by value, because the scraper may call this after the block has
        // ended.
        auto handle = [this, video, probe, localFileURL, path, progress,
                       completion](std::optional<TMDBScrapeResult> result) {
            CXLogger::info("start scrape with name " + probe.name + "...");
            MediaItem item = MediaItem::fromVideoFile(video, std::nullopt, localFileURL, probe, result);
            item.progress = progress;
            item.path = path;
            item.realPath = path;
            std::optional<MediaItemTVInfo> tv;
            if (result && result->tvInfo) tv = MediaItemTVInfo::fromTmdbTV(*result->tvInfo);
            // The save repeats the duplicate check on the context, so two openings of one file
            // that both passed the first look-up still store one row. The later one gets an empty
            // tile and posts nothing.
            auto tile = saveNewMediaItem(item, tv, localFileURL, false);
            if (tile && *tile)
                NotificationCenter::defaultCenter()->post("kMediaItemUpdated", nullptr,
                                                          {{"newDisplayMediaItem", std::any(**tile)}});
            completion(item);
        };
        // Without a title there is nothing to search for, so the file is stored unmatched.
        if (!analysis.title || analysis.title->empty()) return handle(std::nullopt);
        // Files of no source are sent without a content hash.
        if (analysis.episode)
            ScrapperServerApiV2StandIn::scrapeTV(analysis, 0, std::nullopt, handle);
        else
            ScrapperServerApiV2StandIn::scrapeMovie(analysis, 0, std::nullopt, handle);
    });
}
