/*
 * Turns a side-file row into its absolute path and season number by passing its stored fields to
 * the side-file helpers.
 */
#include "Corvane_iOS/Model/MediaItemRows.h"

#include "Corvane_iOS/App/Foundation/SandboxPaths.h"

#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"

std::string LocalScrapperFileInfoRow::absoluteLocalPath() const {
    // Absent and empty paths both stop here, before the dereference.
    if (!localPath || localPath->empty()) return std::string();
    return sideFileAbsolutePath(*localPath, outsideSourceFolder);
}

std::optional<int64_t> LocalScrapperFileInfoRow::imageSeasonNumber() const {
    return sideFileImageSeasonNumber(fileType, fileName);
}
