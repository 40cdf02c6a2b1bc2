#pragma once
// The provider of an SMB2/3 server's shares. Paths are inside the connected share
// ("/Movies/a.mkv"); the share is never part of a path. Callers connect a share by name
// (connectShare) before they browse; every listing connects it again first. Only
// streamURL joins share and path.
//
// Threads: work starts on dispatch_queue (concurrent, "FileProvider.SMB") or, for transfers,
// on the SMB2 client's own threads. Completions run on dispatch_queue or on the client's
// callback thread, never on the main queue. The connected share and the walks' stop tokens
// are guarded; the provider may be used from any thread.

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileObject.h"
#include "ArdoFileProvider/SMB/SMBShare.h"

#include <mutex>
#include <set>

class SMB2Client;

class SMBFileProvider : public FileProvider {
protected:
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    static constexpr const char* kType = "SMB";

    using ShareCompletion = std::function<void(bool success, std::optional<NSError> error)>;
    using SharesCompletion = std::function<void(std::vector<SMBShare> shares, std::optional<NSError> error)>;

    // None for a scheme other than "smb" (in any case) or when no client can be made.
    // The client always gets an empty domain; `domain` is kept for streamURL.
    static std::shared_ptr<SMBFileProvider> make(const URL& url, std::optional<URLCredential> credential,
                                                 std::optional<std::string> domain = std::nullopt,
                                                 std::optional<bool> showHiddenFiles = std::nullopt);
    // The same over a client made elsewhere (tests stand in for a server with one).
    static std::shared_ptr<SMBFileProvider> make(const URL& url, std::optional<URLCredential> credential,
                                                 std::optional<std::string> domain,
                                                 std::optional<bool> showHiddenFiles,
                                                 std::shared_ptr<SMB2Client> client);

    // "baseURL" and "credential" (the user name only: the password lives with the source's
    // encrypted account record, never in an archive).
    ResourceValues encode() const;
    // From an archive of encode() and the credential of the source's account record (none:
    // the archived user without a password). An NSCocoaErrorDomain 4865 error, "Base URL is
    // not set.", without "baseURL".
    static Result<std::shared_ptr<SMBFileProvider>> decode(const ResourceValues& archive,
                                                           std::optional<URLCredential> accountCredential);

    SMBFileProvider(PrivateKey, URL baseURL, std::shared_ptr<SMB2Client> client);

    using FileProviderBasic::searchFiles;
    using FileProviderOperations::copyItem;
    using FileProviderOperations::moveItem;
    using FileProviderReadWrite::contents;
    using FileProviderReadWrite::writeContents;

    std::string type() const override { return kType; }
    // The server URL with a trailing "/".
    std::optional<URL> baseURL() const override { return baseURL_; }
    const std::shared_ptr<SMB2Client>& smb2Client() const { return client_; }

    // The server text of the source's configuration; set by its creator, not read here.
    std::optional<std::string> server() const;
    void setServer(std::optional<std::string> server);
    std::optional<std::string> domain() const;
    std::optional<SMBShare> connectedShare() const;
    // Flags for callers; the provider does not read them.
    bool canProviderChildDirectoryCnt() const { return false; }
    bool supportsBackgroundTransfer() const { return false; }
    std::optional<std::string> backgroundTransferIdentifier() const { return std::nullopt; }

    // The share list (hidden "$" shares included) in the server's order; works before any
    // share is connected.
    void listShares(SharesCompletion completionHandler);
    // Moves to the share at once, whatever the outcome, then signs in to it.
    void connectShare(const std::string& name, ShareCompletion completionHandler);
    // A failed disconnection keeps the share.
    void disconnectShare(ShareCompletion completionHandler);

    // An error (ENOTCONN) when no share was ever connected.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    // None without a connected share or without both sizes from the server.
    void storageProperties(StorageCompletion completionHandler) override;
    // Returns no progress. Entries without a path are skipped.
    std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive, const FilePredicate& query,
                                          FoundItemHandler foundItemHandler,
                                          ListingCompletion completionHandler) override;
    // Depth-first, one listing at a time, hidden entries always left out; reports videos, NFO
    // files and artwork. A folder below `path` that cannot be listed goes to
    // `folderFailureHandler` (its path and the failure's text) and is passed over; when `path`
    // itself cannot be listed, the completion carries the error. Each walk has its own
    // stop token: stopSearchingVideos() ends every walk of this provider at the next folder
    // it would enter, and each still completes once, without error.
    // The handlers run on the walk's own thread (dispatch_queue); a walk whose handler
    // waits holds up no other walk or completion.
    using FolderFailureHandler = std::function<void(const std::string& path, const std::string& text)>;
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> searchText,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> searchVideos(const std::string& path, FoundItemHandler foundItemsHandler,
                                           FolderFailureHandler folderFailureHandler,
                                           OperationCompletion completionHandler);
    void stopSearchingVideos() override;
    void isReachable(ReachabilityCompletion completionHandler) override;

    // Without overwrite, a move or copy onto an existing item lands under a free numbered
    // name ("b(1).mkv"); names compare as the share does (without case), hidden ones included.
    std::shared_ptr<Progress> create(const std::string& folder, const std::string& at,
                                     OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    // Files and whole folder trees; a missing item is NSFileNoSuchFileError, any other failure
    // of the lookup comes unchanged; links and other kinds are NSFeatureUnsupportedError.
    std::shared_ptr<Progress> removeItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    // A share has no recycle bin: the same as removeItem.
    std::shared_ptr<Progress> deleteItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    // Upload. A missing local file or a folder fails at once (no progress); an upload the
    // operation delegate refuses completes with NSUserCancelledError. `overwrite` has no effect.
    std::shared_ptr<Progress> copyItem(const URL& localFile, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    // Download.
    std::shared_ptr<Progress> copyItem(const std::string& path, const URL& toLocalURL,
                                       OperationCompletion completionHandler) override;
    // `length` -1 reads to the end; 0, or a negative offset, gives empty data without a
    // progress; any other negative length, or an end past the 64-bit range, fails (EINVAL).
    std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                       DataCompletion completionHandler) override;
    // Creates or truncates; `atomically` and `overwrite` have no effect.
    std::shared_ptr<Progress> writeContents(const std::string& path, std::optional<Data> contents,
                                            bool atomically, bool overwrite,
                                            OperationCompletion completionHandler) override;

    // A provider of the same server and credential; no domain, share or hidden-file setting.
    std::shared_ptr<FileProvider> copy() const override;

    // The address the player opens: "smb://[domain;]user:password@host[:port]/share/path",
    // every part percent-encoded (the domain like the user). None without a connected share.
    // It carries the password: never log, show or store it.
    std::optional<URL> streamURL(const std::string& path) const;

private:
    struct WalkListings;
    // One folder of a walk, then its subfolders, on the calling thread; a folder in `visited`
    // is passed over, and none deeper than SMB2Client::maxTreeDepth is entered. `listings`
    // asks for the next folders' listings ahead of the walk.
    // The listing failure of `path` itself, if any; those of the folders below go to `failed`.
    std::optional<NSError> collectVideos(const std::string& path, int depth, std::set<std::string>& visited,
                                         WalkListings& listings,
                                         const std::shared_ptr<std::atomic<bool>>& running,
                                         const FoundItemHandler& foundItemsHandler,
                                         const FolderFailureHandler& failed);
    // Whether `to` exists (an entry), is missing (none), or could not be checked (error).
    void checkExistence(const std::string& path, std::function<void(Result<bool> exists)> completion);
    // The first of `path`, "B(1).E", "B(2).E", ... that no entry of the parent folder names.
    void freePath(const std::string& path, std::function<void(Result<std::string> free)> completion);
    void moveOrCopy(bool move, const std::string& path, const std::string& to, bool overwrite,
                    OperationCompletion completionHandler);
    std::shared_ptr<SMBFileObject> entry(const SMB2Attributes& attributes) const;
    std::shared_ptr<SMBFileProvider> sharedSMB() const;

    const URL baseURL_;
    const std::shared_ptr<SMB2Client> client_;
    mutable std::mutex mutex_;
    std::optional<std::string> server_;
    std::optional<std::string> domain_;
    std::optional<SMBShare> connectedShare_;
    std::set<std::shared_ptr<std::atomic<bool>>> walks_;
};
