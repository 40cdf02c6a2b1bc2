/*
 * Walks the video streams in order, skips null entries and stops at the first enabled one.
 */
#include "KZPlayerCore/Player/MediaPlayerProtocol.h"

#include "KZPlayerCore/Player/StreamType.h"

float MediaPlayerProtocol::norminalFrameRate() const {
    for (const auto& s : stream(AVMEDIA_TYPE_VIDEO))
        if (s && s->isEnabled()) return s->nominalFrameRate();
    return 0;
}
