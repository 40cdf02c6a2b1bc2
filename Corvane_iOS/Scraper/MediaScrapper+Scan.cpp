// The full scan of a file source: each kind's connection, the walk of its tree, and the
// folder scrape of the file browser. Library records are written only by the queued
// operations and the store.
#include "Corvane_iOS/Scraper/MediaScrapper.h"

#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Corvane_iOS/Accounts/DriveTokenRefresh.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Playback/CXUtils+ScreenSleep.h"
#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/SMBServerConfig+FileProvider.h"
#include "Corvane_iOS/Scraper/LocalScrapperOperations.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>

// What one walk keeps between its found handler (on the provider's threads) and its completion.
struct MediaScrapper::WalkState {
    double startTime = Date::now().secondsSince1970;
    // The Blu-ray stream folders this walk has handed to the disc resolver: the other stream
    // files of a folder count as finished at once, even while its listing is still running.
    std::mutex discMutex;
    std::set<std::string> discFolders;
    // The walk itself and each disc still being resolved: the walk's bookkeeping waits for
    // the last of them, so that a disc resolved after the walk's own end is still part of it.
    std::atomic<int> outstanding{1};
    std::optional<NSError> error; // written by the walk's completion before it counts down
    std::string target;
    // Videos found and not yet looked up in the library. The walk goes on while they wait: one
    // check at a time takes them in the walk's order, reads their names side by side and looks
    // a batch up in one block of the store's context. A walk that waited for that context for
    // each video, behind the scrapes' saves, reached a tree's later folders (its shows) only
    // when most of its movies had been scraped.
    struct FoundVideo {
        std::shared_ptr<FileObject> file;
        std::string path;
    };
    std::mutex foundMutex;
    std::deque<FoundVideo> found;
    bool checking = false;
};

namespace {

using Kind = FileSourceProviderType;

template <class Provider> bool isA(const FileProviderBasic* provider) {
    return dynamic_cast<const Provider*>(provider) != nullptr;
}

// Each connected kind once: the line a failed connection writes, and the provider class its
// configuration must yield.
struct ConnectedKind {
    Kind kind;
    const char* failureText;
    bool (*isProviderClass)(const FileProviderBasic*);
};
constexpr ConnectedKind kConnectedKinds[] = {
    {Kind::SMB, "Failed to scrape smb folder: ", isA<SMBFileProvider>},
    {Kind::WebDAV, "Failed to scrape web dav folder: ", isA<WebDAVFileProvider>},
    {Kind::Dropbox, "Failed to scrape dropbox folder: ", isA<DropboxFileProvider>},
    {Kind::OneDrive, "Failed to scrape one drive folder: ", isA<OneDriveFileProvider>},
    {Kind::GoogleDrive, "Failed to scrape google drive folder: ", isA<GoogleDriveFileProvider>},
    {Kind::BaiduDrive, "Failed to scrape baidu drive folder: ", isA<BaiduDriveFileProvider>},
    {Kind::AliyunDrive, "Failed to scrape aliyun drive folder: ", isA<AliyunDriveFileProvider>},
    {Kind::Premiumize, "Failed to scrape premiumize drive folder: ", isA<PremiumizeFileProvider>},
    {Kind::Yun139, "Failed to scrape yun139 drive folder: ", isA<Yun139FileProvider>},
    {Kind::Drive123, "Failed to scrape 123 drive folder: ", isA<Drive123FileProvider>},
    {Kind::Drive115, "Failed to scrape 115 drive folder: ", isA<Drive115FileProvider>},
    {Kind::Drive189, "Failed to scrape 189 drive folder: ", isA<Drive189FileProvider>},
};

const ConnectedKind* connectedKind(Kind kind) {
    for (const auto& entry : kConnectedKinds)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

// The deciphered secrets of an account never reach a log line, not even inside a peer's
// error text that echoes an address with its login.
std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

void logConnectionFailure(Kind kind, const std::optional<NSError>& error,
                          const std::vector<std::string>& secrets) {
    CXLogger::error(std::string(connectedKind(kind)->failureText) +
                    (error ? withoutSecrets(error->localizedDescription(), secrets) : std::string("nil")));
}

std::optional<FileSourceProvider> storedAccount(const FileSource& fileSource) {
    auto account = LocalDBManager::shared().fetchFileSourceProvider(fileSource.providerId);
    if (!account.ok() || !*account) return std::nullopt;
    return **account;
}

std::optional<std::string> deciphered(const std::optional<std::string>& stored) {
    return stored ? aesDecrypted(*stored) : std::nullopt;
}

// The path under which the library knows the file: the file-system path of a file on the
// device, else the provider's path. The access path is that file-system path, when there is one.
std::pair<std::string, std::optional<std::string>>
libraryPath(const std::shared_ptr<FileObject>& file, const std::shared_ptr<FileProviderBasic>& provider) {
    std::string path = file->path();
    std::optional<std::string> accessPath;
    if (file->isLocalFile())
        if (auto access = SharedUtils::accessPath(file, provider)) {
            path = *access;
            accessPath = path;
        }
    return {path, accessPath};
}

std::string parentPath(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash);
}

} // namespace

void MediaScrapper::searchMediaFilesInSource(FileSourceProviderType kind, const FileSource& fileSource) {
    switch (kind) {
    case Kind::Local:
        return searchMediaFilesInLocalSource(fileSource);
    case Kind::SMB:
        return searchMediaFilesInSMBSource(fileSource);
    case Kind::WebDAV:
        return searchMediaFilesInWebDAVSource(fileSource);
    case Kind::Dropbox:
        return searchMediaFilesInDropboxSource(fileSource);
    case Kind::OneDrive:
        return searchMediaFilesInOneDriveSource(fileSource);
    case Kind::GoogleDrive:
        return searchMediaFilesInGoogleDriveSource(fileSource);
    case Kind::BaiduDrive:
        return searchMediaFilesInBaiduDriveSource(fileSource);
    case Kind::AliyunDrive:
        return searchMediaFilesInAliyunDriveSource(fileSource);
    case Kind::Premiumize:
        return searchMediaFilesInPremiumizeSource(fileSource);
    case Kind::Yun139:
        return searchMediaFilesInYun139Source(fileSource);
    case Kind::Drive123:
        return searchMediaFilesInDrive123Source(fileSource);
    case Kind::Drive115:
        return searchMediaFilesInDrive115Source(fileSource);
    case Kind::Drive189:
        return searchMediaFilesInDrive189Source(fileSource);
    case Kind::otherDrives:
        return; // not scanned
    }
}

void MediaScrapper::searchMediaFilesInLocalSource(const FileSource& fileSource) {
    auto provider = LocalFileProvider::make(URL::fileURLWithPath(fileSource.path, true));
    if (!provider.ok()) return;
    startSearchAllMediaFiles(*provider, fileSource, "/");
}

void MediaScrapper::searchMediaFilesInSMBSource(const FileSource& fileSource) {
    auto account = storedAccount(fileSource);
    if (!account || !account->server || !fileSource.share) return;
    SMBServerConfig config;
    config.name = account->name;
    config.server = *account->server;
    config.domain = account->domain;
    config.user = deciphered(account->username);
    config.password = deciphered(account->password);
    config.share = fileSource.share;
    config.showHiddenFiles = false;
    auto provider = smbFileProvider(config);
    if (!provider) return;
    std::vector<std::string> secrets{config.user.value_or(""), config.password.value_or("")};
    provider->connectShare(*fileSource.share, [this, provider, fileSource,
                                               secrets](bool connected, std::optional<NSError> error) {
        if (!connected) return logConnectionFailure(Kind::SMB, error, secrets);
        startSearchAllMediaFiles(provider, fileSource, fileSource.path);
    });
}

void MediaScrapper::searchMediaFilesInWebDAVSource(const FileSource& fileSource) {
    // The stored record is checked as it is: the provider factory would fill a missing scheme
    // and port, but a record without them is no usable account.
    auto account = storedAccount(fileSource);
    if (!account || !account->server || !account->httpScheme || !account->httpPort) return;
    WebDAVServerConfig config;
    config.name = account->name;
    config.server = *account->server;
    config.httpScheme = *account->httpScheme;
    config.httpPort = *account->httpPort;
    config.user = deciphered(account->username);
    config.password = deciphered(account->password);
    config.path = account->path;
    config.showHiddenFiles = false;
    auto provider = std::dynamic_pointer_cast<WebDAVFileProvider>(fileProvider(CloudFileConfig(config)));
    if (!provider) return;
    std::vector<std::string> secrets{config.user.value_or(""), config.password.value_or("")};
    provider->isReachable(
        [this, provider, fileSource, secrets](bool reachable, std::optional<NSError> error) {
            if (!reachable) return logConnectionFailure(Kind::WebDAV, error, secrets);
            startSearchAllMediaFiles(provider, fileSource, fileSource.path);
        });
}

void MediaScrapper::searchMediaFilesInDropboxSource(const FileSource& s) {
    searchMediaFilesInDriveSource(Kind::Dropbox, s);
}
void MediaScrapper::searchMediaFilesInOneDriveSource(const FileSource& s) {
    searchMediaFilesInDriveSource(Kind::OneDrive, s);
}
void MediaScrapper::searchMediaFilesInGoogleDriveSource(const FileSource& s) {
    searchMediaFilesInDriveSource(Kind::GoogleDrive, s);
}
void MediaScrapper::searchMediaFilesInBaiduDriveSource(const FileSource& s) {
    searchMediaFilesInDriveSource(Kind::BaiduDrive, s);
}
void MediaScrapper::searchMediaFilesInAliyunDriveSource(const FileSource& s) {
    searchMediaFilesInDriveSource(Kind::AliyunDrive, s);
}
void MediaScrapper::searchMediaFilesInPremiumizeSource(const FileSource& s) {
    searchMediaFilesInDriveSource(Kind::Premiumize, s);
}
void MediaScrapper::searchMediaFilesInYun139Source(const FileSource& s) {
    searchMediaFilesInDriveSource(Kind::Yun139, s);
}
void MediaScrapper::searchMediaFilesInDrive123Source(const FileSource& s) {
    searchMediaFilesInDriveSource(Kind::Drive123, s);
}
void MediaScrapper::searchMediaFilesInDrive115Source(const FileSource& s) {
    searchMediaFilesInDriveSource(Kind::Drive115, s);
}
void MediaScrapper::searchMediaFilesInDrive189Source(const FileSource& s) {
    searchMediaFilesInDriveSource(Kind::Drive189, s);
}

void MediaScrapper::searchMediaFilesInDriveSource(FileSourceProviderType kind, const FileSource& fileSource) {
    auto account = storedAccount(fileSource);
    if (!account) return;
    const std::string name = account->name; // as stored before the renewal
    SharedUtils::refreshCloudDriverToken(
        account, [this, kind, name, fileSource](std::optional<FileSourceProvider> renewed) {
            if (!renewed) return;
            // The user name as stored, the tokens deciphered; nothing when one is missing or does
            // not decipher (and, for the e-mail drives, without the address).
            auto config = driveConfig(*renewed);
            if (!config) return;
            std::vector<std::string> secrets;
            std::visit(
                [&](auto& c) {
                    if constexpr (requires { c.refreshToken; }) {
                        c.name = name;
                        c.tokenExpireDate = std::nullopt;
                        c.description = std::nullopt;
                        c.showHiddenFiles = false;
                        secrets = {c.username, c.token, c.refreshToken};
                    }
                },
                *config);
            std::shared_ptr<FileProviderBasic> provider = fileProvider(*config);
            if (!provider || !connectedKind(kind)->isProviderClass(provider.get())) return;
            provider->isReachable(
                [this, kind, provider, fileSource, secrets](bool reachable, std::optional<NSError> error) {
                    if (!reachable) return logConnectionFailure(kind, error, secrets);
                    startSearchAllMediaFiles(provider, fileSource, fileSource.path);
                });
        });
}

void MediaScrapper::startSearchAllMediaFiles(std::shared_ptr<FileProviderBasic> provider,
                                             const FileSource& fileSource, const std::string& startPath) {
    searchAllMediaItemFilesQueue->async(
        [this, provider, fileSource, startPath] { searchAllMediaFiles(provider, fileSource, startPath); });
}

void MediaScrapper::searchAllMediaFiles(std::shared_ptr<FileProviderBasic> provider,
                                        const FileSource& fileSource, const std::string& startPath) {
    // The refusal of a second walk below relies on walk starts being serial.
    dispatchPrecondition(DispatchPredicate::onQueue(searchAllMediaItemFilesQueue));
    const std::string target = scanTarget(fileSource, startPath);
    // Walk starts are serial on this queue, so no second walk of the target can slip in
    // between this check and the append below. Two walks of one tree would queue its new
    // videos twice, and the first to end would take the other's place in the list.
    if (scrapeFileSourceList->contains(target)) {
        CXLogger::info("searchAllMediaFiles - " + target +
                       " is being walked already, the scan is not started again");
        return;
    }
    // The scan is one run of the flag however many walks it has; a rescrape is another.
    if (!scanRunning_.exchange(true)) beginScrappingRun();
    CXUtils::keepScreenAwake();
    NotificationCenter::defaultCenter()->post(kScrapperStart);
    auto walk = std::make_shared<WalkState>();
    walk->target = target;
    scrapeFileSourceList->append(target);
    auto progress = provider->searchVideos(
        startPath, std::nullopt,
        [this, provider, fileSource, walk](std::shared_ptr<FileObject> file) {
            if (file) handleFoundFile(provider, fileSource, walk, file);
        },
        [this, provider, fileSource, walk](std::optional<NSError> error) {
            walk->error = std::move(error);
            if (walk->outstanding.fetch_sub(1) == 1) searchAllMediaFilesCompleted(provider, fileSource, walk);
        });
    addRecursiveSearchProgress(std::move(progress));
}

void MediaScrapper::handleFoundFile(const std::shared_ptr<FileProviderBasic>& provider,
                                    const FileSource& fileSource, const std::shared_ptr<WalkState>& walk,
                                    const std::shared_ptr<FileObject>& file) {
    auto [path, accessPath] = libraryPath(file, provider);
    if (file->isVideo()) {
        {
            std::lock_guard lock(walk->foundMutex);
            walk->found.push_back({file, std::move(path)});
            if (walk->checking) return;
            walk->checking = true;
            // The walk's end waits for the check, as it does for a disc.
            walk->outstanding.fetch_add(1);
        }
        DispatchQueue::global()->async(
            [this, provider, fileSource, walk] { checkFoundVideos(provider, fileSource, walk); });
        return;
    }
    if (file->isNFO() || file->isVideoInfoImage())
        localScrapeFileInfoQueue()->addOperation(
            std::make_shared<LocalScrapeFileInfoOperation>(file, fileSource, provider, accessPath));
}

void MediaScrapper::checkFoundVideos(const std::shared_ptr<FileProviderBasic>& provider,
                                     const FileSource& fileSource, const std::shared_ptr<WalkState>& walk) {
    // Enough to make one block of many look-ups, few enough that the saves waiting behind it
    // are not held long.
    constexpr size_t kBatch = 128;
    auto& store = LocalDBManager::shared();
    for (;;) {
        std::vector<WalkState::FoundVideo> batch;
        {
            std::lock_guard lock(walk->foundMutex);
            if (walk->found.empty()) {
                walk->checking = false;
                break;
            }
            size_t count = std::min(walk->found.size(), kBatch);
            batch.assign(std::make_move_iterator(walk->found.begin()),
                         std::make_move_iterator(walk->found.begin() + static_cast<std::ptrdiff_t>(count)));
            walk->found.erase(walk->found.begin(), walk->found.begin() + static_cast<std::ptrdiff_t>(count));
        }
        // The name decides the queue; reading it is most of a video's cost, so not inside the block.
        std::vector<std::optional<FileNameExtractedMediaInfo>> names(batch.size());
        DispatchQueue::concurrentPerform(batch.size(),
                                         [&](size_t i) { names[i] = extractedInfo(*batch[i].file); });
        std::vector<std::shared_ptr<FileObject>> discs;
        bool sourceOff = false;
        store.managedContext()->readTogether([&] {
            for (size_t i = 0; i < batch.size(); ++i) {
                // Read for every video: a source turned off stops the walk at its next video.
                auto current = store.fetchFileSource(fileSource.id);
                if (!current.ok()) continue; // logged by the store; the file waits for a later scan
                if (!*current || !(*current)->isEnable) {
                    sourceOff = true;
                    return;
                }
                hasFoundMediaItem = true;
                auto item = store.fetchMediaItemAtPath(fileSource.id, batch[i].path);
                if (!item.ok()) continue; // a failed read is not "no item": nothing is queued twice
                if (*item) {
                    // A hidden item whose file is back is shown again; a visible one stays as it is.
                    store.enableMediaItem((*item)->id);
                } else if (isBDMVStreamFile(batch[i].file->realPath())) {
                    // Resolved outside the block: the disc's listing may need the store itself.
                    discs.push_back(batch[i].file);
                } else {
                    foundFileCount.fetch_add(1);
                    enqueueNamed(batch[i].file, std::move(names[i]), provider, fileSource, tvScrapeQueue(),
                                 movieScrapeQueue());
                }
            }
        });
        if (sourceOff) {
            provider->stopSearchingVideos();
            std::lock_guard lock(walk->foundMutex);
            walk->found.clear();
        }
        for (const auto& disc : discs)
            handleBDMVStream(provider, fileSource, walk, disc);
    }
    if (walk->outstanding.fetch_sub(1) == 1) searchAllMediaFilesCompleted(provider, fileSource, walk);
}

void MediaScrapper::handleBDMVStream(const std::shared_ptr<FileProviderBasic>& provider,
                                     const FileSource& fileSource, const std::shared_ptr<WalkState>& walk,
                                     const std::shared_ptr<FileObject>& file) {
    // The disc's folder as the provider lists it: a drive addressed by file ids names it by
    // its readable path; the others by their own path, which for a Local source is relative
    // to its root where the readable path is the file-system path.
    const std::string folder =
        parentPath(isFileIDBased(fileSource.providerType) ? file->realPath() : file->path());
    auto countFinished = [] {
        MediaScrapper::shared().finishedFileCount.fetch_add(1);
        NotificationCenter::defaultCenter()->post(kScrapperChanged);
    };
    {
        std::lock_guard lock(walk->discMutex);
        if (!walk->discFolders.insert(folder).second) return countFinished();
    }
    walk->outstanding.fetch_add(1);
    // It completes exactly once, also with nothing (a folder handled before, a failed listing).
    SharedUtils::findDiscMainStream(folder, fileSource.providerType, provider, file,
                                    [this, provider, fileSource, walk, countFinished](
                                        std::optional<std::string> title, std::shared_ptr<FileObject> disc) {
                                        if (!title || !disc) {
                                            countFinished();
                                        } else {
                                            disc->setName(*title);
                                            enqueueMediaMetadataOperation(disc, provider, fileSource);
                                        }
                                        if (walk->outstanding.fetch_sub(1) == 1)
                                            searchAllMediaFilesCompleted(provider, fileSource, walk);
                                    });
}

void MediaScrapper::searchAllMediaFilesCompleted(const std::shared_ptr<FileProviderBasic>& provider,
                                                 const FileSource& fileSource,
                                                 const std::shared_ptr<WalkState>& walk) {
    {
        // Before the removal: whoever matches after the last walk's end finds this source too.
        std::lock_guard lock(scannedSourcesMutex_);
        scannedSourcesToMatch_.insert(fileSource.id);
    }
    scrapeFileSourceList->remove(walk->target);
    const auto& error = walk->error;
    if (error)
        CXLogger::error("searchAllMediaFiles - get all media files error from " + provider->type() +
                        " error: " + error->localizedDescription());
    // The removal was written with a barrier before this read, so the read sees it.
    if (!scrapeFileSourceList->isEmpty()) return; // the last walk to end does the rest

    // Once this walk has ended the scan, a scan started meanwhile is another one: the check of
    // the queues below must not end that one before its walk has even begun.
    const bool ended = !hasFoundMediaItem;
    if (ended) {
        finishSearchAllMediaFiles();
        CXUtils::allowScreenSleepIfIdle();
        CXLogger::debug(
            "searchAllMediaFiles - Media metadata operation queue finished, no media item founded");
    }
    installLocalScrapeFileInfoQueueObserver(fileSource);
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%f", Date::now().secondsSince1970 - walk->startTime);
    CXLogger::debug(std::string("searchAllMediaFiles - Media found finished, Time elapsed: ") + elapsed +
                    " s.");

    // Whether or not this walk queued anything: with both queues empty nothing else would ever
    // end the scan (a walk whose videos are all in the library queues none).
    if (tvScrapeQueue()->operationCount() == 0 && movieScrapeQueue()->operationCount() == 0) {
        if (!ended && finishSearchAllMediaFiles()) {
            hasFoundMediaItem = false;
            if (auto token = takeQueueObserver(ObservedQueue::tvScrape))
                tvScrapeQueue()->removeOperationCountObserver(*token);
            if (auto token = takeQueueObserver(ObservedQueue::movieScrape))
                movieScrapeQueue()->removeOperationCountObserver(*token);
            CXUtils::allowScreenSleepIfIdle();
        }
        matchLocalScrapperInfoIfDrained(fileSource);
        CXLogger::debug("searchAllMediaFiles - Media metadata operation queue finished");
        return;
    }
    installScrapeQueueObservers(fileSource);
}

void MediaScrapper::scrapeFileObjects(std::vector<std::shared_ptr<FileObject>> fileObjects,
                                      const FileSource& fileSource,
                                      std::shared_ptr<FileProviderBasic> fileProvider) {
    searchAllMediaItemFilesQueue->async(
        [this, fileObjects = std::move(fileObjects), fileSource, provider = std::move(fileProvider)] {
            auto& store = LocalDBManager::shared();
            auto current = store.fetchFileSource(fileSource.id);
            if (!current.ok() || !*current || !(*current)->isEnable) return;
            for (const auto& file : fileObjects) {
                if (!file || !file->isVideo()) continue;
                auto path = libraryPath(file, provider).first;
                auto item = store.fetchMediaItemAtPath(fileSource.id, path);
                if (item.ok() && !*item) enqueueMediaMetadataOperation(file, provider, fileSource);
            }
        });
}
