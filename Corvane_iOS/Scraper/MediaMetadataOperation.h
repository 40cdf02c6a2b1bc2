#pragma once
// One found video turned into one new library item: by a show already stored for its season,
// by a name match on the metadata proxy, by the drive's content hash, or as a plain video.
// Every path counts the video as finished once and posts "kScrapperChanged"; a cancelled
// operation and one whose source is gone or disabled store nothing.
//
// Thread-safety: made on a walk's thread, run by its operation queue. The proxy's answers are
// handled on a global queue, off the proxy client's serial callback queue, since they may wait
// up to 10 s for a drive's link. The access URL is never asked for on the main queue.

#include "Corvane_iOS/App/Foundation/CXAsyncOperation.h"
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/HashScrapeInfo.h"
#include "Corvane_iOS/Model/ScannedFileRecords.h"
#include "Corvane_iOS/Model/VideoMetaData.h"
#include "Platform/Foundation/URL.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class FileObject;
class FileProviderBasic;
struct MediaItem;
struct MediaItemTVInfo;
struct TMDBScrapeResult;

class MediaMetadataOperation : public CXAsyncOperation {
public:
    MediaMetadataOperation(std::shared_ptr<FileObject> fileObject,
                           std::optional<FileNameExtractedMediaInfo> fileNameExtractedMediaInfo,
                           std::shared_ptr<FileProviderBasic> provider, FileSource fileSource);
    ~MediaMetadataOperation() override;

    // "com.lumora.getMetaDataAsyncOperation", one for the class.
    std::shared_ptr<DispatchQueue> lockQueue() const override;
    // Decides where the metadata comes from; may return before the work is done, which then
    // finishes from the proxy's answer.
    void main() override;
    // Counts the video as finished and posts "kScrapperChanged", then ends the operation; also
    // reached for an operation cancelled before it started. Only the first call counts.
    void finish() override;

    const std::shared_ptr<FileObject> fileObject;
    const FileSource fileSource;
    const std::optional<FileNameExtractedMediaInfo> fileNameExtractedMediaInfo;
    // Used only to resolve the file's access URL.
    const std::shared_ptr<FileProviderBasic> provider;
    // The drive's content hash, for the kinds whose hashes the proxy knows.
    const std::optional<HashScrapeInfo> hashScrapeInfo;

private:
    // What one run carries from main() into the proxy's answer.
    struct Run {
        std::string name; // the file's name without its extension, for the log
        VideoFileObject videoFile;
        VideoMetaData metaData;
        std::optional<URL> accessURL;
    };

    void decide();
    // The stored show of the file's season, when the name is an episode's and one is stored;
    // a failed read is logged and gives none. Called inside a block of the store's context.
    static std::optional<MediaItemTVInfo> storedShow(const FileNameExtractedMediaInfo& info);
    // Stores the file as an episode of that show.
    void reuseStoredShow(const FileNameExtractedMediaInfo& info, const MediaItemTVInfo& show, const Run& run);
    void scrapeByName(const FileNameExtractedMediaInfo& info, Run run);
    void nameScraped(const std::optional<TMDBScrapeResult>& result, const Run& run);
    void hashScraped(const std::optional<TMDBScrapeResult>& result, const HashScrapeInfo& hash,
                     const Run& run);
    // The access URL as the thumbnail's source, for an item that got no movie or show record;
    // never asked of an AliyunDrive source.
    std::optional<URL> thumbnailURL(const std::optional<TMDBScrapeResult>& result, const Run& run,
                                    bool logged);
    // Stores the item, announces it, and (unless it reuses a stored show) saves the drive's
    // thumbnail for an item without artwork; then counts and finishes. The item is written in one
    // transaction with the saves of the operations running at once, possibly by another
    // operation's thread: what follows the save runs after its commit, on the writing thread.
    void store(const MediaItem& item, const std::optional<MediaItemTVInfo>& tvInfo,
               const std::optional<URL>& thumbnailURL, const Run& run, bool cloudThumbnail);
    std::shared_ptr<MediaMetadataOperation> self();

    std::atomic<bool> counted_{false};
};
