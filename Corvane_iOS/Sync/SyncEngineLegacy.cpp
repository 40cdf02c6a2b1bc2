// The former scheme's data: its folder of JSON stores, their copies in the cloud as "SyncFile"
// records, and their one-time move into the library store.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Sync/OldFileSourceManager.h"
#include "Corvane_iOS/Sync/OldHomeResourceManager.h"
#include "Corvane_iOS/Sync/OldMediaServerManager.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/OldPlaylistAndFavManager.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Copies the seven legacy JSON files from the private cloud database into a local folder, reads
// the media item list from that folder, and moves the other lists, as the old managers give them,
// into the database. The path helpers are shared by the download and the reader. A flag in
// UserDefaults lets the move run to its end only once, so files downloaded after that are not
// imported by it. Failed downloads and failed reads of the media list are logged here, and a
// failed download reaches the caller in no other way.
constexpr const char* migratedKey = "migrateJsonFileToDB";

// In the order the cloud copies are fetched.
constexpr std::array<const char*, 7> legacyFileNames{
    "FileSourceProvider.json", "FileSource.json",  "MediaItem.json",   "Playlist.json",
    "Favorite.json",           "MediaServer.json", "HomeReources.json"};

std::string documentsSyncEngineFolder() {
    return FileManager::defaultManager().documentsDirectory() + "/SyncEngine";
}

} // namespace

// Creates the folder on demand, so a returned URL means it was there or has just been made. A
// plain file at the same path does not count as the folder: creation is still tried, and its error
// gives nullopt.
std::optional<URL> SyncEngine::syncEngineDirectoryURL() {
    auto& files = FileManager::defaultManager();
    const std::string path = documentsSyncEngineFolder();
    bool isDirectory = false;
    if (!files.fileExists(path, &isDirectory) || !isDirectory) {
        if (auto error = files.createDirectory(path, true)) {
            CXLogger::error("[SyncEngine] syncEngineDirectoryURL could not create the folder: " +
                            error->localizedDescription());
            return std::nullopt;
        }
    }
    return URL::fileURLWithPath(path, true);
}

// Gives a URL even when the folder could not be made, so a result is no proof that the folder
// exists. Code that writes to it has to check syncEngineDirectoryURL as well, as the download
// below does.
URL SyncEngine::legacyFileURL(const std::string& fileName) {
    auto folder = syncEngineDirectoryURL();
    return (folder ? *folder : URL::fileURLWithPath(documentsSyncEngineFolder(), true))
        .appendingPathComponent(fileName);
}

// Nullopt means the list could not be had: no folder, an unreadable file or JSON that does not
// decode. An empty vector means the file was read but held nothing to keep. For example, three
// items of which one is Local give two, and a single Local item gives an empty vector.
std::optional<std::vector<CloudSyncMediaItem>> SyncEngine::readLegacyMediaItems() {
    auto folder = syncEngineDirectoryURL();
    if (!folder) {
        CXLogger::error("[SyncEngine] read MediaItem.json failed: no legacy folder");
        return std::nullopt;
    }
    auto bytes =
        FileManager::defaultManager().readFile(folder->appendingPathComponent("MediaItem.json").path());
    if (!bytes) {
        CXLogger::error("[SyncEngine] read MediaItem.json failed: " + bytes.error().localizedDescription());
        return std::nullopt;
    }
    // The view only borrows the buffer, so bytes must stay alive until decode has returned.
    auto items = ModelJSON::decode<std::vector<CloudSyncMediaItem>>(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!items) {
        CXLogger::error("[SyncEngine] decode MediaItem.json failed: " + items.error().localizedDescription());
        return std::nullopt;
    }
    // Local files are this device's own: another device could never play them.
    std::erase_if(*items, [](const CloudSyncMediaItem& item) {
        return item.fileSourceProviderType == FileSourceProviderType::Local;
    });
    return std::move(*items);
}

// A null argument selects the store that pulls use. The done flag belongs to the app's defaults
// and not to a store, so after one full run a call with a different store does nothing.
void SyncEngine::migrateJsonFileToDB(LocalDBManager* storeOrNone) {
    auto defaults = UserDefaults::standard();
    if (defaults->boolForKey(migratedKey)) return;
    LocalDBManager& store = storeOrNone ? *storeOrNone : pullStore();

    // Every list is read before anything is written. The home reader gives its default layout
    // for a missing file, which is no legacy data.
    std::vector<HomeResourceDisplayType> homeRows;
    if (FileManager::defaultManager().fileExists(OldHomeResourceManager::fileURL().path())) {
        // Only the first section of this type supplies rows; the loop stops there and other
        // section types are passed over.
        for (const auto& section : OldHomeResourceManager::shared().listHomeResources(false))
            if (section.resourceSectionType == ListSectionType::corvane) {
                homeRows = section.displayTypeList;
                break;
            }
    }
    auto servers = OldMediaServerManager::shared().listAllMediaServers().value_or(std::vector<MediaServer>{});
    auto& oldSources = OldFileSourceManager::shared();
    auto providers = oldSources.listAllFileSourceProviders().value_or(std::vector<FileSourceProvider>{});
    // Sources are read in the order the user's current sort settings give, and the batch is handed
    // to the store in that same order.
    bool descending = CXSettings::fileSourceSortOrderType() == FileSourceSortOrderType::descending;
    auto sources = oldSources.listAllFileSources(CXSettings::fileSourceSortType(), descending)
                       .value_or(std::vector<FileSource>{});
    auto& oldLists = OldPlaylistAndFavManager::shared();
    auto favorites = oldLists.getFavoriteMediaItems().value_or(std::vector<FavoriteMediaItem>{});
    auto playlists = oldLists.getPlaylists(PlaylistSortType::createDate, PlaylistSortOrderType::ascending)
                         .value_or(std::vector<Playlist>{});

    if (!homeRows.empty()) {
        CXLogger::info("[SyncEngine] start migrate home resources json file");
        store.insertHomeResourceDisplayTypes(homeRows);
    }
    if (!servers.empty()) {
        CXLogger::info("[SyncEngine] start migrate media servers json file");
        store.insertMediaServers(servers);
    }
    if (!providers.empty()) {
        CXLogger::info("[SyncEngine] start migrate file source provider json file");
        store.batchInsertFileSourceProviders(providers);
    }
    if (!sources.empty()) {
        CXLogger::info("[SyncEngine] start migrate file source json file");
        store.batchInsertFileSources(sources);
        // The pull checks each media item's source against the cached list. Without this refresh
        // that list could lack the sources just inserted, and their items would have to wait for a
        // pull of the other zone.
        refreshCachedFileSources(&store);
    }
    if (!favorites.empty()) {
        CXLogger::info("[SyncEngine] start migrate favorites json file");
        store.insertFavorites(favorites);
    }
    if (!playlists.empty()) {
        CXLogger::info("[SyncEngine] start migrate playlists json file");
        store.importLegacyPlaylists(playlists);
    }
    // Set after the last insert, so a run cut short leaves the flag unset and the next call goes
    // through all the lists again, including those already inserted.
    defaults->set(true, migratedKey);
}

// Blocks until all the children are done. Each child returns early on its own failure, so one
// missing file does not stop the other six.
void SyncEngine::syncOldCloudJsonToLocal() {
    CXLogger::info("[SyncEngine] syncOldCloudJsonToLocal start");
    // One child per file, all at once; each writes its own file.
    std::vector<Task<void>> children;
    for (const char* name : legacyFileNames) {
        children.push_back(Task<void>::detached(
            [fileName = std::string(name)] {
                struct Answer {
                    std::vector<CKRecord> records;
                    std::optional<CKError> error;
                };
                auto answer = awaitCompletion<Answer>([&](std::function<void(Answer)> resume) {
                    auto op = std::make_shared<CKQueryOperation>(
                        CKQuery{SyncEngine::deprecatedRecordName, "name", fileName});
                    // Held by shared pointer because both callbacks use the list and may run after
                    // the lambda that creates it has returned.
                    auto found = std::make_shared<std::vector<CKRecord>>();
                    op->recordMatchedBlock = [found](const CKRecordID&, const CKRecord& record) {
                        found->push_back(record);
                    };
                    op->queryResultBlock = [found, resume](std::optional<CKError> error) {
                        resume({*found, error});
                    };
                    CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
                });
                // Every early return comes before the write, so a failed or empty query leaves an
                // existing local file as it was.
                if (answer.error) {
                    CXLogger::info("[SyncEngine] syncOldCloudJsonToLocal  " + fileName +
                                   " Error: " + answer.error->localizedDescription());
                    return;
                }
                if (answer.records.empty()) {
                    CXLogger::info("[SyncEngine] syncOldCloudJsonToLocal not found record for " + fileName);
                    return;
                }
                // If several records carry the same name, only the first one delivered is used.
                const CKFieldValue* field = answer.records.front().value("fileAsset");
                const CKAsset* asset = field ? std::get_if<CKAsset>(field) : nullptr;
                // Stays unset when the field is missing, holds another type, has no file path or
                // cannot be read; all four end in the same log line. A file of zero bytes still
                // counts as read and is written.
                std::optional<Data> bytes;
                if (asset && !asset->fileURL.empty()) {
                    auto read = FileManager::defaultManager().readFile(asset->fileURL);
                    if (read) bytes = std::move(*read);
                }
                if (!bytes) {
                    CXLogger::info("[SyncEngine] syncOldCloudJsonToLocal " + fileName +
                                   " file not existed on cloud");
                    return;
                }
                CXLogger::info("[SyncEngine] syncOldCloudJsonToLocal,download to local");
                URL target = SyncEngine::legacyFileURL(fileName);
                std::string failure;
                // Checked separately because the target URL exists even without its folder.
                if (!SyncEngine::syncEngineDirectoryURL()) {
                    failure = "the legacy folder could not be made";
                } else if (auto error =
                               FileManager::defaultManager().writeAtomically(target.path(), *bytes)) {
                    failure = error->localizedDescription();
                }
                if (!failure.empty())
                    CXLogger::error(
                        "[SyncEngine] syncOldCloudJsonToLocal download cloud document to local failed: " +
                        target.lastPathComponent() + ", " + failure);
            },
            DispatchQoS::utility));
    }
    // The children are detached, so this wait is what ensures that every write has ended before
    // the caller goes on.
    for (auto& child : children)
        child.value();
    CXLogger::info("[SyncEngine] syncOldCloudJsonToLocal Finised");
}
