// The options hooks that choose streams, subtitles and queue depths.

#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"

#include <algorithm>
#include <cmath>

bool KZOptions::performanceOverrides(double videoFrameRate) {
    if (!(videoFrameRate > 60)) return false;
    // No Metal device exists here, and without a device the answer is false.
    return false;
}

// Picks the widest stream and returns its position in the list, not its FFmpeg index. Equal widths
// go to the later stream: 1920, 3840, 3840 gives 2. A stream without a format description counts
// as width 0.
std::optional<int>
KZOptions::preferredVideoStreamId(const std::vector<std::shared_ptr<KZMediaStream>>& streams,
                                  const std::optional<std::string>&) {
    if (streams.empty()) return std::nullopt;
    auto width = [](const std::shared_ptr<KZMediaStream>& s) {
        return s && s->cmFormatDesc() ? s->naturalSize().width : 0.0;
    };
    // Sorting a copy leaves the caller's order intact, which the position lookup below depends on.
    auto ordered = streams;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const auto& a, const auto& b) { return width(a) < width(b); });
    int32_t chosen = ordered.back()->streamIndex();
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i]->streamIndex() == chosen) return static_cast<int>(i);
    return std::nullopt;
}

// Tries an embedded stream in the wanted language, then the first embedded image subtitle in any
// language, then simply the first entry. With automatic selection off, only that last step
// applies.
std::shared_ptr<SubtitleInfo>
KZOptions::preferredSubtitleInfo(const std::vector<std::shared_ptr<SubtitleInfo>>& infos,
                                 const std::optional<std::string>& language) {
    std::vector<std::shared_ptr<KZMediaStream>> embedded;
    // Entries that are not streams drop out here but can still be returned by the final fallback.
    for (const auto& info : infos)
        if (auto stream = std::dynamic_pointer_cast<KZMediaStream>(info)) embedded.push_back(stream);
    if (autoSelectEmbededSubtitle.get() && !embedded.empty()) {
        for (const auto& stream : embedded) {
            if (stream->language() != language) continue;
            if (stream->isDVBTeletext() || stream->isForcedDispositionSubtitle()) continue;
            KZLogger::info("Auto-selected embedded subtitle stream id: " +
                           std::to_string(stream->streamIndex()));
            return stream;
        }
        for (const auto& stream : embedded) {
            if (!stream->isImageSubtitle()) continue;
            KZLogger::info("Auto-selected PGS subtitle stream id: " + std::to_string(stream->streamIndex()));
            return stream;
        }
    }
    return infos.empty() ? nullptr : infos.front();
}

// Returns the position of the stream with the most channels. The strict comparison lets the first
// of equals win: 2, 6, 6 gives 1. The answer is -1 when no stream has a layout with at least one
// channel.
int KZOptions::preferredAudioStreamId(const std::vector<std::shared_ptr<KZMediaStream>>& streams,
                                      const std::optional<std::string>&) {
    int answer = -1;
    int best = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        const auto& layout = streams[i]->channelLayout();
        if (!layout) continue;
        if (layout->numberOfChannels() > best) {
            best = layout->numberOfChannels();
            answer = static_cast<int>(i);
        }
    }
    return answer;
}

void KZOptions::playerDidFinished(double) {}

void KZOptions::playerDidReachPosition(double) {}

void KZOptions::playerDidOpenedItem(const std::shared_ptr<KZPlayerItem>&) {}

// Fits the larger side to 3840 and keeps the aspect ratio: 7680x4320 becomes 3840x2160, and
// 4320x7680 becomes 2160x3840. Sizes up to 3840 need no scaling and give none.
std::optional<CGSize> KZOptions::vfScaleParamsForHighResVideo(CGSize size) {
    double w = size.width;
    double h = size.height;
    double larger = std::isnan(w) ? h : std::isnan(h) ? w : std::max(w, h);
    if (!(larger > 3840)) return std::nullopt;
    double r = w / h;
    if (r >= 1) return CGSize{3840, 3840 / r};
    return CGSize{r * 3840, 3840};
}

// The rate is truncated first: 46.875 fps with 2 channels gives 46 * 2 / 4 = 23. With 8 channels,
// 92 is limited to 64, which also keeps the result within uint8_t. Products below 4 give 0, while
// invalid input gives 1.
uint8_t KZOptions::audioFrameRenderQueueSize(float fps, int channelCount) {
    if (!std::isfinite(fps) || fps < 0 || channelCount < 0) return 1;
    // Frame rates beyond any real stream are capped before multiplying, so nothing overflows.
    int64_t rate = static_cast<int64_t>(std::min(fps, 1.0e6f));
    int64_t product = rate * channelCount;
    return static_cast<uint8_t>(std::min<int64_t>(product / 4, 64));
}

std::optional<CGSize> KZOptions::customizeDar(CGSize, CGSize) {
    return std::nullopt;
}

void KZOptions::filter(const std::string&) {}
