#pragma once
// A source of subtitles for the subtitle manager.

class SubtitleDataSource {
public:
    virtual ~SubtitleDataSource() = default;
};
