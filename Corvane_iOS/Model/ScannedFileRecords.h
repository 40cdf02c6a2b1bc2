#pragma once
// The provider-neutral snapshot of a scanned file, as the scanned-file builders read it.
// Stand-in until the cloud-sync subsystem lands: only the fields read here.

#include "Corvane_iOS/Model/FileSourceProviderType.h"
#include "Corvane_iOS/Model/VideoMetaData.h"
#include "Platform/Foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class FileObject;

struct VideoFileObject {
    std::optional<std::string> id; // the provider's own file identifier
    bool isLocalFile = false;
    bool isFromCloudDrive = false;
    std::string name;
    std::string path;
    std::string realPath;
    int64_t fileSize = 0;
    std::optional<std::string> fileParent;
    std::optional<double> videoDuration;
    std::optional<int64_t> videoWidth;
    std::optional<int64_t> videoHeight;
    std::optional<Date> creationDate;
    std::optional<Date> modifiedDate;
    std::optional<std::string> thumbnailLink;
    std::optional<std::string> contentHash;
    FileSourceProviderType fileSourceType = FileSourceProviderType::Local;

    // The snapshot of a provider's file found in a source of `fileSourceType` (a file does not
    // know its source's kind). The real path falls back to the path when the provider has none.
    static VideoFileObject fromFileObject(const FileObject& fileObject, FileSourceProviderType fileSourceType);
};

// "720p", "1080p", "2K", "4K", "8K" (or "240p", "360p", "480p") by the smaller side;
// nothing unless width * height > 0.
std::optional<std::string> videoResolutionLabel(double width, double height);
