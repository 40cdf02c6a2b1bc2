#pragma once
// A 115 drive account as a file source, over the drive's open API with "Authorization: Bearer
// <token>" (the credential's password) and form-encoded requests. Answers are JSON objects of
// {"code", "message", "data"}.
//
// Items are addressed by their file id; "/" is the root. A file's link is asked for by its pick
// code (pickCode115 of its record) and is fetched with "User-Agent: Lumora/<version>".
//
// The API root is the user default "driveHost115OpenAPI", read when the provider is made, with
// the public host as default; every request goes there.
//
// Pace: listing pages take a listFile permit, renames and removals a fileMove permit and link
// requests a download_info permit of the process's Drive115QPSFactory. A request goes out when
// its permit comes or 30 s after it asked (then without one); no thread waits meanwhile.
//
// Threads: completions run on the URL session's delegate queue (operation_queue), or on
// dispatch_queue when a call ends before any request; walks complete on dispatch_queue. Every
// completion is called once. Make it with make().

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/Drives/Drive115FileObject.h"
#include "ArdoFileProvider/Drives/Drive115UserInfo.h"
#include "ArdoFileProvider/Drives/DriveProvider.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Drive115FileProvider : public DriveProvider {
    struct PrivateKey {};

public:
    static constexpr const char* kType = "Drive115";
    static constexpr const char* apiRootSettingKey = "driveHost115OpenAPI";
    static constexpr const char* defaultAPIRoot = "https://proapi.115.com";
    static constexpr const char* sourceName = "ArdoFileProvider/Drive115FileProvider";
    static constexpr int pageSize = 100;
    // How long a download link is taken to live.
    static constexpr double linkLifetime = 14400;

    using LinkCompletion =
        std::function<void(std::optional<URL> link, std::shared_ptr<Drive115FileObject> file,
                           std::optional<Date> expiry, std::optional<NSError> error)>;
    using PlaySourcesCompletion = std::function<void(std::vector<CloudDriveMediaSource> sources)>;
    using UserIDCompletion = std::function<void(std::optional<std::string> userID)>;
    using UserInfoCompletion = std::function<void(std::optional<Drive115UserInfo>, std::optional<NSError>)>;
    using AddressCompletion = std::function<void(std::optional<std::string> address, std::optional<NSError>)>;

    static std::shared_ptr<Drive115FileProvider> make(std::optional<URLCredential> credential,
                                                      std::shared_ptr<URLCache> cache = nullptr);
    // From the base class's archive, which keeps no access token.
    static std::shared_ptr<Drive115FileProvider> decode(const ResourceValues& archive);

    Drive115FileProvider(PrivateKey, std::optional<URLCredential> credential,
                         std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    const URL& baseDriveURL() const { return baseDriveURL_; }
    // "Lumora/" + the app's short version ("1.0" without one).
    static std::string userAgent();

    // The common request: GET (unless said), 60 s, the bearer token and
    // "Content-Type: application/x-www-form-urlencoded"; none when the parts make no URL.
    std::optional<URLRequest> apiRequest(const std::string& path,
                                         const std::vector<std::pair<std::string, std::string>>& query = {},
                                         const std::string& method = "GET") const;
    // A page of "/open/ufile/files": "cid" (empty for "/"), "limit", "offset", "show_dir".
    std::optional<URLRequest> listRequest(const std::string& folder, int64_t offset) const;

    // Pages of 100 at the listFile pace; another page is asked for while a page held exactly 100
    // entries, whatever of them is kept. Hidden items only with showHiddenFiles. A page that is
    // not {"code": 0, "data": [...]} ends the listing with the earlier pages and badServerResponse.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    // The item of a file id ("/open/folder/get_info"). A refusal is an error of the API's message
    // and code; a body of no known form gives the transport's error only.
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    // "/open/user/info" judged by the HTTP status alone.
    void isReachable(ReachabilityCompletion completionHandler) override;

    // The file's link, its record and the link's expiry (4 hours on), at the download_info pace.
    // A refusal is an error of the API's message and code; an answer without a link gives none
    // and only the transport's error.
    void getDownloadURL(const std::string& pickCode, LinkCompletion completionHandler);
    // getDownloadURL with the path taken as the pick code.
    void shareLink(const std::string& path,
                   std::function<void(std::optional<URL> link, std::optional<NSError> error)>
                       completionHandler) override;
    // The transcoded play sources of a video, in the answer's order (ids are the 1-based
    // positions); empty for any failure.
    void getVideoPlaySources(const std::string& pickCode, PlaySourcesCompletion completionHandler);
    // The account's user id in decimal; none for any failure.
    void getUserID(UserIDCompletion completionHandler);
    // The account's record; an error only when a successful answer's "data" does not decode.
    void getUserInfo(UserInfoCompletion completionHandler);
    // The address of the drive's membership page; the transport's error only.
    void getVIPQRCodeURL(const std::string& openDevice, const std::string& defaultProductID,
                         AddressCompletion completionHandler);

    // Rename (move with the new name as destination) and removal ("<id>,<id>@<parent id>"), at
    // the fileMove pace. A refusal by status is FileProvider115DriveError with the server's
    // words; one inside a 200 answer ("code" not 0) is that record with status 200 and the API's
    // message.
    using DriveProvider::moveItem;
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> removeItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    // The request of a remove or move (POST, form body); none for the other kinds.
    std::optional<URLRequest> buildOperationRequest(const FileOperationType& operation) const;
    URLRequest request(const FileOperationType& operation, bool overwrite,
                       const ResourceValues& attributes) override;
    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override;

    // Walks the tree below `path` (a folder id or "/") and reports each video, NFO file and
    // artwork image that is not hidden as its page arrives; every folder is descended into.
    // `realPath` is the start folder's display path (none: "/" + its name). Stopping
    // (stopSearchingVideos() or this search's progress) starts no further folder; the completion
    // comes once, on dispatch_queue, with the first failure of the walk if any.
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> realPath,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override { stopAllVideoSearches(); }

    // The rest of the file calls (delete, create, copy, contents, writes, search) are refused as
    // DriveProvider says ("Unimplemented operation <Name> in ArdoFileProvider/Drive115FileProvider");
    // storage completes with none.

private:
    struct Search;
    static URL apiRoot();
    std::shared_ptr<Progress> runOperation(const FileOperationType& operation,
                                           OperationCompletion completionHandler);
    void walkFolder(const std::shared_ptr<Search>& search, const std::string& fileID,
                    std::optional<std::string> parentPath);

    URL baseDriveURL_;
};
