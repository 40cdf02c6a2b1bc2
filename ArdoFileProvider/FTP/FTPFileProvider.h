#pragma once
// The provider of one FTP or FTPS server. Every operation opens a control connection of its
// own, logs in, and opens one data connection per listing or transfer (PASV, EPSV or PORT);
// nothing is kept between operations. Each connection is a FileProviderStreamTask of the
// provider's URL session, whose request timeout bounds each command and each read pass and
// whose resource timeout bounds the wait for the end of a transfer.
//
// Schemes: "ftp" in the clear, "ftps" (or port 990) with TLS from the first byte, "ftpes"
// with "AUTH TLS" after the greeting. Under TLS, data connections resume the control
// connection's TLS session.
//
// Paths are relative to the base URL's path: "/" is the base folder, and the paths of listed
// items can be handed back as they are.
//
// Threads: completions run on dispatch_queue (concurrent) or on a connection's queue, never
// on the main queue. The settings are guarded and may be changed from any thread; an
// operation reads them when it starts.
//
// The exchange reads whole replies as FTP defines them: a line that begins with a three-digit
// code and a space, or a "ddd-" line up to the line that begins with the same code and a
// space. It waits for one final (non-1xx) reply per command line it sent. The operations
// judge the codes; the exchange does not.

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Core/ResourceValue.h"
#include "ArdoFileProvider/Stream/FileProviderStreamTask.h"
#include "ArdoFileProvider/Web/ServerTrustPolicy.h"
#include "Platform/Foundation/NSError.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLCredential.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FTPListingParser;
class SessionDelegate;
class URLCache;
class URLSession;

class FTPFileProvider : public virtual FileProviderBasicRemote,
                        public virtual FileProvider,
                        public virtual FileProvideUndoable,
                        public FileProviderReadWriteProgressive {
protected:
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    static constexpr const char* kType = "FTP";

    // How data connections are opened. `default_` is EPSV on a TLS server, else PASV.
    enum class Mode { default_, passive, active, extendedPassive };
    static std::string textOf(Mode mode); // "default", "passive", "active", "extendedPassive"
    static std::optional<Mode> modeFrom(std::string_view text);

    // None unless the scheme is "ftp", "ftps" or "ftpes" (any case) and the URL has a host.
    // The base URL gets the default port (990 for "ftps", else 21) and a path ending in "/".
    static std::shared_ptr<FTPFileProvider> make(const URL& baseURL, Mode mode = Mode::default_,
                                                 std::optional<URLCredential> credential = std::nullopt,
                                                 std::shared_ptr<URLCache> cache = nullptr);
    // Passive true is `passive`, false `active`.
    static std::shared_ptr<FTPFileProvider> make(const URL& baseURL, bool passive,
                                                 std::optional<URLCredential> credential,
                                                 std::shared_ptr<URLCache> cache = nullptr);

    // "baseURL", "mode", "credential" (the user name only: the caller keeps the password),
    // "useCache", "validatingCache", "supportsRFC3659", "securedDataConnection". The trust
    // policy is never archived.
    ResourceValues encode() const;
    // From an archive of encode(); `credential` gives the password again (none: the archived
    // user without one). A 4865 NSCocoaErrorDomain error, "Base URL is not set.", without
    // "baseURL"; a null provider (no error) for a URL make() refuses. "passiveMode" is read
    // when "mode" is missing or unknown.
    static Result<std::shared_ptr<FTPFileProvider>>
    decode(const ResourceValues& archive, std::optional<URLCredential> credential = std::nullopt);
    // The same server, mode, credential and cache, with the delegates and the archived
    // settings; the rest at its defaults.
    std::shared_ptr<FTPFileProvider> copyProvider() const;
    std::shared_ptr<FileProvider> copy() const override;

    FTPFileProvider(PrivateKey, URL baseURL, Mode mode, std::optional<URLCredential> credential,
                    std::shared_ptr<URLCache> cache);
    ~FTPFileProvider() override;

    using FileProviderBasic::searchFiles;
    using FileProviderOperations::copyItem;
    using FileProviderOperations::moveItem;
    using FileProviderReadWrite::contents;
    using FileProviderReadWrite::writeContents;
    using FileProviderReadWriteProgressive::contents;

    std::string type() const override { return kType; }
    std::optional<URL> baseURL() const override { return baseURL_; }
    Mode mode() const { return mode_; }

    // Made on first use: the default configuration, a SessionDelegate, the operation queue as
    // delegate queue and a new UUID as description.
    std::shared_ptr<URLSession> session() override;
    // Replaces the session (tests use short timeouts).
    void setSession(std::shared_ptr<URLSession> session);
    std::shared_ptr<SessionDelegate> sessionDelegate() const;
    std::shared_ptr<URLCache> cache() const override;
    void setCache(std::shared_ptr<URLCache> cache);
    bool useCache() const override;
    void setUseCache(bool use) override;
    bool validatingCache() const override;
    void setValidatingCache(bool validate) override;
    // Also the session delegate's credential.
    void setCredential(std::optional<URLCredential> credential);

    // "PROT P" (true, the default) or "PROT C" in a TLS login; data connections use TLS exactly
    // when "PROT P" was accepted.
    bool securedDataConnection() const;
    void setSecuredDataConnection(bool secured);
    // MLSD and MLST while true; a server that does not know them turns it false.
    bool supportsRFC3659() const;
    void setSupportsRFC3659(bool supports);
    bool uploadByREST() const;
    void setUploadByREST(bool byREST);
    // Copied into every connection. disableEvaluation switches the certificate checks off:
    // only for a server the user chose to accept; never archived or copied.
    ServerTrustPolicy serverTrustPolicy() const;
    void setServerTrustPolicy(ServerTrustPolicy policy);
    // The password of an anonymous login (no credential, or one without a password). Never
    // logged.
    std::string anonymousPassword() const;
    void setAnonymousPassword(std::string password);
    // How many control connections a recursive walk holds (it lists as many folders at once).
    int walkConnectionLimit() const;
    void setWalkConnectionLimit(int limit);
    // How many folders deep a recursive walk goes below its start; deeper folders are not
    // listed (a tree of links can be endless even where each folder is visited once).
    int walkDepthLimit() const;
    void setWalkDepthLimit(int limit);

    // Bounds on what a server may send, each failing the operation with
    // NSURLErrorDataLengthExceedsMaximum and a description naming the setting: the bytes of
    // one reply line, of everything one command's replies take (multi-line and preliminary
    // replies included), of one listing's data, and the lines of one listing. The defaults
    // (64 KiB, 1 MiB, 64 MiB, 250 000 lines) list a folder of 250 000 entries, which takes
    // about half a GiB once parsed (some 2 KiB an entry).
    int64_t replyLineLimit() const;
    void setReplyLineLimit(int64_t bytes);
    int64_t replyLimit() const;
    void setReplyLimit(int64_t bytes);
    int64_t listingSizeLimit() const;
    void setListingSizeLimit(int64_t bytes);
    int64_t listingEntryLimit() const;
    void setListingEntryLimit(int64_t lines);
    // The error of a passed limit: `what` says what was too large ("The FTP server's reply
    // line"), `setting` names the setting.
    NSError limitError(const std::string& what, int64_t limit, const std::string& setting,
                       const std::string& path = "") const;
    // The error of a reply that passed replyLineLimit (true) or replyLimit.
    NSError replyLimitError(bool lineTooLong) const;

    // The base URL with the credential's user and password. It carries the password: never
    // log or show it.
    URL authenticatedURL(std::optional<std::string> path) const;

    // Browsing.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    void contentsOfDirectory(const std::string& path, bool useMLSD, ListingCompletion completionHandler);
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    // Without MLST the parent folder is listed and the item picked from it; "/" is a folder.
    void attributesOfItem(const std::string& path, bool useMLST, ItemCompletion completionHandler);
    // FTP tells nothing of the storage: no volume, always.
    void storageProperties(StorageCompletion completionHandler) override;
    std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive, const FilePredicate& query,
                                          FoundItemHandler foundItemHandler,
                                          ListingCompletion completionHandler) override;
    // Reports each video of the tree, one by one. Ends early, once and without error, on
    // stopSearchingVideos() or when its progress is cancelled (then with NSURLErrorCancelled).
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> searchText,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override;
    // True when the attributes of "/" came back.
    void isReachable(ReachabilityCompletion completionHandler) override;

    // The whole tree below `path`: each folder's entries reported as one batch, then the
    // completion once with every entry (the start folder's first), or with the first error.
    // Lists up to walkConnectionLimit() folders at once, on as many control connections, each
    // logged in once and used for folder after folder; `shouldStop` is asked before each
    // folder. Symbolic links are not entered. Cancelling the progress ends it with
    // NSURLErrorCancelled.
    using BatchHandler = std::function<void(const std::vector<std::shared_ptr<FileObject>>& entries)>;
    std::shared_ptr<Progress> listRecursively(const std::string& path, BatchHandler foundItemsHandler,
                                              std::function<bool()> shouldStop,
                                              ListingCompletion completionHandler);

    // Changing the server. Each operation asks the file-operation delegate first, tells the
    // delegate its outcome on the main queue, and registers its undo (create, copy, move, link).
    // A path holding CR, LF or NUL fails the operation before anything is sent. Without
    // overwrite, an existing destination fails with NSFileWriteFileExistsError.
    std::shared_ptr<Progress> create(const std::string& folder, const std::string& at,
                                     OperationCompletion completionHandler) override;
    // RNFR and RNTO.
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    // SITE CPFR and CPTO; a server without them (500, 502, 504) copies through a temporary
    // local file, removed whatever the outcome.
    std::shared_ptr<Progress> copyItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    // A file, or a folder with everything in it: SITE RMDIR, else each DELE and RMD judged (the
    // first refusal is the error, with its path).
    std::shared_ptr<Progress> removeItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    // Not offered (removeItem removes): no progress, nothing sent, NSFeatureUnsupportedError.
    std::shared_ptr<Progress> deleteItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    // SITE SYMLINK. A target beginning with "/" is a provider path.
    void createSymbolicLink(const std::string& at, const std::string& withDestinationPath,
                            OperationCompletion completionHandler);
    // Upload of a regular local file (NSURLErrorFileDoesNotExist, NSURLErrorFileIsDirectory
    // otherwise, without a progress).
    std::shared_ptr<Progress> copyItem(const URL& localFile, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    // Download: written beside the destination and moved into place once whole; a failed or
    // cancelled download leaves the destination as it was.
    std::shared_ptr<Progress> copyItem(const std::string& path, const URL& toLocalURL,
                                       OperationCompletion completionHandler) override;
    // `length` -1 reads to the end. Under useCache a cached whole file answers any range.
    std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                       DataCompletion completionHandler) override;
    // `atomically` has no meaning here.
    std::shared_ptr<Progress> writeContents(const std::string& path, std::optional<Data> contents,
                                            bool atomically, bool overwrite,
                                            OperationCompletion completionHandler) override;
    // The chunks as they arrive, with their position in the file; `responseHandler` is not
    // called (FTP has no response to give).
    std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                       ResponseHandler responseHandler, ChunkHandler progressHandler,
                                       OperationCompletion completionHandler) override;

    // ---- The protocol engine ----

    using PreliminaryReplyHandler = std::function<void(std::optional<NSError> error)>;
    // Exactly one of the two is set.
    using CommandCompletion =
        std::function<void(std::optional<std::string> reply, std::optional<NSError> error)>;
    using TaskCompletion =
        std::function<void(std::shared_ptr<FileProviderStreamTask> task, std::optional<NSError> error)>;

    // "VERB argument", refused (NSURLErrorBadURL naming the root) when the argument holds CR,
    // LF or NUL: a name must not be able to add commands of its own.
    Result<std::string> commandLine(std::string_view verb, std::string_view argument) const;

    // Sends `command` (one line, or lines joined by CR LF that go out in one write) on the
    // connection and reads until every line has its final reply. The completion gets the
    // final replies' text (trimmed; 1xx replies are left out), or an error: the
    // stream's, NSURLErrorTimedOut when a reply does not come in time, NSURLErrorCancelled on
    // a cancelled connection, NSURLErrorCannotParseResponse (naming the root URL) for a reply
    // that is not UTF-8 or not FTP, NSURLErrorBadURL for a command holding NUL or a CR or LF
    // that does not end a line. `onPreliminaryReply` is called for each read that ends on a
    // 1xx reply with its final still to come. A suspended connection is resumed after the
    // write. Handlers run on the connection's queue (or at once on the caller's thread when
    // the connection has no streams or the command is refused).
    // `minLength` is kept for callers; whole replies make it unnecessary.
    void sendCommand(const std::string& command, const std::shared_ptr<FileProviderStreamTask>& task,
                     int minLength, PreliminaryReplyHandler onPreliminaryReply,
                     CommandCompletion completionHandler);
    using RepliesCompletion =
        std::function<void(std::vector<std::string> replies, std::optional<NSError> error)>;
    // Commands of one reply each (no 1xx), sent in one write for a server that reads them in
    // order: the completion gets their final replies, one per command in the same order, each
    // for the caller to judge. Errors as sendCommand's; a command holding NUL, CR or LF is
    // refused before anything is sent.
    void sendCommands(const std::vector<std::string>& commands,
                      const std::shared_ptr<FileProviderStreamTask>& task,
                      RepliesCompletion completionHandler);

    // A new control connection to the base URL's host and port, not yet resumed.
    std::shared_ptr<FileProviderStreamTask> makeControlConnection(const std::string& taskDescription = {});
    // TLS as the URL asks, the greeting, "AUTH TLS", "PBSZ 0" and "PROT", then USER and PASS.
    // The completion runs once: no error when logged in.
    void connectAndLogin(const std::shared_ptr<FileProviderStreamTask>& task,
                         OperationCompletion completionHandler);
    // A data connection for the next transfer command, by the provider's mode, resumed and
    // under TLS when the login's "PROT P" was accepted. In active mode the server connects
    // later, once the transfer command went out; the connection's reads wait for it.
    void openDataConnection(const std::shared_ptr<FileProviderStreamTask>& control,
                            TaskCompletion completionHandler);

    // The listing of a folder's server path over a data connection: "MLSD" or "LIST". The
    // lines of the listing, or the error: a refusal's FileProviderFTPError, NSURLErrorUnsupportedURL
    // (supportsRFC3659 turned false) for a "500" to MLSD, NSURLErrorCancelled when the
    // connection was cancelled. Once.
    void receiveListing(
        const std::shared_ptr<FileProviderStreamTask>& control, const std::string& serverPath, bool useMLSD,
        std::function<void(std::vector<std::string> lines, std::optional<NSError> error)> completionHandler);

    // contentsOfDirectory() that tells `onConnection` of its control connection first (a walk
    // cancels the connections of its listings when it ends).
    void listDirectory(const std::string& path, bool useMLSD,
                       std::function<void(std::shared_ptr<FileProviderStreamTask>)> onConnection,
                       ListingCompletion completionHandler);

    // ---- Transfers ----

    using TaskObserver = std::function<void(std::shared_ptr<FileProviderStreamTask> task)>;
    // Takes the bytes at `position` of the file; an error stops the transfer with it.
    using ChunkSink = std::function<std::optional<NSError>(int64_t position, const Data& chunk)>;
    // Gives at most `maximum` bytes from `position`; empty at the end.
    using ChunkSource = std::function<Result<Data>(int64_t position, size_t maximum)>;
    using ProgressHandler = std::function<void(int64_t bytes, int64_t done, int64_t total)>;

    // The bytes sent per write of a store, by the file's size (-1: unknown).
    static int64_t uploadChunkSize(int64_t totalSize);
    // One command whose reply must begin with `accepted`; else the reply's error for `path`.
    void sendExpecting(const std::shared_ptr<FileProviderStreamTask>& control, const std::string& command,
                       const std::string& path, std::string_view accepted, OperationCompletion completion);
    // "TYPE I", "REST offset" and "RETR": `length` bytes from `offset` (-1: to the end) to the
    // sink. `onTask` gets the data connection (to cancel it). Completion once, on dispatch_queue.
    void retrieve(const std::shared_ptr<FileProviderStreamTask>& control, const std::string& path,
                  int64_t offset, int64_t length, TaskObserver onTask, ChunkSink sink,
                  OperationCompletion completion);
    // "STOR" of `total` bytes from the source, in one go or, under uploadByREST, in restart
    // chunks each confirmed by the server before the next. Completion once, on dispatch_queue.
    void store(const std::shared_ptr<FileProviderStreamTask>& control, const std::string& path, int64_t total,
               ChunkSource source, TaskObserver onTask, ProgressHandler onProgress,
               OperationCompletion completion);

    // The entries of a listing's lines, by the grammar of the command that made them.
    std::vector<std::shared_ptr<FileObject>> itemsOfListing(const std::vector<std::string>& lines,
                                                            const std::string& folder, bool useMLSD) const;

    // The line grammars. `folderPath` is the listed folder's provider path ("/" or "/a/b").
    std::shared_ptr<FileObject> fileObject(const std::string& factsLine, const std::string& folderPath) const;
    std::shared_ptr<FileObject> fileObjectFromUnixLine(const std::string& line,
                                                       const std::string& folderPath) const;
    std::shared_ptr<FileObject> fileObjectFromDOSLine(const std::string& line,
                                                      const std::string& folderPath) const;
    // A LIST line by its column count: UNIX from nine, DOS from four.
    std::shared_ptr<FileObject> fileObjectFromListLine(const std::string& line,
                                                       const std::string& folderPath) const;

    // The server path of a provider path: the base URL's path joined with it, no trailing
    // "/" except for the server's root.
    std::string serverPath(const std::string& path) const;

private:
    std::shared_ptr<FTPFileProvider> sharedFTP() const;
    // One exchange: `onReplies`, when set, takes the replies one by one instead of `completion`.
    void startExchange(const std::string& command, const std::shared_ptr<FileProviderStreamTask>& task,
                       PreliminaryReplyHandler onPreliminaryReply, CommandCompletion completion,
                       RepliesCompletion onReplies);
    // The passive command of the data connection mode: "EPSV" or "PASV"; none in active mode.
    std::optional<std::string> passiveCommand() const;
    using OperationBody = std::function<void(std::shared_ptr<FileProviderStreamTask> control,
                                             std::shared_ptr<Progress> progress)>;
    // Checks the paths and asks the delegate (when `askDelegate`), then logs in on a new
    // control connection and runs `body`; `failed` hears a refused path or a failed login.
    std::shared_ptr<Progress> startOperation(const FileOperationType& operation, bool askDelegate,
                                             int64_t total, std::vector<std::string> paths,
                                             OperationCompletion failed, OperationBody body);
    // QUIT, then on dispatch_queue: the undo, the completion and the delegate.
    void endOperation(const std::shared_ptr<FileProviderStreamTask>& control,
                      const FileOperationType& operation, const std::shared_ptr<Progress>& progress,
                      std::optional<NSError> error, OperationCompletion completion, bool undoable = true);
    // Commands (verb, provider path, accepted reply start) one after another, each judged;
    // `onStep` hears each accepted one.
    void sendSequence(const std::shared_ptr<FileProviderStreamTask>& control,
                      std::vector<std::tuple<std::string, std::string, std::string>> steps,
                      OperationCompletion completion, std::function<void()> onStep = nullptr);
    std::shared_ptr<Progress>
    runCommands(const FileOperationType& operation, std::vector<std::string> paths,
                std::vector<std::tuple<std::string, std::string, std::string>> steps,
                OperationCompletion completionHandler);
    // Goes on (no error) unless `overwrite` is false and the path exists.
    void whenAbsent(const std::string& path, bool overwrite, OperationCompletion next);
    // The download and the upload each stand for half of `progress`, as children.
    void copyThroughTemporaryFile(const std::shared_ptr<FileProviderStreamTask>& control,
                                  const FileOperationType& operation, const std::shared_ptr<Progress>& progress,
                                  OperationCompletion completion);
    std::shared_ptr<Progress> removeTree(const FileOperationType& operation,
                                         OperationCompletion completionHandler);
    std::shared_ptr<Progress> upload(const FileOperationType& operation, const std::string& to, int64_t size,
                                     bool overwrite, ChunkSource source, std::shared_ptr<void> keepAlive,
                                     OperationCompletion completionHandler);
    std::optional<Data> cachedFile(const std::string& path) const;
    void cacheFile(const std::string& path, const Data& data) const;
    // Completion on dispatch_queue, then "QUIT" on the control connection.
    void finish(const std::shared_ptr<FileProviderStreamTask>& control, std::function<void()> completion);
    FTPListingParser parser() const;
    void openPassive(const std::shared_ptr<FileProviderStreamTask>& control, std::optional<std::string> reply,
                     std::optional<NSError> error, bool secured, TaskCompletion completionHandler);
    void openExtendedPassive(const std::shared_ptr<FileProviderStreamTask>& control,
                             std::optional<std::string> reply, std::optional<NSError> error, bool secured,
                             TaskCompletion completionHandler);
    void openActive(const std::shared_ptr<FileProviderStreamTask>& control, bool secured,
                    TaskCompletion completionHandler);
    std::shared_ptr<FileProviderStreamTask> dataTask(const std::shared_ptr<FileProviderStreamTask>& control,
                                                     const std::string& host, int port, bool secured);
    void attributesFromParentListing(const std::string& path, ItemCompletion completionHandler);
    // One STOR from `offset`: the whole rest of the source, or at most `chunkLimit` bytes after
    // "REST offset".
    void storeChunk(const std::shared_ptr<FileProviderStreamTask>& control, const std::string& path,
                    int64_t offset, int64_t total, std::optional<int64_t> chunkLimit, ChunkSource source,
                    TaskObserver onTask, ProgressHandler onProgress, OperationCompletion completion);

    const URL baseURL_;
    const Mode mode_;
    // The base URL's path without its trailing "/" ("" for the server's root).
    const std::string basePath_;
    mutable std::mutex mutex_;
    std::shared_ptr<URLCache> cache_;
    std::shared_ptr<URLSession> _session;
    std::shared_ptr<SessionDelegate> sessionDelegate_;
    bool useCache_ = false;
    bool validatingCache_ = true;
    bool supportsRFC3659_ = true;
    bool uploadByREST_ = false;
    bool securedDataConnection_ = true;
    ServerTrustPolicy serverTrustPolicy_ = ServerTrustPolicy::performDefaultEvaluation(true);
    std::string anonymousPassword_ = "quillmarkers@";
    int walkConnectionLimit_ = 4;
    int walkDepthLimit_ = 64;
    int64_t replyLineLimit_ = 64 * 1024;
    int64_t replyLimit_ = 1024 * 1024;
    int64_t listingSizeLimit_ = 64 * 1024 * 1024;
    int64_t listingEntryLimit_ = 250000;
};
