#include "ArdoMPV/SMBStream.h"

#include "ArdoMPV/Logger.h"
#include "Platform/SMB2/SMB2StreamReader.h"

#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <cstdint>
#include <strings.h>

namespace {

constexpr const char* kProtocol = "lumora-smb";

// Seconds each exchange with the server may take; an open that cannot finish fails in time.
constexpr double kTimeout = 20;

int64_t readFn(void* cookie, char* buffer, uint64_t bytes) {
    auto* reader = static_cast<SMB2StreamReader*>(cookie);
    auto read = reader->read(reinterpret_cast<uint8_t*>(buffer), static_cast<size_t>(bytes));
    return read ? static_cast<int64_t>(*read) : -1;
}

int64_t seekFn(void* cookie, int64_t offset) {
    auto* reader = static_cast<SMB2StreamReader*>(cookie);
    if (reader->seek(offset)) return MPV_ERROR_GENERIC;
    return offset;
}

int64_t sizeFn(void* cookie) {
    return static_cast<SMB2StreamReader*>(cookie)->size();
}

void closeFn(void* cookie) {
    delete static_cast<SMB2StreamReader*>(cookie);
}

int openFn(void*, char* uri, mpv_stream_cb_info* info) {
    std::string text = uri ? uri : "";
    std::string prefix = std::string(kProtocol) + "://";
    if (text.starts_with(prefix)) text = "smb://" + text.substr(prefix.size());
    auto address = SMB2StreamReader::Address::parse(text);
    auto opened = SMB2StreamReader::open(text, kTimeout);
    if (!opened) {
        // The address carries the account: only its redacted form reaches the log.
        Logger::log("Cannot open " + (address ? address->redacted() : std::string("an smb address")) + ": " +
                        opened.error().localizedDescription(),
                    Logger::Level::error);
        return MPV_ERROR_LOADING_FAILED;
    }
    info->cookie = opened->release();
    info->read_fn = readFn;
    info->seek_fn = seekFn;
    info->size_fn = sizeFn;
    info->close_fn = closeFn;
    info->cancel_fn = nullptr;
    return 0;
}

} // namespace

bool registerSMBStream(mpv_handle* handle) {
    return handle && mpv_stream_cb_add_ro(handle, kProtocol, nullptr, openFn) >= 0;
}

std::string smbStreamAddress(const std::string& url) {
    if (url.size() < 6 || strncasecmp(url.c_str(), "smb://", 6) != 0) return url;
    return std::string(kProtocol) + "://" + url.substr(6);
}
