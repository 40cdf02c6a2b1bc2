#pragma once
// A Baidu drive account as a file source, over the drive's "xpan" open API: GET requests with
// the access token (the credential's password) as the query item "access_token", JSON answers.
//
// Paths: items are addressed by their absolute drive path ("/Films/a.mkv"); only
// attributesOfItem() and shareLink() take the item's numeric "fs_id" as decimal text (the
// records' resourceIdentifier).
//
// The pan host (scheme, host and port) is the user default "driveHostBaiduPan", read when the
// provider is made; default "https://pan.baidu.com". The streaming request's "Host" header
// follows it.
//
// Every request URL carries the token: none is ever logged, and errors passed on carry their
// failing URL without it. The links handed out (the share link, the streaming URL) carry it
// because the drive asks for it there: treat them as secrets.
//
// Renames and removes take one permit of the process's Baidu limiter each and go out when it
// comes or 30 s after they asked; no thread waits meanwhile, so they may be started from any
// queue, the main queue included.
//
// Threads: completions run on the URL session's delegate queue (operation_queue), or on
// dispatch_queue when a call ends before any request; play sources on getMediaSourcesQueue.
// Every completion is called exactly once, also when the provider is released meanwhile (then
// with NSURLErrorCancelled). Make it with make().

#include "ArdoFileProvider/Core/CloudDriveMediaSource.h"
#include "ArdoFileProvider/Drives/BaiduVipType.h"
#include "ArdoFileProvider/Drives/DriveProvider.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class BaiduDriveFileProvider : public DriveProvider {
    struct PrivateKey {};

public:
    static constexpr const char* kType = "BaiduDrive";
    static constexpr const char* hostSettingKey = "driveHostBaiduPan";
    static constexpr const char* defaultHost = "https://pan.baidu.com";
    // Folder pages of the listing, and pages of the drive's own recursive listing.
    static constexpr int listPageSize = 100;
    static constexpr int listAllPageSize = 1000;

    // One transcoding the drive streams: its type (also the source's id), name and size.
    struct Transcoding {
        const char* type;
        const char* name;
        int64_t width, height;
    };
    static constexpr Transcoding transcodings[] = {{"M3U8_AUTO_1080", "FHD", 1920, 1080},
                                                   {"M3U8_AUTO_720", "HD", 1280, 720},
                                                   {"M3U8_AUTO_480", "SD", 854, 480}};

    using StreamingCompletion = std::function<void(std::optional<URL> url, std::optional<NSError>)>;
    using MediaSourcesCompletion = std::function<void(std::vector<CloudDriveMediaSource> sources)>;
    using UserInfoCompletion =
        std::function<void(std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>)>;
    using VipTypeCompletion = std::function<void(std::optional<BaiduVipType>, std::optional<NSError>)>;

    static std::shared_ptr<BaiduDriveFileProvider> make(std::optional<URLCredential> credential,
                                                        std::shared_ptr<URLCache> cache = nullptr);
    // From the base class's archive, which keeps no access token: such a provider fails its
    // calls with NSURLErrorUserAuthenticationRequired until a credential is set.
    static std::shared_ptr<BaiduDriveFileProvider> decode(const ResourceValues& archive);

    BaiduDriveFileProvider(PrivateKey, std::optional<URLCredential> credential,
                           std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    // "/rest/2.0/xpan/file", "/rest/2.0/xpan/nas", "/api/quota", "/rest/2.0/xpan/multimedia" on the pan host.
    const URL& fileApiURL() const { return fileApiURL_; }
    const URL& profileApiURL() const { return profileApiURL_; }
    const URL& quotaApiURL() const { return quotaApiURL_; }
    const URL& fileInfoApiURL() const { return fileInfoApiURL_; }
    // "host" or "host:port" of the pan host, as the streaming request's "Host" header.
    const std::string& panHost() const { return panHost_; }
    const std::shared_ptr<DispatchQueue>& getMediaSourcesQueue() const { return getMediaSourcesQueue_; }
    // Benchmark hook: renames and removes go out without taking permits.
    void setLimiterBypassedForMeasuring(bool bypassed) { limiterBypassed_.store(bypassed); }

    // Pages of 100 in the drive's order; another page is asked for while a page holds 100
    // entries, whatever of them is kept. Hidden entries only with showHiddenFiles. The empty
    // path is the root. A failed page ends the listing with the error and what came before.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    // `path` is the item's fs_id. An answer without the item fails with the drive's error number
    // ("baidu api error") when it names one, else with NSURLErrorBadServerResponse.
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;

    // Walks the tree below `path` through the drive's recursive listing (1000 entries a page, the
    // next page asked for as soon as a quick look at the answer finds its cursor, before the
    // answer is parsed; pages still report in order) and reports each video, NFO and
    // artwork item once, hidden ones never. A page that brings no entry not listed before ends
    // the walk, as a drive whose own walk loops would repeat itself. stopSearchingVideos() or
    // cancelling the returned progress sends no further page; pages in flight still report. The
    // completion comes once, after the last page, with the first failure when a page failed (the
    // finds before it stand).
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> realPath,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override { stopAllVideoSearches(); }

    // The file's (fs_id) download link with the token appended; none without a "dlink".
    void shareLink(const std::string& path,
                   std::function<void(std::optional<URL> link, std::optional<NSError> error)>
                       completionHandler) override;
    // The streaming URL of one transcoding of the file at `path`, once the drive answered it
    // with a playlist. Failures: "stream error" (the status), "baidu api error" (the errno) or
    // "unknown error" (-1).
    void getStreamingURL(const std::string& path, const std::string& type, std::optional<std::string> adToken,
                         StreamingCompletion completionHandler);
    // The transcodings the drive streams, largest first; the three are asked for at once.
    void getMediaSources(const std::string& path, MediaSourcesCompletion completionHandler);

    // Rename (the destination is the new name) and remove, at the limiter's pace. A refusal by
    // status is the provider's error record; one by the answer's "errno" is "baidu api error".
    using DriveProvider::moveItem;
    std::shared_ptr<Progress> moveItem(const std::string& path, const std::string& to, bool overwrite,
                                       OperationCompletion completionHandler) override;
    std::shared_ptr<Progress> removeItem(const std::string& path,
                                         OperationCompletion completionHandler) override;
    // The "filemanager" request of a remove or move; other kinds have no request on this drive
    // (the request has no URL). It does not wait for a permit: the operations above do.
    URLRequest request(const FileOperationType& operation, bool overwrite,
                       const ResourceValues& attributes) override;
    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override;

    // True on 200 of the quota request. Below 400 false otherwise; from 400 false with the
    // provider's error record (empty path, the body as its text) when the status is known.
    void isReachable(ReachabilityCompletion completionHandler) override;
    // "baidu_name" as name; none for an answer that is no JSON object. The only error is a
    // missing token, as for every call.
    void getUserInfo(UserInfoCompletion completionHandler);
    // "vip_type" 0, 1 or 2; none otherwise. Errors as for the user info.
    void getVipType(VipTypeCompletion completionHandler);

    // The other file calls (delete, create, copy, contents, writes, search) have no request on
    // this drive: DriveProvider refuses them with NSFeatureUnsupportedError naming the path;
    // storage completes with none.

    // The form body of a file operation: "async=0&ondup=<overwrite|fail>&filelist=<JSON>", the
    // JSON encoded byte by byte (all but ASCII letters, digits and "-._~" as "%XX").
    static std::string formBody(const FileOperationType& operation, bool overwrite);
    // Every byte but ASCII letters, digits and "-._~" as upper-case "%XX".
    static std::string formEncoded(const std::string& text);

private:
    using QueryItems = std::vector<std::pair<std::string, std::string>>;
    struct Search;

    static std::string host();
    std::string accessToken() const;
    // `base` with "method" (when given), "access_token" and `items`, in that order, each value
    // encoded as a query component with "+" as "%2B" (the drive reads "+" as a space). GET,
    // 60 s, "Content-Type: application/json". None when the parts make no URL.
    std::optional<URLRequest> apiRequest(const URL& base, const std::optional<std::string>& method,
                                         const QueryItems& items) const;
    std::optional<NSError> missingToken() const;
    // The error with the token taken out of every text it carries.
    NSError scrubbed(NSError error) const;
    std::optional<NSError> scrubbed(std::optional<NSError> error) const;
    // Sends the request, or answers NSURLErrorUserAuthenticationRequired on dispatch_queue (and
    // gives no task).
    std::shared_ptr<URLSessionDataTask> send(const URLRequest& request, DataTaskCompletion completionHandler);

    // The scan's pages: each is asked for, then kept or dropped (settle) by the page before it.
    struct ListAllAnswer;
    struct ListAllPage;
    // None when the scan was stopped or the request cannot be made (the scan then holds no step).
    std::shared_ptr<ListAllPage> requestListAllPage(const std::shared_ptr<Search>& search,
                                                    const std::string& path, int64_t start);
    static void settle(const std::shared_ptr<Search>& search, const std::string& path,
                       const std::shared_ptr<ListAllPage>& page, bool keep);
    static void readListAllPage(const std::shared_ptr<Search>& search, const std::string& path, int64_t start,
                                const ListAllAnswer& answer);
    // A folder's listing: each page of `listPageSize` from an offset, the next asked for while
    // this one is parsed, kept or dropped (settleListPage) by the page before it.
    struct FolderListing;
    static std::shared_ptr<ListAllPage> requestListPage(const std::shared_ptr<FolderListing>& listing,
                                                        int64_t start);
    static void settleListPage(const std::shared_ptr<FolderListing>& listing,
                               const std::shared_ptr<ListAllPage>& page, bool keep);
    static void readListPage(const std::shared_ptr<FolderListing>& listing, int64_t start,
                             const ListAllAnswer& answer);
    std::shared_ptr<Progress> runOperation(const FileOperationType& operation, bool overwrite,
                                           OperationCompletion completionHandler);

    URL fileApiURL_, profileApiURL_, quotaApiURL_, fileInfoApiURL_;
    std::string panHost_;
    std::shared_ptr<DispatchQueue> getMediaSourcesQueue_;
    std::atomic<bool> limiterBypassed_{false};
};
