/*
 * Adapts an SMB2StreamReader to FFmpeg's read and seek callbacks, translating its results into
 * FFmpeg's conventions. The constructor leaves either an open reader or a non-zero openError_, and
 * both callbacks test the reader first. After close() the reader is gone for good.
 */
#include "KZPlayerCore/IO/SMBIOContext.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "Platform/SMB2/SMB2StreamReader.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <cstdio>

SMBIOContext::SMBIOContext(const URL& url, double timeoutSeconds) {
    setBufferSize(kBufferSize);
    std::string text = url.absoluteString();
    // The address carries the account: only its redacted form is ever logged.
    auto address = SMB2StreamReader::Address::parse(text);
    std::string shown = address ? address->redacted() : "smb address";
    auto opened = SMB2StreamReader::open(text, timeoutSeconds);
    if (!opened) {
        const NSError& error = opened.error();
        // A POSIX code keeps its meaning for FFmpeg: ENOENT (2) becomes AVERROR(2), which is -2.
        // Errors of another domain have no errno and become EIO.
        openError_ = error.domain == NSPOSIXErrorDomain && error.code > 0
                         ? AVERROR(static_cast<int>(error.code))
                         : AVERROR(EIO);
        KZLogger::error("Cannot open " + shown + ": " + error.localizedDescription());
        return;
    }
    reader_ = std::move(*opened);
}

SMBIOContext::~SMBIOContext() = default;

int32_t SMBIOContext::custom_read(uint8_t* buffer, int32_t size) {
    // A failed open answers with its own error; a file that opened and was then closed has
    // openError_ 0 and answers EBADF.
    if (!reader_) return openError_ ? openError_ : AVERROR(EBADF);
    if (size <= 0) return 0;
    auto read = reader_->read(buffer, static_cast<size_t>(size));
    if (!read) {
        const NSError& error = read.error();
        return error.domain == NSPOSIXErrorDomain && error.code > 0 ? AVERROR(static_cast<int>(error.code))
                                                                    : AVERROR(EIO);
    }
    // FFmpeg expects the end as AVERROR_EOF, not as a read of 0 bytes.
    if (*read == 0) return AVERROR_EOF;
    return static_cast<int32_t>(*read);
}

int64_t SMBIOContext::custom_seek(int64_t offset, int32_t whence) {
    if (!reader_) return openError_ ? openError_ : AVERROR(EBADF);
    // FFmpeg may or this flag into whence; left in, it would match none of the cases below.
    whence &= ~AVSEEK_FORCE;
    int64_t target;
    switch (whence) {
    case AVSEEK_SIZE:
        // A size query answers without moving the reader.
        return reader_->size();
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = reader_->position() + offset;
        break;
    case SEEK_END:
        // The offset is normally negative here: size 1000 with offset -100 gives 900.
        target = reader_->size() + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (reader_->seek(target)) return AVERROR(EINVAL);
    return target;
}

void SMBIOContext::close() {
    reader_.reset();
}
