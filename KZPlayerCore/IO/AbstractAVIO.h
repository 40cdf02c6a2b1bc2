#pragma once
// The IO objects through which FFmpeg's demuxer reads media in place of its
// own protocol handling. FFmpeg calls the read and seek callbacks on the
// player item's queue, one call at a time; close() runs there as well.
// Subclasses may live outside the core.

#include <cstdint>
#include <memory>
#include <optional>

struct AVIOContext;

// Frees an AVIOContext built over an IO object together with its current
// buffer (FFmpeg may have replaced the one it was given).
struct AVIOContextDeleter {
    void operator()(AVIOContext* context) const;
};
using AVIOContextPtr = std::unique_ptr<AVIOContext, AVIOContextDeleter>;

// A stall watch counts only this much as progress: a server that trickles (a byte every few
// seconds) keeps every read alive but gets nowhere.
constexpr int64_t kLeastProgressBytes = 4096;

// What every IO object offers.
class AVIO {
public:
    virtual ~AVIO() = default;
    // Bytes FFmpeg reads into per callback.
    virtual int32_t bufferSize() const = 0;
    // Up to `size` bytes into `buffer`: the count (1...size) or a negative FFmpeg error;
    // AVERROR_EOF at the end of the media.
    virtual int32_t custom_read(uint8_t* buffer, int32_t size) = 0;
    virtual int32_t custom_write(const uint8_t* buffer, int32_t size) = 0;
    // SEEK_SET, SEEK_CUR, SEEK_END or AVSEEK_SIZE: the new position, the size, or a negative value.
    virtual int64_t custom_seek(int64_t offset, int32_t whence) = 0;
    // False when the object cannot go back to bytes it has passed (a server that answers
    // chunked or ignores Range): FFmpeg then reads forward where a demuxer would seek.
    virtual bool isSeekable() const { return true; }
    // Releases everything the object holds. Safe to call more than once.
    virtual void close() = 0;
};

class AbstractAVIO : public AVIO, public std::enable_shared_from_this<AbstractAVIO> {
public:
    AbstractAVIO() = default;
    AbstractAVIO(const AbstractAVIO&) = delete;
    AbstractAVIO& operator=(const AbstractAVIO&) = delete;

    int32_t bufferSize() const override { return bufferSize_; }
    virtual void setBufferSize(int32_t size) { bufferSize_ = size; }

    // The base versions stop the program: reaching one is a subclass's
    // programming error, never a reaction to media data.
    int32_t custom_read(uint8_t* buffer, int32_t size) override;
    int32_t custom_write(const uint8_t* buffer, int32_t size) override;
    int64_t custom_seek(int64_t offset, int32_t whence) override;
    void close() override;

    // A new read-only FFmpeg context that reads through this object, with a
    // buffer of bufferSize() bytes. The context does not keep the object
    // alive: the caller keeps both and drops the context first. Null when
    // FFmpeg cannot allocate it.
    AVIOContextPtr getPacketBuffer();

    // For the owner's stall watch, while one of the owner's reads waits on the network: seconds
    // on the process clock since the server last sent kLeastProgressBytes (or since it was
    // asked after an idle spell). An object that reads ahead knows this better than the owner,
    // whose read began only once what was held had been read. Nothing while no read waits on
    // the network, or when the object cannot tell; the owner then counts from its own call.
    // Callable from any thread while the object lives.
    virtual std::optional<double> networkSilence() const { return std::nullopt; }

    // The C callbacks behind getPacketBuffer(), for callers that build the
    // context themselves with this object as the opaque pointer.
    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int writePacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

private:
    int32_t bufferSize_ = 0;
};
