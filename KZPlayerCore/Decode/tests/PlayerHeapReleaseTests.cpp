#include "KZPlayerCore/Core/PlayerHeapRelease.h"
#include "KZPlayerCore/Decode/FFDecoder.h"
#include "KZPlayerCore/Decode/tests/DemuxFixture.h"
#include "KZPlayerCore/Decode/tests/Eventually.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <vector>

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

// A start gives the heap back at once, while its item is open: no wait for the app to go idle.
TEST(PlayerHeapRelease, AStartReleasesWhileItsItemIsOpen) {
    PlayerHeapRelease::itemOpened();
    CountedRelease release;
    PlayerHeapRelease::started();
    EXPECT_TRUE(eventually([&] { return release.runs.load() == 1; }));
    PlayerHeapRelease::itemClosing(true);
    PlayerHeapRelease::itemClosed();
}

// The decoders of an item close after it. Those of the item that just closed keep their memory
// for the next start; those of an earlier item that close once the next one has started give
// theirs back at once, but never while an item is starting.
TEST(PlayerHeapRelease, AnEarlierItemsDecoderClosingAfterTheNextStartReleasesAgain) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto stream = demux.first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(stream);
    PlayerHeapRelease::retain(); // no idle release an earlier test left pending runs meanwhile
    CountedRelease release;
    auto open = [&] {
        auto made = createContext(stream->codecpar(), *demux.options, AVRational{0, 1});
        return made ? *made : nullptr;
    };
    auto queuedRuns = [&] {
        PlayerHeapRelease::waitForQueuedReleasesForTesting();
        return release.runs.load();
    };

    PlayerHeapRelease::itemOpened(); // the first item, with two decoders
    AVCodecContext* first = open();
    AVCodecContext* second = open();
    ASSERT_TRUE(first && second);
    PlayerHeapRelease::started();
    EXPECT_EQ(queuedRuns(), 1);
    PlayerHeapRelease::itemClosing(true);
    PlayerHeapRelease::itemClosed();
    EXPECT_EQ(queuedRuns(), 1) << "the item's own close gave back what the next start would reuse";

    PlayerHeapRelease::itemOpened(); // the next item
    freeContext(first);
    EXPECT_EQ(queuedRuns(), 1) << "released while the next item was starting";
    PlayerHeapRelease::started();
    EXPECT_EQ(queuedRuns(), 2);
    freeContext(second);
    EXPECT_EQ(queuedRuns(), 3) << "the earlier item's last decoder closed and its memory stayed";

    PlayerHeapRelease::itemClosing(true);
    PlayerHeapRelease::itemClosed();
    EXPECT_EQ(queuedRuns(), 3);
    PlayerHeapRelease::release();
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

} // namespace

// What an earlier item freed inside the heap (blocks between ones still in use, which a free
// never gives back) leaves the process after the next start.
TEST(PlayerHeapRelease, AStartGivesBackTheHeapEarlierItemsFreed) {
    constexpr size_t kBlock = 64 << 10;
    constexpr int kBlocks = 1024; // 64 MiB
    std::vector<char*> freed, pinned;
    for (int i = 0; i < kBlocks; ++i) {
        auto* block = static_cast<char*>(std::malloc(kBlock));
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, kBlock);
        freed.push_back(block);
        // Past the thread cache's sizes: taken from the heap's end, right after its block.
        pinned.push_back(static_cast<char*>(std::malloc(4100)));
    }
    double full = residentMiB();
    for (char* block : freed)
        std::free(block);
    double before = residentMiB();
    ASSERT_GT(before, full - 16)
        << "the freed blocks went back by themselves: nothing for the start to give back";
    PlayerHeapRelease::itemOpened();
    PlayerHeapRelease::started();
    EXPECT_TRUE(eventually([&] { return residentMiB() < before - 32; }))
        << before << " MiB before, " << residentMiB() << " now";
    PlayerHeapRelease::itemClosing(true);
    PlayerHeapRelease::itemClosed();
    for (char* block : pinned)
        std::free(block);
}
#endif
