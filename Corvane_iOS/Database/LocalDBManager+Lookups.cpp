// Single rows by id: file sources, media items and shows.

#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"

namespace {

// The first row that matches, in the store's order; nullptr when none does.
template <class Entity>
Result<std::shared_ptr<Entity>> firstEntity(NSManagedObjectContext& context, const NSFetchRequest& request,
                                            const std::function<NSError(const NSError&)>& onFailure) {
    Result<std::shared_ptr<Entity>> result{std::shared_ptr<Entity>{}};
    context.performAndWait([&] {
        auto rows = context.fetchAs<Entity>(request);
        if (!rows) {
            result = onFailure(rows.error());
            return;
        }
        if (!rows->empty()) result = rows->front();
    });
    return result;
}

} // namespace

Result<std::shared_ptr<FileSourceEntity>> LocalDBManager::fetchFileSourceEntity(const UUID& id,
                                                                                bool onlyEnabled) {
    auto request = FileSourceEntity::fetchRequest();
    auto byId = NSPredicate::equal("id", id);
    request.predicate =
        onlyEnabled ? NSPredicate::andPredicate({byId, NSPredicate::equal("isEnable", true)}) : byId;
    return firstEntity<FileSourceEntity>(*managedContext_, request, [](const NSError& error) {
        return logged(error, "[LocalDBManager+FileSource] Could not fetch FileSourceEntity by id ");
    });
}

Result<std::optional<FileSource>> LocalDBManager::fetchFileSource(const UUID& id) {
    auto entity = fetchFileSourceEntity(id, false);
    if (!entity) return entity.error();
    if (!*entity) return std::optional<FileSource>{};
    std::optional<FileSource> source;
    managedContext_->performAndWait(
        [&] { source = FileSource::fromEntity(EntityRows::fileSource(**entity)); });
    return source;
}

Result<std::shared_ptr<MediaItemEntity>> LocalDBManager::fetchMediaItemEntity(const UUID& id,
                                                                              bool onlyVisible) {
    auto request = MediaItemEntity::fetchRequest();
    auto byId = NSPredicate::equal("id", id);
    request.predicate = onlyVisible ? NSPredicate::andPredicate({byId, NSPredicate::equal("isEnable", true),
                                                                 NSPredicate::equal("isPrivacy", false)})
                                    : byId;
    return firstEntity<MediaItemEntity>(*managedContext_, request, [](const NSError& error) {
        return logged(error, "Could not fetch MediaItem by id ");
    });
}

Result<std::optional<MediaItem>> LocalDBManager::fetchMediaItem(const UUID& id, bool onlyVisible) {
    auto entity = fetchMediaItemEntity(id, onlyVisible);
    if (!entity) return entity.error();
    if (!*entity) return std::optional<MediaItem>{};
    // The row is read only inside a block on the context.
    std::optional<MediaItem> item;
    managedContext_->performAndWait([&] { item = MediaItem::fromEntity(EntityRows::mediaItem(**entity)); });
    return item;
}

Result<std::optional<bool>> LocalDBManager::mediaItemMissesArtwork(const UUID& id) {
    Result<std::optional<bool>> result{std::optional<bool>{}};
    managedContext_->readTogether([&] {
        auto entity = fetchMediaItemEntity(id, false);
        if (!entity) {
            result = entity.error();
            return;
        }
        if (!*entity) return;
        if (auto item = MediaItem::fromEntity(EntityRows::artwork(**entity)))
            result = std::optional<bool>(item->isMissingArtwork());
    });
    return result;
}

Result<std::optional<MediaItemTVInfo>> LocalDBManager::fetchTVInfo(const std::optional<UUID>& id) {
    if (!id) return std::optional<MediaItemTVInfo>{};
    auto request = TVInfoEntity::fetchRequest();
    request.predicate = NSPredicate::equal("id", *id);
    return fetchFirstRecord<MediaItemTVInfo>(
        request, "Could not fetch TVInfo by id ", [](NSManagedObject& row) {
            return MediaItemTVInfo::fromEntity(EntityRows::tvInfo(dynamic_cast<TVInfoEntity&>(row)));
        });
}
