/*
 * Flattens a file snapshot into a video record and adds the source kind, which the caller must
 * supply.
 */
#include "Corvane_iOS/Model/ScannedFileRecords.h"

#include "ArdoFileProvider/Core/FileObject.h"

VideoFileObject VideoFileObject::fromFileObject(const FileObject& file, FileSourceProviderType fileSourceType) {
    VideoFileObject video;
    video.id = file.resourceIdentifier();
    video.isLocalFile = file.isLocalFile();
    video.isFromCloudDrive = file.isFromCloudDrive();
    video.name = file.name();
    video.path = file.path();
    // A file without a real path gets its plain path, so realPath is empty only when both are.
    video.realPath = file.realPath().empty() ? file.path() : file.realPath();
    video.fileSize = file.size();
    video.fileParent = file.parent();
    // Duration and dimensions are optional in the snapshot; a missing one leaves the record's own
    // initial value.
    if (auto seconds = file.videoDuration()) video.videoDuration = *seconds;
    if (auto width = file.videoWidth()) video.videoWidth = *width;
    if (auto height = file.videoHeight()) video.videoHeight = *height;
    video.creationDate = file.creationDate();
    video.modifiedDate = file.modifiedDate();
    video.thumbnailLink = file.thumbnailLink();
    video.contentHash = file.contentHash();
    video.fileSourceType = fileSourceType;
    return video;
}
