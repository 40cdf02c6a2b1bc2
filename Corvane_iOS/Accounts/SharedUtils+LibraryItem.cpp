#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"

#include "ArdoFileProvider/Core/FileObjectSorting.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/Drives/DriveFileObjects.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"
#include "Corvane_iOS/Accounts/SharedUtils+PlaybackSupport.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Platform/Dispatch/ClockWait.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <mutex>

namespace SharedUtils {

namespace {

using T = FileSourceProviderType;

// Values several steps fill. Shared with the drives' and the store's completions, so an answer
// arriving after its wait has ended writes here and changes no result already handed out.
struct LookupHolders {
    std::mutex mutex;
    SourceHolders sources;
    std::optional<AliyunVipInfo> aliyunVipInfo;
    std::optional<Drive115UserInfo> drive115UserInfo;
    std::optional<std::string> drive115VipLink;
    std::optional<std::string> webDavToken;
    std::optional<std::string> googleToken;
    std::shared_ptr<FileProvider> provider;
    std::optional<FileSourceProvider> record;
    DispatchSemaphore step{0};

    LibraryItemAccess access() {
        std::lock_guard lock(mutex);
        LibraryItemAccess a;
        a.playSources = sources.sources();
        a.cloudSubtitles = sources.subtitles();
        a.aliyunVipInfo = aliyunVipInfo;
        a.drive115UserInfo = drive115UserInfo;
        a.drive115VipLink = drive115VipLink;
        a.webDavToken = webDavToken;
        a.googleToken = googleToken;
        return a;
    }
};

std::optional<std::string> decrypted(const std::optional<std::string>& cipherText) {
    return cipherText ? aesDecrypted(*cipherText) : std::nullopt;
}

// Waits for the token renewal at most 10 s; the record held then is the one used.
bool refreshToken(const std::shared_ptr<LookupHolders>& holders) {
    std::optional<FileSourceProvider> record;
    {
        std::lock_guard lock(holders->mutex);
        record = holders->record;
    }
    auto renewed = std::make_shared<DispatchSemaphore>(0);
    refreshCloudDriverToken(record, [holders, renewed](std::optional<FileSourceProvider> answer) {
        if (answer) {
            std::lock_guard lock(holders->mutex);
            holders->record = std::move(answer);
        }
        renewed->signal();
    });
    if (waitOnClock(*renewed, kDriveWaitSeconds)) return true;
    CXLogger::error("getAccessURLFor - Failed to refreshCloudDriverToken");
    return false;
}

// Connects the share, waiting at most 10 s; the provider counts only once connected.
bool connectShare(const std::shared_ptr<SMBFileProvider>& smb, const std::string& share) {
    struct Answer {
        std::mutex mutex;
        bool connected = false;
        DispatchSemaphore done{0};
    };
    auto answer = std::make_shared<Answer>();
    smb->connectShare(share, [answer](bool success, std::optional<NSError>) {
        {
            std::lock_guard lock(answer->mutex);
            answer->connected = success;
        }
        answer->done.signal();
    });
    if (!waitOnClock(answer->done, kDriveWaitSeconds)) {
        // The share's name only: the account stays out of the log.
        CXLogger::error("getAccessURLFor - Failed to connect smb share: " + share);
        return false;
    }
    std::lock_guard lock(answer->mutex);
    return answer->connected;
}

template <class Provider> std::shared_ptr<FileProvider> expect(std::shared_ptr<FileProvider> provider) {
    return std::dynamic_pointer_cast<Provider>(provider) ? provider : nullptr;
}

// The provider of the record's kind, ready to use (a share connected); nothing when a field
// it needs is missing or the share does not connect.
std::shared_ptr<FileProvider> buildProvider(const FileSourceProvider& record, const FileSource& source,
                                            const std::optional<std::string>& cloudDriveFileId,
                                            const std::shared_ptr<LookupHolders>& holders) {
    switch (record.type) {
    case T::Local: {
        auto local = LocalFileProvider::make(URL::fileURLWithPath(source.path, true));
        return local.ok() ? std::shared_ptr<FileProvider>(*local) : nullptr;
    }
    case T::SMB: {
        if (!record.server || !source.share) return nullptr;
        SMBServerConfig config;
        config.name = record.name;
        config.server = *record.server;
        config.user = decrypted(record.username);
        config.password = decrypted(record.password);
        config.share = source.share;
        auto smb = std::dynamic_pointer_cast<SMBFileProvider>(fileProvider(config));
        if (!smb) return nullptr;
        return connectShare(smb, *source.share) ? smb : nullptr;
    }
    case T::WebDAV: {
        if (!record.server || !record.httpScheme || !record.httpPort) return nullptr;
        WebDAVServerConfig config;
        config.name = record.name;
        config.server = *record.server;
        config.httpScheme = *record.httpScheme;
        config.httpPort = *record.httpPort;
        config.user = decrypted(record.username);
        config.password = decrypted(record.password);
        config.path = record.path;
        return expect<WebDAVFileProvider>(fileProvider(config));
    }
    case T::otherDrives:
        return nullptr;
    default:
        break;
    }
    auto config = driveConfig(record);
    if (!config) return nullptr;
    if (record.type == T::BaiduDrive && !cloudDriveFileId) return nullptr;
    if (record.type == T::GoogleDrive && holders) {
        std::lock_guard lock(holders->mutex);
        holders->googleToken = std::get<GoogleDriveConfig>(*config).token;
    }
    auto provider = fileProvider(*config);
    switch (record.type) {
    case T::Dropbox:
        return expect<DropboxFileProvider>(provider);
    case T::OneDrive:
        return expect<OneDriveFileProvider>(provider);
    case T::GoogleDrive:
        return expect<GoogleDriveFileProvider>(provider);
    case T::BaiduDrive:
        return expect<BaiduDriveFileProvider>(provider);
    case T::AliyunDrive:
        return expect<AliyunDriveFileProvider>(provider);
    case T::Premiumize:
        return expect<PremiumizeFileProvider>(provider);
    case T::Yun139:
        return expect<Yun139FileProvider>(provider);
    case T::Drive123:
        return expect<Drive123FileProvider>(provider);
    case T::Drive115:
        return expect<Drive115FileProvider>(provider);
    case T::Drive189:
        return expect<Drive189FileProvider>(provider);
    default:
        return nullptr;
    }
}

// The play sources gathered ahead of the item request. Bounded at 10 s, like the other waits
// of this serial queue: one silent drive must not hold every later library playback.
void gatherPlaySources(const std::shared_ptr<FileProvider>& provider, const std::string& path,
                       const std::shared_ptr<LookupHolders>& holders) {
    auto& sources = holders->sources;
    auto finish = [holders](std::vector<CloudDriveMediaSource> list) {
        holders->sources.setSources(std::move(list));
        holders->sources.done.signal();
    };
    if (auto baidu = std::dynamic_pointer_cast<BaiduDriveFileProvider>(provider)) {
        baidu->getMediaSources(path, finish);
    } else if (auto drive123 = std::dynamic_pointer_cast<Drive123FileProvider>(provider)) {
        drive123->getMediaSources(path, [finish](std::vector<CloudDriveMediaSource> list, std::optional<NSError>) {
            finish(std::move(list));
        });
    } else if (auto aliyun = std::dynamic_pointer_cast<AliyunDriveFileProvider>(provider)) {
        aliyun->getVideoPreviewPlayInfo(path, [holders, aliyun](std::vector<CloudDriveMediaSource> list,
                                                                std::vector<CloudDriveSubtitle> tracks,
                                                                std::optional<NSError>) {
            holders->sources.setSources({list.rbegin(), list.rend()});
            holders->sources.setSubtitles(std::move(tracks));
            aliyun->getVipInfo([holders](std::optional<AliyunVipInfo> info, std::optional<NSError>) {
                {
                    std::lock_guard lock(holders->mutex);
                    holders->aliyunVipInfo = std::move(info);
                }
                holders->sources.done.signal();
            });
        });
    } else {
        return;
    }
    if (!waitOnClock(sources.done, kDriveWaitSeconds))
        CXLogger::error("getAccessURLFor - Timed out waiting for the play sources");
}

// The item path under the source's current folder when it was stored under an older
// container's folder.
std::string rerootedPath(const std::string& path, const FileSource& source) {
    if (!source.relativePathForDocumentsSandBox || path.starts_with(source.path)) return path;
    auto trailing = trailingPath(path, *source.relativePathForDocumentsSandBox);
    return trailing ? source.path + *trailing : path;
}

std::string providerRelative(const std::string& path, const std::string& root) {
    std::string base = root.ends_with("/") ? root.substr(0, root.size() - 1) : root;
    return path.starts_with(base + "/") ? path.substr(base.size()) : path;
}

struct Continuation {
    std::optional<FileSourceProvider> record;
    std::shared_ptr<FileProvider> provider;
    std::string path;
    std::shared_ptr<LookupHolders> holders;
    std::function<void(LibraryItemAccess)> completion;
};

void finish(const Continuation& c, std::optional<URL> url, std::vector<std::string> paths,
            std::optional<NSError> error) {
    auto access = c.holders->access();
    access.url = std::move(url);
    access.subtitlePaths = std::move(paths);
    access.error = std::move(error);
    c.completion(std::move(access));
}

bool isIdDriveFile(const std::shared_ptr<FileObject>& file) {
    auto* f = file.get();
    return dynamic_cast<GoogleDriveFileObject*>(f) || dynamic_cast<AliyunDriveFileObject*>(f) ||
           dynamic_cast<PremiumizeFileObject*>(f) || dynamic_cast<Yun139FileObject*>(f) ||
           dynamic_cast<Drive123FileObject*>(f) || dynamic_cast<Drive115FileObject*>(f) ||
           dynamic_cast<Drive189FileObject*>(f);
}

// The steps after the provider found (or did not find) the item.
void continueLibraryItemLookup(std::shared_ptr<FileObject> fileObject, Continuation c) {
    auto kind = c.record ? std::optional(c.record->type) : std::nullopt;
    auto drive115 = std::dynamic_pointer_cast<Drive115FileProvider>(c.provider);
    if (kind == T::Drive115 && fileObject && fileObject->pickCode115() && drive115) {
        auto holders = c.holders;
        auto pickCode = *fileObject->pickCode115();
        drive115->getUserInfo([holders, drive115, pickCode](std::optional<Drive115UserInfo> user,
                                                            std::optional<NSError>) {
            {
                std::lock_guard lock(holders->mutex);
                holders->drive115UserInfo = user;
            }
            if (isDrive115BaseLevel(user)) {
                holders->sources.setSources({drive115UpgradeSource(true)});
                DispatchQueue::global()->asyncAfter(1.0, [holders, drive115] {
                    auto device = deviceIdentifier().value_or("");
                    drive115->getVIPQRCodeURL(device, "1", [holders](std::optional<std::string> link,
                                                                     std::optional<NSError>) {
                        {
                            std::lock_guard lock(holders->mutex);
                            holders->drive115VipLink = std::move(link);
                        }
                        holders->step.signal();
                    });
                });
                return;
            }
            drive115->getVideoPlaySources(pickCode, [holders](std::vector<CloudDriveMediaSource> sources) {
                holders->sources.setSources(std::move(sources));
                holders->step.signal();
            });
        });
        // The user info, then the play list or the 1 s delay and the link: bounded so that a
        // silent drive cannot hold this thread for good.
        if (!waitOnClock(holders->step, kDriveWaitSeconds + 1.0))
            CXLogger::error("getAccessURLFor - Timed out waiting for the 115 play sources");
    }
    if (!fileObject) return finish(c, std::nullopt, {}, std::nullopt);

    auto access = accessURL(fileObject, c.provider);
    if (!access.url) return finish(c, std::nullopt, {}, access.error);
    {
        std::lock_guard lock(c.holders->mutex);
        c.holders->webDavToken = webDAVTokenFor(c.provider, access.url);
    }

    auto slash = c.path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : c.path.substr(0, slash);
    if (folder.empty()) folder = "/";
    if (isIdDriveFile(fileObject) && fileObject->parent()) folder = *fileObject->parent();

    int64_t setting = subtitleAutoloadType();
    if (setting < 1) return finish(c, access.url, {}, access.error);

    c.provider->contentsOfDirectory(
        folder, [c, fileObject, access, setting](std::vector<std::shared_ptr<FileObject>> contents,
                                                 std::optional<NSError> error) {
            if (error) {
                CXLogger::error("Failed to get file contents for subtitles " + error->localizedDescription());
                return finish(c, access.url, {}, access.error);
            }
            bool core = usesPlayerCore();
            std::vector<std::shared_ptr<FileObject>> subtitles;
            for (const auto& file : contents)
                if (file && (core ? file->isTextSubtitle() : file->isSubtitle())) subtitles.push_back(file);
            subtitles = FileObjectSorting(FileObjectSorting::SortType::name, true).sort(subtitles);
            auto sameName = sameNameSubtitleFiles(subtitles, fileObject);
            auto kind = c.record ? std::optional(c.record->type) : std::nullopt;
            if (!copiesSubtitles(kind))
                return finish(c, access.url, subtitleAccessPaths(subtitles, c.provider), access.error);
            auto toCopy = subtitlesToCopy(*kind, setting, subtitles, sameName);
            if (toCopy.empty()) return finish(c, access.url, {}, access.error);
            getMediaItemSameFolderURLQueue()->async([c, toCopy, fileObject, access] {
                auto held = c.holders->access();
                downloadSubtitles(toCopy, fileObject, c.record, c.provider, held.googleToken,
                                  held.webDavToken, [c, access](std::vector<std::string> paths) {
                                      finish(c, access.url, std::move(paths), access.error);
                                  });
            });
        });
}

} // namespace

void getAccessURLFor(const std::optional<UUID>& fileSourceId, const std::optional<UUID>& fileSourceProviderId,
                     const std::optional<std::string>& path,
                     const std::optional<std::string>& cloudDriveFileId,
                     std::function<void(LibraryItemAccess)> completion) {
    getMediaItemAccessURLQueue()->async([fileSourceId, fileSourceProviderId, path, cloudDriveFileId,
                                         completion] {
        if (!fileSourceId || !fileSourceProviderId) {
            LibraryItemAccess access;
            if (path) access.url = URL::fileURLWithPath(*path);
            return completion(std::move(access));
        }
        if (!path) return completion({});
        auto holders = std::make_shared<LookupHolders>();
        auto stored = LocalDBManager::shared().fetchFileSourceProvider(*fileSourceProviderId);
        if (!stored.ok() || !*stored) return completion({});
        holders->record = **stored;
        refreshToken(holders);
        auto source = LocalDBManager::shared().fetchFileSource(*fileSourceId);
        if (!source.ok() || !*source) return completion({});
        FileSourceProvider record;
        {
            std::lock_guard lock(holders->mutex);
            record = *holders->record;
        }
        auto provider = buildProvider(record, **source, cloudDriveFileId, holders);
        if (provider) gatherPlaySources(provider, *path, holders);
        {
            std::lock_guard lock(holders->mutex);
            holders->provider = provider;
        }
        if (!provider) {
            LibraryItemAccess access;
            access.playSources = holders->sources.sources();
            access.cloudSubtitles = holders->sources.subtitles();
            return completion(std::move(access));
        }
        std::string lookupPath = *path;
        std::string itemPath = *path;
        if (record.type == T::BaiduDrive) lookupPath = *cloudDriveFileId;
        if (record.type == T::Local) {
            // Stored local paths are absolute; the provider takes them below its folder.
            lookupPath = providerRelative(rerootedPath(*path, **source), (*source)->path);
            itemPath = lookupPath;
        }
        Continuation c{record, provider, itemPath, holders, completion};
        provider->attributesOfItem(lookupPath, [c](std::shared_ptr<FileObject> file, std::optional<NSError>) {
            // The steps ahead block for drive answers: off the provider's own queue, which
            // those answers may need.
            DispatchQueue::global()->async([file, c] { continueLibraryItemLookup(file, c); });
        });
    });
}

void getFileProvider(const std::optional<UUID>& fileSourceId, const std::optional<UUID>& fileSourceProviderId,
                     std::function<void(std::shared_ptr<FileProvider>)> completion) {
    getMediaItemAccessURLQueue()->async([fileSourceId, fileSourceProviderId, completion] {
        if (!fileSourceId || !fileSourceProviderId) return completion(nullptr);
        auto stored = LocalDBManager::shared().fetchFileSourceProvider(*fileSourceProviderId);
        if (!stored.ok() || !*stored) return completion(nullptr);
        auto holders = std::make_shared<LookupHolders>();
        holders->record = **stored;
        if (!refreshToken(holders)) return completion(nullptr);
        auto source = LocalDBManager::shared().fetchFileSource(*fileSourceId);
        if (!source.ok() || !*source) return completion(nullptr);
        FileSourceProvider record;
        {
            std::lock_guard lock(holders->mutex);
            record = *holders->record;
        }
        // Baidu's file id is not needed to build its provider here.
        completion(buildProvider(record, **source, std::string(), nullptr));
    });
}

} // namespace SharedUtils
