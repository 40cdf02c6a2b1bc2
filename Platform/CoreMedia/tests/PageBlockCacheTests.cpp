#include "Platform/CoreMedia/CVPixelBuffer.h"
#include "Platform/CoreMedia/CVPixelBufferPool.h"
#include "Platform/CoreMedia/PageBlockCache.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The bound only ends a hung test: a busy machine may run the release late.
template <class Fn> bool eventually(Fn fn) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fn()) return true;
        std::this_thread::yield();
    }
    return fn();
}

constexpr size_t kPage = 4096;

size_t rowsOfPlane(const CVPixelBuffer& buffer, size_t plane) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(buffer.avPixelFormat()));
    int shift = plane == 1 || plane == 2 ? d->log2_chroma_h : 0;
    return size_t(AV_CEIL_RSHIFT(buffer.height(), shift));
}

} // namespace

TEST(PageBlockCache, BlockOfTheSameSizeIsTakenAgainAndOthersAreNot) {
    auto& cache = PageBlockCache::make(1 << 20, 60);
    cache.retain();
    uint8_t* a = cache.take(8 * kPage);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[8 * kPage - 1], 0);  // fresh pages are zeroed
    std::memset(a, 7, 8 * kPage);
    cache.give(8 * kPage, a);
    EXPECT_EQ(cache.keptBytes(), 8 * kPage);
    uint8_t* other = cache.take(4 * kPage);  // another size gets pages of its own
    EXPECT_NE(other, a);
    EXPECT_EQ(cache.take(8 * kPage), a);
    EXPECT_EQ(cache.keptBytes(), 0u);
    cache.give(8 * kPage, a);
    cache.give(4 * kPage, other);
    cache.release();
    cache.purge();
}

TEST(PageBlockCache, PastTheLimitTheOldestBlocksGoBack) {
    auto& cache = PageBlockCache::make(3 * kPage, 60);
    cache.retain();
    uint8_t* blocks[4];
    for (auto& b : blocks)
        b = cache.take(kPage);
    for (auto* b : blocks)
        cache.give(kPage, b);
    EXPECT_EQ(cache.keptBytes(), 3 * kPage);
    // The newest three are kept, the first given back went to the system.
    for (int i = 3; i >= 1; --i)
        EXPECT_EQ(cache.take(kPage), blocks[i]);
    EXPECT_EQ(cache.keptBytes(), 0u);
    for (int i = 1; i < 4; ++i)
        cache.give(kPage, blocks[i]);
    cache.release();
    cache.purge();
}

// With no user left, only the newest blocks up to the count stay, also for blocks given back
// later by pictures still in use; a user keeps them all again.
TEST(PageBlockCache, WithoutUsersOnlyTheNewestBlocksAreKept) {
    auto& cache = PageBlockCache::make(1 << 20, 60, 1);
    cache.retain();
    uint8_t* blocks[4];
    for (auto& b : blocks)
        b = cache.take(kPage);
    for (int i = 0; i < 3; ++i)
        cache.give(kPage, blocks[i]);
    EXPECT_EQ(cache.keptBytes(), 3 * kPage);
    cache.release();
    EXPECT_EQ(cache.keptBytes(), kPage);
    cache.give(kPage, blocks[3]); // a picture that outlived its pool
    EXPECT_EQ(cache.keptBytes(), kPage);
    EXPECT_EQ(cache.take(kPage), blocks[3]);
    cache.retain();
    uint8_t* fresh = cache.take(kPage);
    cache.give(kPage, blocks[3]);
    cache.give(kPage, fresh);
    EXPECT_EQ(cache.keptBytes(), 2 * kPage);
    cache.release();
    EXPECT_EQ(cache.keptBytes(), kPage);
    EXPECT_EQ(cache.take(kPage), fresh) << "the newest block is the one kept";
    cache.give(kPage, fresh);
    cache.purge();
}

// Cases: kept after the last user left; given back with no user ever; a block held by someone
// past the release is not kept when it comes back.
TEST(PageBlockCache, KeptBlocksGoBackAfterTheIdleRelease) {
    {
        auto& cache = PageBlockCache::make(1 << 20, 0.05);
        cache.retain();
        uint8_t* kept = cache.take(kPage);
        uint8_t* held = cache.take(2 * kPage);
        cache.give(kPage, kept);
        cache.release();
        EXPECT_EQ(cache.keptBytes(), kPage);  // until the release runs
        EXPECT_TRUE(eventually([&] { return cache.keptBytes() == 0; }));
        cache.give(2 * kPage, held);
        EXPECT_EQ(cache.keptBytes(), 0u);
    }
    {
        auto& cache = PageBlockCache::make(1 << 20, 0.05);
        cache.give(kPage, cache.take(kPage));
        EXPECT_EQ(cache.keptBytes(), kPage);
        EXPECT_TRUE(eventually([&] { return cache.keptBytes() == 0; }));
    }
    {
        // A user coming back before the release keeps the blocks.
        auto& cache = PageBlockCache::make(1 << 20, 0.05);
        cache.retain();
        cache.give(kPage, cache.take(kPage));
        cache.release();
        cache.retain();
        auto start = std::chrono::steady_clock::now();
        eventually([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200); });
        EXPECT_EQ(cache.keptBytes(), kPage);
        cache.release();
        EXPECT_TRUE(eventually([&] { return cache.keptBytes() == 0; }));
    }
}

// Buffers made from pages lay their planes out as FFmpeg's own allocation does, and every row
// of every plane can be written.
TEST(CVPixelBufferPlanes, LayoutMatchesFFmpegsAllocation) {
    struct Case {
        AVPixelFormat format;
        int width, height, alignment;
    };
    const Case cases[] = {{AV_PIX_FMT_NV12, 1920, 1080, 0},   {AV_PIX_FMT_NV12, 1918, 1078, 128},
                          {AV_PIX_FMT_YUV420P, 321, 241, 0},  {AV_PIX_FMT_P010LE, 3840, 2160, 0},
                          {AV_PIX_FMT_BGRA, 1280, 720, 0},    {AV_PIX_FMT_YUV420P10LE, 99, 77, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        auto buffer = CVPixelBuffer::create(c.width, c.height, c.format, 0, c.alignment);
        ASSERT_TRUE(buffer);
        AVFrame* reference = av_frame_alloc();
        reference->width = c.width;
        reference->height = c.height;
        reference->format = c.format;
        for (size_t p = 0; c.alignment > 0 && p < buffer->planeCount(); ++p)
            reference->linesize[p] = static_cast<int>(buffer->bytesPerRowOfPlane(p));
        ASSERT_GE(av_frame_get_buffer(reference, 0), 0);
        ASSERT_EQ(buffer->planeCount(), size_t(av_pix_fmt_count_planes(c.format)));
        for (size_t p = 0; p < buffer->planeCount(); ++p) {
            EXPECT_EQ(buffer->bytesPerRowOfPlane(p), size_t(reference->linesize[p]));
            if (c.alignment > 0) {
                EXPECT_EQ(buffer->bytesPerRowOfPlane(p) % size_t(c.alignment), 0u);
            }
            if (p > 0) {
                // Planes do not overlap: each starts past the end of the one before.
                size_t rows = rowsOfPlane(*buffer, p - 1);
                EXPECT_GE(buffer->baseAddressOfPlane(p),
                          buffer->baseAddressOfPlane(p - 1) + rows * buffer->bytesPerRowOfPlane(p - 1));
            }
            std::memset(buffer->baseAddressOfPlane(p), 0x5a, rowsOfPlane(*buffer, p) * buffer->bytesPerRowOfPlane(p));
        }
        av_frame_free(&reference);
    }
}

TEST(CVPixelBufferPlanes, NextPoolTakesThePagesTheLastOneLeft) {
    uint8_t* first = nullptr;
    {
        auto pool = CVPixelBufferPool::create(640, 360, AV_PIX_FMT_NV12, 0, 2);
        auto buffer = pool->createPixelBuffer();
        ASSERT_TRUE(buffer);
        first = buffer->baseAddressOfPlane(0);
    }
    EXPECT_GT(CVPixelBuffer::planeMemory().keptBytes(), 0u);
    auto pool = CVPixelBufferPool::create(640, 360, AV_PIX_FMT_NV12, 0, 2);
    auto buffer = pool->createPixelBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->baseAddressOfPlane(0), first);
}

// A parked pool keeps its few pictures; the pictures it no longer retains leave the planes'
// memory as they come back (one block stays for the next pool), and unparked it is a user again.
TEST(CVPixelBufferPlanes, AParkedPoolKeepsItsFewPicturesAndNoMoreStayKept) {
    auto& planes = CVPixelBuffer::planeMemory();
    planes.purge();
    auto pool = CVPixelBufferPool::create(640, 360, AV_PIX_FMT_NV12, 0, 0);
    pool->createPixelBuffer().reset(); // not retained: its block is kept in the planes' memory
    size_t block = planes.keptBytes();
    ASSERT_GT(block, 0u);
    std::vector<std::shared_ptr<CVPixelBuffer>> shown;
    for (int i = 0; i < 5; ++i)
        shown.push_back(pool->createPixelBuffer());
    pool->setMaximumRetained(2);
    pool->setParked(true);
    shown.clear();
    EXPECT_EQ(pool->idleCount(), 2u);
    EXPECT_EQ(planes.keptBytes(), block) << "the pictures a parked pool let go stayed kept";
    pool->setParked(false);
    pool->setMaximumRetained(0);
    for (int i = 0; i < 3; ++i)
        shown.push_back(pool->createPixelBuffer());
    shown.clear();
    EXPECT_EQ(planes.keptBytes(), 3 * block) << "an unparked pool is no user";
    pool.reset();
    planes.purge();
}
