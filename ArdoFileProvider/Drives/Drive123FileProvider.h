#pragma once
// A 123 drive account as a file source, over the drive's open API with "Authorization: Bearer
// <token>" (the credential's password), "Platform: open_platform" and JSON bodies. Answers are
// JSON objects of {"code", "message", "data"}.
//
// Items are addressed by the decimal text of their file id; "/" is the root, id 0. Removal
// paths and the ids of trash and delete are several ids joined by ",".
//
// The API origin is the user default "driveHost123OpenAPI", read when the provider is made,
// with the public host as default; every request goes there.
//
// Pace: listing pages take a listFile permit, renames, trash and delete a fileMove permit and
// link requests a download_info permit of the process's Drive123QPSFactory. A request goes out
// when its permit comes or 30 s after it asked (then without one); no thread waits meanwhile.
//
// Threads: completions run on the URL session's delegate queue (operation_queue), or on
// dispatch_queue when a call ends before any request; walks complete on dispatch_queue. Every
// completion is called once. Make it with make().

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/Core/VolumeObject.h"
#include "ArdoFileProvider/Drives/Drive123FileObject.h"
#include "ArdoFileProvider/Drives/DriveProvider.h"

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

class Drive123FileProvider : public DriveProvider {
    struct PrivateKey {};

public:
    static constexpr const char* kType = "Drive123";
    static constexpr const char* apiOriginSettingKey = "driveHost123OpenAPI";
    static constexpr const char* defaultAPIOrigin = "https://open-api.123pan.com";
    static constexpr const char* sourceName = "ArdoFileProvider/Drive123FileProvider";
    static constexpr int pageSize = 100;
    // How long a download link is taken to live.
    static constexpr double linkLifetime = 14400;
    // The transcode list's "status" of a finished stream.
    static constexpr int finishedTranscode = 255;

    using LinkCompletion = std::function<void(std::optional<URL> link, std::shared_ptr<FileObject> file,
                                              std::optional<Date> expiry, std::optional<NSError> error)>;
    using MediaSourcesCompletion =
        std::function<void(std::vector<CloudDriveMediaSource> sources, std::optional<NSError> error)>;
    using UserInfoCompletion =
        std::function<void(std::optional<ThirdPartyCloudUserInfo> info, std::optional<NSError> error)>;

    static std::shared_ptr<Drive123FileProvider> make(std::optional<URLCredential> credential,
                                                      std::shared_ptr<URLCache> cache = nullptr);
    // From the base class's archive, which keeps no access token.
    static std::shared_ptr<Drive123FileProvider> decode(const ResourceValues& archive);

    Drive123FileProvider(PrivateKey, std::optional<URLCredential> credential,
                         std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    const URL& baseDriveURL() const { return baseDriveURL_; }

    // The common request: GET (unless said), 60 s, the bearer token, "Platform: open_platform"
    // and "Content-Type: application/json"; none when the parts make no URL.
    std::optional<URLRequest> apiRequest(const std::string& path,
                                         const std::vector<std::pair<std::string, std::string>>& query = {},
                                         const std::string& method = "GET") const;
    // A page of "/api/v2/file/list": "limit", "parentFileId" ("0" for "/") and, after the first
    // page, "lastFileId".
    std::optional<URLRequest> listRequest(const std::string& folder,
                                          const std::optional<std::string>& lastFileId) const;

    // Pages of 100 at the listFile pace while a page names a "lastFileId" of 0 or more. Trashed
    // items never, hidden ones only with showHiddenFiles. A page that is not {"code": 0, "data":
    // {"fileList": [...]}} ends the listing with the earlier pages and badServerResponse.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    // The item of a file id ("/api/v1/file/detail"); a refusal in the answer gives no item and
    // only the transport's error.
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    // "/api/v1/user/info" judged by the HTTP status alone.
    void isReachable(ReachabilityCompletion completionHandler) override;

    // The file's download link and its expiry (4 hours on), at the download_info pace. A refusal
    // is an error of the API's message and code; an answer without a link gives none and only
    // the transport's error.
    void getDownloadInfo(const std::string& fileId, LinkCompletion completion);
    // getDownloadInfo with the path as the file id.
    void shareLink(const std::string& path,
                   std::function<void(std::optional<URL> link, std::optional<NSError> error)>
                       completionHandler) override;
    // The finished transcodings of a video, in the answer's order; a refusal is an error of the
    // API's message and code.
    void getMediaSources(const std::string& fileId, MediaSourcesCompletion completion);
    // The account's uid as its name; none for any failure, never an error.
    void getUserInfo(UserInfoCompletion completion);

    // Rename (move, the destination's last "/" piece is the new name), removal to the trash and
    // deletion, at the fileMove pace. A refusal by status is FileProvider123DriveError with the
    // server's words; one inside a 2xx answer ("code" not 0) is that record with status 200 and
    // the API's message.
    using DriveProvider::moveItem;
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> removeItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> deleteItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    // The request of a remove, delete or move; none for the other kinds.
    std::optional<URLRequest> operationRequest(const FileOperationType& operation) const;
    URLRequest request(const FileOperationType& operation, bool overwrite,
                       const ResourceValues& attributes) override;
    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override;

    // Walks the tree below `path` (a file id or "/") and reports each video, NFO file and artwork
    // image that is neither hidden nor trashed as its page arrives; every folder is descended
    // into, hidden and trashed ones too. `realPath` is the start folder's display path (none:
    // "/" + its name). Stopping (stopSearchingVideos() or this search's progress) starts no
    // further folder; the completion comes once, on dispatch_queue, with the first failure of the
    // walk if any.
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> realPath,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override { stopAllVideoSearches(); }

    // The other file calls (create, copy, contents, writes, search) are refused as DriveProvider
    // says ("Unimplemented operation <Name> in ArdoFileProvider/Drive123FileProvider"); storage
    // completes with none.

private:
    struct Search;
    static URL apiOrigin();
    // Pages of a folder at the listFile pace, each read by `reader` (the page's items as the
    // caller keeps them); the page envelope is judged the same for browsing and walks.
    using ItemReader =
        std::function<void(const nlohmann::json& item, std::vector<std::shared_ptr<FileObject>>& kept)>;
    void listPages(const std::string& folder, ItemReader reader, ListingCompletion completionHandler);
    std::shared_ptr<Progress> runOperation(const FileOperationType& operation,
                                           OperationCompletion completionHandler);
    void searchFolder(const std::shared_ptr<Search>& search, const std::string& id,
                      std::optional<std::string> path);

    URL baseDriveURL_;
};
