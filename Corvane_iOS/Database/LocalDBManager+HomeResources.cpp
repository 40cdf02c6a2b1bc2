// The store of the home screen's library rows: one row per display kind, with its order and switch.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/HomeResourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>

namespace {

// The cast to HomeResourceEntity is unchecked, so this may only be handed to fetches built from
// HomeResourceEntity::fetchRequest(), as both uses here are. The result is optional because
// fromEntity may give no record for a row.
std::optional<HomeResourceDisplayType> recordOf(NSManagedObject& object) {
    auto& row = static_cast<HomeResourceEntity&>(object);
    return HomeResourceDisplayType::fromEntity(
        {row.displayType(), row.isEnable(), row.sequence(), row.createDate(), row.updateDate()});
}

NSFetchRequest byDisplayType(MediaDisplayType type) {
    auto request = HomeResourceEntity::fetchRequest();
    request.predicate = NSPredicate::equal("displayType", rawValue(type));
    return request;
}

// Takes the list of the first default section only, so defaultResources() must never be empty and
// must keep the library section at its front.
std::vector<HomeResourceDisplayType> defaultRows() { return HomeResource::defaultResources().front().displayTypeList; }

} // namespace

// Rows come back by ascending sequence, and fetchHomeResources shows them in that order. A failed
// read is an error, distinct from an empty list, and the callers below rely on that difference.
Result<std::vector<HomeResourceDisplayType>> LocalDBManager::fetchHomeResourceDisplayTypes(bool onlyEnabled) {
    auto request = HomeResourceEntity::fetchRequest();
    if (onlyEnabled) request.predicate = NSPredicate::equal("isEnable", true);
    request.sortDescriptors = {{"sequence", true}};
    return fetchRecords<HomeResourceDisplayType>(
        request, std::string("Could not list all home resources, need enabled: ") + (onlyEnabled ? "true " : "false "),
        recordOf);
}

// Gives the managed row itself, so a setter called on it changes the context.
// fetchHomeResourceDisplayType runs the same request but converts the row to a record.
Result<std::shared_ptr<HomeResourceEntity>> LocalDBManager::fetchHomeResourceEntity(MediaDisplayType displayType) {
    return fetchFirstEntity<HomeResourceEntity>(byDisplayType(displayType),
                                                "Could not fetch homeResourceDisplayType by id ");
}

Result<std::optional<HomeResourceDisplayType>> LocalDBManager::fetchHomeResourceDisplayType(MediaDisplayType displayType) {
    return fetchFirstRecord<HomeResourceDisplayType>(byDisplayType(displayType),
                                                     "Could not fetch homeResourceDisplayType by id ", recordOf);
}

// Never reports an error: when the rows cannot be read or none are stored, the default rows stand
// in, in memory only. The file source and media server sections are added in every case, after the
// library.
std::vector<HomeResource> LocalDBManager::fetchHomeResources(bool onlyEnabled) {
    std::vector<HomeResource> sections;
    auto rows = fetchHomeResourceDisplayTypes(onlyEnabled);
    std::vector<HomeResourceDisplayType> library = rows ? *rows : std::vector<HomeResourceDisplayType>{};
    if (library.empty()) {
        // An empty enabled list has two meanings, so a second read without the filter tells them
        // apart. With three rows stored and all switched off, it finds three and the library stays
        // empty; with none stored, the defaults are used.
        auto all = onlyEnabled ? fetchHomeResourceDisplayTypes(false) : rows;
        // Rows stored but all switched off: the page has no library section.
        if (!all || all->empty()) library = defaultRows();
    }
    if (!library.empty()) sections.push_back({ListSectionType::corvane, true, library});
    for (auto type : {ListSectionType::fileSource, ListSectionType::mediaServer})
        sections.push_back({type, true, {}});
    return sections;
}

// True means that rows were really inserted. False covers a failed read, a failed insert and also
// the case where every given row was already stored. The sequence values of the given rows are
// ignored.
bool LocalDBManager::insertHomeResourceDisplayTypes(const std::vector<HomeResourceDisplayType>& rows) {
    bool inserted = false;
    managedContext_->performAndWait([&] {
        // One block: nothing is stored between the read and the insert.
        auto stored = fetchHomeResourceDisplayTypes(false);
        if (!stored) return;
        int64_t next = 0;
        // One past the highest stored sequence, not the row count, because there may be gaps:
        // stored places 0, 1 and 4 make the first new row 5. An empty store starts at 0.
        for (const auto& row : *stored) next = std::max(next, *row.sequence + 1);
        std::vector<std::map<std::string, SQLValue>> objects;
        std::vector<HomeResourceDisplayType> kept;
        for (const auto& row : rows) {
            if (std::find(stored->begin(), stored->end(), row) != stored->end()) continue;
            // The stored list was read before the loop, so a row given twice is caught only by
            // comparing it with those already kept.
            if (std::find(kept.begin(), kept.end(), row) != kept.end()) continue;
            kept.push_back(row);
            // New rows follow the stored ones, so no two rows share a place.
            objects.push_back({{"displayType", toSQL(rawValue(row.mediaDisplayType))},
                               {"sequence", toSQL(next++)},
                               {"isEnable", toSQL(row.isEnable)}});
        }
        if (objects.empty()) return;
        inserted = executeBatchInsert(HomeResourceEntity::entityName, std::move(objects),
                                      "Batch insert home resources result: ", "Could not batch insert home resources ");
    });
    return inserted;
}

// Unlike insertHomeResourceDisplayTypes, this also returns true when there was nothing to do
// because rows are already stored.
bool LocalDBManager::insertDefaultHomeResourcesIfNeeded() {
    auto stored = fetchHomeResourceDisplayTypes(false);
    // A failed read is no sign of an empty store.
    if (!stored) return false;
    if (!stored->empty()) return true;
    return insertHomeResourceDisplayTypes(defaultRows());
}

// Matches the given rows to stored ones by display type, renumbers all stored rows, saves, and
// only then sends the list to the cloud. Without a library section it changes no order or switch,
// yet still counts as saved and posts the notification.
bool LocalDBManager::saveHomeResources(const std::vector<HomeResource>& resources) {
    bool saved = false;
    managedContext_->performAndWait([&] {
        auto stored = fetchHomeResourceDisplayTypes(false);
        if (!stored) return;
        // An empty store is seeded first, so that the loop below has rows to match. The insert
        // enters performAndWait again on the same context, which Core Data allows from inside the
        // block.
        if (stored->empty() && !insertHomeResourceDisplayTypes(defaultRows())) return;
        auto library = std::find_if(resources.begin(), resources.end(), [](const HomeResource& r) {
            return r.resourceSectionType == ListSectionType::corvane;
        });
        if (library == resources.end()) {
            saved = true;
            return;
        }
        auto request = HomeResourceEntity::fetchRequest();
        request.sortDescriptors = {{"sequence", true}};
        // Read after the seeding, so default rows just inserted are included. The sort by sequence
        // is what gives the left-out rows their old order further down.
        auto entities = fetchEntities<HomeResourceEntity>(request, "Could not list all home resources, need enabled: false ");
        if (!entities) return;
        auto now = Date::now();
        auto rows = library->displayTypeList;
        std::vector<std::shared_ptr<HomeResourceEntity>> ordered;
        for (auto& row : rows) {
            auto entity = std::find_if(entities->begin(), entities->end(), [&](const auto& e) {
                return e->displayType() == rawValue(row.mediaDisplayType);
            });
            if (entity == entities->end()) continue;
            (*entity)->setIsEnable(row.isEnable);
            (*entity)->setUpdateDate(now);
            // The size before the push is the index this entity is about to get, so the record and
            // the row end with the same number. With A, B, C stored and the list B, A, B gets 0
            // and A gets 1; C then follows as 2.
            row.sequence = int64_t(ordered.size());
            row.updateDate = now;
            // The cloud gets the row as stored here, not the editor's copy of it.
            row.createDate = (*entity)->createDate();
            ordered.push_back(*entity);
        }
        // Rows the list leaves out follow in their old order: every row keeps a place of its own.
        for (const auto& entity : *entities)
            if (std::find(ordered.begin(), ordered.end(), entity) == ordered.end()) ordered.push_back(entity);
        for (size_t i = 0; i < ordered.size(); ++i) ordered[i]->setSequence(int64_t(i));
        // The cloud update comes after the save, so a failed save sends nothing and leaves the
        // result false.
        if (!coreDataStack_->saveContext()) return;
        saved = true;
        updateHomeResourceToCloud(rows);
    });
    // Posted once the block has ended, so observers that read the rows again find the new order.
    if (saved) NotificationCenter::defaultCenter()->post(kHomeResourceChanged);
    return saved;
}
