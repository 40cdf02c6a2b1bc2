// Streams of one byte range of a file or of shared data: what a chunked upload sends.

#include "Platform/Foundation/FileHandle.h"
#include "Platform/Foundation/InputStream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

// 300 KiB is 307200 bytes, more than one read of any piece size used here: even pieces of 65536
// bytes need five reads.
constexpr size_t kSize = 300 * 1024;

// Each byte follows from its position, so a stream that starts or resumes at a wrong offset shows
// up as different bytes. The i / 4096 term changes the sequence from one 4096-byte block to the
// next: byte 0 is 0, and byte 4096 is (28672 + 1) % 251 = 59.
std::string pattern() {
    std::string bytes(kSize, '\0');
    for (size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4096) % 251);
    return bytes;
}

// Reads the stream in pieces of `piece` bytes, stopping after `limit` bytes when given.
std::string drain(InputStream& stream, size_t piece, size_t limit = SIZE_MAX) {
    std::string out;
    std::vector<uint8_t> buffer(piece);
    while (out.size() < limit) {
        // The smaller of the two sizes keeps the last read from going past the limit, which would
        // move the stream further than the caller asked.
        long n = stream.read(buffer.data(), std::min(piece, limit - out.size()));
        // The end (0) and a failure (-1) both stop the loop, so callers check the status or the
        // bytes to tell them apart.
        if (n <= 0) break;
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(n));
    }
    return out;
}

// One way of making an unopened stream over a range, so that the same cases run against a file and
// against memory.
struct Source {
    const char* name;
    std::function<std::shared_ptr<InputStream>(size_t offset, size_t count)> make;
};

class StreamRange : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time from sharing a file.
        path_ = std::filesystem::temp_directory_path() / ("lumora-range-" + std::to_string(::getpid()));
        std::ofstream(path_, std::ios::binary) << contents_;
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::vector<Source> sources() {
        auto shared = std::make_shared<const Data>(std::string_view(contents_));
        return {
            {"file",
             [this](size_t offset, size_t count) {
                 auto handle = FileHandle::forReadingFrom(URL::fileURLWithPath(path_.string()));
                 EXPECT_TRUE(handle);
                 // readingStream is given a count but no offset: the range starts where the handle
                 // stands, so the seek must come before the handle is moved away.
                 EXPECT_EQ((*handle)->seek(offset), offset);
                 return FileHandle::readingStream(std::move(*handle), count);
             }},
            {"data",
             [shared](size_t offset, size_t count) { return InputStream::make(shared, offset, count); }},
        };
    }

    const std::string contents_ = pattern();
    std::filesystem::path path_;
};

TEST_F(StreamRange, ARangeGivesExactlyItsBytesAndRewindsToItsOwnStart) {
    struct Case {
        size_t offset, count, expected;
    } cases[] = {
        {0, kSize, kSize},      // the whole content
        {1000, 70000, 70000},   // one chunk inside, past several reads
        {kSize - 10, 4096, 10}, // running past the end: what is there
        {kSize, 4096, 0},       // at the end
        {5000, 0, 0},           // nothing asked
    };
    for (const auto& source : sources())
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(source.name) + " from " + std::to_string(c.offset) + ", " +
                         std::to_string(c.count));
            auto stream = source.make(c.offset, c.count);
            stream->open();
            ASSERT_EQ(stream->streamStatus(), StreamStatus::open);
            // The length is what the range really holds: 4096 bytes asked for 10 before the end
            // give 10.
            EXPECT_EQ(stream->length(), static_cast<int64_t>(c.expected));
            std::string want = contents_.substr(std::min(c.offset, kSize), c.expected);
            // A sender that stopped part way (a connection found stale) starts the body again.
            std::string part = drain(*stream, 4096, c.expected / 2);
            // Half the range leaves the stream in the middle: for 70000 bytes, eight reads of 4096
            // and one of 2232 make 35000. For an empty range the limit is 0 and nothing is read.
            EXPECT_EQ(part, want.substr(0, c.expected / 2));
            ASSERT_TRUE(stream->rewind());
            // Compared with == inside EXPECT_TRUE, so a failure does not print hundreds of
            // kilobytes.
            EXPECT_TRUE(drain(*stream, 65536) == want) << "the range's bytes differ";
            uint8_t byte = 0;
            // At the end a read gives 0, but once the stream is closed it gives -1 and cannot be
            // rewound.
            EXPECT_EQ(stream->read(&byte, 1), 0);
            EXPECT_EQ(stream->streamStatus(), StreamStatus::atEnd);
            stream->close();
            EXPECT_EQ(stream->read(&byte, 1), -1);
            EXPECT_FALSE(stream->rewind());
        }
}

TEST_F(StreamRange, AFileCutShortUnderItsStreamEndsItWithTheBytesLeft) {
    auto handle = FileHandle::forReadingFrom(URL::fileURLWithPath(path_.string()));
    ASSERT_TRUE(handle);
    ASSERT_EQ((*handle)->seek(100000), 100000u);
    auto stream = FileHandle::readingStream(std::move(*handle), 100000);
    stream->open();
    EXPECT_EQ(stream->length(), 100000);
    // The file shrinks after the stream has announced 100000 bytes. From offset 100000 only 150000
    // - 100000 = 50000 are left, and running out of them counts as the end, not as an error.
    std::filesystem::resize_file(path_, 150000);
    EXPECT_TRUE(drain(*stream, 8192) == contents_.substr(100000, 50000));
    EXPECT_EQ(stream->streamStatus(), StreamStatus::atEnd);
}

} // namespace
