/*
 * Exercises the media value types on small inputs built in memory: character codes, format
 * descriptions, nested values, block and sample buffers, pixel buffers and their pool. Refusals
 * are checked next to a nearly identical input that is accepted, so a failure points at one rule.
 * The pool tests tell reuse from allocation by the plane address, and they release buffers by
 * ending a scope or shrinking a vector, after which the idle count can be read at once.
 */
#include "Platform/CoreMedia/CMBlockBuffer.h"
#include "Platform/CoreMedia/CMFormatDescription.h"
#include "Platform/CoreMedia/CMSampleBuffer.h"
#include "Platform/CoreMedia/CVPixelBuffer.h"
#include "Platform/CoreMedia/CVPixelBufferPool.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <numeric>

TEST(FourCharCode, FirstLetterInTheHighestByte) {
    // The letters are 0x61, 0x76, 0x63 and 0x31, in reading order from the top byte.
    EXPECT_EQ(fourCC("avc1"), 0x61766331u);
    EXPECT_EQ(fourCCText(fourCC("x420")), "x420");
    EXPECT_EQ(fourCCText(0x3F3F3F3F), "????");
}

TEST(CMFormatDescription, CreationAndRefusals) {
    auto video = CMVideoFormatDescriptionCreate(fourCC("hvc1"), 3840, 2160, {{"Key", CFValue("value")}});
    ASSERT_TRUE(video);
    EXPECT_EQ(video->mediaType(), kCMMediaType_Video);
    EXPECT_EQ(video->mediaSubType(), fourCC("hvc1"));
    EXPECT_EQ(video->dimensions(), (CMVideoDimensions{3840, 2160}));
    ASSERT_TRUE(video->extension("Key"));
    EXPECT_EQ(*video->extension("Key")->text(), "value");
    // A missing key gives a null pointer, not an empty value.
    EXPECT_EQ(video->extension("Other"), nullptr);
    EXPECT_EQ(CMVideoFormatDescriptionCreate(fourCC("avc1"), -1, 10), nullptr);

    AudioStreamBasicDescription asbd;
    asbd.mSampleRate = 48000;
    asbd.mChannelsPerFrame = 2;
    asbd.mFormatID = CMAudioSubtype::linearPCM;
    auto audio = CMAudioFormatDescriptionCreate(asbd);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->mediaType(), kCMMediaType_Audio);
    EXPECT_EQ(audio->streamBasicDescription()->mChannelsPerFrame, 2u);
    asbd.mChannelsPerFrame = 0;
    EXPECT_EQ(CMAudioFormatDescriptionCreate(asbd), nullptr);
    // The channel count is put right again first, so that only the zero sample rate can cause the
    // next refusal.
    asbd.mChannelsPerFrame = 2;
    asbd.mSampleRate = 0;
    EXPECT_EQ(CMAudioFormatDescriptionCreate(asbd), nullptr);
}

TEST(CFValue, NestedDictionariesCompareByContent) {
    CFDictionary inner{{"HorizontalSpacing", 4}, {"VerticalSpacing", 3}};
    // Two values built from one dictionary: equality has to come from the content, down to the
    // nested entries.
    CFValue a(inner), b(inner);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.dictionary()->at("HorizontalSpacing").integer(), 4);
    // A fractional number loses its fraction when read as an integer, and text does not count as a
    // number at all.
    EXPECT_EQ(CFValue(2.5).integer(), 2);
    EXPECT_FALSE(CFValue("x").number());
}

TEST(CMBlockBuffer, ReplaceAppendAndCopyAcrossBlocks) {
    auto all = CMBlockBuffer::createEmpty(2);
    auto first = CMBlockBuffer::createWithMemoryBlock(4);
    auto second = CMBlockBuffer::createWithMemoryBlock(3);
    const uint8_t a[] = {1, 2, 3, 4};
    const uint8_t b[] = {5, 6, 7};
    ASSERT_TRUE(first->replaceDataBytes(a, 0, 4));
    ASSERT_TRUE(second->replaceDataBytes(b, 0, 3));
    // Offset 1 plus 3 bytes makes 4, one more than the block holds. The 5, 6, 7 found below show
    // that the refused write changed nothing, not even the part that would have fitted.
    EXPECT_FALSE(second->replaceDataBytes(a, 1, 3)); // past the end
    all->appendBufferReference(first);
    all->appendBufferReference(second);
    EXPECT_EQ(all->dataLength(), 7u);
    EXPECT_EQ(all->bytes(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    // A write across the block border lands in both.
    const uint8_t c[] = {9, 9};
    // Offset 3 is the last byte of the four-byte block and offset 4 the first of the next one.
    ASSERT_TRUE(all->replaceDataBytes(c, 3, 2));
    EXPECT_EQ(all->bytes(), (std::vector<uint8_t>{1, 2, 3, 9, 9, 6, 7}));
    uint8_t out[3] = {};
    EXPECT_TRUE(all->copyDataBytes(2, 3, out));
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[2], 9);
    // 6 + 2 is 8, past the 7 bytes there are.
    EXPECT_FALSE(all->copyDataBytes(6, 2, out));
}

TEST(CMSampleBuffer, SizesMustFitTheData) {
    auto data = CMBlockBuffer::createWithMemoryBlock(400);
    AudioStreamBasicDescription asbd;
    asbd.mSampleRate = 48000;
    asbd.mChannelsPerFrame = 2;
    auto format = CMAudioFormatDescriptionCreate(asbd);
    CMSampleTimingInfo timing{CMTime::invalid(), CMTime::make(96000, 48000), CMTime::invalid()};
    // A single size applies to every sample: 100 samples of 4 bytes fill the 400 exactly, while
    // the 101 tried below would need 404.
    auto ok = CMSampleBufferCreateReady(data, format, 100, {timing}, {4});
    ASSERT_TRUE(ok);
    // 96000 ticks at 48000 a second; the quotient is exact, so comparing doubles for equality is
    // fine.
    EXPECT_EQ(ok->presentationTimeStamp().seconds(), 2.0);
    EXPECT_EQ(CMSampleBufferCreateReady(data, format, 101, {timing}, {4}), nullptr);
    // With several sizes there is one for each sample, and 100 + 300 again makes 400. Three
    // samples with two sizes are refused though the bytes add up.
    EXPECT_TRUE(CMSampleBufferCreateReady(data, format, 2, {timing}, {100, 300}));
    EXPECT_EQ(CMSampleBufferCreateReady(data, format, 3, {timing}, {100, 300}), nullptr);
    EXPECT_EQ(CMSampleBufferCreateReady(nullptr, format, 1, {timing}, {}), nullptr);
}

TEST(CVPixelBuffer, WrapsAFrameWithoutCopying) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_NV12;
    frame->width = 64;
    frame->height = 32;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    auto buffer = CVPixelBuffer::wrapping(frame, fourCC("420v"));
    ASSERT_TRUE(buffer);
    // The same address proves that the planes are shared, not copied.
    EXPECT_EQ(buffer->baseAddressOfPlane(0), frame->data[0]);
    EXPECT_EQ(buffer->planeCount(), 2u);
    EXPECT_EQ(buffer->bytesPerRowOfPlane(1), static_cast<size_t>(frame->linesize[1]));
    // NV12 has two planes, luma and interleaved chroma; an index past them gives null.
    EXPECT_EQ(buffer->baseAddressOfPlane(2), nullptr);
    av_frame_free(&frame);
    // The planes outlive the decoder's frame.
    buffer->baseAddressOfPlane(0)[0] = 42;
    EXPECT_EQ(buffer->baseAddressOfPlane(0)[0], 42);

    // A frame without allocated planes holds no picture. It stays the test's own to free.
    AVFrame* empty = av_frame_alloc();
    EXPECT_EQ(CVPixelBuffer::wrapping(empty, fourCC("420v")), nullptr);
    av_frame_free(&empty);
}

TEST(CVPixelBufferPool, ReleasedBuffersAreReused) {
    // The retention limit of 2 matters only further down, where four buffers come back at once.
    auto pool = CVPixelBufferPool::create(64, 32, AV_PIX_FMT_P010LE, fourCC("x420"), 2);
    ASSERT_TRUE(pool);
    uint8_t* firstPlane = nullptr;
    {
        auto buffer = pool->createPixelBuffer();
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->pixelFormatType(), fourCC("x420"));
        EXPECT_EQ(buffer->width(), 64);
        // Left on the buffer on purpose, to see that the next user does not get it.
        buffer->attachments["Old"] = 1;
        firstPlane = buffer->baseAddressOfPlane(0);
    }
    EXPECT_EQ(pool->idleCount(), 1u);
    auto again = pool->createPixelBuffer();
    EXPECT_EQ(again->baseAddressOfPlane(0), firstPlane);
    EXPECT_TRUE(again->attachments.empty()); // a reused buffer starts without tags
    EXPECT_EQ(pool->idleCount(), 0u);

    // At most `maximumRetained` wait for reuse; buffers may outlive their pool.
    std::vector<std::shared_ptr<CVPixelBuffer>> many;
    for (int i = 0; i < 4; ++i)
        many.push_back(pool->createPixelBuffer());
    // `again` is still out, so exactly these four return: two are kept and two freed.
    many.clear();
    EXPECT_EQ(pool->idleCount(), 2u);
    auto survivor = pool->createPixelBuffer();
    // The pool goes first, so `survivor` has no pool to return to. Nothing is asserted; the
    // release only has to run without a crash or a memory error.
    pool.reset();
    survivor.reset();
}

TEST(CVPixelBufferPool, ALowerRetentionFreesTheExcessAndHoldsForLaterReturns) {
    auto pool = CVPixelBufferPool::create(64, 32, AV_PIX_FMT_NV12, fourCC("420v"), 8);
    ASSERT_TRUE(pool);
    std::vector<std::shared_ptr<CVPixelBuffer>> out;
    for (int i = 0; i < 6; ++i)
        out.push_back(pool->createPixelBuffer());
    out.resize(2);  // four come back
    EXPECT_EQ(pool->idleCount(), 4u);
    // Takes effect at once on the buffers already waiting: three of the four are freed.
    pool->setMaximumRetained(1);
    EXPECT_EQ(pool->idleCount(), 1u);
    // One is already waiting and the limit is 1, so neither of the two finds room.
    out.clear();  // the two still out come back later: no more than one is kept
    EXPECT_EQ(pool->idleCount(), 1u);
    // A higher limit creates nothing by itself. Of the next three buffers one comes from the idle
    // list and two are new, and all three are kept on return.
    pool->setMaximumRetained(8);
    for (int i = 0; i < 3; ++i)
        out.push_back(pool->createPixelBuffer());
    out.clear();
    EXPECT_EQ(pool->idleCount(), 3u);
}
