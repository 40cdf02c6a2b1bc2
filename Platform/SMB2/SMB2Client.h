#pragma once
// A client of one SMB2/3 server over Samba's libsmbclient. Paths are relative to the share
// that connectShare names ("/Movies/a.mkv" and "Movies/a.mkv" are the same path); the
// share is never part of a path.
//
// Threads: a libsmbclient context blocks and is not thread-safe. Each client owns one worker
// thread, with its own context, on which browsing calls run one at a time in the order made.
// Transfers (write, upload, download, copy) each run on a thread and a context of their
// own, so a long transfer never holds up browsing (calls into libsmbclient are serialised
// process-wide, but a transfer makes them a chunk at a time; a call waiting on a server that
// does not answer holds the others up to the time-out). Reads into memory (contents) run on a
// thread each but share one context per account across clients, one read at a time, kept
// signed in while reads keep coming (closed after 30 s without one). Completions run on the client's callback
// thread, one at a time, never on the caller's thread; progress handlers run on the
// transfer's thread. Every completion is called exactly once, also when the client is
// released while work is queued (queued work still runs). The calls are virtual so that tests
// can stand in for a server where a real one cannot show a case.
//
// Errors are NSPOSIXErrorDomain errors with the errno as code; a missing item is ENOENT.
// A progress handler that answers false stops its transfer with ECANCELED.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URLCredential.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The values of an attribute dictionary.
using SMB2Value = std::variant<bool, int64_t, std::string, Date>;
// Keyed by the platform's URL resource key names.
using SMB2Attributes = std::map<std::string, SMB2Value>;

namespace SMB2Keys {
// Item dictionaries.
inline constexpr const char* path = "NSURLPathKey"; // "/" + share-relative path
inline constexpr const char* name = "NSURLNameKey";
inline constexpr const char* resourceType = "NSURLFileResourceTypeKey"; // one of the types below
inline constexpr const char* fileSize = "NSURLFileSizeKey";
inline constexpr const char* creationDate = "NSURLCreationDateKey";
inline constexpr const char* modificationDate = "NSURLContentModificationDateKey";
inline constexpr const char* isHidden = "NSURLIsHiddenKey";
// The server's file id ("device:inode"), in listings that ask for it.
inline constexpr const char* fileResourceIdentifier = "NSURLFileResourceIdentifierKey";
inline constexpr const char* typeDirectory = "NSURLFileResourceTypeDirectory";
inline constexpr const char* typeRegular = "NSURLFileResourceTypeRegular";
inline constexpr const char* typeSymbolicLink = "NSURLFileResourceTypeSymbolicLink";
inline constexpr const char* typeUnknown = "NSURLFileResourceTypeUnknown";
// File-system dictionaries, in bytes.
inline constexpr const char* systemSize = "NSFileSystemSize";
inline constexpr const char* systemFreeSize = "NSFileSystemFreeSize";
} // namespace SMB2Keys

struct SMB2ShareInfo {
    std::string name;
    std::string comment;
    bool operator==(const SMB2ShareInfo&) const = default;
};

class SMB2Client {
public:
    using Completion = std::function<void(std::optional<NSError> error)>;
    using SharesCompletion =
        std::function<void(std::vector<SMB2ShareInfo> shares, std::optional<NSError> error)>;
    using ListCompletion =
        std::function<void(std::vector<SMB2Attributes> entries, std::optional<NSError> error)>;
    using IdentifiedListCompletion =
        std::function<void(std::optional<std::string> identity, std::vector<SMB2Attributes> entries,
                           std::optional<NSError> error)>;
    using AttributesCompletion = std::function<void(SMB2Attributes attributes, std::optional<NSError> error)>;
    using DataCompletion = std::function<void(Data data, std::optional<NSError> error)>;
    // Bytes so far and the total (-1 when unknown); answers whether to go on.
    using ProgressHandler = std::function<bool(int64_t completed, int64_t total)>;

    // From "smb://host[:port][/...]" (other parts of the URL are ignored), a domain (empty:
    // the server's own) and the user and password, which reach libsmbclient only through
    // its authentication callback. No credential, or no user, signs in as guest. None when
    // the URL names no host or the context cannot be made.
    static std::shared_ptr<SMB2Client> make(const std::string& serverURL, const std::string& domain,
                                            const std::optional<URLCredential>& credential);
    virtual ~SMB2Client();
    SMB2Client(const SMB2Client&) = delete;
    SMB2Client& operator=(const SMB2Client&) = delete;

    // Seconds for each network exchange (connecting included). Default 30.
    virtual void setTimeout(double seconds);
    virtual double timeout() const;

    // Later calls work on this share. Opens and closes its root, which signs in.
    // `reserved` is kept for callers and selects nothing.
    virtual void connectShare(const std::string& name, bool reserved, Completion completion);
    // Drops the server connections of the browsing context; the next call reconnects.
    virtual void disconnectShare(bool reserved, Completion completion);
    // A cheap round trip: the connected share's root, or the share list without one.
    virtual void echo(Completion completion);
    // Disk shares in server order with their comments; `listHidden` also lists those whose
    // names end in "$". Printer, device and IPC shares cannot be browsed and are left out.
    virtual void listShares(bool listHidden, SharesCompletion completion);
    // The entries of a folder ("." and ".." and names holding "/" left out), parents before
    // their children when recursive. A recursive listing enters each folder once (by the
    // server's identity, see contentsOfDirectoryWithIdentities) and at most maxTreeDepth
    // folders deep: a link to a parent folder makes a tree without end.
    virtual void contentsOfDirectory(const std::string& path, bool recursive, ListCompletion completion);
    static constexpr int maxTreeDepth = 64;
    // One folder's entries (not recursive) with the server's identity of each (the identifier
    // key, when the server tells one) and of the folder itself: its file id, which a link
    // followed by the server shares with its target. One listing, no look-up per item.
    virtual void contentsOfDirectoryWithIdentities(const std::string& path,
                                                   IdentifiedListCompletion completion);
    // Size and free space of the connected share.
    virtual void attributesOfFileSystem(const std::string& path, AttributesCompletion completion);
    virtual void attributesOfItem(const std::string& path, AttributesCompletion completion);
    virtual void createDirectory(const std::string& path, Completion completion);
    virtual void removeFile(const std::string& path, Completion completion);
    // With `recursive`, everything below the folder first, deepest first; a folder inside that
    // leads back up the tree (a link) stops it with ELOOP before it is entered.
    virtual void removeDirectory(const std::string& path, bool recursive, Completion completion);
    // A file at the destination is replaced.
    virtual void moveItem(const std::string& path, const std::string& to, Completion completion);
    // Files are copied by the server where it can (server-side copy), else through this
    // client; folders with `recursive` copy their whole tree. A file at the destination is
    // replaced.
    virtual void copyItem(const std::string& path, const std::string& to, bool recursive,
                          ProgressHandler progress, Completion completion);
    // The whole file, or the bytes [first, second) of it (fewer at its end). More than
    // maximumContentsBytes (the URL session's bound on a body held in memory) fails with EFBIG
    // before anything is read; larger files go through download.
    static constexpr int64_t maximumContentsBytes = int64_t(256) << 20;
    virtual void contents(const std::string& path, std::optional<std::pair<int64_t, int64_t>> range,
                          ProgressHandler progress, DataCompletion completion);
    // Creates or truncates the file.
    virtual void write(const Data& data, const std::string& path, ProgressHandler progress,
                       Completion completion);
    virtual void uploadItem(const std::string& localPath, const std::string& to, ProgressHandler progress,
                            Completion completion);
    // A failed or stopped download removes what it wrote.
    virtual void downloadItem(const std::string& path, const std::string& localPath, ProgressHandler progress,
                              Completion completion);

    // The share's URL text for a path ("smb://host:port/share/a%20b.mkv"), as handed to
    // libsmbclient: each segment percent-encoded, no user info. An error (EINVAL) for a path
    // holding NUL.
    Result<std::string> smbURL(const std::string& share, const std::string& path) const;

    struct Impl;
    explicit SMB2Client(std::shared_ptr<Impl> impl);

protected:
    // For stand-ins in tests, which override every call they need.
    SMB2Client() = default;

private:
    std::shared_ptr<Impl> impl_;
};
