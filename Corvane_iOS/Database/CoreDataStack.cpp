/*
 * Builds the persistent container on first use and hands out one background context made from it,
 * through which saves go. A store that SQLite reports as damaged is moved aside and loading is
 * tried once more at the same path. Load failures are logged rather than returned, so callers get
 * a container even when no store was opened.
 */
#include "Corvane_iOS/Database/CoreDataStack.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/CorvaneModel.h"
#include "Platform/CoreData/SQLiteDatabase.h"
#include "Platform/Foundation/DamagedFileAside.h"

#include <sqlite3.h>

CoreDataStack::CoreDataStack(std::string name, std::optional<std::string> storePath)
    : modelName(std::move(name)), kAppGroupIdentifier(AppConstants::appGroupIdentifier()), storePath_(std::move(storePath)) {}

namespace {

// SQLite's verdict on a file it cannot read as a database; other failures (a store of a newer
// model, a folder that cannot be written) leave the file as it is.
bool isDamage(const NSError& error) {
    if (error.domain != NSSQLiteErrorDomain) return false;
    // Extended SQLite codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and
    // 267 & 0xff gives 11, SQLITE_CORRUPT.
    int primary = int(error.code & 0xff);
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace

NSPersistentContainer& CoreDataStack::storeContainer() {
    if (storeContainer_) return *storeContainer_;
    storeContainer_ = std::make_unique<NSPersistentContainer>(modelName, CorvaneModel::make());
    // Must precede the load, which opens the file the description names.
    if (storePath_) storeContainer_->persistentStoreDescriptions().front().path = *storePath_;
    std::optional<NSError> failure;
    storeContainer_->loadPersistentStores([&](const NSPersistentStoreDescription&, const Status& error) {
        if (error) failure = *error;
    });
    // Relies on the completion block having run before loadPersistentStores returns.
    if (!failure) return *storeContainer_;
    CXLogger::error("Unresolved error " + failure->localizedDescription());
    if (!isDamage(*failure)) return *storeContainer_;
    const std::string store = storeContainer_->persistentStoreDescriptions().front().path;
    std::string why;
    auto kept = setDamagedFileAside(store, &why);
    if (!kept) {
        CXLogger::error("The damaged library database could not be moved aside (" + why +
                        "); it is left as it is and no new one is made");
        return *storeContainer_;
    }
    // Recorded before the second load, so it stays set even if that load fails too.
    damagedStore_ = DamagedStore{*kept, failure->localizedDescription()};
    CXLogger::error("The library database was damaged and is kept as " + *kept + "; a new, empty library is started");
    storeContainer_->loadPersistentStores([](const NSPersistentStoreDescription&, const Status& error) {
        if (error) CXLogger::error("Unresolved error " + error->localizedDescription());
    });
    return *storeContainer_;
}

std::shared_ptr<NSManagedObjectContext> CoreDataStack::backgroundContext() {
    if (!backgroundContext_) backgroundContext_ = storeContainer().newBackgroundContext();
    return backgroundContext_;
}

bool CoreDataStack::saveContext() {
    auto context = backgroundContext();
    bool saved = true;
    context->performAndWait([&] {
        // With nothing to save, the result stays true; false means only that a save was tried and
        // failed.
        if (!context->hasChanges()) return;
        if (auto error = context->save()) {
            CXLogger::error("Unresolved error " + error->localizedDescription());
            saved = false;
        }
    });
    return saved;
}
