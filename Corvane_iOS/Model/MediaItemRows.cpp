#include "Corvane_iOS/Model/MediaItemRows.h"

#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"

std::optional<int64_t> LocalScrapperFileInfoRow::imageSeasonNumber() const {
    return sideFileImageSeasonNumber(fileType, fileName);
}
