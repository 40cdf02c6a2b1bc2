#pragma once
// The base of every provider that talks to its server over HTTP(S): WebDAV, the cloud drives
// and the media-server clients. It owns the base URL, the credential, the provider's queues,
// the URL cache and one URL session (made on first use) whose delegate is a SessionDelegate,
// and implements on top of two hooks the operations that work alike for every web API:
// one-request file operations, paging, cache-aware requests, uploads, downloads and ranged
// reads.
//
// Subclasses supply type() and, when they run file operations or transfers,
// request(operation, overwrite, attributes) and serverError(code, path, data). An operation a
// subclass does not replace stops the program with "HTTPFileProvider is an abstract class.
// Please implement <name> in subclass.".
//
// Threads: requests are built and tasks started on the caller's thread. Task events and the
// completion handlers run on operation_queue (the session's delegate queue); cached answers
// and completions that end an operation before any request on dispatch_queue. Delegate
// reports go to the main queue. Every completion handler is called exactly once, also when
// the operation is cancelled or the provider is released while it runs (then with
// NSURLErrorCancelled). Closures never keep the provider alive.
//
// Make providers with std::make_shared: operations need shared_from_this().

#include "ArdoFileProvider/Core/FileOperationType.h"
#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Core/FileProviderHTTPErrorCode.h"
#include "ArdoFileProvider/Web/ServerTrustPolicy.h"
#include "ArdoFileProvider/Web/SessionDelegate.h"
#include "Platform/Foundation/InputStream.h"
#include "Platform/Foundation/OutputStream.h"
#include "Platform/Foundation/URLCache.h"
#include "Platform/Foundation/URLSession.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class HTTPFileProvider : public virtual FileProviderBasicRemote,
                         public virtual FileProvider,
                         public virtual FileProvideUndoable,
                         public FileProviderReadWriteProgressive {
public:
    using DataTaskCompletion = std::function<void(
        std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<NSError>)>;
    using DownloadCompletion = std::function<void(std::optional<URL> file, std::optional<NSError> error)>;
    // One page's items, its error, and the token of the next page (none after the last).
    using PageResult = std::tuple<std::vector<std::shared_ptr<FileObject>>, std::optional<NSError>,
                                  std::optional<std::string>>;
    using PageRequestBuilder =
        std::function<std::optional<URLRequest>(const std::optional<std::string>& token)>;
    using PageParser =
        std::function<PageResult(const std::optional<Data>& data, const std::shared_ptr<Progress>&)>;

    ~HTTPFileProvider() override;

    std::optional<URL> baseURL() const override { return baseURL_; }
    // Seconds; kept for stored settings, nothing waits on it.
    int semaphoreTimeOut() const { return 30; }

    std::shared_ptr<URLSession> session() override;
    // Adopts a session made elsewhere: it gets a description when it has none, and its
    // delegate becomes sessionDelegate() when that is a SessionDelegate.
    void setSession(std::shared_ptr<URLSession> session);
    std::shared_ptr<SessionDelegate> sessionDelegate() const;
    std::shared_ptr<URLCache> cache() const override { return cache_; }
    bool useCache() const override;
    void setUseCache(bool use) override;
    bool validatingCache() const override;
    void setValidatingCache(bool validate) override;
    // The source's certificate setting; read when the session is made.
    ServerTrustPolicy serverTrustPolicy() const;
    void setServerTrustPolicy(ServerTrustPolicy policy);

    // "baseURL", "credential" (the user name only: the password lives with the encrypted
    // account record, never in an archive), "useCache" and "validatingCache".
    virtual ResourceValues encode() const;

    // Abstract here.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    void storageProperties(StorageCompletion completionHandler) override;
    using FileProviderBasic::searchFiles;
    std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive, const FilePredicate& query,
                                          FoundItemHandler foundItemHandler,
                                          ListingCompletion completionHandler) override;
    std::shared_ptr<FileProvider> copy() const override;

    // A progress of total -1 that nothing advances; the handlers are not called.
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> searchText,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override {}
    // True when storage figures come, else the root listing decides: true when it succeeds.
    void isReachable(ReachabilityCompletion completionHandler) override;

    std::shared_ptr<Progress> create(const std::string& folder, const std::string& at,
                                     OperationCompletion completionHandler) override;
    using FileProviderOperations::copyItem;
    using FileProviderOperations::moveItem;
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> removeItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> deleteItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const URL& localFile, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> copyItem(const std::string& path, const URL& toLocalURL,
                                       OperationCompletion completionHandler) override;
    using FileProviderReadWrite::contents;
    using FileProviderReadWrite::writeContents;
    using FileProviderReadWriteProgressive::contents;
    // Holds at most the range asked, and never more than the session's maximumBufferedBodyBytes:
    // past a range only its bytes are kept; a whole file past the bound fails with
    // NSURLErrorDataLengthExceedsMaximum naming it.
    std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                       DataCompletion completionHandler) override;
    std::shared_ptr<Progress> contents(const std::string& path, int64_t offset, int64_t length,
                                       ResponseHandler responseHandler, ChunkHandler progressHandler,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> writeContents(const std::string& path, std::optional<Data> contents,
                                            bool atomically, bool overwrite,
                                            OperationCompletion completionHandler) override;

    // Hooks.
    virtual URLRequest request(const FileOperationType& operation, bool overwrite,
                               const ResourceValues& attributes);
    // The provider's error record (FileProviderHTTPError::nsError()) for a failed status.
    virtual NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                                const std::optional<Data>& data);
    // An error hidden in a 207 answer; none here.
    virtual std::optional<NSError> multiStatusError(const FileOperationType& operation, const Data& data);
    // The largest body sent in one upload request.
    virtual int64_t simpleUploadSizeLimit() const { return std::numeric_limits<int64_t>::max(); }

    // One request for the operation; none when the file-operation delegate refuses it.
    std::shared_ptr<Progress> doOperation(const FileOperationType& operation, bool overwrite,
                                          OperationCompletion completionHandler);
    // doOperation's request and answer, for a request built ahead (a subclass that must learn
    // something before it can build one): the status, the undo registration and the delegate's
    // report as there, under `progress`.
    void performOperation(const FileOperationType& operation, const URLRequest& request,
                          std::shared_ptr<Progress> progress, OperationCompletion completionHandler);
    // Fetches pages one after another until a page names no next one, the progress is
    // cancelled, or something fails; then calls the completion once with everything gathered.
    // Every end reports: a cancelled walk with NSURLErrorCancelled, a builder that gives no
    // request with NSURLErrorBadURL.
    void requestPages(const std::string& path, std::optional<std::string> token,
                      std::shared_ptr<Progress> progress, std::vector<std::shared_ptr<FileObject>> items,
                      PageRequestBuilder requestHandler, PageParser pageHandler,
                      ListingCompletion completionHandler);
    // A request answered from the cache when the settings allow (validated by HEAD), else
    // from the network.
    void runDataTask(const URLRequest& request, std::optional<FileOperationType> operation,
                     DataTaskCompletion completionHandler);
    bool returnCachedData(const URLRequest& request, bool validatingCache,
                          const DataTaskCompletion& completionHandler);

    std::shared_ptr<Progress> uploadFile(const std::string& path, const URLRequest& request,
                                         const URL& localFile, const FileOperationType& operation,
                                         OperationCompletion completionHandler);
    std::shared_ptr<Progress> uploadData(const std::string& path, const URLRequest& request,
                                         std::shared_ptr<InputStream> stream, int64_t size,
                                         const FileOperationType& operation,
                                         OperationCompletion completionHandler);
    void startUploadTask(const std::string& path, const std::shared_ptr<Progress>& progress,
                         const std::shared_ptr<URLSessionTask>& task, const FileOperationType& operation,
                         OperationCompletion completionHandler);
    std::shared_ptr<Progress> download(const std::string& path, const URLRequest& request,
                                       const FileOperationType& operation,
                                       DownloadCompletion completionHandler);
    std::shared_ptr<Progress> runChunkedDataTask(const URLRequest& request,
                                                 const FileOperationType& operation,
                                                 ResponseHandler responseHandler, TaskDataHandler dataHandler,
                                                 TaskCompletionHandler completionHandler);
    std::shared_ptr<Progress> runOutputStreamTask(const URLRequest& request,
                                                  const FileOperationType& operation,
                                                  ResponseHandler responseHandler,
                                                  std::shared_ptr<OutputStream> outputStream,
                                                  TaskCompletionHandler completionHandler);

protected:
    // `type` names the queues ("FileProvider.<type>"); subclasses pass their kType.
    HTTPFileProvider(const std::string& type, std::optional<URL> baseURL,
                     std::optional<URLCredential> credential, std::shared_ptr<URLCache> cache);

    // Stops the program: the subclass should have replaced `name`.
    [[noreturn]] static void abstract(const char* name);
    std::shared_ptr<HTTPFileProvider> self();
    std::weak_ptr<HTTPFileProvider> weakSelf();

private:
    // True, with the completion told on the dispatch queue, when the operation would change a
    // path above the base: url(path) keeps it at the base, where it names another item.
    bool refusedAboveBase(const FileOperationType& operation, const OperationCompletion& completionHandler);
    // The transfer's Progress (total -1 or the body size) and its task set-up: description,
    // counter observation, cancellation, start time, resume.
    std::shared_ptr<Progress> transferProgress(const FileOperationType& operation, int64_t total);
    void startTransfer(const std::shared_ptr<URLSessionTask>& task, const std::shared_ptr<Progress>& progress,
                       const FileOperationType& operation, SessionDelegate::ObserveKind kind);
    std::string sessionKey();

    const std::optional<URL> baseURL_;
    const std::shared_ptr<URLCache> cache_;
    mutable std::mutex mutex_; // guards the settings and the session below
    bool useCache_ = false;
    bool validatingCache_ = true;
    ServerTrustPolicy serverTrustPolicy_;
    std::shared_ptr<URLSession> session_;
    std::shared_ptr<SessionDelegate> sessionDelegate_;
};
