#pragma once
// A 139 drive account as a file source, through the app's relay service for the drive's XML
// protocol (Yun139XML). Every call is a POST of an XML body to "<relay>/richlifeApp/devapp/<call>"
// with the headers "accesstoken" (the credential's password), "deviceid" and "channelid".
// Folders are addressed by catalog id ("/" is the root catalog), files by content id.
//
// The relay host is the user default "driveHost139API" (scheme, host and port), read when the
// provider is made. The device id is the one given, else this installation's identifier.
//
// A file plays from getDownloadURL(): the account's MSISDN from the user-info call, then the
// download request for the file. Renames follow the account's rename style, probed once per
// account name for the whole process.
//
// Threads: completions run on the URL session's delegate queue (operation_queue); refusals
// made before any request on dispatch_queue. Every completion is called once.

#include "ArdoFileProvider/Core/ThreadsSafeDict.h"
#include "ArdoFileProvider/Drives/IdAddressedDriveProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileObject.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Yun139FileProvider : public IdAddressedDriveProvider {
    struct PrivateKey {};

public:
    static constexpr const char* kType = "Yun139";
    static constexpr const char* hostSettingKey = "driveHost139API";
    static constexpr const char* defaultHost = "https://yun139.lumora.app";
    static constexpr const char* sourceName = "ArdoFileProvider/Yun139FileProvider";
    static constexpr int pageSize = 200;

    // What the user-info call told: none for no answer (a transport failure or a JSON answer);
    // an answer without "msisdn"; or the MSISDN.
    struct UserInfo {
        std::optional<std::string> msisdn;
    };
    using UserInfoCompletion = std::function<void(std::optional<UserInfo> info, std::optional<NSError> error)>;
    using LinkCompletion = std::function<void(std::optional<URL> link, std::optional<NSError> error)>;
    using TextCompletion = std::function<void(std::optional<std::string> text, std::optional<NSError> error)>;

    // Starts the account's rename-style probe when it has not been made yet.
    static std::shared_ptr<Yun139FileProvider> make(std::optional<std::string> deviceId,
                                                    std::optional<std::string> userName,
                                                    std::optional<URLCredential> credential,
                                                    std::shared_ptr<URLCache> cache = nullptr);
    // The credential alone: no device id, no account name.
    static std::shared_ptr<Yun139FileProvider> decode(const ResourceValues& archive);

    Yun139FileProvider(PrivateKey, std::optional<std::string> deviceId, std::optional<std::string> userName,
                       std::optional<URLCredential> credential, std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    const URL& baseDriveURL() const { return baseDriveURL_; }
    std::optional<std::string> deviceId() const;
    const std::optional<std::string>& userName() const { return userName_; }

    // Per account name: whether a renamed file keeps its extension (no entry counts as true).
    static ThreadsSafeDict<std::string, bool>& renameKeepsSuffix();
    void detectRenameStyle();

    // The call's envelope: POST to the call's path, "text/xml", the three headers, 60 s.
    URLRequest envelope(const std::string& call, std::optional<std::string> body) const;

    // Pages of 200 entries while the drive says the listing is not complete; a page that brings
    // nothing ends it. A refusal, an answer that is neither the listing nor a JSON error, or a
    // lost provider ends it with an error and the entries gathered so far.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    // The file of a content id; a refusal (JSON error) passes the drive's error on.
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    // Reachable exactly on a 200 of the user-info call (sent without a body); a refusal the code
    // table knows is the drive's error record with the body; no answer counts as 400.
    void isReachable(ReachabilityCompletion completionHandler) override;

    void getUserInfo(UserInfoCompletion completionHandler);
    void downloadRequest(const std::string& contentID, const std::string& ownerMSISDN,
                         TextCompletion completionHandler);
    // The account's MSISDN, then the file's download link.
    void getDownloadURL(const std::string& contentID, LinkCompletion completionHandler);
    void shareLink(const std::string& path, LinkCompletion completionHandler) override {
        getDownloadURL(path, std::move(completionHandler));
    }

    // Walks the tree below a catalog and reports each video and NFO file that is not hidden, as
    // its page arrives. Stopping (stopSearchingVideos() or this search's progress) starts no
    // further folder; the completion comes once, on dispatch_queue, with the first failed
    // folder's error if any.
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> realPath,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override { stopAllVideoSearches(); }

    // Remove and rename of "<id>@folder" or "<id>@file"; anything else is refused unsent.
    Result<URLRequest> operationRequest(const FileOperationType& operation) override;
    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override;

protected:
    // A non-zero "resultCode" (or a JSON error) in a 2xx answer is the drive refusing.
    std::optional<NSError> operationRefusal(const FileOperationType& operation, const std::optional<Data>& body,
                                            const HTTPURLResponse& response) override;

private:
    struct Search;
    static URL relayBase();
    std::string catalogOf(const std::string& path) const;
    void requestNextPage(const std::string& catalog, int64_t start, std::vector<std::shared_ptr<FileObject>> items,
                         ListingCompletion completionHandler);
    void searchCatalog(const std::shared_ptr<Search>& search, const std::string& path,
                       std::optional<std::string> realPath, int64_t start);

    URL baseDriveURL_;
    std::optional<std::string> deviceId_;
    std::optional<std::string> userName_;
};
