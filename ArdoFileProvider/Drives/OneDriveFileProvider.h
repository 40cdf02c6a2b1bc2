#pragma once
// A OneDrive drive as a file source, over Microsoft Graph "v1.0" with "Authorization: Bearer
// <token>" (the credential's password).
//
// Items are named by slash paths or "id:" + item id (OneDriveRoute.h). The service root is the
// user default "driveHostMicrosoftGraph" (scheme, host and port; Microsoft's public host by
// default), read when a provider is made without a server URL; baseURL() is that root plus
// "v1.0/". Page links and the server-given upload URLs are followed only on that root's scheme,
// host and port, and chunks go to an upload URL without the token, so the token never reaches
// a host the server chose.
//
// Threads: completions run on the URL session's delegate queue (operation_queue), or on
// dispatch_queue when a call ends before any request. Every completion is called once.

#include "ArdoFileProvider/Core/FileProviderSharing.h"
#include "ArdoFileProvider/Core/VolumeObject.h"
#include "ArdoFileProvider/Drives/OneDriveFileObject.h"
#include "ArdoFileProvider/Drives/OneDriveRoute.h"
#include "ArdoFileProvider/Web/HTTPFileProvider.h"
#include "Platform/Foundation/InputStream.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class OneDriveFileProvider : public HTTPFileProvider, public FileProviderSharing {
    struct PrivateKey {};

public:
    using Route = OneDriveRoute;
    static constexpr const char* kType = "OneDrive";
    static constexpr const char* serviceRootSettingKey = "driveHostMicrosoftGraph";
    static constexpr const char* defaultServiceRoot = "https://graph.microsoft.com";
    static constexpr const char* apiVersion = "v1.0";
    static constexpr const char* sourceName = "ArdoFileProvider/OneDriveFileProvider";
    // Bodies sent in one request; larger uploads need an upload session.
    static constexpr int64_t simpleUploadLimit = 4194304;
    static constexpr int64_t chunkSizeLimit = 10485760;

    using UserInfoCompletion =
        std::function<void(std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>)>;
    using LinkCompletion = std::function<void(std::optional<URL> link, std::optional<NSError> error)>;
    // The bytes of [start, end) of an upload's content, or why they cannot be read. They come
    // as a stream read while the chunk is sent: a buffer per chunk, freed on the session's
    // thread, stayed resident in the allocator of whichever thread had read it.
    using DataProvider = std::function<Result<std::shared_ptr<InputStream>>(int64_t start, int64_t end)>;

    // The service root of the setting, with a "/" at its end.
    static URL serviceRootURL();

    static std::shared_ptr<OneDriveFileProvider> make(std::optional<URLCredential> credential,
                                                      std::optional<URL> serverURL = std::nullopt,
                                                      Route route = Route::me(),
                                                      std::shared_ptr<URLCache> cache = nullptr);
    // A drive id that reads as a UUID gives the route `drive`; any other, or none, `me`.
    static std::shared_ptr<OneDriveFileProvider> make(std::optional<URLCredential> credential,
                                                      std::optional<URL> serverURL,
                                                      const std::optional<std::string>& driveId,
                                                      std::shared_ptr<URLCache> cache);
    // From encode()'s archive: "route" (or a UUID under "drive"), "baseURL", the cache flags and
    // the credential's user (the token lives with the encrypted account record).
    static std::shared_ptr<OneDriveFileProvider> decode(const ResourceValues& archive);

    OneDriveFileProvider(PrivateKey, std::optional<URLCredential> credential, URL baseURL, Route route,
                         std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    const Route& route() const { return route_; }
    ResourceValues encode() const override;
    std::shared_ptr<FileProvider> copy() const override;

    URL url(const std::string& path) const override;
    URL url(const std::string& path, const std::optional<std::string>& modifier) const;
    // The item address of a Graph item URL of this drive; "" for any other URL.
    std::string relativePathOf(const URL& url) const override;

    // The folder's children across "@odata.nextLink" pages. Hidden items only with
    // showHiddenFiles. A page link to another scheme, host or port fails the listing.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    // The item; a refusal is the provider's error record.
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    // The drive's quota, only from a 200 answer.
    void storageProperties(StorageCompletion completionHandler) override;
    // Probes the drive: reachable exactly on a 200; a refusal is the provider's error record.
    void isReachable(ReachabilityCompletion completionHandler) override;
    // The signed-in user's name and mail, each falling back to the principal name.
    void getUserInfo(UserInfoCompletion completionHandler);

    // The whole drive searched by name: the text is the predicate's first plain value for
    // "name" (else its first text value); `path` and `recursive` are not used. Matches the
    // predicate accepts and that are not hidden are reported one by one.
    using FileProviderBasic::searchFiles;
    std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive, const FilePredicate& query,
                                          FoundItemHandler foundItemHandler,
                                          ListingCompletion completionHandler) override;
    // Walks the tree below `path`, reporting each video, NFO and artwork file that is not hidden
    // once its large thumbnail link is known; folders with children are walked. No delivery
    // thread waits on another answer. Stopping (stopSearchingVideos() or this walk's progress)
    // starts no further folder; the completion comes once, on dispatch_queue, with the first
    // failure of the walk if any.
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> searchText,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override { stopAllVideoSearches(); }
    // The large thumbnail's link of an item, or none; called once.
    void fetchThumbnailURL(const std::string& itemId,
                           std::function<void(std::optional<std::string>)> completionHandler);

    // A view link of the item ("createLink").
    void shareLink(const std::string& path, LinkCompletion completionHandler) override;

    // The request of a file operation; create of a path without a trailing "/", delete and
    // link have none (an empty method: refused by the operations below without a request).
    URLRequest request(const FileOperationType& operation, bool overwrite,
                       const ResourceValues& attributes) override;
    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override;
    int64_t simpleUploadSizeLimit() const override { return simpleUploadLimit; }
    std::shared_ptr<Progress> create(const std::string& folder, const std::string& at,
                                     OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> deleteItem(const std::string& path,
                                         OperationCompletion completionHandler) override;

    // Both uploads go through an upload session in chunks of at most 10 MiB, reading only the
    // current chunk. Each completes once: an empty or unreadable source, a session answer
    // without a usable upload URL, a chunk answer of no known form and an expected range past
    // the end all end with an error. Cancelling the progress deletes the upload session.
    using FileProviderReadWrite::writeContents;
    std::shared_ptr<Progress> writeContents(const std::string& path, std::optional<Data> contents,
                                            bool atomically, bool overwrite,
                                            OperationCompletion completionHandler) override;
    using FileProviderOperations::copyItem;
    std::shared_ptr<Progress> copyItem(const URL& localFile, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> startUploadSession(const std::string& path, const FileOperationType& operation,
                                                 int64_t size, bool overwrite, DataProvider dataProvider,
                                                 OperationCompletion completionHandler);

    // True when `url` has the service root's scheme, host and port.
    bool isServiceURL(const URL& url) const;

private:
    struct Walk;
    struct Upload;
    URLRequest apiRequest(const URL& url, const std::string& method = "GET") const;
    NSError unsupportedError(const FileOperationType& operation) const;
    std::optional<NSError> refusal(const std::optional<HTTPURLResponse>& response, const std::string& path,
                                   const std::optional<Data>& data);
    // Lists one folder of the walk (known by its path, and by the drive's id when the answer gave
    // one) and walks its subfolders; a folder the walk already entered is passed over.
    void walkFolder(const std::shared_ptr<Walk>& walk, const std::string& folderPath,
                    std::optional<std::string> folderId = std::nullopt);
    void sendChunk(const std::shared_ptr<Upload>& upload, int64_t start, std::optional<int64_t> end,
                   int64_t sent);
    void chunkAnswered(const std::shared_ptr<Upload>& upload, int64_t sent, std::optional<Data> data,
                       std::optional<HTTPURLResponse> response, std::optional<NSError> error);

    Route route_;
};
