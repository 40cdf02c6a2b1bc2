#pragma once
// Whether an item shows its side-file records (its NFO texts, or its pictures beside the video).

#include "Corvane_iOS/Model/MediaType.h"

#include <optional>
#include <string>

// Texts follow "useLocalScrapperNfoFirst", pictures (`images`) "useLocalScrapperImagesFirst". The
// item's own choice (`scrapperInfoType`) decides, else the setting, which chooses between an online
// and a side-file record; an item without an online record (its type, raw value, still "video" or
// none) shows the side files' record, its only one.
bool sideFileRecordsApply(const std::optional<std::string>& scrapperInfoType, const std::optional<std::string>& type,
                          bool images);

// Whether a file with its show's side-file record (a tvshow.nfo of its folder) is shown as that
// show's episode, for the file's kind as stored or as its own movie record makes it: a plain video
// is, whatever its own side files; a file taken for a movie only with its episode record.
bool sideFileShowApplies(MediaType kind, bool hasEpisodeRecord);
