#include "Corvane_iOS/Model/VideoMetaData.h"

#include "Corvane_iOS/Model/ScannedFileRecords.h"
#include "Platform/Foundation/URL.h"

VideoMetaData::VideoMetaData(const VideoFileObject& file, const std::optional<URL>& url)
    : path(file.isLocalFile && url ? url->path() : file.path), duration(file.videoDuration),
      fileSize(file.fileSize) {
    // The extension is what follows the last dot of the name (a path's last component).
    // A leading dot names a hidden file, not an extension.
    auto dot = file.name.rfind('.');
    if (dot == 0) dot = std::string::npos;
    name = dot == std::string::npos ? file.name : file.name.substr(0, dot);
    ext = dot == std::string::npos ? std::string() : file.name.substr(dot + 1);
    if (file.videoWidth && file.videoHeight && *file.videoWidth * *file.videoHeight >= 1)
        videoResolution = std::pair<double, double>(double(*file.videoWidth), double(*file.videoHeight));
}
