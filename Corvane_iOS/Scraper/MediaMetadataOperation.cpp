#include "Corvane_iOS/Scraper/MediaMetadataOperation.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"

#include <cstdio>

MediaMetadataOperation::MediaMetadataOperation(std::shared_ptr<FileObject> fileObject_,
                                               std::optional<FileNameExtractedMediaInfo> info,
                                               std::shared_ptr<FileProviderBasic> provider_, FileSource fileSource_)
    : fileObject(std::move(fileObject_)),
      fileSource(std::move(fileSource_)),
      fileNameExtractedMediaInfo(std::move(info)),
      provider(std::move(provider_)),
      hashScrapeInfo(fileObject ? HashScrapeInfo::of(*fileObject, fileSource.providerType) : std::nullopt) {}

MediaMetadataOperation::~MediaMetadataOperation() { std::puts("Deiniting MediaMetadataOperation"); }

std::shared_ptr<DispatchQueue> MediaMetadataOperation::lockQueue() const {
    static const auto queue = makeLockQueue("com.lumora.getMetaDataAsyncOperation");
    return queue;
}

// First step of the operation: it only counts the video; the decision flow comes next.
void MediaMetadataOperation::main() { finish(); }

void MediaMetadataOperation::finish() {
    MediaScrapper::shared().finishedFileCount.fetch_add(1);
    NotificationCenter::defaultCenter()->post(kScrapperChanged);
    CXAsyncOperation::finish();
}
