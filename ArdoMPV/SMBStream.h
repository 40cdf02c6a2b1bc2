#pragma once
// libmpv's reader for "smb://" addresses: Debian's libmpv has no SMB support of its own, yet
// claims the "smb" protocol name (handing it to FFmpeg, which cannot open it either), so our
// reader is registered under a name of its own and smb addresses are renamed on their way in.
// Each opened file gets its own connection (SMB2StreamReader); libmpv calls the reader from
// its demuxer thread, one call at a time per file.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

struct mpv_handle;

// The failed reads of one handle's readers. libmpv takes a failed read for the end of the
// file; the count lets the handle's owner tell a share that went away from a file that ended.
class SMBReadFailures {
public:
    void note(const std::string& server);
    uint64_t count() const { return count_.load(); }
    // The server of the last failed read ("host" or "host:port").
    std::string server() const;

private:
    std::atomic<uint64_t> count_{0};
    mutable std::mutex mutex_;
    std::string server_;
};

// Registers the reader on a handle; `failures`, when given, must outlive the handle. False
// when libmpv refuses.
bool registerSMBStream(mpv_handle* handle, SMBReadFailures* failures = nullptr);

// The address to hand libmpv for `url`: an smb address (scheme in any case) under the reader's
// protocol name, its login replaced by a key that only this process's reader resolves; anything
// else unchanged.
std::string smbStreamAddress(const std::string& url);
