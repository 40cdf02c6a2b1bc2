#pragma once
// One found video turned into one new library item: by a show already stored for its season,
// by a name match on the metadata proxy, by the drive's content hash, or as a plain video.
// Every path counts the video as finished once and posts "kScrapperChanged".
//
// Thread-safety: made on a walk's thread, run by its operation queue; the network completions
// come on the proxy client's callback queue.

#include "Corvane_iOS/App/Foundation/CXAsyncOperation.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Scraper/FileNameExtractedMediaInfo.h"
#include "Corvane_iOS/Scraper/HashScrapeInfo.h"

#include <memory>
#include <optional>

class FileObject;
class FileProviderBasic;

class MediaMetadataOperation : public CXAsyncOperation {
public:
    MediaMetadataOperation(std::shared_ptr<FileObject> fileObject,
                           std::optional<FileNameExtractedMediaInfo> fileNameExtractedMediaInfo,
                           std::shared_ptr<FileProviderBasic> provider, FileSource fileSource);
    ~MediaMetadataOperation() override;

    // "com.lumora.getMetaDataAsyncOperation", one for the class.
    std::shared_ptr<DispatchQueue> lockQueue() const override;
    void main() override;
    // Counts the video as finished and posts "kScrapperChanged", then ends the operation; also
    // reached for an operation cancelled before it started.
    void finish() override;

    const std::shared_ptr<FileObject> fileObject;
    const FileSource fileSource;
    const std::optional<FileNameExtractedMediaInfo> fileNameExtractedMediaInfo;
    const std::shared_ptr<FileProviderBasic> provider;
    const std::optional<HashScrapeInfo> hashScrapeInfo;
};
