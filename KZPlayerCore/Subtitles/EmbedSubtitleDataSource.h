#pragma once
// The subtitle streams of the media itself; the engine provides it with its media streams.
// The manager offers its `infos` as soon as it is registered.

#include "KZPlayerCore/Subtitles/SubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/SubtitleInfo.h"

#include <memory>
#include <vector>

class EmbedSubtitleDataSource : public virtual SubtitleDataSource {
public:
    virtual std::vector<std::shared_ptr<SubtitleInfo>> infos() const = 0;
};
