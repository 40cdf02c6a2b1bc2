#pragma once
// The library database's one persistent container and its one background
// context. Made once, by LocalDBManager; nothing else opens the store.
//
// The store is "<Application Support>/<modelName>.sqlite". Its members are
// made on first use; the shared service reads backgroundContext() while it is
// being built, so the store is open before any other thread can reach it.

#include "Platform/CoreData/NSManagedObjectContext.h"
#include "Platform/CoreData/NSPersistentContainer.h"

#include <memory>
#include <optional>
#include <string>

class CoreDataStack {
public:
    // `storePath` replaces the default file (tests and benchmarks).
    explicit CoreDataStack(std::string modelName, std::optional<std::string> storePath = std::nullopt);

    const std::string modelName;
    // Not used: the store is not placed in an app-group container.
    const std::string kAppGroupIdentifier;

    // Loads the store on first use; a load failure is logged once and the
    // container stays in use (every later query and save then fails).
    // A store file that SQLite finds damaged (not a database, or corrupt) is
    // never written to: it is moved aside beside the store as
    // "<store>.damaged-<UTC time>" (with its -wal and -shm files), that is
    // logged and kept in damagedStore(), and only then is a new, empty store
    // made in its place. When it cannot be moved, nothing is made.
    NSPersistentContainer& storeContainer();

    // Why the library started empty, for the user to be told at launch.
    struct DamagedStore {
        std::string keptAt;  // the damaged file, moved aside whole
        std::string reason;  // SQLite's description
    };
    const std::optional<DamagedStore>& damagedStore() const { return damagedStore_; }
    std::shared_ptr<NSManagedObjectContext> backgroundContext();

    // Saves the context when it has changes. A failed save is rolled back so
    // that later saves are not poisoned; the error is logged (without row
    // values) and false is returned. Runs on the context (waits when called
    // from elsewhere).
    bool saveContext();

private:
    std::optional<std::string> storePath_;
    std::optional<DamagedStore> damagedStore_;
    std::unique_ptr<NSPersistentContainer> storeContainer_;
    std::shared_ptr<NSManagedObjectContext> backgroundContext_;
};
