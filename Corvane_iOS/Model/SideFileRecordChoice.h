#pragma once
// Whether an item shows its side-file records (its NFO texts, or its pictures beside the video).

#include <optional>
#include <string>

// Texts follow "useLocalScrapperNfoFirst", pictures (`images`) "useLocalScrapperImagesFirst". The
// item's own choice (`scrapperInfoType`) decides, else the setting, which chooses between an online
// and a side-file record; an item without an online record (its type, raw value, still "video" or
// none) shows the side files' record, its only one.
bool sideFileRecordsApply(const std::optional<std::string>& scrapperInfoType, const std::optional<std::string>& type,
                          bool images);
