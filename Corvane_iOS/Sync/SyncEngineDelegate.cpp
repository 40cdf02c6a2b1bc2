/*
 * Carries each batch of a pull to the library store's writer for its record kind, and answers with
 * that writer's outcome. Created and updated batches share one path that first turns all records
 * into the kind's value type; deleted batches turn record names into keys instead. Some writers
 * return their outcome and others report it through a completion, which the handler waits for, so
 * both look the same to the caller. The choice of writer follows the type passed with the batch,
 * not the type stored in each entry. The full-storage event takes no part in this and only queues
 * user-interface work.
 */
#include "Corvane_iOS/Sync/SyncEngineDelegate.h"
#include "Corvane_iOS/SharedUI/SharedUtils+AppVersion.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Corvane_iOS/SharedUI/AppSceneState.h"
#include "Corvane_iOS/SharedUI/BlockUIViewController.h"
#include "Corvane_iOS/Sync/CloudMediaItemWriters.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/Internal/NoDestructor.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/Bundle.h"

#include <optional>

namespace {

using Type = CloudRecordType;
using Completion = std::function<void(bool)>;

// All or nothing: the values in order when every record is of the kind's type, else none.
template <class V> std::optional<std::vector<V>> valuesOf(const std::vector<CreatedRecordInfo>& records) {
    std::vector<V> values;
    values.reserve(records.size());
    for (auto& info : records) {
        // The cast tests the object's real type, and a null record fails it as well. An empty list
        // gives an empty vector rather than none, so its writer is still called.
        auto* value = dynamic_cast<const SyncValue<V>*>(info.record.get());
        if (!value) return std::nullopt;
        values.push_back(value->value());
    }
    return values;
}

// A writer that answers through a completion, waited for; the first answer counts.
bool awaitWriter(const std::function<void(Completion)>& start) {
    return awaitCompletion<bool>(start);
}

// Record names in order; names that are no key of the kind are dropped.
std::vector<UUID> uuidKeys(const std::vector<DeletedRecordInfo>& ids) {
    // Unlike valuesOf, one bad entry does not refuse the batch: of three names with one that does
    // not parse, two keys remain and are deleted. A name that can never parse therefore does not
    // hold the zone's token back.
    std::vector<UUID> keys;
    for (auto& info : ids)
        if (auto id = UUID::fromString(info.recordID)) keys.push_back(*id);
    return keys;
}
std::vector<MediaDisplayType> displayTypeKeys(const std::vector<DeletedRecordInfo>& ids) {
    std::vector<MediaDisplayType> keys;
    for (auto& info : ids) {
        // A fresh row for each name, used only to receive what readName parses; just its display
        // type is kept as the key.
        HomeResourceDisplayType row;
        if (DisplayTypeNamedRecord::readName(info.recordID, row)) keys.push_back(row.mediaDisplayType);
    }
    return keys;
}

void logUnconverted(const char* handler, Type type) {
    CXLogger::error(std::string("[LocalDBManager] ") + handler + " got records that are not all " +
                    cloudRecordTypeName(type) + ", nothing is applied");
}

} // namespace

// The static is built on the first call, and the language lets only one of several threads
// arriving together build it. Callers get a copy of the pointer to the same delegate.
std::shared_ptr<LocalDBManagerSyncDelegate> LocalDBManagerSyncDelegate::shared() {
    // Never destroyed, like the store it serves: handlers may still run while the process exits.
    static NoDestructor<std::shared_ptr<LocalDBManagerSyncDelegate>> delegate(
        std::make_shared<LocalDBManagerSyncDelegate>(LocalDBManager::shared()));
    return *delegate;
}

LocalDBManagerSyncDelegate::LocalDBManagerSyncDelegate(LocalDBManager& store,
                                                       std::shared_ptr<ScrapperServerApiV2> client)
    : store_(store), mediaItemWriters_(std::make_unique<CloudMediaItemWriters>(store, std::move(client))) {}

// Defined here and not in the header, where CloudMediaItemWriters is only declared: the unique_ptr
// needs the complete type to destroy it.
LocalDBManagerSyncDelegate::~LocalDBManagerSyncDelegate() = default;

// The two lambdas below cover the two kinds of writer, those that return a bool and those that
// take a completion. Each case names the value type and the writer pair, and `update` picks one of
// the pair.
bool LocalDBManagerSyncDelegate::apply(const std::vector<CreatedRecordInfo>& records, Type type,
                                       bool update) {
    const char* handler = update ? "recordsUpdated" : "recordsCreated";
    auto& store = store_;
    // A list that does not convert is not applied: the answer is false, so its token stays.
    auto synchronous = [&]<class V>(std::type_identity<V>,
                                    bool (LocalDBManager::*save)(const std::vector<V>&),
                                    bool (LocalDBManager::*overwrite)(const std::vector<V>&)) {
        auto values = valuesOf<V>(records);
        if (!values) {
            logUnconverted(handler, type);
            return false;
        }
        // Runs on the calling thread without a wait. With a Playlist batch, update false calls
        // saveCloudPlaylistToLocal and update true calls updateCloudPlaylistToLocal.
        return (store.*(update ? overwrite : save))(*values);
    };
    // The conversion happens inside the awaited start, so a failed one must still call
    // done(false); a plain return would leave awaitWriter without an answer. Capturing by
    // reference relies on this frame staying until that answer arrives.
    auto awaited = [&]<class V>(std::type_identity<V>, auto write) {
        return awaitWriter([&](Completion done) {
            auto values = valuesOf<V>(records);
            if (!values) {
                logUnconverted(handler, type);
                return done(false);
            }
            write(std::move(*values), std::move(done));
        });
    };
    switch (type) {
    case Type::MediaItem:
        // Media items are the one kind written through the CloudMediaItemWriters object here; the
        // other cases go to the store directly, and so do media-item deletes.
        return awaited(std::type_identity<CloudSyncMediaItem>{}, [&](std::vector<CloudSyncMediaItem> items,
                                                                     Completion done) {
            if (update)
                mediaItemWriters_->updateCloudMediaItemsToLocal(std::move(items), std::move(done));
            else
                mediaItemWriters_->saveCloudMediaItemsToLocal(std::move(items), std::move(done));
        });
    case Type::PlaylistMediaItem:
        return awaited(std::type_identity<PlaylistMediaItem>{},
                       [&](std::vector<PlaylistMediaItem> items, Completion done) {
                           if (update)
                               store.updateCloudPlaylistItemToLocal(std::move(items), std::move(done));
                           else
                               store.saveCloudPlaylistItemToLocal(std::move(items), std::move(done));
                       });
    case Type::FavoriteMediaItem:
        return awaited(std::type_identity<FavoriteMediaItem>{},
                       [&](std::vector<FavoriteMediaItem> items, Completion done) {
                           if (update)
                               store.updateCloudFavoriteMediaItemToLocal(std::move(items), std::move(done));
                           else
                               store.saveCloudFavoriteMediaItemToLocal(std::move(items), std::move(done));
                       });
    case Type::FileSourceProvider:
        return synchronous(std::type_identity<FileSourceProvider>{},
                           &LocalDBManager::saveCloudFileSourceProviderToLocal,
                           &LocalDBManager::updateCloudFileSourceProviderToLocal);
    case Type::FileSource:
        return synchronous(std::type_identity<FileSource>{}, &LocalDBManager::saveCloudFileSourceToLocal,
                           &LocalDBManager::updateCloudFileSourceToLocal);
    case Type::Playlist:
        return synchronous(std::type_identity<Playlist>{}, &LocalDBManager::saveCloudPlaylistToLocal,
                           &LocalDBManager::updateCloudPlaylistToLocal);
    case Type::MediaServer:
        return synchronous(std::type_identity<MediaServer>{}, &LocalDBManager::saveCloudMediaServerToLocal,
                           &LocalDBManager::updateCloudMediaServerToLocal);
    case Type::HomeResource:
        return synchronous(std::type_identity<HomeResourceDisplayType>{},
                           &LocalDBManager::saveHomeResourceDisplayTypeToLocal,
                           &LocalDBManager::updateHomeResourceDisplayTypeToLocal);
    case Type::PrivacyFolder:
        return synchronous(std::type_identity<PrivacyFolder>{},
                           &LocalDBManager::saveCloudPrivacyFolderToLocal,
                           &LocalDBManager::updateCloudPrivacyFolderToLocal);
    }
    // Reached when the type matches no case. False keeps the change token, so the batch is offered
    // again instead of being lost.
    return false;
}

bool LocalDBManagerSyncDelegate::recordsCreated(const std::vector<CreatedRecordInfo>& records, Type type) {
    CXLogger::info(std::string("[LocalDBManager] got SyncEngine recordCreate event with ") +
                   cloudRecordTypeName(type));
    return apply(records, type, false);
}

bool LocalDBManagerSyncDelegate::recordsUpdated(const std::vector<CreatedRecordInfo>& records, Type type) {
    CXLogger::info(std::string("[LocalDBManager] got SyncEngine recordUpdate event with ") +
                   cloudRecordTypeName(type));
    return apply(records, type, true);
}

bool LocalDBManagerSyncDelegate::recordsDeleted(const std::vector<DeletedRecordInfo>& ids, Type type) {
    CXLogger::info(std::string("[LocalDBManager] got SyncEngine recordDeleted event with ") +
                   cloudRecordTypeName(type) + ", count: " + std::to_string(ids.size()));
    auto& store = store_;
    // Home rows are keyed by display type and not by UUID, so they leave before the UUID
    // conversion and the shared writer table below.
    if (type == Type::HomeResource) {
        auto keys = displayTypeKeys(ids);
        return awaitWriter(
            [&](Completion done) { store.deleteHomeResourceDisplayTypeToLocal(keys, std::move(done)); });
    }
    auto keys = uuidKeys(ids);
    // A parent deleted in the cloud is no longer known to be there, whatever the local delete
    // then answers: its children must not be pushed against it.
    if (type == Type::FileSourceProvider || type == Type::FileSource)
        for (auto& id : keys)
            RelationTrustManager::shared().removeRecord(id);
    using Delete = void (LocalDBManager::*)(const std::vector<UUID>&, LocalDBManager::CloudApplyCompletion);
    // The delete writers picked below share one signature and report through a completion, even
    // for kinds whose save returns its outcome directly. Null means that no writer was chosen.
    Delete remove = nullptr;
    switch (type) {
    case Type::MediaItem:
        remove = &LocalDBManager::deleteCloudMediaItemsToLocal;
        break;
    case Type::FileSourceProvider:
        remove = &LocalDBManager::deleteCloudFileSourceProviderToLocal;
        break;
    case Type::FileSource:
        remove = &LocalDBManager::deleteCloudFileSourceToLocal;
        break;
    case Type::Playlist:
        remove = &LocalDBManager::deleteCloudPlaylistToLocal;
        break;
    case Type::PlaylistMediaItem:
        remove = &LocalDBManager::deleteCloudPlaylistItemToLocal;
        break;
    case Type::FavoriteMediaItem:
        remove = &LocalDBManager::deleteCloudFavoriteMediaItemToLocal;
        break;
    case Type::MediaServer:
        remove = &LocalDBManager::deleteCloudMediaServerToLocal;
        break;
    case Type::PrivacyFolder:
        remove = &LocalDBManager::deleteCloudPrivacyFolderToLocal;
        break;
    // Already handled above; listed so that the switch names this kind too and leaves `remove`
    // null.
    case Type::HomeResource:
        break;
    }
    // Calling through a null member pointer is undefined, so an unmatched type ends here as not
    // applied.
    if (!remove) return false;
    // There is no shortcut for an empty key list: even when no name parsed, the writer is called
    // and its outcome is the answer.
    return awaitWriter([&](Completion done) { (store.*remove)(keys, std::move(done)); });
}

void LocalDBManagerSyncDelegate::iCloudStorageExceeded() {
    // The block captures nothing, so it does not depend on the delegate still existing when the
    // main queue runs it.
    DispatchQueue::main()->async([] {
        if (auto app = AppSceneState::shared()) {
            // The cast yields null when no migration screen is held or the controller is of
            // another class. The dismissal is then skipped, but the alert below is still shown.
            if (auto block = std::dynamic_pointer_cast<BlockUIViewController>(app->migrateBlockVC)) {
                if (block->hasShown) {
                    if (block->loadingAnimationView) {
                        block->loadingAnimationView->setHidden(true);
                        block->loadingAnimationView->stop();
                    }
                    block->dismiss(true);
                }
                // Cleared after the dismissal, so a second event queued behind this one does not
                // dismiss again unless the flag was set in between.
                block->hasShown = false;
            }
        }
        SharedUtils::showErrorAlert(NSLocalizedString("CloudError.CloudStorageFull"));
        CXLogger::info("[LocalDBManager+Cloud] got SyncEngine iCloudStorageExceeded event");
    });
}
