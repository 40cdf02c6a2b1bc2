#include "ArdoMPV/SMBStream.h"

#include "ArdoMPV/Logger.h"
#include "Platform/SMB2/SMB2StreamReader.h"

#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <strings.h>

namespace {

constexpr const char* kProtocol = "lumora-smb";

// Seconds each exchange with the server may take; an open that cannot finish fails in time.
constexpr double kTimeout = 20;

// One opened file: its reader, and where its failed reads are noted.
struct OpenedFile {
    std::unique_ptr<SMB2StreamReader> reader;
    SMBReadFailures* failures = nullptr;
    std::string server;
    int64_t position = 0;
};

int64_t readFn(void* cookie, char* buffer, uint64_t bytes) {
    auto* file = static_cast<OpenedFile*>(cookie);
    auto read = file->reader->read(reinterpret_cast<uint8_t*>(buffer), static_cast<size_t>(bytes));
    // Nothing before the size the share gave is no end either: the connection went away.
    const bool cut = read && *read == 0 && bytes > 0 && file->position < file->reader->size();
    if (read && !cut) {
        file->position += static_cast<int64_t>(*read);
        return static_cast<int64_t>(*read);
    }
    if (file->failures) file->failures->note(file->server);
    return -1;
}

int64_t seekFn(void* cookie, int64_t offset) {
    auto* file = static_cast<OpenedFile*>(cookie);
    if (file->reader->seek(offset)) {
        if (file->failures) file->failures->note(file->server);
        return MPV_ERROR_GENERIC;
    }
    file->position = offset;
    return offset;
}

int64_t sizeFn(void* cookie) {
    return static_cast<OpenedFile*>(cookie)->reader->size();
}

void closeFn(void* cookie) {
    delete static_cast<OpenedFile*>(cookie);
}

// The logins of the shares libmpv reads: the address it holds names a key of this table in
// their place, so that neither libmpv's properties nor its log ever hold a password. One key per
// login, kept while the process runs (the provider holds the same login as long).
struct Logins {
    std::mutex mutex;
    std::map<std::string, std::string> byKey;   // key -> user info as written in the address
    std::map<std::string, std::string> keyOf;   // the reverse
};

Logins& logins() {
    static Logins* const table = new Logins();
    return *table;
}

std::string keyFor(const std::string& userInfo) {
    auto& table = logins();
    std::lock_guard lock(table.mutex);
    if (auto found = table.keyOf.find(userInfo); found != table.keyOf.end()) return found->second;
    std::random_device random;
    static const char digits[] = "0123456789abcdef";
    std::string key = "login-";
    for (int i = 0; i < 16; ++i) {
        const unsigned byte = random() & 0xFF;
        key += digits[byte >> 4];
        key += digits[byte & 15];
    }
    table.byKey[key] = userInfo;
    table.keyOf[userInfo] = key;
    return key;
}

// "host/share/..." after the scheme: the user info before the authority's last "@", if any.
size_t userInfoEnd(const std::string& rest) {
    const size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const size_t at = rest.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    return at == std::string::npos || at >= authorityEnd ? std::string::npos : at;
}

int openFn(void* userData, char* uri, mpv_stream_cb_info* info) {
    std::string text = uri ? uri : "";
    std::string prefix = std::string(kProtocol) + "://";
    if (text.starts_with(prefix)) {
        std::string rest = text.substr(prefix.size());
        // A key of ours stands for its login; any other user info is taken as written.
        if (size_t at = userInfoEnd(rest); at != std::string::npos) {
            auto& table = logins();
            std::lock_guard lock(table.mutex);
            if (auto found = table.byKey.find(rest.substr(0, at)); found != table.byKey.end())
                rest = found->second + rest.substr(at);
        }
        text = "smb://" + rest;
    }
    auto address = SMB2StreamReader::Address::parse(text);
    auto opened = SMB2StreamReader::open(text, kTimeout);
    if (!opened) {
        // The address carries the account: only its redacted form reaches the log.
        Logger::log("Cannot open " + (address ? address->redacted() : std::string("an smb address")) + ": " +
                        opened.error().localizedDescription(),
                    Logger::Level::error);
        return MPV_ERROR_LOADING_FAILED;
    }
    auto* file = new OpenedFile{std::move(*opened), static_cast<SMBReadFailures*>(userData), {}};
    if (address)
        file->server = address->host + (address->port ? ":" + std::to_string(*address->port) : std::string());
    info->cookie = file;
    info->read_fn = readFn;
    info->seek_fn = seekFn;
    info->size_fn = sizeFn;
    info->close_fn = closeFn;
    info->cancel_fn = nullptr;
    return 0;
}

} // namespace

void SMBReadFailures::note(const std::string& server) {
    {
        std::lock_guard lock(mutex_);
        server_ = server;
    }
    count_.fetch_add(1);
}

std::string SMBReadFailures::server() const {
    std::lock_guard lock(mutex_);
    return server_;
}

bool registerSMBStream(mpv_handle* handle, SMBReadFailures* failures) {
    return handle && mpv_stream_cb_add_ro(handle, kProtocol, failures, openFn) >= 0;
}

std::string smbStreamAddress(const std::string& url) {
    if (url.size() < 6 || strncasecmp(url.c_str(), "smb://", 6) != 0) return url;
    std::string rest = url.substr(6);
    if (size_t at = userInfoEnd(rest); at != std::string::npos) rest = keyFor(rest.substr(0, at)) + rest.substr(at);
    return std::string(kProtocol) + "://" + rest;
}
