#pragma once
// Test double of the IO object KZOptions::process hands the item: it reads a local file and can
// hold every read until the test releases it, so a test knows the read thread is inside a read
// (and cannot finish a seek) while it sends requests. Closing the object releases a held read.

#include "KZPlayerCore/IO/AbstractAVIO.h"
#include "KZPlayerCore/Player/KZOptions.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

class GatedFileIO : public AbstractAVIO {
public:
    explicit GatedFileIO(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
        // Small reads: the demuxer comes back for data often.
        setBufferSize(4096);
    }
    ~GatedFileIO() override { close(); }

    int32_t custom_read(uint8_t* buffer, int32_t size) override {
        std::unique_lock lock(mutex_);
        if (held_) {
            readerHeld_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_ || closed_; });
            readerHeld_ = false;
        }
        if (closed_ || !file_) return AVERROR_EXIT;
        size_t n = std::fread(buffer, 1, static_cast<size_t>(size), file_);
        return n == 0 ? AVERROR_EOF : static_cast<int32_t>(n);
    }

    int64_t custom_seek(int64_t offset, int32_t whence) override {
        std::lock_guard lock(mutex_);
        if (closed_ || !file_) return -1;
        if (whence & AVSEEK_SIZE) {
            long here = std::ftell(file_);
            std::fseek(file_, 0, SEEK_END);
            long size = std::ftell(file_);
            std::fseek(file_, here, SEEK_SET);
            return size;
        }
        if (std::fseek(file_, offset, whence & ~AVSEEK_FORCE) != 0) return -1;
        return std::ftell(file_);
    }

    void close() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
        if (file_) std::fclose(file_);
        file_ = nullptr;
        changed_.notify_all();
    }

    // Reads from now on wait until release().
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // A read is waiting at the gate.
    bool isReaderHeld() {
        std::lock_guard lock(mutex_);
        return readerHeld_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::FILE* file_;
    bool held_ = false;
    bool readerHeld_ = false;
    bool closed_ = false;
};

// Options whose IO hook answers one gated file reader, whatever the URL.
class GatedFileOptions : public KZOptions {
public:
    explicit GatedFileOptions(const std::string& path) : io(std::make_shared<GatedFileIO>(path)) {}
    std::shared_ptr<AbstractAVIO> process(const URL&, const AVIOInterruptCB&) override { return io; }
    std::shared_ptr<GatedFileIO> io;
};
