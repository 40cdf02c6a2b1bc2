#include "Corvane_iOS/Scraper/LocalScrapperOperations.h"

#include "ArdoFileProvider/Core/FileObject.h"

#include <cstdio>

LocalScrapeFileInfoOperation::LocalScrapeFileInfoOperation(std::shared_ptr<FileObject> fileObject_,
                                                           FileSource fileSource_,
                                                           std::shared_ptr<FileProviderBasic> fileProvider_,
                                                           std::optional<std::string> accessURL_)
    : fileObject(std::move(fileObject_)),
      fileSource(std::move(fileSource_)),
      fileProvider(std::move(fileProvider_)),
      accessURL(std::move(accessURL_)) {}

LocalScrapeFileInfoOperation::~LocalScrapeFileInfoOperation() { std::puts("Deiniting LocalScrapeFileInfoOperation"); }

std::shared_ptr<DispatchQueue> LocalScrapeFileInfoOperation::lockQueue() const {
    static const auto queue = makeLockQueue("com.lumora.localScrapeFileInfoQueueOperation");
    return queue;
}

// First step: the recording itself comes with the side-file store.
void LocalScrapeFileInfoOperation::main() { finish(); }
