#pragma once
// A provider-neutral value snapshot of one video file, taken from a provider's file record when
// the file is saved to the library or scraped. The store, the scraper, the media-item builders
// and the cloud-thumbnail saver pass it between queues instead of the provider object: it keeps
// no reference to the record it was read from. A plain value, safe to copy to any thread.

#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>

class FileObject;

struct VideoFileObject {
    std::optional<std::string> id; // the provider's own file identifier
    bool isLocalFile = false;
    bool isFromCloudDrive = false;
    std::string name;
    std::string path;
    std::string realPath;
    int64_t fileSize = -1;
    std::optional<std::string> fileParent;
    std::optional<double> videoDuration; // whole seconds
    std::optional<int64_t> videoWidth;
    std::optional<int64_t> videoHeight;
    std::optional<Date> creationDate;
    std::optional<Date> modifiedDate;
    std::optional<std::string> thumbnailLink;
    std::optional<std::string> contentHash;
    FileSourceProviderType fileSourceType = FileSourceProviderType::Local;

    VideoFileObject() = default;
    // Reads the record once through its accessors; what it lacks, or holds with the wrong type,
    // keeps the defaults above. The source type follows the record's class: classes of no
    // source kind of their own (media-server items, FTP listings) read as Local.
    explicit VideoFileObject(const FileObject& fileObject);
};

// The source kind a provider record's class stands for (Local for any other class).
FileSourceProviderType fileSourceTypeOfClass(const FileObject& fileObject);
