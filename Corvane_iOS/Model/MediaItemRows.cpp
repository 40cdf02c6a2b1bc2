#include "Corvane_iOS/Model/MediaItemRows.h"

#include "Platform/Foundation/StringCompare.h"

std::optional<int64_t> LocalScrapperFileInfoRow::imageSeasonNumber() const {
    return sideFileImageSeasonNumber(fileType, fileName);
}
