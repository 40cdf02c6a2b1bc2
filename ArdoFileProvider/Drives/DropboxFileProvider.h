#pragma once
// A Dropbox account as a file source, over version 2 of the Dropbox HTTP API: POST requests
// with JSON arguments, "Authorization: Bearer <token>" (the credential's password).
//
// The API and content hosts are the user defaults "driveHostDropboxAPI" and
// "driveHostDropboxContent" (scheme, host and port), read when the provider is made; the
// defaults are Dropbox's public hosts. Endpoints resolve against "<host>/2/".
//
// Paths are absolute ("/Films/a.mkv"); "" and "/" are the root; "id:" and "rev:" forms pass
// unchanged.
//
// Threads: completions run on the URL session's delegate queue (operation_queue), or on
// dispatch_queue when a call ends before any request. Every completion is called once.

#include "ArdoFileProvider/Core/FileProviderSharing.h"
#include "ArdoFileProvider/Core/VolumeObject.h"
#include "ArdoFileProvider/Drives/DropboxFileObject.h"
#include "ArdoFileProvider/Web/HTTPFileProvider.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class DropboxFileProvider : public HTTPFileProvider, public FileProviderSharing {
    struct PrivateKey {};

public:
    static constexpr const char* kType = "Dropbox";
    static constexpr const char* apiHostSettingKey = "driveHostDropboxAPI";
    static constexpr const char* contentHostSettingKey = "driveHostDropboxContent";
    static constexpr const char* defaultAPIHost = "https://api.dropboxapi.com";
    static constexpr const char* defaultContentHost = "https://content.dropboxapi.com";
    // A link from files/get_temporary_link lives this long.
    static constexpr double temporaryLinkLifetime = 14400;

    using TemporaryLinkCompletion =
        std::function<void(std::optional<URL> link, std::shared_ptr<DropboxFileObject> file,
                           std::optional<Date> expiry, std::optional<NSError> error)>;
    using UserInfoCompletion =
        std::function<void(std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>)>;

    static std::shared_ptr<DropboxFileProvider> make(std::optional<URLCredential> credential,
                                                     std::shared_ptr<URLCache> cache = nullptr);
    // From the base class's archive, which keeps no access token.
    static std::shared_ptr<DropboxFileProvider> decode(const ResourceValues& archive);

    DropboxFileProvider(PrivateKey, std::optional<URLCredential> credential, std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    const URL& apiURL() const { return apiURL_; }
    const URL& contentURL() const { return contentURL_; }

    // "" and "/" give "" (the root); "id:..." and "rev:..." unchanged; others gain a leading
    // "/" and lose one trailing "/".
    static std::string normalizedPath(const std::string& path);

    // Pages of the server's size, followed by cursor. Hidden entries only with showHiddenFiles.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    // The item with its media information. A refusal is the provider's error record.
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    // Total and used bytes, from a 200 answer only; none otherwise.
    void storageProperties(StorageCompletion completionHandler) override;
    // A predicate whose first plain BEGINSWITH on "name" has a text value searches by that
    // prefix (files/search, paged by "start"); any other lists (recursive as asked) and
    // filters. Both keep only what the predicate accepts.
    using FileProviderBasic::searchFiles;
    std::shared_ptr<Progress> searchFiles(const std::string& path, bool recursive, const FilePredicate& query,
                                          FoundItemHandler foundItemHandler,
                                          ListingCompletion completionHandler) override;
    std::shared_ptr<FileProvider> copy() const override;

    // The file's temporary link, its record and the link's expiry (four hours on).
    void temporaryLink(const std::string& path, TemporaryLinkCompletion completionHandler);
    void shareLink(const std::string& path,
                   std::function<void(std::optional<URL> link, std::optional<NSError> error)>
                       completionHandler) override;
    // Display name and e-mail; both absent for an answer that is no JSON object. The error is
    // the transport's only.
    void getUserInfo(UserInfoCompletion completionHandler);

    // The request of a transfer or server operation: reads are "files/download", writes
    // "files/upload" (content host, "Dropbox-API-Arg"); create, copy, move and remove are the
    // "_v2" calls. Delete and link have none here (the request has no URL).
    URLRequest request(const FileOperationType& operation, bool overwrite,
                       const ResourceValues& attributes) override;
    URLRequest uploadRequest(const std::string& path, bool overwrite) const;
    URLRequest downloadRequest(const std::string& path) const;
    URLRequest operationRequest(const FileOperationType& operation) const;
    // Removal is the drive's only delete: this one is refused without a request.
    std::shared_ptr<Progress> deleteItem(const std::string& path,
                                         OperationCompletion completionHandler) override;

    // Walks the tree below `path` with one recursive listing and reports each video, NFO and
    // artwork file (hidden ones never) once its metadata confirms it. The next page goes out
    // as soon as a page is read; no delivery thread waits for a confirmation. An entry listed
    // again counts once, and a page that brings nothing new or a cursor followed before ends
    // the walk, as a drive whose own walk loops would repeat itself. Stopping (this search's
    // progress, or stopSearchingVideos()) sends no further request; the completion comes once,
    // after the last answer, with the error that ended the walk.
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> realPath,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override { stopAllVideoSearches(); }

    // How a batch move waits for its job: checks spaced by a delay that doubles from
    // `firstDelay` up to `longestDelay`, given up after `deadline` seconds.
    struct JobWait {
        double firstDelay = 0.25, longestDelay = 5, deadline = 600;
    };
    void setJobWait(JobWait wait) { jobWait_ = wait; }
    // Moves each source to the destination at its index (pairs past the shorter list are not
    // sent) in one job, and completes once the job ends: no error only for "complete".
    void moveBatch(const std::vector<std::string>& sources, const std::vector<std::string>& destinations,
                   OperationCompletion completionHandler);
    void checkMoveBatch(const std::string& asyncJobId, OperationCompletion completionHandler);
    // The server fetches `url` into `path`; the job id and the item as the server describes it.
    using SaveURLCompletion =
        std::function<void(std::optional<std::string> jobId, std::shared_ptr<DropboxFileObject> file,
                           std::optional<NSError> error)>;
    void saveURL(const URL& url, const std::string& path, SaveURLCompletion completionHandler);
    void saveCopyReference(const std::string& reference, const std::string& path,
                           OperationCompletion completionHandler);

    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override;
    int64_t simpleUploadSizeLimit() const override { return 157286400; }

    // An RPC request for `endpoint` against apiURL(): POST, 60 s, the bearer token, and the
    // argument as a JSON body when there is one.
    URLRequest rpcRequest(const std::string& endpoint, const std::optional<nlohmann::json>& argument) const;

private:
    static URL base(const char* key, const char* fallback);
    std::shared_ptr<Progress> runPages(const std::string& path, bool recursive,
                                       std::optional<std::string> prefix, const FilePredicate& query,
                                       FoundItemHandler foundItemHandler,
                                       ListingCompletion completionHandler);

    struct VideoSearch;
    struct JobCheck;
    void listForVideos(const std::shared_ptr<VideoSearch>& search, std::optional<std::string> cursor);
    void confirm(const std::shared_ptr<VideoSearch>& search,
                 std::vector<std::shared_ptr<DropboxFileObject>> found, std::size_t next);
    void runJobCheck(const std::shared_ptr<JobCheck>& check);

    URL apiURL_, contentURL_;
    JobWait jobWait_;
};
