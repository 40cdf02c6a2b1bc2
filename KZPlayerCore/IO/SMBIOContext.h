#pragma once
// The IO object through which the player core reads a file on an SMB share ("smb://" URLs,
// which FFmpeg cannot open itself). It opens the file at once with a connection of its own
// and never fails to be made: when the open failed, every read answers with its error, so the
// demuxer's open fails with it. Reads and seeks run on the player item's queue, one at a time;
// a seek never reopens.

#include "KZPlayerCore/IO/AbstractAVIO.h"
#include "Platform/Foundation/URL.h"

#include <memory>

class SMB2StreamReader;

class SMBIOContext : public AbstractAVIO {
public:
    // Bytes FFmpeg reads into per callback.
    static constexpr int32_t kBufferSize = 64 << 10;

    // `timeoutSeconds` bounds each exchange with the server, the open's included.
    explicit SMBIOContext(const URL& url, double timeoutSeconds = 20);
    ~SMBIOContext() override;

    int32_t custom_read(uint8_t* buffer, int32_t size) override;
    int64_t custom_seek(int64_t offset, int32_t whence) override;
    void close() override;

    // The FFmpeg error of the open (0 when the file is open).
    int openError() const { return openError_; }

private:
    std::unique_ptr<SMB2StreamReader> reader_;
    int openError_ = 0;
};
