#pragma once
// The side files (NFOs, artwork) met by a scan: recording one, with its local copy, and
// matching one recorded side file with the library items it describes.
//
// Thread-safety: each runs on its coordinator queue; the store calls serialise on the
// library's context.

#include "Corvane_iOS/App/Foundation/CXAsyncOperation.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class FileObject;
class FileProviderBasic;

// Records one side file; keeps its queue's single place until the record and copy are done.
class LocalScrapeFileInfoOperation : public CXAsyncOperation {
public:
    LocalScrapeFileInfoOperation(std::shared_ptr<FileObject> fileObject, FileSource fileSource,
                                 std::shared_ptr<FileProviderBasic> fileProvider,
                                 std::optional<std::string> accessURL);
    ~LocalScrapeFileInfoOperation() override;

    // "com.lumora.localScrapeFileInfoQueueOperation", one for the class.
    std::shared_ptr<DispatchQueue> lockQueue() const override;
    void main() override;

    const std::shared_ptr<FileObject> fileObject;
    const FileSource fileSource;
    const std::shared_ptr<FileProviderBasic> fileProvider;
    // The file-system path of a file on the device, as the walk found it; none otherwise.
    const std::optional<std::string> accessURL;
};

// Matches one recorded side file with the library items it describes and links what it read
// (or the image) to each. Runs on matchLocalScrapperFilesQueue.
class MatchLocalScrapperInfoOperation : public CXAsyncOperation {
public:
    explicit MatchLocalScrapperInfoOperation(LocalScrapperFileInfo localScrapperFileInfo);
    ~MatchLocalScrapperInfoOperation() override;

    // "com.lumora.matchLocalScrapperInfoOperation", one for the class.
    std::shared_ptr<DispatchQueue> lockQueue() const override;
    void main() override;
    void finish() override;

    // A side file is queued for matching only while no operation for it is queued or running:
    // claim() is false when one is. The claim ends when that operation finishes.
    static bool claim(const UUID& localScrapperFileInfoID);
    static bool isClaimed(const UUID& localScrapperFileInfoID);

    const LocalScrapperFileInfo localScrapperFileInfo;

private:
    std::atomic<bool> released_{false};
};
