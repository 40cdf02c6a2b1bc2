#pragma once
// A Google Drive account as a file source, over the Drive v3 web API with "Authorization:
// Bearer <token>" (the credential's password).
//
// Items are addressed by Drive file id; "/" lists the two virtual top folders (My Drive and
// Shared with me), which are listed in turn by their ids. The API host is the user default
// "driveHostGoogleDriveAPI" (scheme, host and port), read when the provider is made, with
// Google's public host as default; fileApiURL(), profileApiURL() and every item's downloadURL
// are built on it, so the token only ever goes to that host.
//
// Threads: completions run on the URL session's delegate queue (operation_queue); the listing
// of "/" completes on the caller's thread before the call returns; calls ended before any
// request complete on dispatch_queue. Every completion is called once.

#include "ArdoFileProvider/Core/VolumeObject.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileObject.h"
#include "ArdoFileProvider/Drives/DriveProvider.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The two virtual top folders, in listing order.
enum class GoogleDriveBaseFolder { myDrive, shared };

struct GoogleDriveBaseFolderInfo {
    GoogleDriveBaseFolder folder;
    const char* id;      // the item's path
    const char* segment; // its display path segment in walks
    const char* titleKey;
};
inline constexpr std::array<GoogleDriveBaseFolderInfo, 2> googleDriveBaseFolders{{
    {GoogleDriveBaseFolder::myDrive, "GoogleDrive_Type_MyDrive", "MyDrive", "GoogleDrive.BaseFolder.Drive"},
    {GoogleDriveBaseFolder::shared, "GoogleDrive_Type_Shared", "Shared", "GoogleDrive.BaseFolder.Shared"},
}};

class GoogleDriveFileProvider : public DriveProvider {
    struct PrivateKey {};

public:
    static constexpr const char* kType = "GoogleDrive";
    static constexpr const char* apiHostSettingKey = "driveHostGoogleDriveAPI";
    static constexpr const char* defaultAPIHost = "https://www.googleapis.com";
    static constexpr const char* sourceName = "ArdoFileProvider/GoogleDriveFileProvider";
    static constexpr const char* fileListField =
        "nextPageToken, files(id,name,createdTime,modifiedTime,size,mimeType,kind,fileExtension,parents,"
        "webContentLink,webViewLink,thumbnailLink,videoMediaMetadata,teamDriveId,shortcutDetails)";
    static constexpr const char* fileAttributeField =
        "id,name,createdTime,modifiedTime,size,mimeType,kind,fileExtension,parents,webContentLink,"
        "webViewLink,thumbnailLink,videoMediaMetadata,trashed,teamDriveId,shortcutDetails";
    static constexpr const char* listPageSize = "1000";
    static constexpr const char* searchPageSize = "500";

    using UserInfoCompletion =
        std::function<void(std::optional<ThirdPartyCloudUserInfo>, std::optional<NSError>)>;

    static std::shared_ptr<GoogleDriveFileProvider> make(std::optional<URLCredential> credential,
                                                         std::shared_ptr<URLCache> cache = nullptr);
    // From the base class's archive, which keeps no access token.
    static std::shared_ptr<GoogleDriveFileProvider> decode(const ResourceValues& archive);

    GoogleDriveFileProvider(PrivateKey, std::optional<URLCredential> credential,
                            std::shared_ptr<URLCache> cache);

    std::string type() const override { return kType; }
    const URL& fileApiURL() const { return fileApiURL_; }
    const URL& profileApiURL() const { return profileApiURL_; }

    // The Drive query of a folder id: the two virtual ids have their own; any other id is
    // quoted with "\" and "'" escaped, so that no id can change the query.
    static std::string listQuery(const std::string& folderId);
    // GET fileApiURL with "q", "fields", "pageSize", the team-drive flags and, when given and
    // not empty, "pageToken".
    std::optional<URLRequest> listRequest(const std::string& folderId,
                                          const std::optional<std::string>& pageToken,
                                          const std::string& pageSize) const;

    // "/" gives the two virtual folders at once; any other path is a folder id, listed across
    // pages. Hidden items only with showHiddenFiles. A failed page ends the listing with the
    // earlier pages' items and its error.
    void contentsOfDirectory(const std::string& path, ListingCompletion completionHandler) override;
    // The item of a file id; a body that is no usable, untrashed record is badServerResponse.
    void attributesOfItem(const std::string& path, ItemCompletion completionHandler) override;
    // Probes the root listing: reachable exactly on a 200; a refusal the code table knows is the
    // provider's error record with the body; no answer counts as 400.
    void isReachable(ReachabilityCompletion completionHandler) override;
    // Display name and e-mail from "about"; none (and no error) for any other answer. The error
    // is the transport's only.
    void getUserInfo(UserInfoCompletion completionHandler);

    // The generic link request never publishes a file: it ends with an error that says so. The
    // app plays from the item's downloadURL with the bearer token instead.
    void shareLink(const std::string& path,
                   std::function<void(std::optional<URL> link, std::optional<NSError> error)>
                       completionHandler) override;
    // Makes the item readable by anyone holding its Drive link: only on the user's confirmed
    // request. A status other than 200 is the provider's error record.
    void grantPublicAccess(const std::string& path, OperationCompletion completionHandler);

    // Walks the tree below `path` (a folder id, a virtual folder id or "/") and reports each
    // video, NFO file and artwork image that is not hidden, as its page arrives; every folder is
    // descended into. `realPath` is the start folder's display path (none: "/" + its name).
    // Stopping (stopSearchingVideos() or this search's progress) starts no further folder; the
    // completion comes once, on dispatch_queue, with the first failure of the walk if any.
    std::shared_ptr<Progress> searchVideos(const std::string& path, std::optional<std::string> realPath,
                                           FoundItemHandler foundItemsHandler,
                                           OperationCompletion completionHandler) override;
    void stopSearchingVideos() override { stopAllVideoSearches(); }

    NSError serverError(FileProviderHTTPErrorCode code, const std::string& path,
                        const std::optional<Data>& data) override;

    // Every file call but the listing and reads (create, move, copy, remove, delete, contents,
    // writes, search) is refused as DriveProvider says ("Unimplemented operation <Name> in
    // ArdoFileProvider/GoogleDriveFileProvider"); storage completes with none.

private:
    struct Search;
    static URL apiBase();
    URLRequest apiRequest(const URL& url, const std::string& method = "GET") const;
    // fileApiURL with the id as one percent-encoded path component ("/" included).
    std::optional<URL> itemURL(const std::string& id, const std::string& suffix = {}) const;
    void searchFolder(const std::shared_ptr<Search>& search, const std::string& folderId,
                      std::optional<std::string> realPath);

    URL fileApiURL_, profileApiURL_;
};
