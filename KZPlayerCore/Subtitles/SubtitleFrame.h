#pragma once
// One decoded subtitle, queued like an audio or video frame so it travels through the
// pipeline's frame queues. The subtitle decoder fills only timestamp, timebase and entry.

#include "KZPlayerCore/Decode/QueuableItem.h"
#include "KZPlayerCore/Subtitles/SubtitleEntry.h"

#include <memory>
#include <vector>

class SubtitleFrame : public DecodedFrame {
public:
    SubtitleFrame() = default;
    SubtitleFrame(int64_t timestamp, AVRational timebase, std::shared_ptr<SubtitleEntry> entry)
        : entry(std::move(entry)), timebase_(timebase), timestamp_(timestamp) {}

    AVRational timebase() const override { return timebase_; }
    void setTimebase(AVRational value) override { timebase_ = value; }
    int64_t timestamp() const override { return timestamp_; }
    void setTimestamp(int64_t value) override { timestamp_ = value; }
    int64_t duration() const override { return duration_; }
    void setDuration(int64_t value) override { duration_ = value; }
    int64_t position() const override { return position_; }
    void setPosition(int64_t value) override { position_ = value; }
    int32_t size() const override { return size_; }
    void setSize(int32_t value) override { size_ = value; }
    int64_t dts() const override { return dts_; }
    void setDts(int64_t value) override { dts_ = value; }

    std::shared_ptr<SubtitleEntry> entry;

private:
    AVRational timebase_{1, 1};
    int64_t timestamp_ = 0;
    int64_t duration_ = 0;
    int64_t position_ = 0;
    int32_t size_ = 0;
    int64_t dts_ = 0;
};

// The cues of frames taken from a subtitle track's queue, in order: the same entry objects,
// not copies. Frames without an entry give none.
inline SubtitleEntries subtitleEntries(const std::vector<std::shared_ptr<SubtitleFrame>>& frames) {
    SubtitleEntries entries;
    entries.reserve(frames.size());
    for (const auto& frame : frames)
        if (frame && frame->entry) entries.push_back(frame->entry);
    return entries;
}
