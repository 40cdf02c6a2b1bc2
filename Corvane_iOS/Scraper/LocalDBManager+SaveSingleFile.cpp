// Single files join the library when they are about to play: a file of a file source, or one
// opened from a local URL (or finished by a download).

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Local/LocalFileObject.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/HashScrapeInfo.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <filesystem>

namespace {

// Finds one video in the library or adds it. Each saveMediaItem overload moves to a background
// queue and looks the path up; only when nothing is stored does it build a probe and hand over to
// scrapeAndSave. That method asks the metadata service, builds a MediaItem with or without an
// answer, saves it and announces the new tile. The completion receives the item found or built, or
// nullopt when a look-up failed or no file object could be made.
VideoMetaData probeOf(const VideoFileObject& video, const URL& accessURL) {
    VideoMetaData probe;
    probe.path = accessURL.isFileURL() ? accessURL.path() : video.path;
    // "Show.S01E02.mkv" gives the name "Show.S01E02" and the ext "mkv": stem() cuts only at the
    // last dot, and extension() keeps that dot until it is erased below.
    probe.name = std::filesystem::path(video.name).stem().string();
    probe.ext = std::filesystem::path(video.name).extension().string();
    if (!probe.ext.empty()) probe.ext.erase(0, 1);
    if (video.fileSize >= 0) probe.fileSize = video.fileSize;
    return probe;
}

} // namespace

// Both overloads end here once they have found nothing stored. With a usable name it returns
// before the answer is in; without one, the item is saved and completion runs before it returns.
// adjust runs between building and saving, so its values win over those of fromVideoFile.
void LocalDBManager::scrapeAndSave(const VideoFileObject& video, const VideoMetaData& probe,
                                   const std::optional<FileSource>& fileSource, const URL& accessURL,
                                   int64_t providerCode, const std::optional<std::string>& contentHash,
                                   const std::function<void(MediaItem&)>& adjust, const LocalFileCompletion& completion) {
    auto analysis = FileNameExtractedMediaInfo::fromFileName(probe.name, video.realPath);
    // Captured by value because the service may answer after this method has returned. Only the
    // manager is held by plain pointer, so it must outlive the request.
    auto handle = [this, video, probe, fileSource, accessURL, adjust, completion](std::optional<TMDBScrapeResult> result) {
        CXLogger::info("start scrape with name " + probe.name + "...");
        MediaItem item = MediaItem::fromVideoFile(video, fileSource, accessURL, probe, result);
        // A drive's own thumbnail stands in for missing artwork; a local file's is made from
        // the video instead.
        if (fileSource && video.isFromCloudDrive && item.isMissingArtwork()) CXUtils::saveCloudThumbnail(video);
        if (adjust) adjust(item);
        std::optional<MediaItemTVInfo> tv;
        if (result && result->tvInfo) tv = MediaItemTVInfo::fromTmdbTV(*result->tvInfo);
        auto tile = saveNewMediaItem(item, tv, accessURL, false);
        if (tile && *tile)
            NotificationCenter::defaultCenter()->post("kMediaItemUpdated", nullptr,
                                                      {{"newDisplayMediaItem", std::any(**tile)}});
        completion(item);
    };
    // A blank name gives no record: nothing to ask the metadata service about.
    if (!analysis) return handle(std::nullopt);
    // The answer comes on the proxy client's queue.
    auto api = ScrapperServerApiV2::shared();
    std::string fileName = analysis->fileName.value_or(probe.name);
    // A name that yields an episode is looked up as TV, any other as a film; both answers end in
    // the same handle.
    if (analysis->episode)
        api->scrapeTV(fileName, *analysis, contentHash, providerCode, handle);
    else
        api->scrapeMoive(fileName, *analysis, contentHash, providerCode, handle);
}

void LocalDBManager::saveMediaItem(const URL& accessURL, std::shared_ptr<const FileObject> fileObject,
                                   const FileSource& fileSource, LocalFileCompletion completion) {
    DispatchQueue::global()->async([this, accessURL, fileObject, fileSource, completion = std::move(completion)] {
        std::string path = fileObject->isLocalFile() ? accessURL.path() : fileObject->path();
        auto stored = fetchMediaItemAtPath(fileSource.id, path);
        // No Result means the look-up failed and ends the call; a Result holding an item is a hit,
        // returned as stored; an empty one goes on.
        if (!stored) return completion(std::nullopt);
        if (*stored) return completion(**stored);
        // The same file stored under an earlier location of the app's container.
        auto moved = fetchLocalMediaItem(fileSource, path);
        if (!moved) return completion(std::nullopt);
        if (*moved) return completion(**moved);

        VideoFileObject video(*fileObject);
        VideoMetaData probe = probeOf(video, accessURL);
        auto hashInfo = HashScrapeInfo::of(*fileObject, fileSource.providerType);
        std::optional<std::string> hash;
        if (hashInfo) hash = hashInfo->contentHash;
        // Without hash details the request carries provider code 0 and no hash. The empty braces
        // mean no adjust step.
        scrapeAndSave(video, probe, fileSource, accessURL, hashInfo ? hashInfo->providerType : 0, hash, {},
                      completion);
    });
}

void LocalDBManager::saveMediaItem(const URL& localFileURL, double progress, LocalFileCompletion completion) {
    DispatchQueue::global()->async([this, localFileURL, progress, completion = std::move(completion)] {
        std::string path = localFileURL.path();
        auto stored = fetchMediaItemAtPath(std::nullopt, path);
        // A failed look-up stores nothing: the file may well be in the library already.
        if (!stored) return completion(std::nullopt);
        if (*stored) return completion(**stored);

        // The file object is made from the relocated URL, while the probe, the thumbnail and the
        // record use the URL passed in.
        auto file = LocalFileObject::make(CXUtils::relocatedDownloadURL(localFileURL));
        if (!file) return completion(std::nullopt);
        VideoFileObject video(*file);
        VideoMetaData probe = probeOf(video, localFileURL);
        FFmpegThumbnailManager::shared().generateThumbnail(localFileURL, path, std::nullopt, -1, std::nullopt,
                                                           std::nullopt);
        // Files of no source are sent without a content hash.
        scrapeAndSave(video, probe, std::nullopt, localFileURL, 0, std::nullopt,
                      [progress, path](MediaItem& item) {
                          // Both paths are set to the string looked up above, so the record is
                          // kept under the path a later call with this URL will ask for.
                          item.progress = progress;
                          item.path = path;
                          item.realPath = path;
                      },
                      completion);
    });
}
