#include "KZPlayerCore/Core/PlayerHeapRelease.h"
#include "KZPlayerCore/Decode/FFDecoder.h"
#include "KZPlayerCore/Decode/tests/DemuxFixture.h"
#include "KZPlayerCore/Decode/tests/Eventually.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct CountedRelease {
    std::atomic<int> runs{0};
    CountedRelease() {
        PlayerHeapRelease::setReleaseActionForTesting([this] { runs.fetch_add(1); });
    }
    ~CountedRelease() { PlayerHeapRelease::setReleaseActionForTesting(nullptr); }
};

} // namespace

// An open decoder holds the heap as an open item does: the release waits for both to go.
TEST(PlayerHeapRelease, RunsOnlyOnceTheItemAndItsDecoderAreGone) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto stream = demux.first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(stream);
    // The item, before the count starts: a release an earlier test left pending finds a user.
    PlayerHeapRelease::retain();
    CountedRelease release;
    auto made = createContext(stream->codecpar(), *demux.options, AVRational{0, 1});
    ASSERT_TRUE(made);
    AVCodecContext* context = *made;
    PlayerHeapRelease::release(); // the item closes first; its decoder is still open
    EXPECT_EQ(release.runs.load(), 0);
    freeContext(context);
    EXPECT_EQ(context, nullptr);
    EXPECT_TRUE(eventually([&] { return release.runs.load() == 1; }));
    freeContext(context); // an already freed context is no user any more
    EXPECT_EQ(release.runs.load(), 1);
}
