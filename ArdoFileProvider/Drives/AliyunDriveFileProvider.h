#pragma once
// An Aliyun drive account as a file source, over the drive's open API: HTTPS with JSON bodies,
// authorised with the account's OAuth access token (the credential's password).
//
// Paths: every item is "<file id>@<drive id>"; the top level ("" or "/") holds one folder per
// drive of the account, "root@<drive id>". Any other path is a file id on the default drive
// (the first of the account's drives: the backup drive when there is one).
//
// Requests keep to the drive's rates through the account's limiter (AliYunQPSFactory, one per
// user id for the process): list pages take a listFile permit, every other call but the
// download link an others permit. A request goes out when its permit comes or 30 s after it
// asked; no thread waits meanwhile, so any call may be made from the main queue.
//
// The API host (scheme, host and port) is the user default "driveHostAliyunOpenAPI", read
// when the provider is made; default "https://openapi.alipan.com".
//
// Threads: completions run on the URL session's delegate queue (operation_queue), or on
// dispatch_queue when a call ends before any request; the cached drive list is handed over on
// the calling thread. Every completion is called exactly once, also when the provider is
// released meanwhile (then with NSURLErrorCancelled). Make it with make().

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/Drives/AliyunDriveDisk.h"
#include "ArdoFileProvider/Drives/AliyunVipInfo.h"
#include "ArdoFileProvider/Drives/DriveQPSFactory.h"
#include "ArdoFileProvider/Drives/DriveProvider.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace AliyunDriveAnswer {
struct Page;
}

class AliyunDriveFileProvider : public DriveProvider {
    struct PrivateKey {};

public:
    static constexpr const char* kType = "AliyunDrive";
    static constexpr const char* hostSettingKey = "driveHostAliyunOpenAPI";
    static constexpr const char* defaultHost = "https://openapi.alipan.com";
    // Domain of the error an attribute request answered with 429 gets.
    static constexpr const char* tooManyRequestsDomain = "aliyun too many request error";

    using DriveListCompletion = std::function<void(std::vector<AliyunDriveDisk> drives, std::optional<NSError>)>;
    using LinkCompletion = std::function<void(std::optional<URL> link, std::shared_ptr<FileObject> file,
                                              std::optional<Date> expiry, std::optional<NSError>)>;
    using PlayInfoCompletion = std::function<void(std::vector<CloudDriveMediaSource> sources,
                                                  std::vector<CloudDriveSubtitle> subtitles, std::optional<NSError>)>;
    using UserInfoCompletion = std::function<void(std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>)>;
    using SpaceCompletion =
        std::function<void(std::optional<int64_t> total, std::optional<int64_t> used, std::optional<NSError>)>;
    using VipInfoCompletion = std::function<void(std::optional<AliyunVipInfo>, std::optional<NSError>)>;

    // No user id: the limiter kept under "AliyunDriveFileProviderGlobal".
    static std::shared_ptr<AliyunDriveFileProvider> make(std::optional<URLCredential> credential,
                                                         std::optional<std::string> userId = std::nullopt,
                                                         std::shared_ptr<URLCache> cache = nullptr);
    // From the base class's archive, which keeps no access token: such a provider fails its
    // calls with NSURLErrorUserAuthenticationRequired until a credential is set. It takes the
    // global limiter whatever user id the archive names.
    static std::shared_ptr<AliyunDriveFileProvider> decode(const ResourceValues& archive);

    AliyunDriveFileProvider(PrivateKey, std::optional<URLCredential> credential, std::optional<std::string> userId,
                            std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    std::string userId() const;
    void setUserId(const std::string& userId);
    std::shared_ptr<AliYunQPSFactory> relatedQpsFactory() const { return relatedQpsFactory_.lock(); }
    // Benchmark hook: requests go out without taking permits, to measure the provider's own cost.
    void setLimiterBypassedForMeasuring(bool bypassed) { limiterBypassed_.store(bypassed); }
    // The four bases: "adrive/v1.0/openFile/", "oauth/", "adrive/v1.0/user/", "business/v1.0/user/".
    const URL& fileApiURL() const { return fileApiURL_; }
    const URL& oAuthApiURL() const { return oAuthApiURL_; }
    const URL& userApiURL() const { return userApiURL_; }
    const URL& businessUserApiURL() const { return businessUserApiURL_; }
    // The account's drives once an answer named at least one; empty before.
    std::vector<AliyunDriveDisk> userDriveList() const;

    // The account's drives, asked once per provider and then kept. Failures come as errors:
    // transport errors as they are, a refusal as the provider's error record, an unreadable
    // answer as NSURLErrorBadServerResponse.
    void getDriveInfo(DriveListCompletion completionHandler);

    // The top level lists the drives as folders (no name; the drive under "driveDisk"); a folder
    // pages through 100 entries a request in the drive's order. Hidden entries only with
    // showHiddenFiles. A folder on a drive the account does not have lists empty.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    // The item with its id and real path. A refusal is the provider's error record, except 429:
    // NSError(tooManyRequestsDomain, 429).
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    // One folder page (parent file id, drive id), the paging loop behind the listing.
    void listFiles(const std::string& parentFileId, std::optional<AliyunDriveType> driveType,
                   const std::string& driveId, ListingCompletion completionHandler);

    // Walks the drive (or every drive from the top level) and reports each video, NFO and
    // artwork item once, hidden ones never; hidden folders are walked all the same. `realPath`
    // is the start folder's real path, under which finds are placed. Folders are searched side
    // by side. A folder that fails does not stop the others; the completion then carries the
    // first such error. stopSearchingVideos() lets no further folder start; the completion comes
    // once, when the running ones end.
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> realPath,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override { stopAllVideoSearches(); }

    // The file's download link (valid 32 h). Sent at once: it takes no permit.
    void getDownloadUrl(const std::string& path, LinkCompletion completionHandler);
    void shareLink(const std::string& path,
                   std::function<void(std::optional<URL> link, std::optional<NSError> error)> completionHandler) override;
    // The drive's finished transcodings (play URLs valid 4 h) and subtitle tracks, in answer
    // order. A video the drive has not transcoded gives two empty lists.
    void getVideoPreviewPlayInfo(const std::string& path, PlayInfoCompletion completionHandler);

    // Rename (move: the destination is the new name, the item stays where it is), recycle bin
    // (remove) and delete. Refusals come as the provider's error record with the drive's message.
    using DriveProvider::moveItem;
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> removeItem(const std::string& path, OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> deleteItem(const std::string& path, OperationCompletion completionHandler) override;
    // The request of a rename, remove or delete with the drive list as known now (a path without
    // a drive takes the first drive's id, empty when none is known yet; the operations above ask
    // for the list first). Other kinds have no request on this drive: the request has no URL.
    URLRequest request(const FileOperationType& operation, bool overwrite, const ResourceValues& attributes) override;
    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override;

    // True on 200 of the space request. Below 400 false otherwise; from 400 false with the
    // provider's error record (empty path, the body as its text) when the status is known.
    void isReachable(ReachabilityCompletion completionHandler) override;
    // The account's id as name; no e-mail.
    void getUserInfo(UserInfoCompletion completionHandler);
    void getSpaceInfo(SpaceCompletion completionHandler);
    void getVipInfo(VipInfoCompletion completionHandler);

    // The other file calls (create, copy, contents, writes, search) have no request on this
    // drive: DriveProvider refuses them with NSFeatureUnsupportedError naming the path; storage
    // completes with none.

private:
    enum class Base { file, oAuth, user, businessUser };
    struct Target {
        std::string fileId;
        std::optional<std::string> driveId; // none: no drive known
    };
    struct FolderSearch;

    static std::string host();
    // POST (GET for users/info) on base + call, with the common headers and the JSON body.
    std::optional<URLRequest> apiRequest(Base base, const std::string& call, const std::optional<nlohmann::json>& body,
                                         const std::string& method = "POST") const;
    // The request sent once a permit of `kind` came (or 30 s passed); none for the download link.
    void send(URLRequest request, std::optional<AliYunQPSType> kind, DataTaskCompletion completionHandler);
    // Pages through list or search answers, one permit per page: builds a page's request from the
    // previous page's marker (empty for the first), and keeps what `pageHandler` takes of a page.
    using PageRequest = std::function<std::optional<URLRequest>(const std::string& marker)>;
    using PageItems = std::function<std::vector<std::shared_ptr<FileObject>>(AliyunDriveAnswer::Page& page)>;
    void pageThrough(const std::string& path, AliYunQPSType kind, PageRequest requestHandler, PageItems pageHandler,
                     std::optional<std::string> parentPath, std::shared_ptr<Progress> progress,
                     ListingCompletion completionHandler);
    void nextPage(const std::string& path, AliYunQPSType kind, PageRequest requestHandler, PageItems pageHandler,
                  std::optional<std::string> parentPath, std::shared_ptr<Progress> progress,
                  std::vector<std::shared_ptr<FileObject>> items, std::string marker,
                  ListingCompletion completionHandler);
    // File id and drive of a path, against the known drives (see the top).
    Target target(const std::string& path, const std::vector<AliyunDriveDisk>& drives) const;
    // Lists one folder of the walk, whose join the caller made, and walks its subfolders; a
    // folder the walk already entered is passed over.
    void searchFolder(const std::shared_ptr<FolderSearch>& search, std::string driveId, std::string folderId,
                      std::optional<std::string> realPath);
    std::optional<NSError> missingToken(const std::optional<URL>& url) const;
    // Takes one permit of `kind` from the account's limiter and then resumes.
    std::function<void(std::function<void()>)> permitTaker(AliYunQPSType kind) const;
    // Runs a rename, remove or delete once the drive list is known and a permit came.
    std::shared_ptr<Progress> runOperation(const FileOperationType& operation, OperationCompletion completionHandler);
    // A failed answer of a call that reads the body: the transport error, the provider's record
    // for a status above 299, NSURLErrorBadServerResponse otherwise.
    NSError failure(const std::optional<HTTPURLResponse>& response, const std::optional<NSError>& error,
                    const std::optional<Data>& data, const std::string& path, const std::optional<URL>& url);

    URL fileApiURL_, oAuthApiURL_, userApiURL_, businessUserApiURL_;
    std::shared_ptr<DispatchQueue> recursiveSearchQueue_;
    std::shared_ptr<DispatchQueue> getFileDetailQueue_;
    std::shared_ptr<DispatchQueue> permitQueue_; // where requests go out once permitted
    std::weak_ptr<AliYunQPSFactory> relatedQpsFactory_;
    std::atomic<bool> limiterBypassed_{false};
    mutable std::mutex mutex_; // guards the two below
    std::vector<AliyunDriveDisk> userDriveList_;
    std::string userId_;
};
