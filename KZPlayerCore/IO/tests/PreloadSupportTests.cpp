/*
 * Checks two preload building blocks: a read buffer that keeps its largest reserved capacity until
 * released, and a cache file that has no path and is reached only through its descriptor.
 */
#include "KZPlayerCore/IO/PreloadSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

TEST(ReadAheadBuffer, GrowsToTheStepAndNeverShrinks) {
    preload::ReadAheadBuffer buffer;
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.capacity(), 0);

    ASSERT_TRUE(buffer.reserve(1024));
    ASSERT_NE(buffer.data(), nullptr);
    EXPECT_EQ(buffer.capacity(), 1024);
    // Writing the last byte shows that the whole step is usable; the 7 is looked for again after
    // the smaller reserve.
    buffer.data()[1023] = 7;
    uint8_t* first = buffer.data();

    // A smaller step keeps the larger block: a step may always fill the capacity.
    ASSERT_TRUE(buffer.reserve(512));
    EXPECT_EQ(buffer.data(), first);
    EXPECT_EQ(buffer.capacity(), 1024);
    EXPECT_EQ(buffer.data()[1023], 7);

    ASSERT_TRUE(buffer.reserve(4096));
    EXPECT_EQ(buffer.capacity(), 4096);
    buffer.data()[4095] = 1;

    buffer.release();
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.capacity(), 0);
}

TEST(PreloadSupport, OpenCacheFileGivesANamelessWritableFile) {
    auto file = preload::openCacheFile();
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->path().empty());

    const std::string bytes = "cached media";
    // Both the write and pread name offset 100 themselves, so the check does not depend on the
    // descriptor's current position.
    ASSERT_TRUE(preload::writeAll(file->fd(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<int64_t>(bytes.size()), 100));
    std::string back(bytes.size(), '\0');
    ASSERT_EQ(pread(file->fd(), back.data(), back.size(), 100), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(back, bytes);
}

}  // namespace
