#pragma once
// A read-only file on an SMB share for the players, opened from the address the SMB provider
// hands them: "smb://[domain;]user:password@host[:port]/share/path", each part percent-encoded
// once. The file gets a libsmbclient context of its own, apart from any browsing client.
// Reads fetch large blocks and keep the next block coming while the current one is used; a
// seek into what is held costs nothing, elsewhere one fetch, never a reopen.
//
// Threads: one caller at a time (the player's reading thread); the read-ahead runs on a thread
// of its own. Errors are NSPOSIXErrorDomain errors with the errno as code (EACCES for a refused
// account, ENOENT for a missing file, ECONNREFUSED or ETIMEDOUT for a server that is gone).

#include "Platform/Foundation/NSError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class SMB2StreamReader {
public:
    // The parts of a stream address, decoded.
    struct Address {
        std::string host;
        std::optional<int> port;
        std::string domain;
        std::string user;
        std::string password;
        std::string share;
        std::string path; // "/" + the share-relative path

        // None when the text is no smb address with a host and a share, or when a decoded part
        // holds NUL.
        static std::optional<Address> parse(const std::string& url);
        // The address without its user info, for logs.
        std::string redacted() const;
    };

    // Opens the file; each network exchange may take up to `timeoutSeconds`. EINVAL for an
    // address parse() refuses, EISDIR for a folder.
    static Result<std::unique_ptr<SMB2StreamReader>> open(const std::string& url, double timeoutSeconds = 20);
    ~SMB2StreamReader();
    SMB2StreamReader(const SMB2StreamReader&) = delete;
    SMB2StreamReader& operator=(const SMB2StreamReader&) = delete;

    int64_t size() const;
    int64_t position() const;
    // Up to `count` bytes from the position, which moves past them; 0 at the end.
    Result<size_t> read(uint8_t* buffer, size_t count);
    // Any position from 0 on; past the end, reads give 0. EINVAL below 0.
    Status seek(int64_t position);

    struct Impl;

private:
    explicit SMB2StreamReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
